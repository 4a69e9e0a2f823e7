// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The rich-text reader's state, shared by the files that read each family of control words. Only
// the reader itself includes this.

#include "rtf/RtfDocument.h"
#include "rtf/RtfParser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sealbook::rtf::detail {

// Numbers in control words are clamped to this; every value the reader uses has a smaller limit.
inline constexpr std::int64_t kNumberLimit = 1'000'000'000;
inline constexpr int kMaxHalfPoints = 3276; // 1638 points, the largest size word processors offer
inline constexpr int kMaxTwips = 31680;     // 22 inches
inline constexpr int kMaxPictureTwips = 1'000'000;
inline constexpr int kMaxPicturePixels = 100'000;
inline constexpr int kMaxScale = 1000;
inline constexpr std::size_t kMaxTabStops = 64; // as many as word processors allow in a paragraph
inline constexpr int kDefaultCodePage = 1252;
inline constexpr char16_t kReplacement = 0xFFFD;
inline constexpr char16_t kLineSeparator = 0x2028;
inline constexpr std::size_t kMaxLevelText = 64; // characters of a list level's number text
inline constexpr std::size_t kMaxBookmarkName = 256;
inline constexpr int kDefaultBorderWidth = 15; // one pixel, for a border that names no width

enum class Dest : std::uint8_t {
    Text,              // shown text
    Skip,              // read for its braces only
    FontTable,         // \fonttbl entries
    ColorTable,        // \colortbl entries
    FieldInstruction,  // \fldinst: collected for the field's link
    Picture,           // \pict: hex or \bin image data
    Upr,               // \upr: its ANSI half is skipped, its \ud half is read
    ListTable,         // \listtable: list definitions
    ListOverrideTable, // \listoverridetable: which list each \lsN paragraph numbers with
    LevelText,         // \leveltext: a list level's number text
    ListText,          // \listtext, \pntext: a paragraph's number as its writer shows it
    Bookmark,          // \bkmkstart: a bookmark's name
    NestedRowProps,    // \nesttableprops: a nested table's row definition, read for \nestrow only
};

struct ParagraphFormat {
    Alignment alignment = Alignment::Left;
    int leftIndent = 0;
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    int lineSpacing = 0;
    bool lineSpacingMultiple = false;
    std::vector<TabStop> tabStops;
    bool inTable = false;  // \intbl
    int nesting = 0;       // \itap: table nesting level, 0 = not in a table
    std::int64_t list = 0; // \ls: the list override numbering the paragraph, 0 = none
    int listLevel = 0;     // \ilvl
};

struct GroupState {
    Dest dest = Dest::Text;
    Dest beforeUpr = Dest::Text;
    bool hidden = false; // \v: hidden text is not shown
    int uc = 1;          // fallback characters after \uN
    int link = -1;       // Document::links index of the enclosing hyperlink result
    int field = -1;      // index of the enclosing field
    CharFormat format;
    ParagraphFormat paragraph;
};

enum class Word {
    Unknown,
    // destinations
    FontTable,
    ColorTable,
    SkipDestination,
    ReadDestination, // read as text even after \* (\shppict and the like)
    Pict,
    Field,
    FieldInstruction,
    FieldResult,
    Upr,
    Ud,
    // document
    Ansi,
    Mac,
    AnsiCodePage,
    DefaultFont,
    Uc,
    U,
    Bin,
    // font and colour tables
    Font,
    FontCharset,
    FontCodePage,
    Red,
    Green,
    Blue,
    // character format
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Superscript,
    Subscript,
    NoSuperSub,
    FontSize,
    ColorIndex,
    Hidden,
    // paragraph format
    Pard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstIndent,
    SpaceBefore,
    SpaceAfter,
    LineSpacing,
    LineSpacingMultiple,
    TabPosition,
    TabKind,
    BarTab,
    // text
    Par,
    Line,
    Tab,
    Char, // a control word that stands for one character
    // picture
    PngBlip,
    JpegBlip,
    OtherBlip,
    PicWidth,
    PicHeight,
    PicGoalWidth,
    PicGoalHeight,
    PicScaleX,
    PicScaleY,
    // destinations of lists, bookmarks and nested tables
    ListTable,
    ListOverrideTable,
    ListText,
    Bookmark,
    NestedRowProps,
    // lists
    List,
    ListLevel,
    LevelFormat,
    LevelStartAt,
    LevelText,
    LevelFollow,
    ListId,
    ListOverride,
    ListOverrideIndex, // \ls
    ListLevelIndex,    // \ilvl
    // tables
    RowDefaults,
    CellEdge,
    InTable,
    Nesting,
    Cell,
    NestedCell,
    Row,
    NestedRow,
    HeaderRow,
    RowLeft,
    RowAlignment,
    CellBorder,
    OtherBorder, // borders of rows and paragraphs: read, not drawn
    BorderStyle,
    BorderNone,
    BorderWidth,
    BorderColor,
    CellBackground,
    CellVerticalAlignment,
    CellMergedWithLeft,
    CellMergedWithAbove,
};

// Control words come in families, each read by a function of its own.
enum class Family : std::uint8_t {
    Unknown,
    Destination, // groups whose content is not shown text, or is read in a special way
    Document,    // code pages, default font, Unicode, font and colour table entries
    Character,   // character format
    Paragraph,   // paragraph format
    Text,        // words that stand for text
    Picture,
    Field,
    List,
    Table,
};

struct WordInfo {
    Family family = Family::Unknown;
    Word word = Word::Unknown;
    char16_t ch = 0; // the character of Word::Char, the kind of Word::TabKind
};

// Every control word the reader knows, by name.
const std::unordered_map<std::string_view, WordInfo>& wordTable();

inline int clampInt(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// A control word's numeric parameter.
struct Param {
    bool given = false;
    std::int64_t value = 0;

    // On/off words: no parameter or any number but 0 is on.
    bool flag() const { return !given || value != 0; }
    int clamped(int low, int high) const { return clampInt(value, low, high); }
};

class Parser final {
public:
    explicit Parser(std::string_view in) : m_in(in) {
        m_doc.richText = true;
        m_stack.reserve(64);
        m_stack.emplace_back(); // the state outside the document's outermost group
    }

    Document run();

private:
    GroupState& state() { return m_stack.back(); }

    void openGroup();
    bool closeGroup(); // false once the document's outermost group has closed
    void controlSequence();
    void controlWord(std::string_view word, bool hasParam, std::int64_t param);
    void destinationWord(Word word);
    void documentWord(Word word, Param param);
    void characterWord(Word word, Param param);
    void paragraphWord(const WordInfo& info, Param param);
    void textWord(const WordInfo& info, Param param);
    void pictureWord(Word word, Param param);
    void fieldWord(Word word);
    void listWord(Word word, Param param);
    void tableWord(const WordInfo& info, Param param);
    void controlSymbol(char c);
    void plainByte(unsigned char c);
    bool consumeFallback();

    void emit(char16_t c);
    void appendText(char16_t c);
    void endParagraph(bool inCell = false);
    void addListLabel(const ParagraphFormat& f);
    std::u16string listLabel(std::int64_t override, int level);
    void openTable();
    void finishRow();
    void closeTable();
    std::optional<Rgb> colorAt(std::int64_t index) const;
    void skipBinary(std::int64_t count);

    int codePage() const;
    int fontIndex(std::int64_t id) const;
    void commitFont();
    void commitColor();
    void startPicture();
    void finishPicture();
    int fieldLink(int field);

    std::string_view m_in;
    std::size_t m_pos = 0;
    Document m_doc;
    std::size_t m_characters = 0; // of text kept, towards kMaxCharacters

    std::vector<GroupState> m_stack;
    std::size_t m_flattened = 0; // groups past kMaxGroupDepth that are open
    bool m_pendingStar = false;  // \* seen: an unknown destination that follows is skipped
    int m_fallbackLeft = 0;      // characters after \uN still to skip
    TabStop::Kind m_tabKind = TabStop::Kind::Left; // for the next \tx

    int m_docCodePage = kDefaultCodePage;
    std::int64_t m_defaultFontId = -1;
    int m_defaultFont = -1;
    std::map<std::int64_t, int> m_fontIds; // \fN number -> Document::fonts index

    // The font table entry being read.
    bool m_fontPending = false;
    std::int64_t m_fontId = 0;
    Font m_font;

    std::vector<std::optional<Rgb>> m_colors;
    Rgb m_color;
    bool m_colorSet = false;

    struct Field {
        std::u16string instruction;
        int link = -2; // -2 = not resolved yet, -1 = not a link
    };
    std::vector<Field> m_fields;

    bool m_inPicture = false;
    bool m_pictureSupported = false;
    int m_nibble = -1;
    Picture m_picture;

    Paragraph m_paragraph;

    // Lists: their definitions, and the numbers given so far.
    static constexpr int kListLevels = 9;
    struct ListLevel {
        int format = 0; // \levelnfc: 0 decimal, 1/2 upper/lower Roman, 3/4 upper/lower letter,
                        // 22 two-digit decimal, 23 bullet, 255 no number
        int startAt = 1;
        std::u16string text; // \leveltext: its length, then the text; \'00..\'08 are numbers
        bool hasText = false;
        char16_t follow = u'\t'; // \levelfollow: what comes between number and text
    };
    struct List {
        std::int64_t id = 0;
        std::vector<ListLevel> levels;
        std::array<int, kListLevels> numbers{};
        std::array<bool, kListLevels> started{};
    };
    std::vector<List> m_lists;
    std::map<std::int64_t, std::size_t> m_listIds;    // \listid -> m_lists index
    std::map<std::int64_t, std::int64_t> m_overrides; // \lsN -> \listid
    std::int64_t m_overrideListId = 0;                // of the \listoverride being read
    std::u16string m_levelText;
    std::vector<Run> m_listRuns; // the paragraph's \listtext: its number as the writer shows it

    std::u16string m_bookmarkName;

    // Tables. A paragraph that ends in a table goes into the open row's current cell; the row's
    // definition is the one in force when the row ends.
    RowDefinition m_rowDef;
    CellDefinition m_cellDef;   // the next cell's properties, until its \cellx
    Border* m_border = nullptr; // the border the \brdr* words describe
    Border m_otherBorder;       // rows' and paragraphs' borders, which are not drawn
    int m_table = -1;           // Document::tables index of the open table
    int m_cell = 0;             // the cell being written in the open row
    bool m_rowWritten = false;  // the open row holds a paragraph
};

// Bytes that are not a rich-text document: UTF-8 when they are valid UTF-8, else Windows-1252.
Document plainText(std::string_view in);

} // namespace sealbook::rtf::detail
