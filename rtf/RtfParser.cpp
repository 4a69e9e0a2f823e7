// SPDX-License-Identifier: GPL-3.0-or-later
// The reader: groups, control words and symbols, and where the text of each destination goes.

#include "rtf/RtfParser.h"

#include "rtf/CodePages.h"
#include "rtf/RtfParserState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sealbook::rtf {

namespace detail {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The reader's own steps are inline (only this file calls them), so the loop over the bytes of
// a document keeps them inside it.
inline Document Parser::run() {
    while (m_pos < m_in.size() && !m_doc.cut) {
        const char c = m_in[m_pos++];
        if (c == '{') {
            openGroup();
        } else if (c == '}') {
            if (!closeGroup())
                break;
        } else if (c == '\\') {
            controlSequence();
        } else if (c == '\r' || c == '\n') {
            // Line ends in the source are layout of the file, not text.
        } else {
            plainByte(static_cast<unsigned char>(c));
        }
    }
    // A cut-off document: show what was read. A picture whose data was cut off is dropped.
    if (!m_paragraph.runs.empty())
        endParagraph();
    closeTable();
    m_doc.defaultFont = m_defaultFont;
    return std::move(m_doc);
}

inline void Parser::openGroup() {
    m_pendingStar = false;
    m_fallbackLeft = 0;
    if (m_stack.size() > kMaxGroupDepth) {
        ++m_flattened;
        return;
    }
    m_stack.push_back(m_stack.back());
}

inline bool Parser::closeGroup() {
    m_pendingStar = false;
    m_fallbackLeft = 0;
    if (m_flattened > 0) {
        --m_flattened;
        return true;
    }
    if (m_stack.size() <= 2)
        return false; // "{\rtf1 ... }" is over; what follows is not part of the document
    const GroupState leaving = std::move(m_stack.back());
    m_stack.pop_back();
    const GroupState& parent = m_stack.back();
    if (leaving.dest == Dest::FontTable) {
        // Some writers close a font entry's group without the ';'.
        if (m_fontPending && !m_font.family.empty())
            commitFont();
    }
    if (leaving.dest == Dest::Picture && parent.dest != Dest::Picture)
        finishPicture();
    if (leaving.dest == Dest::LevelText && parent.dest != Dest::LevelText) {
        if (!m_lists.empty() && !m_lists.back().levels.empty()) {
            ListLevel& level = m_lists.back().levels.back();
            level.text = std::move(m_levelText);
            level.hasText = true;
        }
        m_levelText.clear();
    }
    if (leaving.dest == Dest::Bookmark && parent.dest != Dest::Bookmark) {
        if (parent.dest == Dest::Text && !m_bookmarkName.empty()) {
            Run run;
            run.bookmark = static_cast<int>(m_doc.bookmarks.size());
            m_doc.bookmarks.push_back(std::move(m_bookmarkName));
            m_paragraph.runs.push_back(std::move(run));
        }
        m_bookmarkName.clear();
    }
    return true;
}

inline void Parser::controlSequence() {
    if (m_pos >= m_in.size())
        return;
    const char c = m_in[m_pos];
    if (!isLetter(c)) {
        ++m_pos;
        controlSymbol(c);
        return;
    }
    const std::size_t start = m_pos;
    while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
        ++m_pos;
    const std::string_view word = m_in.substr(start, m_pos - start);

    bool negative = false;
    if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
        negative = true;
        ++m_pos;
    }
    bool hasParam = false;
    std::int64_t value = 0;
    while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
        hasParam = true;
        if (value < kNumberLimit)
            value = value * 10 + (m_in[m_pos] - '0');
        ++m_pos;
    }
    value = std::min(value, kNumberLimit);
    if (negative)
        value = -value;
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos; // the space that ends a control word belongs to it

    controlWord(word, hasParam, value);
}

// Characters that stand in for a \uN character in readers without Unicode are skipped here.
inline bool Parser::consumeFallback() {
    if (m_fallbackLeft <= 0)
        return false;
    --m_fallbackLeft;
    return true;
}

void Parser::controlWord(std::string_view word, bool hasParam, std::int64_t param) {
    const bool star = m_pendingStar;
    m_pendingStar = false;

    const auto found = wordTable().find(word);
    const WordInfo info = found == wordTable().end() ? WordInfo{} : found->second;

    if (info.word == Word::Bin) {
        // Raw bytes follow; they are never read as control words.
        const std::int64_t count = hasParam ? std::max<std::int64_t>(param, 0) : 0;
        if (consumeFallback() || state().dest != Dest::Picture) {
            skipBinary(count);
            return;
        }
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(count), m_in.size() - m_pos);
        m_picture.data.append(m_in.substr(m_pos, n));
        m_pos += n;
        m_nibble = -1;
        return;
    }
    if (consumeFallback())
        return;

    GroupState& s = state();
    if (s.dest == Dest::Skip)
        return;
    if (s.dest == Dest::Upr) {
        if (info.word == Word::Ud)
            s.dest = s.beforeUpr;
        return;
    }
    if (s.dest == Dest::NestedRowProps) {
        if (info.word == Word::NestedRow)
            tableWord(info, Param{hasParam, param});
        return;
    }
    // \* marks a destination that a reader may skip when it does not know it.
    if (star && info.family == Family::Unknown) {
        s.dest = Dest::Skip;
        return;
    }

    const Param p{hasParam, param};
    switch (info.family) {
    case Family::Unknown:
        break;
    case Family::Destination:
        destinationWord(info.word);
        break;
    case Family::Document:
        documentWord(info.word, p);
        break;
    case Family::Character:
        characterWord(info.word, p);
        break;
    case Family::Paragraph:
        paragraphWord(info, p);
        break;
    case Family::Text:
        textWord(info, p);
        break;
    case Family::Picture:
        pictureWord(info.word, p);
        break;
    case Family::Field:
        fieldWord(info.word);
        break;
    case Family::List:
        listWord(info.word, p);
        break;
    case Family::Table:
        tableWord(info, p);
        break;
    }
}

void Parser::destinationWord(Word word) {
    GroupState& s = state();
    switch (word) {
    case Word::SkipDestination:
        s.dest = Dest::Skip;
        break;
    case Word::FontTable:
        s.dest = Dest::FontTable;
        break;
    case Word::ColorTable:
        s.dest = Dest::ColorTable;
        m_colors.clear();
        m_colorSet = false;
        m_color = {};
        break;
    case Word::Upr:
        s.beforeUpr = s.dest;
        s.dest = Dest::Upr;
        break;
    case Word::ListTable:
        s.dest = Dest::ListTable;
        break;
    case Word::ListOverrideTable:
        s.dest = Dest::ListOverrideTable;
        break;
    case Word::ListText:
        s.dest = s.dest == Dest::Text ? Dest::ListText : Dest::Skip;
        break;
    case Word::Bookmark:
        s.dest = Dest::Bookmark;
        m_bookmarkName.clear();
        break;
    case Word::NestedRowProps:
        s.dest = Dest::NestedRowProps;
        break;
    default:
        break; // \shppict and \ud: their content is read as it stands
    }
}

inline void Parser::controlSymbol(char c) {
    if (c == '*') {
        m_pendingStar = true;
        return;
    }
    m_pendingStar = false;
    if (c == '\'') {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size() && hexValue(m_in[m_pos]) >= 0) {
            value = value * 16 + hexValue(m_in[m_pos]);
            ++m_pos;
            ++digits;
        }
        if (consumeFallback() || digits == 0)
            return;
        if (state().dest == Dest::Picture)
            return; // image data is plain hex, never escaped
        emit(decodeByte(static_cast<unsigned char>(value), codePage()));
        return;
    }
    if (consumeFallback())
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        emit(static_cast<char16_t>(c));
        break;
    case '~':
        emit(0x00A0);
        break;
    case '-':
        emit(0x00AD);
        break;
    case '_':
        emit(0x2011);
        break;
    case '\t':
        emit(u'\t');
        break;
    case '\r':
    case '\n':
        // A backslash before a line end is an old way of writing \par.
        if (state().dest == Dest::Text)
            endParagraph();
        break;
    default:
        break; // \| \: and unknown symbols carry no text
    }
}

inline void Parser::plainByte(unsigned char c) {
    GroupState& s = state();
    if (s.dest == Dest::Picture) {
        const int v = hexValue(static_cast<char>(c));
        if (v < 0)
            return;
        if (m_nibble < 0) {
            m_nibble = v;
        } else {
            m_picture.data.push_back(static_cast<char>(m_nibble << 4 | v));
            m_nibble = -1;
        }
        return;
    }
    m_pendingStar = false;
    // Control bytes other than tab carry no text in a rich-text file, not even a fallback one.
    if (c < 0x20 && c != '\t')
        return;
    if (consumeFallback())
        return;
    emit(decodeByte(c, codePage()));
}

// Asked for every byte of text, so it lives beside the reader of those bytes.
int Parser::codePage() const {
    const GroupState& s = m_stack.back();
    if (s.dest == Dest::FontTable && m_fontPending && m_font.codePage != 0)
        return m_font.codePage;
    const int font = s.format.font >= 0 ? s.format.font : m_defaultFont;
    if (font >= 0 && m_doc.fonts[static_cast<std::size_t>(font)].codePage != 0)
        return m_doc.fonts[static_cast<std::size_t>(font)].codePage;
    return m_docCodePage;
}

void Parser::emit(char16_t c) {
    GroupState& s = state();
    switch (s.dest) {
    case Dest::Text:
        if (!s.hidden)
            appendText(c);
        break;
    case Dest::FontTable:
        if (c == u';') {
            if (m_fontPending)
                commitFont();
        } else if (m_fontPending) {
            m_font.family.push_back(c);
        }
        break;
    case Dest::ColorTable:
        if (c == u';')
            commitColor();
        break;
    case Dest::FieldInstruction:
        m_fields[static_cast<std::size_t>(s.field)].instruction.push_back(c);
        break;
    case Dest::ListText:
        if (!s.hidden)
            appendText(c);
        break;
    case Dest::LevelText:
        if (m_levelText.size() < kMaxLevelText)
            m_levelText.push_back(c);
        break;
    case Dest::Bookmark:
        if (m_bookmarkName.size() < kMaxBookmarkName && c >= 0x20)
            m_bookmarkName.push_back(c);
        break;
    case Dest::Skip:
    case Dest::Picture:
    case Dest::Upr:
    case Dest::ListTable:
    case Dest::ListOverrideTable:
    case Dest::NestedRowProps:
        break;
    }
}

void Parser::appendText(char16_t c) {
    // Control characters, however they were written, are not shown; tab is the one that is text.
    if (c < 0x20 && c != u'\t')
        return;
    if (m_characters >= kMaxCharacters) {
        m_doc.cut = true;
        return;
    }
    ++m_characters;
    const GroupState& s = state();
    std::vector<Run>& runs = s.dest == Dest::ListText ? m_listRuns : m_paragraph.runs;
    if (runs.empty() || runs.back().picture >= 0 || runs.back().bookmark >= 0 ||
        runs.back().link != s.link || !(runs.back().format == s.format)) {
        Run run;
        run.format = s.format;
        run.link = s.link;
        runs.push_back(std::move(run));
    }
    runs.back().text.push_back(c);
}

void Parser::skipBinary(std::int64_t count) {
    m_pos += std::min<std::size_t>(static_cast<std::size_t>(count), m_in.size() - m_pos);
}

} // namespace detail

Document parse(std::string_view bytes) {
    if (bytes.substr(0, 5) != "{\\rtf")
        return detail::plainText(bytes);
    return detail::Parser(bytes).run();
}

} // namespace sealbook::rtf
