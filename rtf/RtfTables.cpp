// SPDX-License-Identifier: GPL-3.0-or-later
// Tables: row and cell definitions, borders, and the rows the paragraphs of a table fill.

#include "rtf/RtfParserState.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace sealbook::rtf::detail {

void Parser::tableWord(const WordInfo& info, Param p) {
    GroupState& s = state();
    switch (info.word) {
    case Word::RowDefaults:
        m_rowDef = {};
        m_cellDef = {};
        m_border = nullptr;
        break;
    case Word::CellEdge:
        if (m_rowDef.cells.size() < kMaxTableColumns) {
            m_cellDef.right = p.clamped(-kMaxTwips, kMaxTwips);
            m_rowDef.cells.push_back(m_cellDef);
        }
        m_cellDef = {};
        m_border = nullptr;
        break;
    case Word::InTable:
        s.paragraph.inTable = true;
        break;
    case Word::Nesting:
        s.paragraph.nesting = p.given ? p.clamped(0, 1000) : 1;
        break;
    case Word::Cell:
        if (s.dest == Dest::Text) {
            endParagraph(true);
            m_cell = std::min(m_cell + 1, static_cast<int>(kMaxTableColumns) - 1);
        }
        break;
    case Word::NestedCell:
        // A nested table is flattened into its cell: one line per row, its cells a tab apart.
        if (s.dest == Dest::Text)
            appendText(u'\t');
        break;
    case Word::Row:
        if (s.dest == Dest::Text) {
            if (!m_paragraph.runs.empty())
                endParagraph(true);
            finishRow();
        }
        break;
    case Word::NestedRow:
        if (!m_paragraph.runs.empty())
            endParagraph(true);
        break;
    case Word::HeaderRow:
        m_rowDef.header = true;
        break;
    case Word::RowLeft:
        m_rowDef.left = p.clamped(-kMaxTwips, kMaxTwips);
        break;
    case Word::RowAlignment:
        m_rowDef.alignment = info.ch == u'c'   ? Alignment::Center
                             : info.ch == u'r' ? Alignment::Right
                                               : Alignment::Left;
        break;
    case Word::CellBorder:
        m_border = &m_cellDef.borders[info.ch];
        *m_border = {};
        break;
    case Word::OtherBorder:
        m_border = &m_otherBorder;
        break;
    case Word::BorderStyle:
        if (m_border && m_border->width == 0)
            m_border->width = kDefaultBorderWidth;
        break;
    case Word::BorderNone:
        if (m_border)
            *m_border = {};
        break;
    case Word::BorderWidth:
        // The width counts only for a border that has a style; \brdrnone\brdrw10 draws none.
        if (m_border && m_border->width > 0)
            m_border->width = p.clamped(1, kMaxTwips);
        break;
    case Word::BorderColor:
        if (m_border)
            m_border->color = colorAt(p.value);
        break;
    case Word::CellBackground:
        m_cellDef.background = colorAt(p.value);
        break;
    case Word::CellVerticalAlignment:
        m_cellDef.verticalAlignment = info.ch == u'c'   ? VerticalAlignment::Center
                                      : info.ch == u'b' ? VerticalAlignment::Bottom
                                                        : VerticalAlignment::Top;
        break;
    case Word::CellMergedWithLeft:
        m_cellDef.mergedWithLeft = true;
        break;
    case Word::CellMergedWithAbove:
        m_cellDef.mergedWithAbove = true;
        break;
    default:
        break;
    }
}

void Parser::openTable() {
    m_table = static_cast<int>(m_doc.tables.size());
    m_doc.tables.emplace_back();
    m_cell = 0;
    m_rowWritten = false;
}

void Parser::finishRow() {
    if (m_table < 0)
        openTable();
    Table& table = m_doc.tables[static_cast<std::size_t>(m_table)];
    if (!m_rowWritten) {
        // A row with nothing written in it still shows, as an empty one: its first cell gets an
        // empty paragraph, which also marks the table's place among the paragraphs.
        Paragraph empty;
        empty.table = m_table;
        empty.row = static_cast<int>(table.rows.size());
        empty.cell = 0;
        if (m_doc.paragraphs.size() < kMaxParagraphs)
            m_doc.paragraphs.push_back(std::move(empty));
        else
            m_doc.cut = true;
    }
    // Rows written alike share one definition, so memory stays linear in the input.
    if (m_doc.rowDefinitions.empty() || !(m_doc.rowDefinitions.back() == m_rowDef))
        m_doc.rowDefinitions.push_back(m_rowDef);
    table.rows.push_back(static_cast<int>(m_doc.rowDefinitions.size()) - 1);
    table.columns = std::max({table.columns, static_cast<int>(m_rowDef.cells.size()), 1});
    m_cell = 0;
    m_rowWritten = false;
}

void Parser::closeTable() {
    if (m_table < 0)
        return;
    if (m_rowWritten)
        finishRow(); // a row whose \row never came
    m_table = -1;
}

} // namespace sealbook::rtf::detail
