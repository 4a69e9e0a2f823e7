// SPDX-License-Identifier: GPL-3.0-or-later

#include "rtf/RtfParser.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSize>
#include <QtTest>

#include <optional>

using namespace sealbook::rtf;

namespace {

// Tests the RTF reader by parsing bytes, taken from fixture files or written in the rows, and
// comparing the resulting Document with what a row expects. The helpers first flatten a document
// into short strings (shown text, table layout, row definitions), so that a failed comparison
// prints something readable. The document refers to fonts, pictures, links, bookmarks and row
// definitions by index, with a negative number for none, and consistent() checks those indexes
// before tests on tables and lists look further. Damaged, cut-off, oversized and random input is
// covered too: it must still give a document.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(SEALBOOK_TEST_DATA "/rtf/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The view does not copy the bytes, which need to live only until parse() returns. Callers pass
// temporaries and use the Document afterwards, so it must hold its own text and picture data.
Document parseBytes(const QByteArray& bytes) {
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Both types hold one UTF-16 unit, so the units are copied without conversion. The length is
// passed along, so a zero unit inside the text does not end it early.
QString qstr(const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// The shown text: paragraphs joined by '\n', a picture as U+FFFC.
QString shownText(const Document& doc) {
    // Separators stand between paragraphs and not after the last. Text that ends in a newline
    // therefore means that the document has a final empty paragraph.
    QStringList paragraphs;
    for (const Paragraph& p : doc.paragraphs) {
        QString text;
        for (const Run& run : p.runs)
            text += run.picture >= 0 ? QString(QChar(0xFFFC)) : qstr(run.text);
        paragraphs << text;
    }
    return paragraphs.join(QLatin1Char('\n'));
}

// The run holding `needle`, or null.
const Run* findRun(const Document& doc, const QString& needle) {
    // Returns the first match in document order. The needle must lie within one run, so text whose
    // format changes halfway is not found. The pointer leads into doc and is valid only as long as
    // doc is.
    for (const Paragraph& p : doc.paragraphs)
        for (const Run& run : p.runs)
            if (run.picture < 0 && qstr(run.text).contains(needle))
                return &run;
    return nullptr;
}

// A picture counts as a character here, so a paragraph that holds nothing but a picture is not
// blank to cellText().
QString paragraphText(const Paragraph& p) {
    QString text;
    for (const Run& run : p.runs)
        text += run.picture >= 0 ? QString(QChar(0xFFFC)) : qstr(run.text);
    return text;
}

// Every paragraph in order: "P:text" outside tables, "T<table>R<row>C<cell>:text" inside.
QString layout(const Document& doc) {
    // A negative table index marks a paragraph outside tables. The first cell of the second row of
    // the first table, holding c, reads "T0R1C0:c".
    QStringList parts;
    for (const Paragraph& p : doc.paragraphs)
        parts << (p.table < 0 ? QStringLiteral("P")
                              : QStringLiteral("T%1R%2C%3").arg(p.table).arg(p.row).arg(p.cell)) +
                     QLatin1Char(':') + paragraphText(p);
    return parts.join(QStringLiteral(" | "));
}

// The text of a table's cell: its paragraphs that show anything, joined by '/'.
QString cellText(const Document& doc, int table, int row, int cell) {
    // Blank paragraphs are passed over, because programs that write the same table differ in the
    // empty paragraphs they leave in a cell.
    QStringList texts;
    for (const Paragraph& p : doc.paragraphs)
        if (p.table == table && p.row == row && p.cell == cell &&
            !paragraphText(p).trimmed().isEmpty())
            texts << paragraphText(p).trimmed();
    return texts.join(QLatin1Char('/'));
}

// Pads every component to two hexadecimal digits, so pure green gives #00ff00. A colour that is
// not set reads as auto.
QString colorName(const std::optional<Rgb>& c) {
    return c ? QStringLiteral("#%1%2%3")
                   .arg(c->red, 2, 16, QLatin1Char('0'))
                   .arg(c->green, 2, 16, QLatin1Char('0'))
                   .arg(c->blue, 2, 16, QLatin1Char('0'))
             : QStringLiteral("auto");
}

// A row definition in words: "[H ][left=N ][align=C|R ]" then each cell as
// "right:top,left,bottom,right[ colour][ bg=colour][ mid|bottom][ <-][ ^]".
QString describe(const RowDefinition& row) {
    // Parts at their default value are left out, so a plain row of one cell is just
    // "1000:0,0,0,0".
    QStringList parts;
    if (row.header)
        parts << QStringLiteral("H");
    if (row.left != 0)
        parts << QStringLiteral("left=%1").arg(row.left);
    if (row.alignment != Alignment::Left)
        parts << (row.alignment == Alignment::Center ? QStringLiteral("align=C")
                                                     : QStringLiteral("align=R"));
    for (const CellDefinition& c : row.cells) {
        QString cell = QStringLiteral("%1:%2,%3,%4,%5")
                           .arg(c.right)
                           .arg(c.borders[CellDefinition::Top].width)
                           .arg(c.borders[CellDefinition::Left].width)
                           .arg(c.borders[CellDefinition::Bottom].width)
                           .arg(c.borders[CellDefinition::Right].width);
        // Border colours come in the order of the borders array and do not name their edge. A row
        // with one coloured edge therefore does not show which edge has it.
        for (const Border& b : c.borders)
            if (b.color)
                cell += QLatin1Char(' ') + colorName(b.color);
        if (c.background)
            cell += QStringLiteral(" bg=") + colorName(c.background);
        if (c.verticalAlignment == VerticalAlignment::Center)
            cell += QStringLiteral(" mid");
        if (c.verticalAlignment == VerticalAlignment::Bottom)
            cell += QStringLiteral(" bottom");
        if (c.mergedWithLeft)
            cell += QStringLiteral(" <-");
        if (c.mergedWithAbove)
            cell += QStringLiteral(" ^");
        parts << cell;
    }
    return parts.join(QLatin1Char(' '));
}

// Checks that everything the run model points at is there.
bool consistent(const Document& doc) {
    // Tests the upper bound only, so the negative index that means none passes. Where an index is
    // required, as for a paragraph's row and cell, the negative case is tested separately.
    const auto below = [](int index, std::size_t size) { return index < static_cast<int>(size); };
    for (const Paragraph& p : doc.paragraphs) {
        for (const Run& run : p.runs)
            if (!below(run.picture, doc.pictures.size()) || !below(run.link, doc.links.size()) ||
                !below(run.format.font, doc.fonts.size()) ||
                !below(run.bookmark, doc.bookmarks.size()))
                return false;
        if (p.table >= 0) {
            if (!below(p.table, doc.tables.size()))
                return false;
            const Table& t = doc.tables[static_cast<std::size_t>(p.table)];
            // The cell is measured against the table's column count and not against the row's
            // definition, since a row may hold more cells than it defines.
            if (p.row < 0 || !below(p.row, t.rows.size()) || p.cell < 0 || p.cell >= t.columns)
                return false;
        }
    }
    // A table's rows are indexes into the document's shared list of definitions, so two rows may
    // hold the same number.
    for (const Table& t : doc.tables)
        for (const int row : t.rows)
            if (row < 0 || !below(row, doc.rowDefinitions.size()))
                return false;
    return below(doc.defaultFont, doc.fonts.size());
}

QString fontOf(const Document& doc, const Run& run) {
    // A run without a font of its own takes the document's default. When neither is set the name
    // is empty, which is what rows without a font table expect.
    const int font = run.format.font >= 0 ? run.format.font : doc.defaultFont;
    return font >= 0 ? qstr(doc.fonts[static_cast<std::size_t>(font)].family) : QString();
}

QString colorOf(const Run& run) {
    if (!run.format.color)
        return QStringLiteral("auto");
    return QStringLiteral("#%1%2%3")
        .arg(run.format.color->red, 2, 16, QLatin1Char('0'))
        .arg(run.format.color->green, 2, 16, QLatin1Char('0'))
        .arg(run.format.color->blue, 2, 16, QLatin1Char('0'));
}

// The size a PNG or JPEG file declares, when the bytes are the whole file from its signature to
// its end marker; an empty size otherwise. The reader links no image library, so the tests read
// the headers themselves.
QSize imageSize(const std::string& data, Picture::Type type) {
    // Plain char may be signed. Without the cast a byte such as 0xFF would be negative and spoil
    // both the comparisons and the shifts.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    const auto be16 = [&](std::size_t i) { return byte(i) << 8 | byte(i + 1); };
    if (type == Picture::Type::Png) {
        static const std::string signature = "\x89PNG\r\n\x1a\n";
        // The explicit length of 12 keeps the leading zero bytes, which would otherwise end the
        // literal at once: a zero chunk length, the name IEND and its four checksum bytes.
        static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        // 33 bytes are the 8 of the signature plus the 25 of the first chunk. The size check comes
        // first, so that the reads and the subtraction after it stay in range.
        if (data.size() < 33 || data.compare(0, 8, signature) != 0 ||
            data.compare(data.size() - end.size(), end.size(), end) != 0)
            return {};
        // Width and height are 32-bit big-endian numbers at offsets 16 and 20, each put together
        // from two 16-bit halves.
        return {be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    }
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(data.size() - 2) != 0xFF ||
        byte(data.size() - 1) != 0xD9)
        return {};
    // Walks the segments that follow the two-byte start marker. The furthest byte read is at i +
    // 8, so the bound i + 9 keeps every read inside the data, and the walk ends where no marker
    // byte is found.
    for (std::size_t i = 2; i + 9 < data.size() && byte(i) == 0xFF;) {
        const int marker = byte(i + 1);
        // These markers start a frame header, which carries the size. C4, C8 and CC fall in the
        // same range but mean something else. Height comes before width in the file, hence offsets
        // 7 and then 5.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {be16(i + 7), be16(i + 5)};
        // A segment's length counts its own two bytes but not the two of the marker. A length of
        // 16 therefore moves on by 18.
        i += 2 + static_cast<std::size_t>(be16(i + 2));
    }
    return {};
}

} // namespace

// Qt Test pairs each function with the one of the same name ending in _data and runs it once per
// row. No state is kept between tests: each parses its own input.
class RtfReaderTest final : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void characterFormat_data();
    void characterFormat();
    void paragraphFormat_data();
    void paragraphFormat();
    void pictures_data();
    void pictures();
    void links_data();
    void links();
    void hyperlinkInstruction_data();
    void hyperlinkInstruction();
    void bookmarks();
    void corpus_data();
    void corpus();
    void tables_data();
    void tables();
    void rowDefinitions_data();
    void rowDefinitions();
    void rowsWrittenAlikeShareADefinition();
    void lists_data();
    void lists();
    void deepNestingKeepsText();
    void paragraphsPastTheLimitAreLeftOut_data();
    void paragraphsPastTheLimitAreLeftOut();
    void randomBytesGiveADocument();
    void shippedInformationDocument();
};

void RtfReaderTest::text_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("richText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("code pages by font charset")
        << fixture("codepages.rtf") << true << QString::fromUtf8("città perché €\nščř\nДа\nαβ\nà");
    // The same bytes mean other letters in other code pages, so each such row fixes the page: 9a,
    // e8, f8 and e0 are four Central European letters in 1250.
    QTest::newRow("\\ansicpg1250") << QByteArray(R"({\rtf1\ansi\ansicpg1250 \'9a\'e8\'f8\'e0})")
                                   << true << QString::fromUtf8("ščřŕ");
    // Charset 0 in the font table does not switch the text to 1252. The document's own code page,
    // 1251, still decides, and so c4 e0 is Cyrillic.
    QTest::newRow("\\ansicpg1251 with an ANSI font")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}}\f0 \'c4\'e0})")
        << true << QString::fromUtf8("Да");
    QTest::newRow("unknown code page reads as 1252")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 caff\'e8})") << true << QString::fromUtf8("caffè");
    QTest::newRow("raw high bytes decode by the code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caff\xe8}") << true << QString::fromUtf8("caffè");
    // An escaped byte counts as one fallback character although it is written with four, so all of
    // \'80 is skipped and the c after it is kept.
    QTest::newRow("\\u skips one fallback character")
        << QByteArray(R"({\rtf1 a\u8594?b\u8364\'80c})") << true << QString::fromUtf8("a→b€c");
    QTest::newRow("\\uc2 skips two, \\uc0 none")
        << QByteArray(R"({\rtf1\uc2 x\u8212--y\uc0\u8212 z})") << true
        << QString::fromUtf8("x—y—z");
    // The number is a signed 16-bit value: -3913 + 65536 = 61623, which is U+F0B7. The other two
    // become D83D and DE00, which must be joined into the single character U+1F600.
    QTest::newRow("negative \\u and a surrogate pair")
        << QByteArray(R"({\rtf1 \u-3913?\u-10179?\u-8704?})") << true
        << QString::fromUtf8("\xef\x82\xb7\xf0\x9f\x98\x80");
    // Three characters are due to be skipped, but the group closes first. The remaining count is
    // dropped, so x outside the group survives.
    QTest::newRow("fallback skipping stops at a group end")
        << QByteArray(R"({\rtf1\uc3 {\u233}x})") << true << QString::fromUtf8("éx");
    // Inside the group two characters, a and b, are skipped. After it the count is one again, so
    // only the a goes and b is shown.
    QTest::newRow("\\uc is scoped by groups")
        << QByteArray(R"({\rtf1 {\uc2 \u233 ab}\u233 ab})") << true << QString::fromUtf8("ééb");
    QTest::newRow("escapes and symbol words")
        << QByteArray(
               R"({\rtf1 \{a\}\\b\~c\_d\emdash\endash\bullet\lquote x\rquote\ldblquote y\rdblquote})")
        << true << QString::fromUtf8("{a}\\b\u00a0c\u2011d—–•‘x’“y”");
    // \line stays within the paragraph as U+2028. The last \par ends an empty paragraph and does
    // not open another, which is why the text ends in one newline and not two.
    QTest::newRow("\\par \\line \\tab")
        << QByteArray("{\\rtf1 one\\line two\\tab three\\par four\\par\r\n\\par}") << true
        << QString::fromUtf8("one\u2028two\tthree\nfour\n");
    QTest::newRow("line ends in the source are not text")
        << QByteArray("{\\rtf1 spl\r\nit\nword}") << true << QStringLiteral("splitword");
    // Some of these groups are known destinations whose content is not body text, while others are
    // skipped because of the \* in front of a word the reader does not know. The text between them
    // must come through without a gap.
    QTest::newRow("ignorable destinations")
        << QByteArray(R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
                      R"({\*\generator G;}{\*\unknownthing data}{\header head}{\footer foot})"
                      R"({\*\listtable{\list x}}text{\*\bkmkstart b}!})")
        << true << QStringLiteral("text!");
    QTest::newRow("\\upr shows its Unicode half")
        << QByteArray(R"({\rtf1{\fonttbl{\upr{\f0 Arial;}{\*\ud{\f0 Ar\u237?al;}}}})"
                      R"({\upr{caff\'e8}{\*\ud{caff\u232?}}}!})")
        << true << QString::fromUtf8("caffè!");
    QTest::newRow("hidden text") << QByteArray(R"({\rtf1 a{\v hidden}b\v c\v0 d})") << true
                                 << QStringLiteral("abd");
    // The three bytes skipped are a closing brace, an opening brace and a backslash. What is left
    // is b as plain text and then a brace that ends the document, so the last b is not shown.
    QTest::newRow("\\bin data outside a picture is skipped")
        << QByteArray("{\\rtf1 a\\bin3 }{\\b}b}") << true << QStringLiteral("ab");
    QTest::newRow("text after the document's end is ignored")
        << QByteArray(R"({\rtf1 inside}outside)") << true << QStringLiteral("inside");
    QTest::newRow("plain text, UTF-8")
        << fixture("plain-utf8.txt") << false
        << QString::fromUtf8("Note sparse\ncaffè e più\nultima riga");
    QTest::newRow("plain text, not UTF-8: 1252")
        << fixture("plain-1252.txt") << false << QString::fromUtf8("perché così");
    // The leading space keeps the header from being at the very start, so the bytes are taken as
    // plain text, braces and backslashes included.
    QTest::newRow("plain text that merely mentions rtf")
        << QByteArray(" {\\rtf1 \\b x}") << false << QStringLiteral(" {\\rtf1 \\b x}");
    QTest::newRow("empty file") << QByteArray() << false << QString();
    QTest::newRow("cut-off file") << fixture("cutoff.rtf") << true
                                  << QStringLiteral("first paragraph\nsecond, cut o");
    QTest::newRow("cut-off inside a control word")
        << QByteArray(R"({\rtf1 text\b)") << true << QStringLiteral("text");
    QTest::newRow("cut-off after a backslash")
        << QByteArray("{\\rtf1 text\\") << true << QStringLiteral("text");
    // With only one of the two hexadecimal digits present there is no character to show, and the
    // unfinished escape is dropped.
    QTest::newRow("cut-off inside \\'")
        << QByteArray("{\\rtf1 text\\'e") << true << QStringLiteral("text");
    // The count promises far more bytes than are left. The reader must stop at the end of the
    // input and keep the text before it.
    QTest::newRow("cut-off inside a \\bin")
        << QByteArray("{\\rtf1 text\\bin99999 abc") << true << QStringLiteral("text");
    QTest::newRow("cut-off in the font table")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Ari)") << true << QString();
    QTest::newRow("huge numbers are clamped")
        << QByteArray(R"({\rtf1\fs99999999999999999999\li-99999999999999\u99999999999?x)"
                      R"(\uc99999999999 \u65\bin99999999999999})")
        << true << QString::fromUtf8("\ufffdxA");
}

void RtfReaderTest::text() {
    QFETCH(QByteArray, input);
    QFETCH(bool, richText);
    QFETCH(QString, expected);
    const Document doc = parseBytes(input);
    // Compared first, since input taken for the wrong kind would fail on the text as well and hide
    // the cause.
    QCOMPARE(doc.richText, richText);
    QCOMPARE(shownText(doc), expected);
}

// A run's format as a row expects it; what a row leaves out is the formatting fixture's plain
// text.
struct ExpectedFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    // Sizes are in half points, so 20 is 10 pt and the title's 32 is 16 pt.
    int halfPoints = 20;
    QString color = QStringLiteral("auto");
    QString font = QStringLiteral("Arial");
};

void RtfReaderTest::characterFormat_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<ExpectedFormat>("expected");

    const QByteArray f = fixture("formatting.rtf");
    QTest::newRow("bold title") << f << "Title" << ExpectedFormat{.bold = true, .halfPoints = 32};
    QTest::newRow("italic") << f << "slanted" << ExpectedFormat{.italic = true};
    QTest::newRow("underline") << f << "under" << ExpectedFormat{.underline = true};
    // The model has a single underline flag, so a double line is reported just as a plain one is.
    QTest::newRow("double underline") << f << "double" << ExpectedFormat{.underline = true};
    QTest::newRow("strike") << f << "struck" << ExpectedFormat{.strike = true};
    QTest::newRow("colour") << f << "red" << ExpectedFormat{.color = QStringLiteral("#ff0000")};
    QTest::newRow("font and size")
        << f << "small"
        << ExpectedFormat{.halfPoints = 18, .font = QStringLiteral("Times New Roman")};
    QTest::newRow("group ends bold and colour") << f << "justified" << ExpectedFormat{};

    const QByteArray n = fixture("nested.rtf");
    QTest::newRow("outside any group") << n << "outer " << ExpectedFormat{};
    QTest::newRow("nested: inner") << n << "inner "
                                   << ExpectedFormat{.bold = true,
                                                     .italic = true,
                                                     .halfPoints = 28,
                                                     .color = QStringLiteral("#0000ff"),
                                                     .font = QStringLiteral("Courier New")};
    // \plain goes back to the format's own default of 24 half points, not to the fixture's 20. It
    // also drops the bold, italic and colour of the groups around it.
    QTest::newRow("nested: \\plain") << n << "reset" << ExpectedFormat{.halfPoints = 24};
    // Closing the group that held \plain must bring back the whole format from before it, not only
    // the attributes that were named again.
    QTest::newRow("nested: \\plain's group closed")
        << n << "inneragain"
        << ExpectedFormat{.bold = true,
                          .italic = true,
                          .halfPoints = 28,
                          .color = QStringLiteral("#0000ff"),
                          .font = QStringLiteral("Courier New")};
    QTest::newRow("nested: back to bold") << n << "boldagain" << ExpectedFormat{.bold = true};
    QTest::newRow("nested: all groups closed") << n << "outeragain" << ExpectedFormat{};
    // The clamp is 3276 half points, or 1638 pt. This input has no font table, hence the empty
    // font name instead of the default Arial.
    QTest::newRow("huge size clamped") << QByteArray(R"({\rtf1\fs99999999999 big})") << "big"
                                       << ExpectedFormat{.halfPoints = 3276, .font = QString()};
    QTest::newRow("\\fs0 is the default size")
        << QByteArray(R"({\rtf1\fs0 zero})") << "zero"
        << ExpectedFormat{.halfPoints = 24, .font = QString()};
    // The table holds two entries, the automatic one before the first semicolon and one colour.
    // Index 7 is past the end and must read as automatic.
    QTest::newRow("colour index out of the table")
        << QByteArray(R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 far})") << "far"
        << ExpectedFormat{.halfPoints = 24, .font = QString()};
}

void RtfReaderTest::characterFormat() {
    QFETCH(QByteArray, input);
    QFETCH(QString, needle);
    QFETCH(ExpectedFormat, expected);
    const Document doc = parseBytes(input);
    const Run* run = findRun(doc, needle);
    // Prints the text that was found, because a missing run usually means that the text was split
    // or lost.
    QVERIFY2(run, qPrintable(shownText(doc)));
    QCOMPARE(run->format.bold, expected.bold);
    QCOMPARE(run->format.italic, expected.italic);
    QCOMPARE(run->format.underline, expected.underline);
    QCOMPARE(run->format.strike, expected.strike);
    QCOMPARE(run->format.halfPoints, expected.halfPoints);
    QCOMPARE(colorOf(*run), expected.color);
    QCOMPARE(fontOf(doc, *run), expected.font);
}

void RtfReaderTest::paragraphFormat_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("tabs");

    const QByteArray f = fixture("formatting.rtf");
    QTest::newRow("centred") << f << 0 << int(Alignment::Center) << 0 << 0 << 0 << "";
    // Indents are in twips, 1440 to the inch, so 720 is half an inch. The negative first-line
    // value is a hanging indent.
    QTest::newRow("right, indented") << f << 1 << int(Alignment::Right) << 720 << 360 << -240 << "";
    QTest::newRow("justified after \\pard")
        << f << 2 << int(Alignment::Justify) << 0 << 0 << 0 << "";
    QTest::newRow("\\pard resets to left") << f << 3 << int(Alignment::Left) << 0 << 0 << 0 << "";
    // The alignment and indent come after the text, but before the \par that ends it. A paragraph
    // takes the properties in force at its end.
    QTest::newRow("properties in force at \\par")
        << QByteArray(R"({\rtf1\pard text\qc\li100\par})") << 0 << int(Alignment::Center) << 100
        << 0 << 0 << "";
    // A kind applies only to the next \tx, so 6000 is left-aligned again after the right-aligned
    // 5000. The bar tab at 900 is left out, and of two kinds in a row the later one wins, which
    // makes 7000 decimal.
    QTest::newRow("tab stops and their kinds")
        << QByteArray(R"({\rtf1\pard\tx1800\tqr\tx5000\tb900\tx6000\tqc\tqdec\tx7000 a\tab b\par})")
        << 0 << int(Alignment::Left) << 0 << 0 << 0 << "1800L 5000R 6000L 7000D";
    QTest::newRow("tab stops end with \\pard")
        << QByteArray(R"({\rtf1\pard\tx1800 a\par\pard b\par})") << 1 << int(Alignment::Left) << 0
        << 0 << 0 << "";
    // Lengths are limited to 31680 twips, 22 inches, on either side of zero, and the sign is kept.
    QTest::newRow("huge indents clamped")
        << QByteArray(R"({\rtf1\li99999999999\ri-99999999999\fi-99999999999\tx99999999999 x\par})")
        << 0 << int(Alignment::Left) << 31680 << -31680 << -31680 << "31680L";
}

void RtfReaderTest::paragraphFormat() {
    QFETCH(QByteArray, input);
    QFETCH(int, paragraph);
    const Document doc = parseBytes(input);
    // Guards the index below: a reader that returned too few paragraphs should fail here and not
    // read past the end.
    QVERIFY(paragraph < int(doc.paragraphs.size()));
    const Paragraph& p = doc.paragraphs[static_cast<std::size_t>(paragraph)];
    QTEST(int(p.alignment), "alignment");
    QTEST(p.leftIndent, "left");
    QTEST(p.rightIndent, "right");
    QTEST(p.firstIndent, "first");
    QStringList tabs;
    // The letter is picked by the enum's number, so the string must keep the order of the enum's
    // values: left, centre, right, decimal.
    for (const TabStop& stop : p.tabStops)
        tabs << QString::number(stop.position) + QLatin1Char("LCRD"[int(stop.kind)]);
    QTEST(tabs.join(QLatin1Char(' ')), "tabs");
}

// What a row expects of a document's pictures: how many there are, the text shown, and the
// picture at index (none when index is negative).
struct ExpectedPictures {
    int index = 0;
    int count = 0;
    QString text{};
    QString format{};
    // The size in pixels that the picture's own header declares, while goal and scale come from
    // the RTF control words around it.
    QSize decoded{};
    QSize goal{};
    QSize scale{};
};

void RtfReaderTest::pictures_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<ExpectedPictures>("expected");

    const QByteArray p = fixture("picture.rtf");
    QTest::newRow("PNG in \\shppict, \\nonshppict and metafiles skipped")
        << p
        << ExpectedPictures{.index = 0,
                            .count = 2,
                            .text = QString::fromUtf8("before \ufffc after\n\ufffc\n"),
                            .format = QStringLiteral("PNG"),
                            .decoded = QSize(3, 2),
                            .goal = QSize(720, 480),
                            .scale = QSize(50, 200)};
    QTest::newRow("JPEG") << p
                          << ExpectedPictures{
                                 .index = 1,
                                 .count = 2,
                                 .text = QString::fromUtf8("before \ufffc after\n\ufffc\n"),
                                 .format = QStringLiteral("JPEG"),
                                 .decoded = QSize(4, 3),
                                 .goal = QSize(0, 0),
                                 .scale = QSize(100, 100)};
    QTest::newRow("PNG as \\bin data") << fixture("picture-bin.rtf")
                                       << ExpectedPictures{.index = 0,
                                                           .count = 1,
                                                           .text = QString::fromUtf8("\ufffc"),
                                                           .format = QStringLiteral("PNG"),
                                                           .decoded = QSize(3, 2),
                                                           .goal = QSize(0, 0),
                                                           .scale = QSize(100, 100)};
    // Keeps 40 bytes counted from the first \pngblip, so the input ends inside the first picture.
    // That picture must leave neither an entry in the list nor a placeholder in the text.
    QByteArray cut = p.left(p.indexOf("\\pngblip") + 40);
    QTest::newRow("cut-off picture is dropped")
        << cut << ExpectedPictures{.index = -1, .count = 0, .text = QStringLiteral("before ")};
}

void RtfReaderTest::pictures() {
    QFETCH(QByteArray, input);
    QFETCH(ExpectedPictures, expected);
    const Document doc = parseBytes(input);
    QCOMPARE(int(doc.pictures.size()), expected.count);
    QCOMPARE(shownText(doc), expected.text);
    // A row with a negative index expects no picture, so there is nothing further to look at.
    if (expected.index < 0)
        return;
    const Picture& picture = doc.pictures[static_cast<std::size_t>(expected.index)];
    QCOMPARE(picture.type, expected.format == "PNG" ? Picture::Type::Png : Picture::Type::Jpeg);
    // imageSize() also wants the end marker, so this fails if decoding the hexadecimal or \bin
    // data lost or added bytes at the end.
    QCOMPARE(imageSize(picture.data, picture.type), expected.decoded);
    QCOMPARE(QSize(picture.goalWidth, picture.goalHeight), expected.goal);
    QCOMPARE(QSize(picture.scaleX, picture.scaleY), expected.scale);
}

void RtfReaderTest::links_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");

    QTest::newRow("HYPERLINK field") << fixture("link.rtf") << "the site"
                                     << "https://www.example.org/sealbook"
                                     << "See the site now.";
    // The instruction is spread over two groups and its keyword is in lower case. The doubled
    // backslash is an escaped one, so the field sees the switch \o, whose quoted text must not be
    // taken for the target.
    QTest::newRow("switches and a split instruction")
        << QByteArray(R"({\rtf1{\field{\*\fldinst{ hyperlink }{"https://a.example/x" \\o "tip"}})"
                      R"({\fldrslt go}}})")
        << "go"
        << "https://a.example/x"
        << "go";
    // The field is not a link, so its result is shown as ordinary text and the run carries no link
    // index.
    QTest::newRow("other fields show their result without a link")
        << QByteArray(R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 7}}})") << "7"
        << ""
        << "7";
    QTest::newRow("a bookmark-only link points into the document")
        << QByteArray(R"({\rtf1{\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt up}}})") << "up"
        << "#top"
        << "up";
    // The \* normally lets a reader skip a group it does not know. This destination is known, so
    // its content must be shown and linked all the same.
    QTest::newRow("result marked ignorable, as AbiWord writes it")
        << QByteArray(
               R"({\rtf1 Sito: {\field{\*\fldinst {\f1 HYPERLINK "https://c.example/?a=1&b=2"}})"
               R"({\*\fldrslt{\f1 la pagina}}}.})")
        << "la pagina"
        << "https://c.example/?a=1&b=2"
        << "Sito: la pagina.";
    // Without quotes the target ends at the first space, and neither the switches nor the tip's
    // text may be added to it.
    QTest::newRow("unquoted target with switches")
        << QByteArray(
               R"({\rtf1{\field{\*\fldinst HYPERLINK https://d.example/p \\o "tip" \\n}{\fldrslt d}}})")
        << "d"
        << "https://d.example/p"
        << "d";
    QTest::newRow("address with a bookmark")
        << QByteArray(
               R"({\rtf1{\field{\*\fldinst HYPERLINK "https://e.example/" \\l "part"}{\fldrslt e}}})")
        << "e"
        << "https://e.example/#part"
        << "e";
    // The text right after the field must start a new run without the link; otherwise the rest of
    // the document would be clickable.
    QTest::newRow("link ends with its result group")
        << QByteArray(
               R"({\rtf1{\field{\*\fldinst HYPERLINK "https://b.example"}{\fldrslt in}}out})")
        << "out"
        << ""
        << "inout";
}

void RtfReaderTest::links() {
    QFETCH(QByteArray, input);
    QFETCH(QString, linkText);
    QFETCH(QString, url);
    const Document doc = parseBytes(input);
    QTEST(shownText(doc), "text");
    const Run* run = findRun(doc, linkText);
    QVERIFY(run);
    // findRun() accepts a run that merely contains the text. Comparing the whole run shows that it
    // begins and ends exactly where the link does.
    QCOMPARE(qstr(run->text), linkText);
    const QString target =
        run->link >= 0 ? qstr(doc.links[static_cast<std::size_t>(run->link)]) : QString();
    QCOMPARE(target, url);
}

void RtfReaderTest::hyperlinkInstruction_data() {
    QTest::addColumn<QString>("instruction");
    QTest::addColumn<QString>("target");
    QTest::newRow("quoted") << R"( HYPERLINK "https://x.example/a b" )"
                            << "https://x.example/a b";
    QTest::newRow("unquoted") << "HYPERLINK https://x.example"
                              << "https://x.example";
    QTest::newRow("with bookmark") << R"(HYPERLINK "https://x.example" \l "part")"
                                   << "https://x.example#part";
    // Here the escapes belong to the field and not to RTF: inside the quotes a doubled backslash
    // stands for one.
    QTest::newRow("escaped backslashes") << R"(HYPERLINK "C:\\dir\\f.txt")"
                                         << R"(C:\dir\f.txt)";
    QTest::newRow("unterminated quote") << R"(HYPERLINK "https://x.example)"
                                        << "https://x.example";
    // The keyword must match as a whole word, so one extra letter makes it a different field and
    // the target is empty.
    QTest::newRow("not a hyperlink") << R"(HYPERLINKS "https://x.example")"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void RtfReaderTest::hyperlinkInstruction() {
    QFETCH(QString, instruction);
    // These rows skip the RTF parser and hand over the instruction as it looks once the RTF
    // escapes are undone, so switches have a single backslash here.
    const std::u16string s = instruction.toStdU16String();
    QTEST(qstr(hyperlinkTarget(s)), "target");
}

void RtfReaderTest::bookmarks() {
    const Document doc =
        parseBytes(R"({\rtf1 {\*\bkmkstart top}Top{\*\bkmkend top}\par text {\*\bkmkstart end}\par)"
                   R"({\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt su}}})");
    QCOMPARE(shownText(doc), QStringLiteral("Top\ntext \nsu"));
    QCOMPARE(int(doc.bookmarks.size()), 2);
    QCOMPARE(qstr(doc.bookmarks[0]), QStringLiteral("top"));
    QCOMPARE(qstr(doc.bookmarks[1]), QStringLiteral("end"));
    // Each bookmark stands where it was set: before "Top", and at the end of "text ".
    QCOMPARE(doc.paragraphs[0].runs.front().bookmark, 0);
    // A bookmark has a run of its own that shows no text, which is why the word itself is the
    // second run of the paragraph.
    QCOMPARE(qstr(doc.paragraphs[0].runs[1].text), QStringLiteral("Top"));
    QCOMPARE(doc.paragraphs[1].runs.back().bookmark, 1);
    const Run* link = findRun(doc, "su");
    QVERIFY(link && link->link >= 0);
    // The target is the bookmark's name behind a number sign, and that is how a link inside the
    // document is told from an address.
    QCOMPARE(qstr(doc.links[static_cast<std::size_t>(link->link)]), QStringLiteral("#top"));
}

// One source document written as RTF by LibreOffice (from a text document and from a web page),
// AbiWord and pandoc (see tests/data/rtf/corpus/make-corpus): the reader finds the same table,
// list numbers, link and picture in each.
void RtfReaderTest::corpus_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("headerRule"); // the header row has a bottom border
    QTest::newRow("LibreOffice from a text document") << "libreoffice-docx.rtf" << true;
    QTest::newRow("LibreOffice from a web page") << "libreoffice-html.rtf" << false;
    QTest::newRow("AbiWord") << "abiword.rtf" << true;
    QTest::newRow("pandoc") << "pandoc.rtf" << true;
}

void RtfReaderTest::corpus() {
    QFETCH(QString, file);
    // The bytes are a temporary, gone once this statement ends, while doc is used to the end of
    // the test.
    const Document doc = parseBytes(fixture(qPrintable(QStringLiteral("corpus/") + file)));
    QVERIFY(doc.richText);
    QVERIFY(consistent(doc));

    QCOMPARE(int(doc.tables.size()), 1);
    const Table& table = doc.tables.front();
    QCOMPARE(int(table.rows.size()), 4);
    QCOMPARE(table.columns, 2);
    // Expected cells by row and column. cellText() trims and skips blank paragraphs, so the
    // writers' different cell endings do not matter.
    const char* cells[4][2] = {
        {"Tasto", "Comando"}, {"F1", "Informazioni"}, {"F2", "Leggi"}, {"Ctrl+F", "Trova"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            QCOMPARE(cellText(doc, 0, r, c), QString::fromUtf8(cells[r][c]));
    const RowDefinition& header = doc.rowDefinitions[static_cast<std::size_t>(table.rows[0])];
    QCOMPARE(int(header.cells.size()), 2);
    // The right edges are distances measured from the same origin, so they have to grow from cell
    // to cell.
    QVERIFY(header.cells[0].right > 0 && header.cells[1].right > header.cells[0].right);
    QFETCH(bool, headerRule);
    QCOMPARE(header.cells[0].borders[CellDefinition::Bottom].width > 0, headerRule);

    // The numbered list, numbered.
    QStringList items;
    // The number stands in front of the first tab of the paragraph. From "1.", a tab and the
    // sentence, section() keeps "1.", whether the number came from the writer's text or from the
    // list table.
    for (const Paragraph& p : doc.paragraphs) {
        const QString text = paragraphText(p).trimmed();
        if (text.contains(QStringLiteral("Scegliete")) ||
            text.contains(QStringLiteral("Scrivete")) || text.contains(QStringLiteral("Premete")))
            items << text.section(QLatin1Char('\t'), 0, 0);
    }
    QCOMPARE(items, (QStringList{"1.", "2.", "3."}));

    const Run* link = findRun(doc, QStringLiteral("la pagina del programma"));
    QVERIFY(link);
    QVERIFY(link->link >= 0);
    QCOMPARE(qstr(doc.links[static_cast<std::size_t>(link->link)]),
             QStringLiteral("https://www.example.org/sealbook?lingua=it&versione=1"));

    QCOMPARE(int(doc.pictures.size()), 1);
    QCOMPARE(imageSize(doc.pictures.front().data, doc.pictures.front().type), QSize(96, 96));

    const QString text = shownText(doc);
    // U+FFFD is what the reader gives for something it cannot decode, so none may appear in files
    // written by real programs.
    QVERIFY(!text.contains(QChar(0xFFFD)));
    for (const char* expected : {"Il quaderno sigillato", "Perché sia così", "(€ 12,50)",
                                 "à, è, é, ì, ò, ù", "Ελληνικά, Русский, עברית, العربية, ქართული"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

void RtfReaderTest::paragraphsPastTheLimitAreLeftOut_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<std::size_t>("paragraphs");
    QTest::addColumn<bool>("cut");
    const int limit = int(kMaxParagraphs);
    // The last \par ends the last allowed paragraph without opening another, so exactly the limit
    // is not a cut. The next row adds one more and must report it.
    QTest::newRow("up to the limit")
        << "{\\rtf1 " + QByteArray("x\\par ").repeated(limit) + "}" << kMaxParagraphs << false;
    QTest::newRow("past it") << "{\\rtf1 " + QByteArray("x\\par ").repeated(limit + 1) + "}"
                             << kMaxParagraphs << true;
    // Each repeat is 6 bytes, and 3,000,000 of them make the 18 MB. The loop must keep to the
    // limit even though the input goes on far beyond it.
    QTest::newRow("18 MB of \\par x")
        << "{\\rtf1 " + QByteArray("\\par x").repeated(3'000'000) + "}" << kMaxParagraphs << true;
    // A row with nothing written in it still costs one paragraph, so rows without any text must
    // count towards the limit too.
    QTest::newRow("empty table rows")
        << "{\\rtf1 " + QByteArray("\\trowd\\cellx100\\row").repeated(limit + 5) + "}"
        << kMaxParagraphs << true;
    QTest::newRow("lines of plain text")
        << QByteArray("x\n").repeated(limit + 5) << kMaxParagraphs << true;
    // A single paragraph never reaches the paragraph limit. Here the limit on characters has to
    // stop the reader and set the same flag.
    QTest::newRow("56 MB in one paragraph stops at the characters kept")
        << "{\\rtf1 " + QByteArray(56 << 20, 'x') + "}" << std::size_t{1} << true;
    QTest::newRow("plain text stops at the characters kept")
        << QByteArray(3'000'000, 'y') << std::size_t{1} << true;
}

// Each paragraph costs memory and layout whatever its size: past the limit they are left out,
// and the document says it was cut.
void RtfReaderTest::paragraphsPastTheLimitAreLeftOut() {
    QFETCH(QByteArray, input);
    QFETCH(std::size_t, paragraphs);
    QFETCH(bool, cut);
    const Document doc = parseBytes(input);
    QCOMPARE(doc.paragraphs.size(), paragraphs);
    QCOMPARE(doc.cut, cut);
    // Adds up UTF-16 units over all runs, so a character outside the 16-bit range counts as two.
    std::size_t characters = 0;
    for (const Paragraph& p : doc.paragraphs)
        for (const Run& run : p.runs)
            characters += run.text.size();
    QVERIFY(characters <= kMaxCharacters);
}

void RtfReaderTest::tables_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QList<int>>("columns"); // of each table

    QTest::newRow("rows and cells")
        << QByteArray(R"({\rtf1 before\par\trowd\cellx1000\cellx2000\pard\intbl a\cell b\cell\row)"
                      R"(\trowd\cellx1000\cellx2000\pard\intbl c\cell d\cell\row\pard after\par})")
        << "P:before | T0R0C0:a | T0R0C1:b | T0R1C0:c | T0R1C1:d | P:after" << QList<int>{2};
    // \par has already ended the cell's last line, so \cell ends one more, empty paragraph. That
    // is why each cell is followed by an entry with no text.
    QTest::newRow("paragraphs in a cell, and a \\par before \\cell")
        << QByteArray(R"({\rtf1\trowd\cellx1000\cellx2000{\pard\intbl one\par two\par}\cell)"
                      R"({\pard\intbl three\par}\cell\intbl\row})")
        << "T0R0C0:one | T0R0C0:two | T0R0C0: | T0R0C1:three | T0R0C1:" << QList<int>{2};
    // The edges arrive after the text, so a row can be settled only when \row is reached and not
    // when its first cell is.
    QTest::newRow("the definition may come after the cells")
        << QByteArray(R"({\rtf1\pard\intbl a\cell b\cell\trowd\cellx500\cellx900\row\pard z\par})")
        << "T0R0C0:a | T0R0C1:b | P:z" << QList<int>{2};
    // The count of cells written wins over the one edge defined: the table gets three columns, and
    // every paragraph keeps a valid cell number.
    QTest::newRow("more cells written than defined")
        << QByteArray(R"({\rtf1\trowd\cellx1000\intbl a\cell b\cell c\cell\row})")
        << "T0R0C0:a | T0R0C1:b | T0R0C2:c" << QList<int>{3};
    // An ordinary paragraph between two rows of equal shape closes the first table, so the second
    // row starts table 1 at row 0.
    QTest::newRow("a paragraph outside ends the table; the next is another")
        << QByteArray(R"({\rtf1\trowd\cellx1000\intbl a\cell\row\pard gap\par)"
                      R"(\trowd\cellx1000\intbl b\cell\row})")
        << "T0R0C0:a | P:gap | T1R0C0:b" << QList<int>{1, 1};
    // The row still gets one empty paragraph, in its first cell, so that it has a place in the
    // document. The column count comes from the definition.
    QTest::newRow("a row with nothing written in it")
        << QByteArray(R"({\rtf1\trowd\cellx1000\cellx2000\row\pard x\par})") << "T0R0C0: | P:x"
        << QList<int>{2};
    QTest::newRow("cut off inside a row")
        << QByteArray(R"({\rtf1\trowd\cellx1000\cellx2000\intbl a\cell b)") << "T0R0C0:a | T0R0C1:b"
        << QList<int>{2};
    // An inner cell ends in a tab and an inner row ends the paragraph, all within the outer cell.
    // The inner \trowd and \cellx must not replace the outer row's definition, so the table keeps
    // its two columns. The \par under \nonesttables must add nothing.
    QTest::newRow("nested table flattened into its cell")
        << QByteArray(
               R"({\rtf1\trowd\cellx3000\cellx6000\pard\intbl outer\cell)"
               R"(\pard\intbl\itap2 n1\nestcell n2\nestcell{\*\nesttableprops\trowd\cellx100\nestrow})"
               R"({\nonesttables\par}\pard\intbl\itap2 n3\nestcell n4\nestcell)"
               R"({\*\nesttableprops\trowd\cellx100\cellx200\nestrow}\pard\intbl\itap1 end\cell\row)"
               R"(\pard after\par})")
        << "T0R0C0:outer | T0R0C1:n1\tn2\t | T0R0C1:n3\tn4\t | T0R0C1:end | P:after"
        << QList<int>{2};
    // Builds a row of 70 cells with edges 100 twips apart, more than the 63 columns a table may
    // have.
    QByteArray wide = R"({\rtf1\trowd)";
    for (int i = 1; i <= 70; ++i)
        wide += "\\cellx" + QByteArray::number(i * 100);
    wide += "\\intbl";
    for (int i = 1; i <= 70; ++i)
        wide += " c" + QByteArray::number(i) + "\\cell";
    wide += "\\row}";
    QString wideLayout;
    // Cells are numbered from 0, so c63 is in cell 62, and c64 to c70 are expected there as well.
    // The separator leads every entry, and mid(3) below removes the first one.
    for (int i = 1; i <= 70; ++i)
        wideLayout += QStringLiteral(" | T0R0C%1:c%2").arg(std::min(i - 1, 62)).arg(i);
    QTest::newRow("cells past the 63rd go into the last")
        << wide << wideLayout.mid(3) << QList<int>{63};
}

void RtfReaderTest::tables() {
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, columns);
    const Document doc = parseBytes(input);
    QVERIFY(consistent(doc));
    QTEST(layout(doc), "layout");
    QList<int> found;
    for (const Table& t : doc.tables)
        found << t.columns;
    QCOMPARE(found, columns);
}

void RtfReaderTest::rowDefinitions_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("rows");
    // The lone semicolon at the start is entry 0, the automatic colour. Red is therefore index 1
    // and green index 2.
    const QByteArray colors = R"({\colortbl;\red255\green0\blue0;\red0\green255\blue0;})";

    // A line style without a width gets 15 twips, as the bottom of the first cell and the right of
    // the second show. A border of kind none stays at 0 although a width of 10 follows it.
    QTest::newRow("cell borders")
        << colors + R"(\trowd\clbrdrt\brdrs\brdrw30\brdrcf1\clbrdrb\brdrdb\cellx1440)"
                    R"(\clbrdrl\brdrnone\brdrw10\clbrdrr\brdrs\cellx2880\intbl a\cell b\cell\row})"
        << QStringList{"1440:30,0,15,0 #ff0000 2880:0,0,0,15"};
    // \trbrdrt belongs to the row and \brdrb to a paragraph. The style and width after them must
    // not land on the cell that \cellx then closes.
    QTest::newRow("row and paragraph borders are not cell borders")
        << colors + R"(\trowd\trbrdrt\brdrs\brdrw10\brdrb\brdrs\cellx1000\intbl a\cell\row})"
        << QStringList{"1000:0,0,0,0"};
    // The second \trowd clears the header mark and the left position, and so the second line shows
    // nothing but its own alignment.
    QTest::newRow("header rows, row position and alignment")
        << colors + R"(\trowd\trhdr\trleft200\trqc\cellx1000\intbl h\cell\row)"
                    R"(\trowd\trqr\cellx1000\intbl b\cell\row})"
        << QStringList{"H left=200 align=C 1000:0,0,0,0", "align=R 1000:0,0,0,0"};
    // Each property applies to the cell closed by the next \cellx and not to the ones after it, so
    // shading and vertical alignment do not carry over.
    QTest::newRow("shading, vertical alignment, merged cells")
        << colors +
               R"(\trowd\clcbpat2\clvertalc\cellx1000\clmrg\clvertalb\cellx2000\clvmrg\cellx3000)"
               R"(\intbl a\cell\cell\cell\row})"
        << QStringList{"1000:0,0,0,0 bg=#00ff00 mid 2000:0,0,0,0 bottom <- 3000:0,0,0,0 ^"};
    // The first header mark and the edge at 5 vanish with the second \trowd. Positions and border
    // widths are limited to 31680, and the negative position keeps its sign.
    QTest::newRow("\\trowd starts afresh; huge values are clamped")
        << colors + R"(\trowd\trhdr\cellx5\trowd\trleft-99999999999\clbrdrt\brdrs\brdrw99999999)"
                    R"(\cellx99999999999\intbl a\cell\row})"
        << QStringList{"left=-31680 31680:31680,0,0,0"};
}

void RtfReaderTest::rowDefinitions() {
    QFETCH(QByteArray, input);
    // The rows start with a group, whose brace ends the word \rtf1. Their text also brings the
    // brace that closes the document.
    const Document doc = parseBytes("{\\rtf1" + input);
    QVERIFY(consistent(doc));
    QCOMPARE(int(doc.tables.size()), 1);
    QStringList rows;
    for (const int row : doc.tables.front().rows)
        rows << describe(doc.rowDefinitions[static_cast<std::size_t>(row)]);
    QTEST(rows, "rows");
}

void RtfReaderTest::rowsWrittenAlikeShareADefinition() {
    // Memory stays proportional to the input even for many rows of many cells.
    QByteArray input = R"({\rtf1\trowd)";
    for (int i = 1; i <= 60; ++i)
        input += "\\cellx" + QByteArray::number(i * 100);
    // One \trowd serves all these rows, since a definition stays in force until the next one. With
    // the two rows added below, the table has 20002 rows but only two different definitions.
    for (int i = 0; i < 20000; ++i)
        input += "\\row";
    input += R"(\trowd\cellx100\row\row})";
    const Document doc = parseBytes(input);
    QCOMPARE(int(doc.tables.size()), 1);
    QCOMPARE(int(doc.tables.front().rows.size()), 20002);
    QCOMPARE(int(doc.rowDefinitions.size()), 2);
    // The last two rows define a single cell, so the count is that of the widest row and not of
    // the latest.
    QCOMPARE(doc.tables.front().columns, 60);
}

void RtfReaderTest::lists_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("text");

    // One list (id 7) with a decimal first level, a second level "1.1." and a third in lower
    // Roman from 5; \ls1 numbers with it. Another (id 8) with bullets, \ls2.
    const QByteArray lists =
        R"({\*\listtable{\list\listtemplateid1)"
        R"({\listlevel\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;}})"
        R"({\listlevel\levelnfc0\levelstartat1{\leveltext\'04\'00.\'01.;}{\levelnumbers\'01\'03;}})"
        R"({\listlevel\levelnfc2\levelstartat5{\leveltext\'02\'02);}}{\listname ;}\listid7})"
        R"({\list{\listlevel\levelnfc23{\leveltext\'01\u-3913 ?;}}{\listlevel\levelnfc23}\listid8}})"
        R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1})"
        R"({\listoverride\listid8\listoverridecount0\ls2}})";
    // One space ends \plain and the second is part of the text, so it is shown. The 9 stays
    // although the list itself would begin at 1.
    QTest::newRow("the writer's number text wins")
        << "{\\rtf1" + lists + R"({\listtext\pard\plain  9)\tab}\ls1 a\par})"
        << " 9)\ta";
    // Number text made of spaces and a tab counts as missing. The number is then worked out from
    // the list, and the blank text is not shown as well.
    QTest::newRow("blank number text: the list's own numbers")
        << "{\\rtf1" + lists + R"({\listtext  \tab}\ls1 a\par{\listtext \tab}\ls1 b\par})"
        << "1.\ta\n2.\tb";
    // The second level shows both counters, so b is 1.1. and c is 1.2. The third starts at 5,
    // hence v. When e moves the first level to 2, the second starts over and f becomes 2.1.
    QTest::newRow("no number text; levels, restarts and formats")
        << "{\\rtf1" + lists +
               R"(\pard\ls1 a\par\ls1\ilvl1 b\par c\par\ilvl2 d\par\ilvl0 e\par\ilvl1 f\par})"
        << "1.\ta\n1.1.\tb\n1.2.\tc\nv)\td\n2.\te\n2.1.\tf";
    // The counter belongs to the list and not to a run of neighbouring paragraphs, so the plain
    // one in between does not reset it.
    QTest::newRow("numbering goes on after other paragraphs")
        << "{\\rtf1" + lists + R"(\pard\ls1 a\par\pard plain\par\pard\ls1 b\par})"
        << "1.\ta\nplain\n2.\tb";
    // The first level's text is U+F0B7, a symbol font's private code, which must be shown as the
    // ordinary bullet. The second level has no text at all and gets the same bullet by default.
    QTest::newRow("bullets, from a symbol font or by default")
        << "{\\rtf1" + lists + R"(\pard\ls2 a\par\ilvl1 b\par})"
        << "\u2022\ta\n\u2022\tb";
    // After the 26th letter the count goes on with two letters, so 27 is aa. The second level
    // names only its own counter, which starts at 4 and gives IV without the letter of the level
    // above.
    QTest::newRow("letters and upper Roman, from a given start")
        << QByteArray(
               R"({\rtf1{\*\listtable{\list{\listlevel\levelnfc4\levelstartat26{\leveltext\'02\'00);}})"
               R"({\listlevel\levelnfc1\levelstartat4{\leveltext\'03(\'01);}}\listid3}})"
               R"({\*\listoverridetable{\listoverride\listid3\ls4}})"
               R"(\ls4 a\par b\par\ilvl1 c\par d\par})")
        << "z)\ta\naa)\tb\n(IV)\tc\n(V)\td";
    // The same code means a different sign in each symbol font, so the font decides: b7 is a
    // bullet in Symbol but remains a middle dot in Arial. A plain letter such as v is translated
    // as well when the font is Wingdings.
    QTest::newRow("bullets in a symbol font's number text, as Word writes them")
        << QByteArray(
               R"({\rtf1{\fonttbl{\f0 Arial;}{\f3\froman\fcharset2 Symbol;}{\f4\fcharset2 Wingdings;}})"
               R"({\listtext\pard\plain\f3 \'b7\tab}a\par{\listtext\f4 \'a7\tab}b\par)"
               R"({\listtext\f4 v\tab}c\par{\listtext\f0 \'b7\tab}d\par})")
        << "\u2022\ta\n\u25aa\tb\n\u2756\tc\n\u00b7\td";
    // \levelfollow1 asks for a space and \levelfollow2 for nothing, in place of the tab that the
    // other rows show.
    QTest::newRow("a space or nothing after the number")
        << QByteArray(R"({\rtf1{\*\listtable{\list{\listlevel\levelfollow1{\leveltext\'02\'00.;}})"
                      R"({\listlevel\levelfollow2{\leveltext\'02\'01-;}}\listid3}})"
                      R"({\*\listoverridetable{\listoverride\listid3\ls4}})"
                      R"(\ls4 a\par\ilvl1 b\par})")
        << "1. a\n1-b";
    // No override defines 9, so the paragraph is kept as ordinary text without number or tab.
    QTest::newRow("an unknown list gives no number") << "{\\rtf1" + lists + R"(\pard\ls9 a\par})"
                                                     << "a";
    // The starred \pn group only describes the numbering and shows nothing. The visible number is
    // the one in \pntext.
    QTest::newRow("old-style number text")
        << QByteArray(
               R"({\rtf1{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta .}}{\pntext\f0 1.\tab}a\par})")
        << "1.\ta";
}

void RtfReaderTest::lists() {
    QFETCH(QByteArray, input);
    const Document doc = parseBytes(input);
    QVERIFY(consistent(doc));
    QTEST(shownText(doc), "text");
}

void RtfReaderTest::deepNestingKeepsText() {
    // Far deeper than any stack would allow a recursive reader; the text must survive.
    QByteArray deep = "{\\rtf1 start";
    // \b stands in the innermost of 100,000 groups. The checks below want it on the text there and
    // gone once all of them are closed.
    deep += QByteArray(100000, '{') + "\\b deep" + QByteArray(100000, '}') + " end}";
    Document doc = parseBytes(deep);
    QCOMPARE(shownText(doc), QStringLiteral("startdeep end"));
    QVERIFY(findRun(doc, "deep")->format.bold);
    QVERIFY(!findRun(doc, " end")->format.bold);

    // Unclosed as well as unbalanced.
    doc = parseBytes("{\\rtf1 a" + QByteArray(100000, '{') + "b" + QByteArray(50000, '}') + "c");
    QCOMPARE(shownText(doc), QStringLiteral("abc"));
}

void RtfReaderTest::randomBytesGiveADocument() {
    // Random bytes behind a valid header, with the reader's special characters made common.
    QRandomGenerator random(4);
    QList<QByteArray> tokens;
    for (const char c : QByteArray("{}\\'*0123456789abcdefuxbinpicfldrslt- ;\"\xe0\x80"))
        tokens << QByteArray(1, c);
    // Whole control words are added because single letters drawn at random would hardly ever form
    // them, and the table and list code would stay untouched.
    tokens << "\\cell"
           << "\\row"
           << "\\trowd"
           << "\\cellx"
           << "\\intbl"
           << "\\itap2"
           << "\\ls1"
           << "\\ilvl"
           << "{\\*\\listtable"
           << "{\\list"
           << "{\\listlevel"
           << "{\\leveltext"
           << "\\listid"
           << "{\\*\\listoverridetable"
           << "{\\listoverride"
           << "{\\listtext"
           << "\\nestcell"
           << "\\nestrow"
           << "{\\*\\nesttableprops"
           << "{\\*\\bkmkstart"
           << "\\clbrdrt\\brdrs"
           << "\\clmrg"
           << "\\clvmrg";
    for (int round = 0; round < 200; ++round) {
        QByteArray input = "{\\rtf1 ";
        const int length = random.bounded(1, 4000);
        // About one piece in three is an arbitrary byte and the others are drawn from the tokens,
        // so input is damaged yet still reaches deep into the reader.
        for (int i = 0; i < length; ++i)
            input += random.bounded(3) == 0 ? QByteArray(1, char(random.bounded(256)))
                                            : tokens[random.bounded(tokens.size())];
        const Document doc = parseBytes(input);
        // No particular text can be expected here. What must hold is that parsing ends, that the
        // header is recognised and that no index in the document leads nowhere.
        QVERIFY(doc.richText);
        QVERIFY(consistent(doc));
    }
}

void RtfReaderTest::shippedInformationDocument() {
    QFile file(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("{\\rtf1\\ansi\\ansicpg1252"), "written as word processors do");
    const Document doc = parseBytes(bytes);
    QVERIFY(doc.richText);

    QCOMPARE(int(doc.pictures.size()), 1);
    const Picture& picture = doc.pictures.front();
    QCOMPARE(picture.type, Picture::Type::Png);
    // The size is empty unless the data is a whole PNG from signature to end marker, so this also
    // shows that the picture was decoded to its end.
    QVERIFY(!imageSize(picture.data, picture.type).isEmpty());

    QCOMPARE(int(doc.links.size()), 1);
    QCOMPARE(qstr(doc.links.front()), QStringLiteral("https://www.example.org/sealbook"));
    const Run* link = findRun(doc, "www.example.org/sealbook");
    // Looks up the visible address and checks that this very run carries the document's one link,
    // not merely that a link exists somewhere.
    QVERIFY(link && link->link == 0);

    const QString text = shownText(doc);
    QVERIFY(!text.contains(QChar(0xFFFD)));
    // Entries with a tab tie a key to its command, so they also check that the tab between the two
    // is kept. The text is passed as the message too, so a failure names the missing phrase.
    for (const char* expected : {"è una cifratura robusta",
                                 "più",
                                 "già",
                                 "Utilità → Personalizza",
                                 "Leggi",
                                 "Salva",
                                 "Trova",
                                 "Successivo",
                                 "Vuvuzir.dat",
                                 "Vuvuzir1.dat",
                                 "Vuvuzir.Old",
                                 "Vuvuzir.Sv0",
                                 "Vuvuzir.Sv9",
                                 "DatiSys.dat",
                                 "Ctrl+F\tTrova",
                                 "F3\tTrova successivo",
                                 "F5\tzoom -",
                                 "F6\tzoom +",
                                 "F7\tCopia negli appunti",
                                 "F8\tNascondi",
                                 "F9\tCodifica forte",
                                 "Utilità → Codifica forte",
                                 "nemmeno da chi ne conosce una parte",
                                 "una password dimenticata non si recupera",
                                 "Ctrl+X\tEsci",
                                 "F1\tInformazioni",
                                 "F2\tLeggi",
                                 "Auto"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // Both layouts, where the installed program keeps the notes, what happens to unsaved edits
    // and to a notes file changed meanwhile.
    for (const char* expected :
         {"cartella portatile", "/usr/lib/sealbook", "~/.local/share/SealBook",
          "sealbook-notes where", "chiede conferma: quando chiudi la finestra",
          "chiusura automatica le scarta senza chiedere",
          "Salva chiede conferma prima di sostituirlo"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // Untrue for the installed package, and for a close that asks first.
    for (const char* outdated : {"non si installa", "senza alcuna domanda: ricordati"})
        QVERIFY2(!text.contains(QString::fromUtf8(outdated)), outdated);
}

// The reader needs no window, nor any part of Qt beyond the test runner.
QTEST_GUILESS_MAIN(RtfReaderTest)
#include "rtf_reader_test.moc"
