// SPDX-License-Identifier: GPL-3.0-or-later
// Document words: code pages, the default font, the Unicode fallback count, and the font and
// colour tables.

#include "rtf/RtfParserState.h"

#include "rtf/CodePages.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sealbook::rtf::detail {

// Applies the words that set code pages, the default font and the fallback count, and fills the
// font and colour tables. Words inside a table change the pending m_font or m_color; commitFont
// and commitColor append that entry and reset it for the next. fontIndex and colorAt then look
// entries up by the numbers used in the file.
void Parser::documentWord(Word word, Param p) {
    GroupState& s = state();
    switch (word) {
    case Word::Ansi:
    case Word::Mac:
        // Mac and DOS code pages are not decoded; Windows-1252 keeps at least the ASCII text.
        m_docCodePage = kDefaultCodePage;
        break;
    case Word::AnsiCodePage:
        m_docCodePage = p.given && isSupportedCodePage(static_cast<int>(p.value))
                            ? static_cast<int>(p.value)
                            : kDefaultCodePage;
        break;
    case Word::DefaultFont:
        if (p.given) {
            // The number is kept as well as the index because \deff usually comes before the font
            // table, when the lookup still gives -1; commitFont repeats it.
            m_defaultFontId = p.value;
            m_defaultFont = fontIndex(p.value);
        }
        break;
    case Word::Uc:
        s.uc = p.given ? p.clamped(0, kMaxScale) : 1;
        break;
    case Word::FontCharset:
        if (s.dest == Dest::FontTable && p.given) {
            // A code page already set by \cpg stays, while \cpg overwrites this one, so \cpg wins
            // in either order.
            if (m_font.codePage == 0)
                m_font.codePage = codePageForCharset(p.clamped(0, 255));
            m_font.symbol = p.value == 2;
        }
        break;
    case Word::FontCodePage:
        if (s.dest == Dest::FontTable && p.given && isSupportedCodePage(static_cast<int>(p.value)))
            m_font.codePage = static_cast<int>(p.value);
        break;
    case Word::Red:
    case Word::Green:
    case Word::Blue:
        if (s.dest == Dest::ColorTable) {
            const auto v = static_cast<std::uint8_t>(p.clamped(0, 255));
            (word == Word::Red     ? m_color.red
             : word == Word::Green ? m_color.green
                                   : m_color.blue) = v;
            m_colorSet = true;
        }
        break;
    default:
        break;
    }
}

// An index outside the table and an automatic entry both give an empty result.
std::optional<Rgb> Parser::colorAt(std::int64_t index) const {
    return index >= 0 && index < static_cast<std::int64_t>(m_colors.size())
               ? m_colors[static_cast<std::size_t>(index)]
               : std::nullopt;
}

int Parser::fontIndex(std::int64_t id) const {
    const auto it = m_fontIds.find(id);
    return it == m_fontIds.end() ? -1 : it->second;
}

void Parser::commitFont() {
    while (!m_font.family.empty() && m_font.family.back() == u' ')
        m_font.family.pop_back();
    // The size before the push is the new font's index. A font number defined twice leads to the
    // later font.
    m_fontIds[m_fontId] = static_cast<int>(m_doc.fonts.size());
    m_doc.fonts.push_back(std::move(m_font));
    m_font = {};
    m_fontPending = false;
    m_defaultFont = fontIndex(m_defaultFontId);
}

void Parser::commitColor() {
    // An entry without components is the automatic colour (the first entry, by custom).
    m_colors.push_back(m_colorSet ? std::optional<Rgb>(m_color) : std::nullopt);
    m_color = {};
    m_colorSet = false;
}

} // namespace sealbook::rtf::detail
