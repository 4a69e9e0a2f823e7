#include "rtf/RtfParser.h"

#include "rtf/CodePages.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <unordered_map>

namespace sealbook::rtf {

namespace {

// Numbers in control words are clamped to this; every value the reader uses has a smaller limit.
constexpr std::int64_t kNumberLimit = 1'000'000'000;
constexpr int kMaxHalfPoints = 3276; // 1638 points, the largest size word processors offer
constexpr int kMaxTwips = 31680;     // 22 inches
constexpr int kMaxPictureTwips = 1'000'000;
constexpr int kMaxPicturePixels = 100'000;
constexpr int kMaxScale = 1000;
constexpr std::size_t kMaxTabStops = 64; // as many as word processors allow in a paragraph
constexpr int kDefaultCodePage = 1252;
constexpr char16_t kReplacement = 0xFFFD;
constexpr char16_t kLineSeparator = 0x2028;
constexpr std::size_t kMaxLevelText = 64; // characters of a list level's number text
constexpr std::size_t kMaxBookmarkName = 256;
constexpr int kDefaultBorderWidth = 15; // one pixel, for a border that names no width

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

const std::unordered_map<std::string_view, WordInfo>& wordTable() {
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        const auto add = [&t](Family family, Word word,
                              std::initializer_list<std::string_view> names, char16_t ch = 0) {
            for (const std::string_view name : names)
                t[name] = {family, word, ch};
        };
        add(Family::Destination, Word::SkipDestination, {"stylesheet",   "info",
                                                         "listname",     "levelnumbers",
                                                         "generator",    "header",
                                                         "headerl",      "headerr",
                                                         "headerf",      "footer",
                                                         "footerl",      "footerr",
                                                         "footerf",      "footnote",
                                                         "annotation",   "atnid",
                                                         "atnauthor",    "atrfstart",
                                                         "atrfend",      "objdata",
                                                         "objclass",     "nonshppict",
                                                         "themedata",    "colorschememapping",
                                                         "latentstyles", "datastore",
                                                         "xmlnstbl",     "rsidtbl",
                                                         "revtbl",       "filetbl",
                                                         "pgdsctbl",     "fchars",
                                                         "lchars",       "nonesttables",
                                                         "bkmkend",      "xe",
                                                         "tc",           "txe",
                                                         "template",     "docvar",
                                                         "userprops",    "mmathPr",
                                                         "private",      "pnseclvl",
                                                         "listpicture",  "ftnsep",
                                                         "ftnsepc",      "ftncn",
                                                         "aftnsep",      "aftnsepc",
                                                         "aftncn",       "protusertbl",
                                                         "background",   "falt",
                                                         "panose",       "fontemb",
                                                         "fontfile",     "pn"});
        add(Family::Destination, Word::ReadDestination, {"shppict"});
        add(Family::Destination, Word::FontTable, {"fonttbl"});
        add(Family::Destination, Word::ColorTable, {"colortbl"});
        add(Family::Destination, Word::Upr, {"upr"});
        add(Family::Destination, Word::Ud, {"ud"});
        add(Family::Destination, Word::ListTable, {"listtable"});
        add(Family::Destination, Word::ListOverrideTable, {"listoverridetable"});
        add(Family::Destination, Word::ListText, {"listtext", "pntext"});
        add(Family::Destination, Word::Bookmark, {"bkmkstart"});
        add(Family::Destination, Word::NestedRowProps, {"nesttableprops"});

        add(Family::Document, Word::Ansi, {"ansi"});
        add(Family::Document, Word::Mac, {"mac", "pc", "pca"});
        add(Family::Document, Word::AnsiCodePage, {"ansicpg"});
        add(Family::Document, Word::DefaultFont, {"deff"});
        add(Family::Document, Word::Uc, {"uc"});
        add(Family::Document, Word::Bin, {"bin"});
        add(Family::Document, Word::FontCharset, {"fcharset"});
        add(Family::Document, Word::FontCodePage, {"cpg"});
        add(Family::Document, Word::Red, {"red"});
        add(Family::Document, Word::Green, {"green"});
        add(Family::Document, Word::Blue, {"blue"});

        // \f names a font table entry inside the table and selects a font outside it.
        add(Family::Character, Word::Font, {"f"});
        add(Family::Character, Word::Plain, {"plain"});
        add(Family::Character, Word::Bold, {"b"});
        add(Family::Character, Word::Italic, {"i"});
        add(Family::Character, Word::Underline,
            {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
             "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
             "ulwave"});
        add(Family::Character, Word::UnderlineNone, {"ulnone"});
        add(Family::Character, Word::Strike, {"strike", "striked"});
        add(Family::Character, Word::Superscript, {"super"});
        add(Family::Character, Word::Subscript, {"sub"});
        add(Family::Character, Word::NoSuperSub, {"nosupersub"});
        add(Family::Character, Word::FontSize, {"fs"});
        add(Family::Character, Word::ColorIndex, {"cf"});
        add(Family::Character, Word::Hidden, {"v"});

        add(Family::Paragraph, Word::Pard, {"pard"});
        add(Family::Paragraph, Word::AlignLeft, {"ql"});
        add(Family::Paragraph, Word::AlignCenter, {"qc"});
        add(Family::Paragraph, Word::AlignRight, {"qr"});
        add(Family::Paragraph, Word::AlignJustify, {"qj", "qd"});
        add(Family::Paragraph, Word::LeftIndent, {"li", "lin"});
        add(Family::Paragraph, Word::RightIndent, {"ri", "rin"});
        add(Family::Paragraph, Word::FirstIndent, {"fi"});
        add(Family::Paragraph, Word::SpaceBefore, {"sb"});
        add(Family::Paragraph, Word::SpaceAfter, {"sa"});
        add(Family::Paragraph, Word::LineSpacing, {"sl"});
        add(Family::Paragraph, Word::LineSpacingMultiple, {"slmult"});
        add(Family::Paragraph, Word::TabPosition, {"tx"});
        add(Family::Paragraph, Word::TabKind, {"tqc"}, u'c');
        add(Family::Paragraph, Word::TabKind, {"tqr"}, u'r');
        add(Family::Paragraph, Word::TabKind, {"tqdec"}, u'd');
        add(Family::Paragraph, Word::BarTab, {"tb"});

        // Sections and pages are not laid out; their breaks keep the text apart.
        add(Family::Text, Word::Par, {"par", "sect", "page"});
        add(Family::Text, Word::Line, {"line"});
        add(Family::Text, Word::Tab, {"tab"});
        add(Family::Text, Word::U, {"u"});
        add(Family::Text, Word::Char, {"emdash"}, 0x2014);
        add(Family::Text, Word::Char, {"endash"}, 0x2013);
        add(Family::Text, Word::Char, {"bullet"}, 0x2022);
        add(Family::Text, Word::Char, {"lquote"}, 0x2018);
        add(Family::Text, Word::Char, {"rquote"}, 0x2019);
        add(Family::Text, Word::Char, {"ldblquote"}, 0x201C);
        add(Family::Text, Word::Char, {"rdblquote"}, 0x201D);
        add(Family::Text, Word::Char, {"emspace"}, 0x2003);
        add(Family::Text, Word::Char, {"enspace"}, 0x2002);
        add(Family::Text, Word::Char, {"qmspace"}, 0x2005);
        add(Family::Text, Word::Char, {"zwj"}, 0x200D);
        add(Family::Text, Word::Char, {"zwnj"}, 0x200C);
        add(Family::Text, Word::Char, {"ltrmark"}, 0x200E);
        add(Family::Text, Word::Char, {"rtlmark"}, 0x200F);

        add(Family::Picture, Word::Pict, {"pict"});
        add(Family::Picture, Word::PngBlip, {"pngblip"});
        add(Family::Picture, Word::JpegBlip, {"jpegblip"});
        add(Family::Picture, Word::OtherBlip,
            {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"});
        add(Family::Picture, Word::PicWidth, {"picw"});
        add(Family::Picture, Word::PicHeight, {"pich"});
        add(Family::Picture, Word::PicGoalWidth, {"picwgoal"});
        add(Family::Picture, Word::PicGoalHeight, {"pichgoal"});
        add(Family::Picture, Word::PicScaleX, {"picscalex"});
        add(Family::Picture, Word::PicScaleY, {"picscaley"});

        add(Family::Field, Word::Field, {"field"});
        add(Family::Field, Word::FieldInstruction, {"fldinst"});
        add(Family::Field, Word::FieldResult, {"fldrslt"});

        add(Family::List, Word::List, {"list"});
        add(Family::List, Word::ListLevel, {"listlevel"});
        add(Family::List, Word::LevelFormat, {"levelnfc", "levelnfcn"});
        add(Family::List, Word::LevelStartAt, {"levelstartat"});
        add(Family::List, Word::LevelText, {"leveltext"});
        add(Family::List, Word::LevelFollow, {"levelfollow"});
        add(Family::List, Word::ListId, {"listid"});
        add(Family::List, Word::ListOverride, {"listoverride"});
        add(Family::List, Word::ListOverrideIndex, {"ls"});
        add(Family::List, Word::ListLevelIndex, {"ilvl"});

        add(Family::Table, Word::RowDefaults, {"trowd"});
        add(Family::Table, Word::CellEdge, {"cellx"});
        add(Family::Table, Word::InTable, {"intbl"});
        add(Family::Table, Word::Nesting, {"itap"});
        add(Family::Table, Word::Cell, {"cell"});
        add(Family::Table, Word::NestedCell, {"nestcell"});
        add(Family::Table, Word::Row, {"row"});
        add(Family::Table, Word::NestedRow, {"nestrow"});
        add(Family::Table, Word::HeaderRow, {"trhdr"});
        add(Family::Table, Word::RowLeft, {"trleft"});
        add(Family::Table, Word::RowAlignment, {"trql"}, u'l');
        add(Family::Table, Word::RowAlignment, {"trqc"}, u'c');
        add(Family::Table, Word::RowAlignment, {"trqr"}, u'r');
        add(Family::Table, Word::CellBorder, {"clbrdrt"}, CellDefinition::Top);
        add(Family::Table, Word::CellBorder, {"clbrdrl"}, CellDefinition::Left);
        add(Family::Table, Word::CellBorder, {"clbrdrb"}, CellDefinition::Bottom);
        add(Family::Table, Word::CellBorder, {"clbrdrr"}, CellDefinition::Right);
        add(Family::Table, Word::OtherBorder,
            {"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv", "brdrt", "brdrl",
             "brdrb", "brdrr", "brdrbtw", "brdrbar", "box", "chbrdr"});
        add(Family::Table, Word::BorderStyle,
            {"brdrs",      "brdrth",       "brdrsh",         "brdrdb",       "brdrdot",
             "brdrdash",   "brdrhair",     "brdrdashsm",     "brdrdashd",    "brdrdashdd",
             "brdrtriple", "brdrtnthsg",   "brdrthtnsg",     "brdrtnthtnsg", "brdrtnthmg",
             "brdrthtnmg", "brdrtnthtnmg", "brdrtnthlg",     "brdrthtnlg",   "brdrtnthtnlg",
             "brdrwavy",   "brdrwavydb",   "brdrdashdotstr", "brdremboss",   "brdrengrave",
             "brdroutset", "brdrinset",    "brdrframe"});
        add(Family::Table, Word::BorderNone, {"brdrnone", "brdrnil", "brdrtbl"});
        add(Family::Table, Word::BorderWidth, {"brdrw"});
        add(Family::Table, Word::BorderColor, {"brdrcf"});
        add(Family::Table, Word::CellBackground, {"clcbpat"});
        add(Family::Table, Word::CellVerticalAlignment, {"clvertalt"}, u't');
        add(Family::Table, Word::CellVerticalAlignment, {"clvertalc"}, u'c');
        add(Family::Table, Word::CellVerticalAlignment, {"clvertalb"}, u'b');
        add(Family::Table, Word::CellMergedWithLeft, {"clmrg"});
        add(Family::Table, Word::CellMergedWithAbove, {"clvmrg"});
        return t;
    }();
    return table;
}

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

int clampInt(std::int64_t value, int low, int high) {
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

Document Parser::run() {
    while (m_pos < m_in.size()) {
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

void Parser::openGroup() {
    m_pendingStar = false;
    m_fallbackLeft = 0;
    if (m_stack.size() > kMaxGroupDepth) {
        ++m_flattened;
        return;
    }
    m_stack.push_back(m_stack.back());
}

bool Parser::closeGroup() {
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

void Parser::controlSequence() {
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
bool Parser::consumeFallback() {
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
            m_defaultFontId = p.value;
            m_defaultFont = fontIndex(p.value);
        }
        break;
    case Word::Uc:
        s.uc = p.given ? p.clamped(0, kMaxScale) : 1;
        break;
    case Word::FontCharset:
        if (s.dest == Dest::FontTable && p.given) {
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

void Parser::characterWord(Word word, Param p) {
    GroupState& s = state();
    switch (word) {
    case Word::Font:
        if (s.dest == Dest::FontTable) {
            if (m_fontPending && !m_font.family.empty())
                commitFont();
            m_fontPending = true;
            m_fontId = p.given ? p.value : 0;
            m_font = {};
        } else if (p.given) {
            s.format.font = fontIndex(p.value);
        }
        break;
    case Word::Plain:
        s.format = CharFormat{};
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
            const std::int64_t code = p.value < 0 ? p.value + 65536 : p.value;
            emit(code >= 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : kReplacement);
            m_fallbackLeft = s.uc;
        }
        break;
    default:
        break;
    }
}

void Parser::pictureWord(Word word, Param p) {
    GroupState& s = state();
    switch (word) {
    case Word::Pict:
        if (s.dest == Dest::Text && !m_inPicture) {
            s.dest = Dest::Picture;
            startPicture();
        } else if (s.dest != Dest::Picture) {
            s.dest = Dest::Skip;
        }
        break;
    case Word::PngBlip:
    case Word::JpegBlip:
        if (s.dest == Dest::Picture) {
            m_picture.type = word == Word::PngBlip ? Picture::Type::Png : Picture::Type::Jpeg;
            m_pictureSupported = true;
        }
        break;
    case Word::OtherBlip:
        if (s.dest == Dest::Picture)
            m_pictureSupported = false;
        break;
    case Word::PicWidth:
        m_picture.width = p.clamped(0, kMaxPicturePixels);
        break;
    case Word::PicHeight:
        m_picture.height = p.clamped(0, kMaxPicturePixels);
        break;
    case Word::PicGoalWidth:
        m_picture.goalWidth = p.clamped(0, kMaxPictureTwips);
        break;
    case Word::PicGoalHeight:
        m_picture.goalHeight = p.clamped(0, kMaxPictureTwips);
        break;
    case Word::PicScaleX:
        m_picture.scaleX = p.given ? p.clamped(1, kMaxScale) : 100;
        break;
    case Word::PicScaleY:
        m_picture.scaleY = p.given ? p.clamped(1, kMaxScale) : 100;
        break;
    default:
        break;
    }
}

void Parser::fieldWord(Word word) {
    GroupState& s = state();
    switch (word) {
    case Word::Field:
        if (s.dest == Dest::Text) {
            m_fields.emplace_back();
            s.field = static_cast<int>(m_fields.size()) - 1;
        }
        break;
    case Word::FieldInstruction:
        if (s.dest == Dest::Text && s.field >= 0)
            s.dest = Dest::FieldInstruction;
        else if (s.dest != Dest::FieldInstruction)
            s.dest = Dest::Skip;
        break;
    case Word::FieldResult:
        if (s.dest == Dest::Text && s.field >= 0) {
            const int link = fieldLink(s.field);
            if (link >= 0)
                s.link = link;
        }
        break;
    default:
        break;
    }
}

void Parser::listWord(Word word, Param p) {
    GroupState& s = state();
    const bool inListTable = s.dest == Dest::ListTable;
    ListLevel* level = inListTable && !m_lists.empty() && !m_lists.back().levels.empty() &&
                               m_lists.back().levels.size() <= kListLevels
                           ? &m_lists.back().levels.back()
                           : nullptr;
    switch (word) {
    case Word::List:
        if (inListTable)
            m_lists.emplace_back();
        break;
    case Word::ListLevel:
        // Levels past the ninth are read into a tenth that no paragraph uses.
        if (inListTable && !m_lists.empty() && m_lists.back().levels.size() <= kListLevels)
            m_lists.back().levels.emplace_back();
        break;
    case Word::LevelFormat:
        if (level)
            level->format = p.clamped(0, 255);
        break;
    case Word::LevelStartAt:
        if (level)
            level->startAt = p.clamped(0, 32767);
        break;
    case Word::LevelFollow:
        if (level)
            level->follow = p.value == 1 ? u' ' : p.value == 2 ? u'\0' : u'\t';
        break;
    case Word::LevelText:
        if (level) {
            s.dest = Dest::LevelText;
            m_levelText.clear();
        } else {
            s.dest = Dest::Skip;
        }
        break;
    case Word::ListId:
        if (inListTable && !m_lists.empty()) {
            m_lists.back().id = p.value;
            m_listIds[p.value] = m_lists.size() - 1;
        } else if (s.dest == Dest::ListOverrideTable)
            m_overrideListId = p.value;
        break;
    case Word::ListOverride:
        if (s.dest == Dest::ListOverrideTable)
            m_overrideListId = 0;
        break;
    case Word::ListOverrideIndex:
        if (s.dest == Dest::ListOverrideTable)
            m_overrides[p.value] = m_overrideListId;
        else
            s.paragraph.list = p.value;
        break;
    case Word::ListLevelIndex:
        s.paragraph.listLevel = p.clamped(0, kListLevels - 1);
        break;
    default:
        break;
    }
}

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

void Parser::controlSymbol(char c) {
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

void Parser::plainByte(unsigned char c) {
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

void Parser::endParagraph(bool inCell) {
    const ParagraphFormat& f = state().paragraph;
    addListLabel(f);
    if (inCell || f.inTable || f.nesting > 0) {
        if (m_table < 0)
            openTable();
        Table& table = m_doc.tables[static_cast<std::size_t>(m_table)];
        m_paragraph.table = m_table;
        m_paragraph.row = static_cast<int>(table.rows.size());
        m_paragraph.cell = m_cell;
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
    m_paragraph = Paragraph{};
}

bool isBlank(const std::vector<Run>& runs) {
    for (const Run& run : runs)
        for (const char16_t c : run.text)
            if (c != u' ' && c != u'\t' && c != 0x00A0)
                return false;
    return true;
}

// Symbol and Wingdings bullets, as word processors write them, in Unicode.
char16_t bulletCharacter(char16_t c) {
    switch (c) {
    case 0x00B7:
    case 0xF0B7:
        return 0x2022;
    case 0xF0A7:
        return 0x25AA;
    case 0xF0D8:
        return 0x27A2;
    case 0xF076:
        return 0x2756;
    case 0xF0FC:
        return 0x2713;
    case 0xF06E:
        return 0x25A0;
    case 0xF06F:
        return 0x25A1;
    default:
        return c >= 0xF000 && c <= 0xF0FF ? char16_t(0x2022) : c;
    }
}

std::u16string romanNumber(int n, bool upper) {
    static constexpr std::array<std::pair<int, std::u16string_view>, 13> kParts = {{
        {1000, u"m"},
        {900, u"cm"},
        {500, u"d"},
        {400, u"cd"},
        {100, u"c"},
        {90, u"xc"},
        {50, u"l"},
        {40, u"xl"},
        {10, u"x"},
        {9, u"ix"},
        {5, u"v"},
        {4, u"iv"},
        {1, u"i"},
    }};
    std::u16string out;
    for (const auto& [value, digits] : kParts)
        for (; n >= value; n -= value)
            out += digits;
    if (upper)
        for (char16_t& c : out)
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

std::u16string decimalNumber(int n) {
    std::u16string out;
    const bool negative = n < 0;
    unsigned value = negative ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (negative)
        out.insert(out.begin(), u'-');
    return out;
}

// A number as a list level writes it: a, b, ... z, aa, bb, ... for letters, as word processors do.
std::u16string formatNumber(int n, int format) {
    switch (format) {
    case 1:
    case 2:
        return n > 0 && n < 4000 ? romanNumber(n, format == 1) : decimalNumber(n);
    case 3:
    case 4: {
        if (n <= 0)
            return decimalNumber(n);
        const auto letter = static_cast<char16_t>((format == 3 ? u'A' : u'a') + (n - 1) % 26);
        return std::u16string(static_cast<std::size_t>((n - 1) / 26 % 10 + 1), letter);
    }
    case 22:
        return n >= 0 && n < 10 ? u"0" + decimalNumber(n) : decimalNumber(n);
    case 23:
    case 255:
        return {};
    default:
        return decimalNumber(n);
    }
}

// Gives the paragraph its number: the one its writer put in \listtext when that shows anything,
// else the one its list's definition makes. Either way the list counts the paragraph.
void Parser::addListLabel(const ParagraphFormat& f) {
    std::u16string label = f.list != 0 ? listLabel(f.list, f.listLevel) : std::u16string();
    std::vector<Run> runs = std::move(m_listRuns);
    m_listRuns.clear();
    if (!isBlank(runs)) {
        // Bullets in a symbol font are bytes that only that font draws as bullets; in Unicode
        // they show in any font that has them.
        for (Run& run : runs) {
            const int font = run.format.font >= 0 ? run.format.font : m_defaultFont;
            if (font >= 0 && m_doc.fonts[static_cast<std::size_t>(font)].symbol)
                for (char16_t& c : run.text)
                    if (c > u' ' && c < 0x100)
                        c = bulletCharacter(static_cast<char16_t>(0xF000 | c));
        }
        m_paragraph.runs.insert(m_paragraph.runs.begin(), std::make_move_iterator(runs.begin()),
                                std::make_move_iterator(runs.end()));
        return;
    }
    if (label.empty())
        return;
    Run run;
    run.format = !runs.empty()               ? runs.front().format
                 : !m_paragraph.runs.empty() ? m_paragraph.runs.front().format
                                             : state().format;
    run.text = std::move(label);
    m_paragraph.runs.insert(m_paragraph.runs.begin(), std::move(run));
}

std::u16string Parser::listLabel(std::int64_t override, int levelIndex) {
    const auto found = m_overrides.find(override);
    if (found == m_overrides.end())
        return {};
    const auto id = m_listIds.find(found->second);
    if (id == m_listIds.end())
        return {};
    List* const list = &m_lists[id->second];
    const auto levelAt = [&](int i) {
        return static_cast<std::size_t>(i) < list->levels.size()
                   ? list->levels[static_cast<std::size_t>(i)]
                   : ListLevel{};
    };
    const auto at = static_cast<std::size_t>(levelIndex);
    list->numbers[at] = list->started[at] ? list->numbers[at] + 1 : levelAt(levelIndex).startAt;
    list->started[at] = true;
    for (std::size_t deeper = at + 1; deeper < kListLevels; ++deeper)
        list->started[deeper] = false;

    const ListLevel level = levelAt(levelIndex);
    const bool bullet = level.format == 23;
    std::u16string label;
    if (!level.hasText || level.text.empty()) {
        label = bullet ? u"\u2022" : formatNumber(list->numbers[at], level.format);
        if (!bullet && !label.empty())
            label.push_back(u'.');
    }
    // The first character of \leveltext is its length; the rest is the text, in which the
    // characters 0 to 8 stand for the numbers of those levels.
    const std::size_t length =
        level.text.empty() ? 0 : std::min<std::size_t>(level.text.front(), level.text.size() - 1);
    for (std::size_t i = 1; i <= length; ++i) {
        const char16_t c = level.text[i];
        if (c < kListLevels) {
            const int of = c;
            const int number = list->started[c] ? list->numbers[c] : levelAt(of).startAt;
            label += formatNumber(number, levelAt(of).format);
        } else {
            label.push_back(bullet ? bulletCharacter(c) : c);
        }
    }
    if (!label.empty() && level.follow != u'\0')
        label.push_back(level.follow);
    return label;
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
        m_doc.paragraphs.push_back(std::move(empty));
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

std::optional<Rgb> Parser::colorAt(std::int64_t index) const {
    return index >= 0 && index < static_cast<std::int64_t>(m_colors.size())
               ? m_colors[static_cast<std::size_t>(index)]
               : std::nullopt;
}

void Parser::skipBinary(std::int64_t count) {
    m_pos += std::min<std::size_t>(static_cast<std::size_t>(count), m_in.size() - m_pos);
}

int Parser::codePage() const {
    const GroupState& s = m_stack.back();
    if (s.dest == Dest::FontTable && m_fontPending && m_font.codePage != 0)
        return m_font.codePage;
    const int font = s.format.font >= 0 ? s.format.font : m_defaultFont;
    if (font >= 0 && m_doc.fonts[static_cast<std::size_t>(font)].codePage != 0)
        return m_doc.fonts[static_cast<std::size_t>(font)].codePage;
    return m_docCodePage;
}

int Parser::fontIndex(std::int64_t id) const {
    const auto it = m_fontIds.find(id);
    return it == m_fontIds.end() ? -1 : it->second;
}

void Parser::commitFont() {
    while (!m_font.family.empty() && m_font.family.back() == u' ')
        m_font.family.pop_back();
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

void Parser::startPicture() {
    m_inPicture = true;
    m_pictureSupported = false;
    m_nibble = -1;
    m_picture = {};
}

void Parser::finishPicture() {
    m_inPicture = false;
    if (!m_pictureSupported || m_picture.data.empty())
        return;
    // The group that held \pict is gone; the picture takes the surrounding text's format.
    const GroupState& s = state();
    Run run;
    run.format = s.format;
    run.link = s.link;
    run.picture = static_cast<int>(m_doc.pictures.size());
    m_doc.pictures.push_back(std::move(m_picture));
    m_picture = {};
    if (s.dest == Dest::Text && !s.hidden)
        m_paragraph.runs.push_back(std::move(run));
}

int Parser::fieldLink(int field) {
    Field& f = m_fields[static_cast<std::size_t>(field)];
    if (f.link == -2) {
        f.link = -1;
        std::u16string target = hyperlinkTarget(f.instruction);
        if (!target.empty()) {
            f.link = static_cast<int>(m_doc.links.size());
            m_doc.links.push_back(std::move(target));
        }
    }
    return f.link;
}

// --- plain text ---

Document plainText(std::string_view in) {
    if (in.substr(0, 3) == "\xEF\xBB\xBF")
        in.remove_prefix(3);
    std::u16string text(in.size(), u'\0'); // never more units than bytes
    const utf8::Decoded decoded =
        utf8::decode(reinterpret_cast<const unsigned char*>(in.data()), in.size(), text.data());
    if (decoded.invalidAt) {
        text.clear();
        for (const char c : in)
            text.push_back(decodeByte(static_cast<unsigned char>(c), kDefaultCodePage));
    } else {
        text.resize(decoded.produced);
    }
    Document doc;
    doc.richText = false;
    // One paragraph per line; CR LF, LF and CR all end a line, and a final line end starts none.
    std::size_t start = 0;
    const auto addLine = [&](std::size_t end) {
        Paragraph p;
        if (end > start) {
            Run run;
            run.text = text.substr(start, end - start);
            p.runs.push_back(std::move(run));
        }
        doc.paragraphs.push_back(std::move(p));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            addLine(i);
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        addLine(text.size());
    return doc;
}

// --- field instructions ---

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0;
}

// One argument of a field instruction: a quoted string (with \\ and \" unescaped) or a word.
std::u16string readArgument(std::u16string_view s, std::size_t& i) {
    std::u16string arg;
    if (i < s.size() && s[i] == u'"') {
        ++i;
        while (i < s.size() && s[i] != u'"') {
            if (s[i] == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
                ++i;
            arg.push_back(s[i]);
            ++i;
        }
        if (i < s.size())
            ++i; // closing quote
    } else {
        while (i < s.size() && !isSpace(s[i]))
            arg.push_back(s[i++]);
    }
    return arg;
}

} // namespace

std::u16string hyperlinkTarget(std::u16string_view s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    constexpr std::u16string_view kKeyword = u"HYPERLINK";
    if (s.size() - i < kKeyword.size())
        return {};
    for (std::size_t k = 0; k < kKeyword.size(); ++k) {
        char16_t c = s[i + k];
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != kKeyword[k])
            return {};
    }
    i += kKeyword.size();
    if (i < s.size() && !isSpace(s[i]) && s[i] != u'"' && s[i] != u'\\')
        return {}; // a longer word, not HYPERLINK
    std::u16string address;
    std::u16string bookmark;
    while (true) {
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i >= s.size())
            break;
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const char16_t sw = s[i + 1];
            i += 2;
            if (sw == u'l' || sw == u'o' || sw == u't') {
                while (i < s.size() && isSpace(s[i]))
                    ++i;
                std::u16string arg = readArgument(s, i);
                if (sw == u'l')
                    bookmark = std::move(arg);
            }
            continue;
        }
        std::u16string arg = readArgument(s, i);
        if (address.empty())
            address = std::move(arg);
    }
    if (!bookmark.empty())
        address += u'#' + bookmark;
    return address;
}

Document parse(std::string_view bytes) {
    if (bytes.substr(0, 5) != "{\\rtf")
        return plainText(bytes);
    return Parser(bytes).run();
}

} // namespace sealbook::rtf
