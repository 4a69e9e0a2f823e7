// SPDX-License-Identifier: GPL-3.0-or-later
// Character and paragraph format, the words that stand for text, and the end of a paragraph.

#include "rtf/RtfParserState.h"

#include <cstdint>

namespace sealbook::rtf::detail {

// Turns character and paragraph control words into changes to the innermost group's state, and
// turns that state into finished paragraphs. Since the state is a stack entry, closing a group
// brings back the enclosing formatting. Runs take their character format as text arrives, but
// paragraph format is read only when the paragraph ends, so an alignment word after the text still
// applies to it. Ending a paragraph adds its list label, places it in or outside a table, and
// stores it.
void Parser::characterWord(Word word, Param p) {
    GroupState& s = state();
    switch (word) {
    case Word::Font:
        if (s.dest == Dest::FontTable) {
            // An entry may end without its ';', so a named one still pending is stored before the
            // next overwrites it.
            if (m_fontPending && !m_font.family.empty())
                commitFont();
            m_fontPending = true;
            m_fontId = p.given ? p.value : 0;
            m_font = {};
        } else if (p.given) {
            // This index also selects the code page that codePage() uses for the bytes that
            // follow.
            s.format.font = fontIndex(p.value);
        }
        break;
    case Word::Plain:
        s.format = CharFormat{};
        // The hidden flag sits beside CharFormat, not in it, so it needs its own reset.
        s.hidden = false;
        break;
    case Word::Bold:
        s.format.bold = p.flag();
        break;
    case Word::Italic:
        s.format.italic = p.flag();
        break;
    case Word::Underline:
        s.format.underline = p.flag();
        break;
    case Word::UnderlineNone:
        s.format.underline = false;
        break;
    case Word::Strike:
        s.format.strike = p.flag();
        break;
    case Word::Superscript:
        s.format.position = CharFormat::Position::Super;
        break;
    case Word::Subscript:
        s.format.position = CharFormat::Position::Sub;
        break;
    case Word::NoSuperSub:
        s.format.position = CharFormat::Position::Normal;
        break;
    case Word::FontSize:
        // \fs0 is no size at all; take the default rather than an invisible font.
        s.format.halfPoints = p.given && p.value > 0 ? p.clamped(2, kMaxHalfPoints) : 24;
        break;
    case Word::ColorIndex:
        s.format.color = colorAt(p.given ? p.value : 0);
        break;
    case Word::Hidden:
        s.hidden = p.flag();
        break;
    default:
        break;
    }
}

void Parser::paragraphWord(const WordInfo& info, Param p) {
    ParagraphFormat& f = state().paragraph;
    switch (info.word) {
    case Word::Pard:
        // This also clears table membership, nesting and list, which must be set again for the
        // next paragraph.
        f = ParagraphFormat{};
        break;
    case Word::AlignLeft:
        f.alignment = Alignment::Left;
        break;
    case Word::AlignCenter:
        f.alignment = Alignment::Center;
        break;
    case Word::AlignRight:
        f.alignment = Alignment::Right;
        break;
    case Word::AlignJustify:
        f.alignment = Alignment::Justify;
        break;
    case Word::LeftIndent:
        f.leftIndent = p.clamped(-kMaxTwips, kMaxTwips);
        break;
    case Word::RightIndent:
        f.rightIndent = p.clamped(-kMaxTwips, kMaxTwips);
        break;
    case Word::FirstIndent:
        f.firstIndent = p.clamped(-kMaxTwips, kMaxTwips);
        break;
    case Word::SpaceBefore:
        f.spaceBefore = p.clamped(0, kMaxTwips);
        break;
    case Word::SpaceAfter:
        f.spaceAfter = p.clamped(0, kMaxTwips);
        break;
    case Word::LineSpacing:
        // \sl1000 is how writers say "single" again.
        f.lineSpacing = p.value == 1000 ? 0 : p.clamped(-kMaxTwips, kMaxTwips);
        break;
    case Word::LineSpacingMultiple:
        f.lineSpacingMultiple = p.flag();
        break;
    case Word::TabPosition:
        if (f.tabStops.size() < kMaxTabStops)
            f.tabStops.push_back({p.clamped(0, kMaxTwips), m_tabKind});
        // A kind holds for one stop: \tqc\tx1440\tx2880 gives a centred stop, then a left one. It
        // resets even when the stop was dropped for the limit.
        m_tabKind = TabStop::Kind::Left;
        break;
    case Word::TabKind:
        m_tabKind = info.ch == u'c'   ? TabStop::Kind::Center
                    : info.ch == u'r' ? TabStop::Kind::Right
                                      : TabStop::Kind::Decimal;
        break;
    case Word::BarTab:
        m_tabKind = TabStop::Kind::Left; // a bar is drawn, not a stop; bars are not drawn here
        break;
    default:
        break;
    }
}

void Parser::textWord(const WordInfo& info, Param p) {
    GroupState& s = state();
    switch (info.word) {
    case Word::Par:
        // Inside a destination such as \listtext, ending the paragraph would split the one being
        // built.
        if (s.dest == Dest::Text)
            endParagraph();
        break;
    case Word::Line:
        emit(kLineSeparator);
        break;
    case Word::Tab:
        emit(u'\t');
        break;
    case Word::Char:
        emit(info.ch);
        break;
    case Word::U:
        if (p.given) {
            // Writers give codes above 32767 as signed 16-bit numbers: -3913 becomes 61623, which
            // is 0xF0B7. -70000 becomes -4464, still out of range, and gives the replacement
            // character.
            const std::int64_t code = p.value < 0 ? p.value + 65536 : p.value;
            emit(code >= 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : kReplacement);
            // Set after the character is emitted, so that only what follows is skipped; a brace
            // ends the skipping early.
            m_fallbackLeft = s.uc;
        }
        break;
    default:
        break;
    }
}

void Parser::endParagraph(bool inCell) {
    // At the limit the paragraph is dropped, and the cut mark stops the loop in run().
    if (m_doc.paragraphs.size() >= kMaxParagraphs) {
        m_doc.cut = true;
        m_paragraph = Paragraph{};
        return;
    }
    const ParagraphFormat& f = state().paragraph;
    // Must come before the paragraph is moved away, because the label goes in front of its runs.
    addListLabel(f);
    if (inCell || f.inTable || f.nesting > 0) {
        if (m_table < 0)
            openTable();
        Table& table = m_doc.tables[static_cast<std::size_t>(m_table)];
        m_paragraph.table = m_table;
        m_paragraph.row = static_cast<int>(table.rows.size());
        m_paragraph.cell = m_cell;
        // Cells count from 0, so writing cell 2 needs at least 3 columns.
        table.columns = std::max(table.columns, m_cell + 1);
        m_rowWritten = true;
    } else {
        closeTable();
    }
    m_paragraph.alignment = f.alignment;
    m_paragraph.leftIndent = f.leftIndent;
    m_paragraph.rightIndent = f.rightIndent;
    m_paragraph.firstIndent = f.firstIndent;
    m_paragraph.spaceBefore = f.spaceBefore;
    m_paragraph.spaceAfter = f.spaceAfter;
    m_paragraph.lineSpacing = f.lineSpacing;
    m_paragraph.lineSpacingMultiple = f.lineSpacingMultiple;
    m_paragraph.tabStops = f.tabStops;
    m_doc.paragraphs.push_back(std::move(m_paragraph));
    // A moved-from paragraph has no dependable content, and its table, row and cell must not reach
    // the next one.
    m_paragraph = Paragraph{};
}

} // namespace sealbook::rtf::detail
