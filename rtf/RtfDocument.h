// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The run model the rich-text reader produces: what a reader needs to show a document, and no
// more. Plain C++ so that the parser can be fuzzed without Qt.
namespace sealbook::rtf {

enum class Alignment { Left, Center, Right, Justify };

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

struct Font {
    std::u16string family;
    int codePage = 0;    // from \fcharset or \cpg; 0 = the document's code page
    bool symbol = false; // \fcharset2: its glyphs are pictures at code points, not letters
};

struct CharFormat {
    int font = -1;       // index into Document::fonts, -1 = Document::defaultFont
    int halfPoints = 24; // \fs: size in half points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    enum class Position : std::uint8_t { Normal, Super, Sub };
    Position position = Position::Normal; // \super, \sub
    std::optional<Rgb> color;             // empty = automatic (the viewer's text colour)
    bool operator==(const CharFormat&) const = default;
};

struct Picture {
    enum class Type { Png, Jpeg };
    Type type = Type::Png;
    std::string data; // the encoded image bytes, as stored
    int width = 0;    // \picw, \pich: the picture's own size (pixels for bitmaps)
    int height = 0;
    int goalWidth = 0; // \picwgoal, \pichgoal: the wanted size in twips, 0 = not given
    int goalHeight = 0;
    int scaleX = 100; // \picscalex, \picscaley: percent
    int scaleY = 100;
};

// A stretch of text with one format, or one picture, or the place of a bookmark (then text is
// empty).
struct Run {
    std::u16string text; // UTF-16; U+2028 is a line break inside the paragraph (\line)
    CharFormat format;
    int link = -1;     // index into Document::links when the run is a hyperlink's text
    int picture = -1;  // index into Document::pictures when the run is a picture
    int bookmark = -1; // index into Document::bookmarks: a link target "#name" points here
};

struct TabStop {
    enum class Kind { Left, Center, Right, Decimal };
    int position = 0; // twips from the left margin
    Kind kind = Kind::Left;
    bool operator==(const TabStop&) const = default;
};

struct Paragraph {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0; // first line, relative to leftIndent; negative = hanging
    int spaceBefore = 0;
    int spaceAfter = 0;
    // \sl: the line height in twips, 0 = as the font needs; negative = exactly that, positive =
    // at least that. With \slmult1 a multiple of single spacing instead, in 240ths.
    int lineSpacing = 0;
    bool lineSpacingMultiple = false;
    std::vector<TabStop> tabStops; // in the order written
    std::vector<Run> runs;
    // The cell that holds the paragraph, when it is in a table; a cell holds one paragraph or more.
    int table = -1; // index into Document::tables
    int row = -1;   // index into Table::rows
    int cell = -1;  // 0-based, below Table::columns
};

struct Border {
    int width = 0;            // twips; 0 = no border
    std::optional<Rgb> color; // empty = automatic (the text colour)
    bool operator==(const Border&) const = default;
};

enum class VerticalAlignment { Top, Center, Bottom };

struct CellDefinition {
    int right = 0; // \cellx: the cell's right edge, in twips from the left margin
    enum Side { Top, Left, Bottom, Right };
    std::array<Border, 4> borders; // by Side
    std::optional<Rgb> background;
    VerticalAlignment verticalAlignment = VerticalAlignment::Top;
    bool mergedWithLeft = false;  // \clmrg: part of the cell on its left
    bool mergedWithAbove = false; // \clvmrg: part of the cell above
    bool operator==(const CellDefinition&) const = default;
};

// What \trowd ... \cellx says about a row; rows written alike share one.
struct RowDefinition {
    std::vector<CellDefinition> cells;
    int left = 0; // \trleft: the row's left edge, twips from the left margin
    Alignment alignment = Alignment::Left;
    bool header = false; // \trhdr: a header row, repeated at the top of each page
    bool operator==(const RowDefinition&) const = default;
};

struct Table {
    std::vector<int> rows; // the Document::rowDefinitions index of each row
    int columns = 0;       // the most cells of any row, defined or written
};

struct Document {
    bool richText = false; // false: the input was not rich text and is shown as plain text
    std::vector<Paragraph> paragraphs;
    std::vector<Font> fonts;
    int defaultFont = -1;              // \deff: the font of runs whose format names none
    std::vector<std::u16string> links; // hyperlink targets; "#name" is a bookmark in the document
    std::vector<Picture> pictures;
    std::vector<Table> tables;
    std::vector<RowDefinition> rowDefinitions;
    std::vector<std::u16string> bookmarks; // names
    bool cut = false;                      // paragraphs past kMaxParagraphs were left out
};

} // namespace sealbook::rtf
