#include "rtf/RtfParser.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSize>
#include <QtTest>

#include <optional>

using namespace sealbook::rtf;

namespace {

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(SEALBOOK_TEST_DATA "/rtf/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

Document parseBytes(const QByteArray& bytes) {
    return parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString qstr(const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// The shown text: paragraphs joined by '\n', a picture as U+FFFC.
QString shownText(const Document& doc) {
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
    for (const Paragraph& p : doc.paragraphs)
        for (const Run& run : p.runs)
            if (run.picture < 0 && qstr(run.text).contains(needle))
                return &run;
    return nullptr;
}

QString fontOf(const Document& doc, const Run& run) {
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
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
    const auto be16 = [&](std::size_t i) { return byte(i) << 8 | byte(i + 1); };
    if (type == Picture::Type::Png) {
        static const std::string signature = "\x89PNG\r\n\x1a\n";
        static const std::string end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        if (data.size() < 33 || data.compare(0, 8, signature) != 0 ||
            data.compare(data.size() - end.size(), end.size(), end) != 0)
            return {};
        return {be16(16) << 16 | be16(18), be16(20) << 16 | be16(22)};
    }
    if (data.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8 || byte(data.size() - 2) != 0xFF ||
        byte(data.size() - 1) != 0xD9)
        return {};
    for (std::size_t i = 2; i + 9 < data.size() && byte(i) == 0xFF;) {
        const int marker = byte(i + 1);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return {be16(i + 7), be16(i + 5)};
        i += 2 + static_cast<std::size_t>(be16(i + 2));
    }
    return {};
}

} // namespace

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
    void deepNestingKeepsText();
    void randomBytesGiveADocument();
    void shippedInformationDocument();
};

void RtfReaderTest::text_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("richText");
    QTest::addColumn<QString>("expected");

    QTest::newRow("code pages by font charset")
        << fixture("codepages.rtf") << true << QString::fromUtf8("città perché €\nščř\nДа\nαβ\nà");
    QTest::newRow("\\ansicpg1250") << QByteArray(R"({\rtf1\ansi\ansicpg1250 \'9a\'e8\'f8\'e0})")
                                   << true << QString::fromUtf8("ščřŕ");
    QTest::newRow("\\ansicpg1251 with an ANSI font")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset0 Arial;}}\f0 \'c4\'e0})")
        << true << QString::fromUtf8("Да");
    QTest::newRow("unknown code page reads as 1252")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 caff\'e8})") << true << QString::fromUtf8("caffè");
    QTest::newRow("raw high bytes decode by the code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1252 caff\xe8}") << true << QString::fromUtf8("caffè");
    QTest::newRow("\\u skips one fallback character")
        << QByteArray(R"({\rtf1 a\u8594?b\u8364\'80c})") << true << QString::fromUtf8("a→b€c");
    QTest::newRow("\\uc2 skips two, \\uc0 none")
        << QByteArray(R"({\rtf1\uc2 x\u8212--y\uc0\u8212 z})") << true
        << QString::fromUtf8("x—y—z");
    QTest::newRow("negative \\u and a surrogate pair")
        << QByteArray(R"({\rtf1 \u-3913?\u-10179?\u-8704?})") << true
        << QString::fromUtf8("\xef\x82\xb7\xf0\x9f\x98\x80");
    QTest::newRow("fallback skipping stops at a group end")
        << QByteArray(R"({\rtf1\uc3 {\u233}x})") << true << QString::fromUtf8("éx");
    QTest::newRow("\\uc is scoped by groups")
        << QByteArray(R"({\rtf1 {\uc2 \u233 ab}\u233 ab})") << true << QString::fromUtf8("ééb");
    QTest::newRow("escapes and symbol words")
        << QByteArray(
               R"({\rtf1 \{a\}\\b\~c\_d\emdash\endash\bullet\lquote x\rquote\ldblquote y\rdblquote})")
        << true << QString::fromUtf8("{a}\\b\u00a0c\u2011d—–•‘x’“y”");
    QTest::newRow("\\par \\line \\tab")
        << QByteArray("{\\rtf1 one\\line two\\tab three\\par four\\par\r\n\\par}") << true
        << QString::fromUtf8("one\u2028two\tthree\nfour\n");
    QTest::newRow("line ends in the source are not text")
        << QByteArray("{\\rtf1 spl\r\nit\nword}") << true << QStringLiteral("splitword");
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
    QTest::newRow("\\bin data outside a picture is skipped")
        << QByteArray("{\\rtf1 a\\bin3 }{\\b}b}") << true << QStringLiteral("ab");
    QTest::newRow("text after the document's end is ignored")
        << QByteArray(R"({\rtf1 inside}outside)") << true << QStringLiteral("inside");
    QTest::newRow("plain text, UTF-8")
        << fixture("plain-utf8.txt") << false
        << QString::fromUtf8("Note sparse\ncaffè e più\nultima riga");
    QTest::newRow("plain text, not UTF-8: 1252")
        << fixture("plain-1252.txt") << false << QString::fromUtf8("perché così");
    QTest::newRow("plain text that merely mentions rtf")
        << QByteArray(" {\\rtf1 \\b x}") << false << QStringLiteral(" {\\rtf1 \\b x}");
    QTest::newRow("empty file") << QByteArray() << false << QString();
    QTest::newRow("cut-off file") << fixture("cutoff.rtf") << true
                                  << QStringLiteral("first paragraph\nsecond, cut o");
    QTest::newRow("cut-off inside a control word")
        << QByteArray(R"({\rtf1 text\b)") << true << QStringLiteral("text");
    QTest::newRow("cut-off after a backslash")
        << QByteArray("{\\rtf1 text\\") << true << QStringLiteral("text");
    QTest::newRow("cut-off inside \\'")
        << QByteArray("{\\rtf1 text\\'e") << true << QStringLiteral("text");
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
    QCOMPARE(doc.richText, richText);
    QCOMPARE(shownText(doc), expected);
}

void RtfReaderTest::characterFormat_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<int>("halfPoints");
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("font");

    const QByteArray f = fixture("formatting.rtf");
    QTest::newRow("bold title") << f << "Title" << true << false << false << false << 32 << "auto"
                                << "Arial";
    QTest::newRow("italic") << f << "slanted" << false << true << false << false << 20 << "auto"
                            << "Arial";
    QTest::newRow("underline") << f << "under" << false << false << true << false << 20 << "auto"
                               << "Arial";
    QTest::newRow("double underline")
        << f << "double" << false << false << true << false << 20 << "auto"
        << "Arial";
    QTest::newRow("strike") << f << "struck" << false << false << false << true << 20 << "auto"
                            << "Arial";
    QTest::newRow("colour") << f << "red" << false << false << false << false << 20 << "#ff0000"
                            << "Arial";
    QTest::newRow("font and size")
        << f << "small" << false << false << false << false << 18 << "auto"
        << "Times New Roman";
    QTest::newRow("group ends bold and colour")
        << f << "justified" << false << false << false << false << 20 << "auto"
        << "Arial";

    const QByteArray n = fixture("nested.rtf");
    QTest::newRow("outside any group")
        << n << "outer " << false << false << false << false << 20 << "auto"
        << "Arial";
    QTest::newRow("nested: inner")
        << n << "inner " << true << true << false << false << 28 << "#0000ff"
        << "Courier New";
    QTest::newRow("nested: \\plain")
        << n << "reset" << false << false << false << false << 24 << "auto"
        << "Arial";
    QTest::newRow("nested: \\plain's group closed")
        << n << "inneragain" << true << true << false << false << 28 << "#0000ff"
        << "Courier New";
    QTest::newRow("nested: back to bold")
        << n << "boldagain" << true << false << false << false << 20 << "auto"
        << "Arial";
    QTest::newRow("nested: all groups closed")
        << n << "outeragain" << false << false << false << false << 20 << "auto"
        << "Arial";
    QTest::newRow("huge size clamped") << QByteArray(R"({\rtf1\fs99999999999 big})") << "big"
                                       << false << false << false << false << 3276 << "auto"
                                       << "";
    QTest::newRow("\\fs0 is the default size") << QByteArray(R"({\rtf1\fs0 zero})") << "zero"
                                               << false << false << false << false << 24 << "auto"
                                               << "";
    QTest::newRow("colour index out of the table")
        << QByteArray(R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 far})") << "far" << false
        << false << false << false << 24 << "auto"
        << "";
}

void RtfReaderTest::characterFormat() {
    QFETCH(QByteArray, input);
    QFETCH(QString, needle);
    const Document doc = parseBytes(input);
    const Run* run = findRun(doc, needle);
    QVERIFY2(run, qPrintable(shownText(doc)));
    QTEST(run->format.bold, "bold");
    QTEST(run->format.italic, "italic");
    QTEST(run->format.underline, "underline");
    QTEST(run->format.strike, "strike");
    QTEST(run->format.halfPoints, "halfPoints");
    QTEST(colorOf(*run), "color");
    QTEST(fontOf(doc, *run), "font");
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
    QTest::newRow("right, indented") << f << 1 << int(Alignment::Right) << 720 << 360 << -240 << "";
    QTest::newRow("justified after \\pard")
        << f << 2 << int(Alignment::Justify) << 0 << 0 << 0 << "";
    QTest::newRow("\\pard resets to left") << f << 3 << int(Alignment::Left) << 0 << 0 << 0 << "";
    QTest::newRow("properties in force at \\par")
        << QByteArray(R"({\rtf1\pard text\qc\li100\par})") << 0 << int(Alignment::Center) << 100
        << 0 << 0 << "";
    QTest::newRow("tab stops and their kinds")
        << QByteArray(R"({\rtf1\pard\tx1800\tqr\tx5000\tb900\tx6000\tqc\tqdec\tx7000 a\tab b\par})")
        << 0 << int(Alignment::Left) << 0 << 0 << 0 << "1800L 5000R 6000L 7000D";
    QTest::newRow("tab stops end with \\pard")
        << QByteArray(R"({\rtf1\pard\tx1800 a\par\pard b\par})") << 1 << int(Alignment::Left) << 0
        << 0 << 0 << "";
    QTest::newRow("huge indents clamped")
        << QByteArray(R"({\rtf1\li99999999999\ri-99999999999\fi-99999999999\tx99999999999 x\par})")
        << 0 << int(Alignment::Left) << 31680 << -31680 << -31680 << "31680L";
}

void RtfReaderTest::paragraphFormat() {
    QFETCH(QByteArray, input);
    QFETCH(int, paragraph);
    const Document doc = parseBytes(input);
    QVERIFY(paragraph < int(doc.paragraphs.size()));
    const Paragraph& p = doc.paragraphs[static_cast<std::size_t>(paragraph)];
    QTEST(int(p.alignment), "alignment");
    QTEST(p.leftIndent, "left");
    QTEST(p.rightIndent, "right");
    QTEST(p.firstIndent, "first");
    QStringList tabs;
    for (const TabStop& stop : p.tabStops)
        tabs << QString::number(stop.position) + QLatin1Char("LCRD"[int(stop.kind)]);
    QTEST(tabs.join(QLatin1Char(' ')), "tabs");
}

void RtfReaderTest::pictures_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QSize>("decoded");
    QTest::addColumn<QSize>("goal");
    QTest::addColumn<QSize>("scale");

    const QByteArray p = fixture("picture.rtf");
    QTest::newRow("PNG in \\shppict, \\nonshppict and metafiles skipped")
        << p << 0 << 2 << QString::fromUtf8("before \ufffc after\n\ufffc\n") << "PNG" << QSize(3, 2)
        << QSize(720, 480) << QSize(50, 200);
    QTest::newRow("JPEG") << p << 1 << 2 << QString::fromUtf8("before \ufffc after\n\ufffc\n")
                          << "JPEG" << QSize(4, 3) << QSize(0, 0) << QSize(100, 100);
    QTest::newRow("PNG as \\bin data")
        << fixture("picture-bin.rtf") << 0 << 1 << QString::fromUtf8("\ufffc") << "PNG"
        << QSize(3, 2) << QSize(0, 0) << QSize(100, 100);
    QByteArray cut = p.left(p.indexOf("\\pngblip") + 40);
    QTest::newRow("cut-off picture is dropped")
        << cut << -1 << 0 << QStringLiteral("before ") << "" << QSize() << QSize() << QSize();
}

void RtfReaderTest::pictures() {
    QFETCH(QByteArray, input);
    QFETCH(int, index);
    QFETCH(int, count);
    const Document doc = parseBytes(input);
    QCOMPARE(int(doc.pictures.size()), count);
    QTEST(shownText(doc), "text");
    if (index < 0)
        return;
    const Picture& picture = doc.pictures[static_cast<std::size_t>(index)];
    QFETCH(QString, format);
    QCOMPARE(picture.type, format == "PNG" ? Picture::Type::Png : Picture::Type::Jpeg);
    QTEST(imageSize(picture.data, picture.type), "decoded");
    QTEST(QSize(picture.goalWidth, picture.goalHeight), "goal");
    QTEST(QSize(picture.scaleX, picture.scaleY), "scale");
}

void RtfReaderTest::links_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("text");

    QTest::newRow("HYPERLINK field") << fixture("link.rtf") << "the site"
                                     << "https://www.example.org/sealbook"
                                     << "See the site now.";
    QTest::newRow("switches and a split instruction")
        << QByteArray(R"({\rtf1{\field{\*\fldinst{ hyperlink }{"https://a.example/x" \\o "tip"}})"
                      R"({\fldrslt go}}})")
        << "go"
        << "https://a.example/x"
        << "go";
    QTest::newRow("other fields show their result without a link")
        << QByteArray(R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 7}}})") << "7"
        << ""
        << "7";
    QTest::newRow("a bookmark-only link points into the document")
        << QByteArray(R"({\rtf1{\field{\*\fldinst HYPERLINK \\l "top"}{\fldrslt up}}})") << "up"
        << "#top"
        << "up";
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
    QTest::newRow("escaped backslashes") << R"(HYPERLINK "C:\\dir\\f.txt")"
                                         << R"(C:\dir\f.txt)";
    QTest::newRow("unterminated quote") << R"(HYPERLINK "https://x.example)"
                                        << "https://x.example";
    QTest::newRow("not a hyperlink") << R"(HYPERLINKS "https://x.example")"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void RtfReaderTest::hyperlinkInstruction() {
    QFETCH(QString, instruction);
    const std::u16string s = instruction.toStdU16String();
    QTEST(qstr(hyperlinkTarget(s)), "target");
}

void RtfReaderTest::deepNestingKeepsText() {
    // Far deeper than any stack would allow a recursive reader; the text must survive.
    QByteArray deep = "{\\rtf1 start";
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
    const QByteArray alphabet = "{}\\'*0123456789abcdefuxbinpicfldrslt- ;\"\xe0\x80";
    for (int round = 0; round < 200; ++round) {
        QByteArray input = "{\\rtf1 ";
        const int length = random.bounded(1, 4000);
        for (int i = 0; i < length; ++i)
            input += random.bounded(3) == 0 ? char(random.bounded(256))
                                            : alphabet[random.bounded(alphabet.size())];
        const Document doc = parseBytes(input);
        QVERIFY(doc.richText);
        for (const Paragraph& p : doc.paragraphs)
            for (const Run& run : p.runs) {
                QVERIFY(run.picture < int(doc.pictures.size()));
                QVERIFY(run.link < int(doc.links.size()));
                QVERIFY(run.format.font < int(doc.fonts.size()));
            }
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
    QVERIFY(!imageSize(picture.data, picture.type).isEmpty());

    QCOMPARE(int(doc.links.size()), 1);
    QCOMPARE(qstr(doc.links.front()), QStringLiteral("https://www.example.org/sealbook"));
    const Run* link = findRun(doc, "www.example.org/sealbook");
    QVERIFY(link && link->link == 0);

    const QString text = shownText(doc);
    QVERIFY(!text.contains(QChar(0xFFFD)));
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
                                 "Ctrl+X\tEsci",
                                 "F1\tInformazioni",
                                 "F2\tLeggi",
                                 "Auto"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
}

// The reader needs no window, nor any part of Qt beyond the test runner.
QTEST_GUILESS_MAIN(RtfReaderTest)
#include "rtf_reader_test.moc"
