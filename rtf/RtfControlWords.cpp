// SPDX-License-Identifier: GPL-3.0-or-later
// The control words the reader knows, each with its family and what it stands for.

#include "rtf/RtfParserState.h"

#include <initializer_list>
#include <string_view>
#include <unordered_map>

namespace sealbook::rtf::detail {

// Maps the spelling of a control word, without its backslash, to a family, a meaning and an
// optional character, so that handlers can switch on Word values instead of comparing strings.
// Parser::fieldWord switches on the words listed under Family::Field, and Parser::documentWord on
// those under Family::Document except Bin. Spellings the reader need not tell apart share one
// Word; where one Word has variants, the character tells which is meant. The table is built on the
// first call, and later calls return the same one.
const std::unordered_map<std::string_view, WordInfo>& wordTable() {
    // A function-local static is initialised once, even if several threads make the first call
    // together, and it is const from then on.
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        // The keys are views, not copies, so a name passed here must outlive the table. String
        // literals do; a name put together in a temporary string would leave a dangling key.
        const auto add = [&t](Family family, Word word,
                              std::initializer_list<std::string_view> names, char16_t ch = 0) {
            // Assigning through operator[] overwrites, so a name listed under two meanings would
            // silently keep the later one.
            for (const std::string_view name : names)
                t[name] = {family, word, ch};
        };
        // These groups hold data or text that is not part of the body, and without an entry here
        // their contents could be taken for body text. Some are second copies: nonshppict repeats,
        // for older readers, the picture that shppict holds, and nonesttables is the fallback for
        // readers without nested tables. Others, such as falt and panose, sit inside a font table
        // entry, where their contents must not run into the family name.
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
        // In RTF the mark \* lets a reader skip a destination it does not know. This one needs its
        // own entry because it wraps the preferred copy of a picture.
        add(Family::Destination, Word::ReadDestination, {"shppict"});
        add(Family::Destination, Word::FontTable, {"fonttbl"});
        add(Family::Destination, Word::ColorTable, {"colortbl"});
        add(Family::Destination, Word::Upr, {"upr"});
        add(Family::Destination, Word::Ud, {"ud"});
        add(Family::Destination, Word::ListTable, {"listtable"});
        add(Family::Destination, Word::ListOverrideTable, {"listoverridetable"});
        // Both groups hold a list item's number or bullet already written out as text, for readers
        // that do not work it out from the list tables.
        add(Family::Destination, Word::ListText, {"listtext", "pntext"});
        // The start alone marks the place of a bookmark, since a Run stores a single position and
        // no range; that is why bkmkend is among the skipped groups.
        add(Family::Destination, Word::Bookmark, {"bkmkstart"});
        add(Family::Destination, Word::NestedRowProps, {"nesttableprops"});

        add(Family::Document, Word::Ansi, {"ansi"});
        // One Word is enough for the three, as documentWord gives them the same default code page
        // as \ansi.
        add(Family::Document, Word::Mac, {"mac", "pc", "pca"});
        add(Family::Document, Word::AnsiCodePage, {"ansicpg"});
        add(Family::Document, Word::DefaultFont, {"deff"});
        add(Family::Document, Word::Uc, {"uc"});
        // The parameter of \bin is the number of raw bytes that follow it. Those bytes may contain
        // braces and backslashes, which are data there and not syntax.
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
        // CharFormat::underline is a bool, so dotted, dashed, double and wavy lines all become a
        // plain underline.
        add(Family::Character, Word::Underline,
            {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth",
             "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",
             "ulwave"});
        add(Family::Character, Word::UnderlineNone, {"ulnone"});
        add(Family::Character, Word::Strike, {"strike", "striked"});
        add(Family::Character, Word::Superscript, {"super"});
        add(Family::Character, Word::Subscript, {"sub"});
        add(Family::Character, Word::NoSuperSub, {"nosupersub"});
        // The size is in half points: \fs24 is 12 points, which is also the default of
        // CharFormat::halfPoints.
        add(Family::Character, Word::FontSize, {"fs"});
        // The parameter is a position in the colour table, not a colour, so it means nothing until
        // that table has been read.
        add(Family::Character, Word::ColorIndex, {"cf"});
        add(Family::Character, Word::Hidden, {"v"});

        add(Family::Paragraph, Word::Pard, {"pard"});
        add(Family::Paragraph, Word::AlignLeft, {"ql"});
        add(Family::Paragraph, Word::AlignCenter, {"qc"});
        add(Family::Paragraph, Word::AlignRight, {"qr"});
        // Alignment has no value for distributed text (\qd), and justified is the nearest.
        add(Family::Paragraph, Word::AlignJustify, {"qj", "qd"});
        add(Family::Paragraph, Word::LeftIndent, {"li", "lin"});
        add(Family::Paragraph, Word::RightIndent, {"ri", "rin"});
        add(Family::Paragraph, Word::FirstIndent, {"fi"});
        add(Family::Paragraph, Word::SpaceBefore, {"sb"});
        add(Family::Paragraph, Word::SpaceAfter, {"sa"});
        add(Family::Paragraph, Word::LineSpacing, {"sl"});
        // This changes the unit of \sl: with \slmult1, \sl360 is 360/240, or one and a half lines,
        // and without it a height of at least 360 twips.
        add(Family::Paragraph, Word::LineSpacingMultiple, {"slmult"});
        add(Family::Paragraph, Word::TabPosition, {"tx"});
        // The kind is written before the position it applies to, as in \tqc\tx1440 for a centred
        // stop one inch in. A left stop has no word of its own, which matches the default of
        // TabStop::kind.
        add(Family::Paragraph, Word::TabKind, {"tqc"}, u'c');
        add(Family::Paragraph, Word::TabKind, {"tqr"}, u'r');
        add(Family::Paragraph, Word::TabKind, {"tqdec"}, u'd');
        // A bar tab draws a vertical line and is no stop for text. TabStop::Kind has no such
        // value, so the word is kept apart from \tx.
        add(Family::Paragraph, Word::BarTab, {"tb"});

        // Sections and pages are not laid out; their breaks keep the text apart.
        add(Family::Text, Word::Par, {"par", "sect", "page"});
        add(Family::Text, Word::Line, {"line"});
        add(Family::Text, Word::Tab, {"tab"});
        add(Family::Text, Word::U, {"u"});
        // Words that stand for one fixed character share Word::Char and carry the UTF-16 unit in
        // the entry, so a further one needs only a line here.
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
        // Picture::Type knows only PNG and JPEG. These formats still need entries so that their
        // data can be told from a picture the model can hold.
        add(Family::Picture, Word::OtherBlip,
            {"emfblip", "wmetafile", "macpict", "pmmetafile", "dibitmap", "wbitmap"});
        add(Family::Picture, Word::PicWidth, {"picw"});
        add(Family::Picture, Word::PicHeight, {"pich"});
        // Goal sizes are in twips, 1440 to the inch, while \picw and \pich give pixels for
        // bitmaps.
        add(Family::Picture, Word::PicGoalWidth, {"picwgoal"});
        add(Family::Picture, Word::PicGoalHeight, {"pichgoal"});
        add(Family::Picture, Word::PicScaleX, {"picscalex"});
        add(Family::Picture, Word::PicScaleY, {"picscaley"});

        add(Family::Field, Word::Field, {"field"});
        add(Family::Field, Word::FieldInstruction, {"fldinst"});
        add(Family::Field, Word::FieldResult, {"fldrslt"});

        add(Family::List, Word::List, {"list"});
        add(Family::List, Word::ListLevel, {"listlevel"});
        // The second spelling is the newer form of the first and uses the same numbers for the
        // number formats; files often write both for one level.
        add(Family::List, Word::LevelFormat, {"levelnfc", "levelnfcn"});
        add(Family::List, Word::LevelStartAt, {"levelstartat"});
        add(Family::List, Word::LevelText, {"leveltext"});
        add(Family::List, Word::LevelFollow, {"levelfollow"});
        add(Family::List, Word::ListId, {"listid"});
        add(Family::List, Word::ListOverride, {"listoverride"});
        // The word appears in two places: in the override table it gives an override its number,
        // and in a paragraph it picks the override with that number.
        add(Family::List, Word::ListOverrideIndex, {"ls"});
        add(Family::List, Word::ListLevelIndex, {"ilvl"});

        add(Family::Table, Word::RowDefaults, {"trowd"});
        // \cellx ends the definition of a cell, so borders, background and merge words before it
        // belong to that cell and those after it to the next.
        add(Family::Table, Word::CellEdge, {"cellx"});
        add(Family::Table, Word::InTable, {"intbl"});
        add(Family::Table, Word::Nesting, {"itap"});
        add(Family::Table, Word::Cell, {"cell"});
        // Nested tables have their own cell and row ends, so that the end of an inner cell does
        // not close the outer one.
        add(Family::Table, Word::NestedCell, {"nestcell"});
        add(Family::Table, Word::Row, {"row"});
        add(Family::Table, Word::NestedRow, {"nestrow"});
        add(Family::Table, Word::HeaderRow, {"trhdr"});
        add(Family::Table, Word::RowLeft, {"trleft"});
        add(Family::Table, Word::RowAlignment, {"trql"}, u'l');
        add(Family::Table, Word::RowAlignment, {"trqc"}, u'c');
        add(Family::Table, Word::RowAlignment, {"trqr"}, u'r');
        // Here the character is an index into CellDefinition::borders and not a letter. Top is 0,
        // the same as the default of ch, so a 0 must not be read as "no side given".
        add(Family::Table, Word::CellBorder, {"clbrdrt"}, CellDefinition::Top);
        add(Family::Table, Word::CellBorder, {"clbrdrl"}, CellDefinition::Left);
        add(Family::Table, Word::CellBorder, {"clbrdrb"}, CellDefinition::Bottom);
        add(Family::Table, Word::CellBorder, {"clbrdrr"}, CellDefinition::Right);
        // The model keeps borders for cells only. These words are still recognised because the
        // style, width and colour words after them describe a row, paragraph or character border,
        // not the cell side named earlier.
        add(Family::Table, Word::OtherBorder,
            {"trbrdrt", "trbrdrl", "trbrdrb", "trbrdrr", "trbrdrh", "trbrdrv", "brdrt", "brdrl",
             "brdrb", "brdrr", "brdrbtw", "brdrbar", "box", "chbrdr"});
        // Border stores a width and a colour but no pattern, so each of these styles says only
        // that there is a line.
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
        // Only the cells that continue a merged range are flagged; the cell that starts it looks
        // like any other in CellDefinition.
        add(Family::Table, Word::CellMergedWithLeft, {"clmrg"});
        add(Family::Table, Word::CellMergedWithAbove, {"clvmrg"});
        return t;
    }();
    return table;
}

} // namespace sealbook::rtf::detail
