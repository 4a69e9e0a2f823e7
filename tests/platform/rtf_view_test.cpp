// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/TestSeams.h"
#include "platform/rtf/RichView.h"
#include "platform/rtf/RtfTextDocument.h"
#include "rtf/RtfParser.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextTable>
#include <QVBoxLayout>
#include <QtTest>

using sealbook::platform::RichView;
namespace rtf = sealbook::rtf;

namespace {

// The path joins the SEALBOOK_TEST_DATA literal to "/rtf/" at compile time, so the macro must
// expand to a string literal. A file that cannot be opened ends the whole run through qFatal, so a
// caller never goes on with empty bytes in place of a fixture.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(SEALBOOK_TEST_DATA "/rtf/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// Takes the same two steps for RTF and for plain text: parse, then fill `target`. The size is
// passed explicitly, so a zero byte in the input does not end it early.
void build(const QByteArray& bytes, QTextDocument& target) {
    rtf::buildTextDocument(
        rtf::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
        target);
}

// The format of the character just inside the first occurrence of `text`.
QTextCharFormat formatAt(const QTextDocument& doc, const QString& text) {
    // A needle that is not found gives a default format with no properties set, so a misspelt
    // needle shows up as a missing property and not as a crash.
    const QTextCursor found = doc.find(text);
    if (found.isNull())
        return {};
    // QTextCursor accepts only a non-const document. The cast serves reading alone: the cursor is
    // moved and asked for its format, and nothing is edited through it.
    QTextCursor c(const_cast<QTextDocument*>(&doc));
    // A cursor stands between characters and charFormat() reports the one before it, so one past
    // the start of the match reads the first matched character.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

// Walks the blocks and their fragments in document order, so found[0] is the picture that comes
// first in the text.
QList<QTextImageFormat> images(const QTextDocument& doc) {
    QList<QTextImageFormat> result;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                result << it.fragment().charFormat().toImageFormat();
    return result;
}

// Looks only at the direct children of the root frame: a table nested in a cell is not listed, and
// frames that are not tables fail the cast and are passed over.
QList<QTextTable*> tables(const QTextDocument& doc) {
    QList<QTextTable*> result;
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            result << table;
    return result;
}

// A cell's text, its paragraphs joined by '/'.
QString cellText(const QTextTableCell& cell) {
    // A cell's iterator also stops at child frames, where currentBlock() is invalid; those are
    // skipped, so a nested table adds nothing. A cell of "one" and "two" gives "one/two".
    QStringList paragraphs;
    for (auto it = cell.begin(); !it.atEnd(); ++it)
        if (it.currentBlock().isValid())
            paragraphs << it.currentBlock().text();
    return paragraphs.join(QLatin1Char('/'));
}

} // namespace

// Tests on two levels. Some build a QTextDocument through build() and inspect its formats, blocks
// and tables; others load a RichView, show it and send it real key presses and clicks. Each slot
// makes its own document or view, so the order they run in does not matter. A slot ending in _data
// supplies the rows for the slot of the same name without the suffix, which then runs once for
// each row.
class RtfViewTest final : public QObject {
    Q_OBJECT

private slots:
    void characterFormats_data();
    void characterFormats();
    void paragraphFormats();
    void tabStops_data();
    void tabStops();
    void picturesBecomeImages();
    void linksBecomeAnchors();
    void plainTextKeepsTheViewFont();
    void refusesTyping();
    void tabStaysInTheView();
    void clickOnLinkOpensTheAddress();
    void linkGoesToTheWebBrowserByDefault();
    void loadBytesReplacesWhatWasShown();
    void lineSpacingAndRaisedText();
    void tablesBecomeTables();
    void mergedCellsSpan();
    void hugeTableIsShownAsParagraphs();
    void longDocumentsAreCutWithAMark_data();
    void longDocumentsAreCutWithAMark();
    void damagedTablesStillBuild();
    void corpusTables_data();
    void corpusTables();
    void bookmarkLinkScrollsInTheView();
    void symbolFontKeepsOnlyItsOwnCharacters();
    void fontFallback_data();
    void fontFallback();
};

// Each needle is a piece of text in formatting.rtf that carries the format under test. The other
// columns state what must be off as well as on, so a format leaking from one run into the next
// fails its row.
void RtfViewTest::characterFormats_data() {
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("color"); // empty: no colour of its own

    QTest::newRow("bold 16pt") << "Title" << true << false << false << false << 16.0 << "Arial"
                               << "";
    QTest::newRow("italic") << "slanted" << false << true << false << false << 10.0 << "Arial"
                            << "";
    QTest::newRow("underline") << "under" << false << false << true << false << 10.0 << "Arial"
                               << "";
    QTest::newRow("strike") << "struck" << false << false << false << true << 10.0 << "Arial"
                            << "";
    QTest::newRow("colour") << "red" << false << false << false << false << 10.0 << "Arial"
                            << "#ff0000";
    QTest::newRow("font and size")
        << "small" << false << false << false << false << 9.0 << "Times New Roman"
        << "";
}

// QTEST compares a value with the column of the given name in the current row, so the names here
// must match those added in characterFormats_data().
void RtfViewTest::characterFormats() {
    QTextDocument doc;
    build(fixture("formatting.rtf"), doc);
    QFETCH(QString, needle);
    const QTextCharFormat f = formatAt(doc, needle);
    QVERIFY(f.isValid());
    QTEST(f.fontWeight() == QFont::Bold, "bold");
    QTEST(f.fontItalic(), "italic");
    QTEST(f.fontUnderline(), "underline");
    QTEST(f.fontStrikeOut(), "strike");
    QTEST(f.fontPointSize(), "points");
    // Only the first family is compared; value(0) gives an empty string when the format names
    // none.
    QTEST(f.fontFamilies().toStringList().value(0), "family");
    // foreground() returns a default brush when no colour is set, and its name would look like a
    // real black. Asking for the property first keeps "no colour" apart from "black".
    QTEST(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString(),
          "color");
}

// Lengths in RTF are twips, 1,440 to the inch, and the document is laid out at 96 pixels an inch,
// so 15 twips make a pixel: \sa120 becomes 8.
void RtfViewTest::paragraphFormats() {
    QTextDocument doc;
    build(fixture("formatting.rtf"), doc);
    // Block 3, checked last, is the final one, so the count also rules out an empty block after
    // the last paragraph.
    QCOMPARE(doc.blockCount(), 4);
    const QTextBlockFormat title = doc.findBlockByNumber(0).blockFormat();
    // The mask drops the vertical bits of the alignment, which would otherwise take part in the
    // comparison.
    QCOMPARE(title.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(title.bottomMargin(), 8.0); // \sa120
    const QTextBlockFormat indented = doc.findBlockByNumber(1).blockFormat();
    QCOMPARE(indented.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(indented.leftMargin(), 48.0); // 720 twips at 96 dots an inch
    QCOMPARE(indented.rightMargin(), 24.0);
    // A negative indent starts the first line to the left of the others: -16 pixels are -240
    // twips.
    QCOMPARE(indented.textIndent(), -16.0);
    QCOMPARE(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignJustify);
    QCOMPARE(doc.findBlockByNumber(3).text(), QStringLiteral("plain left"));
}

// RTF counts stops from the margin, while the expected values count from the start of the first
// line, which is \li plus \fi. Both are divided by 15 to get pixels.
void RtfViewTest::tabStops_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected"); // pixels from where the first line starts, and kind

    // The line starts at 360 twips, 24 pixels. The stops at 1800 and 3000 are 120 and 200 pixels
    // from the margin, so 96 and 176 from the line's start; \tqr applies to the \tx after it.
    QTest::newRow("from the margin to the first line's start")
        << QByteArray(R"({\rtf1\pard\li360\tx1800\tqr\tx3000 a\tab b\par})") << "96L 176R";
    // The first line starts at 720 - 360 = 360 twips, and the left indent at 720 acts as a stop
    // without any \tx: 48 - 24 = 24 pixels.
    QTest::newRow("hanging indent is a stop")
        << QByteArray(R"({\rtf1\pard\fi-360\li720 \'95\tab item\par})") << "24L";
    // The line again starts at 24 pixels. The stops at 32 and 96 pixels become 8 and 72, and the
    // indent itself, which would be 24L, is not added because a stop already comes before it.
    QTest::newRow("hanging indent after an earlier stop")
        << QByteArray(R"({\rtf1\pard\fi-360\li720\tx480\tx1440 \'95\tab item\par})") << "8L 72L";
    // The line starts at 96 pixels, so the stop at 48 would be negative and is left out; the one
    // at 192 becomes 96.
    QTest::newRow("stops left of the line's start are dropped")
        << QByteArray(R"({\rtf1\pard\li1440\tx720\tx2880 a\par})") << "96L";
}

void RtfViewTest::tabStops() {
    QFETCH(QByteArray, input);
    QTextDocument doc;
    build(input, doc);
    QStringList tabs;
    // Writes each stop as its position and a letter, so a whole list fits in one string. Any type
    // other than RightTab comes out as L.
    for (const QTextOption::Tab& tab : doc.begin().blockFormat().tabPositions())
        tabs << QString::number(tab.position) +
                    QLatin1Char(tab.type == QTextOption::RightTab ? 'R' : 'L');
    QTEST(tabs.join(QLatin1Char(' ')), "expected");
}

// The format holds the size a picture takes in the text, while the image itself sits in the
// document's resources under the format's name. Both are checked, since they differ when the
// document scales the picture.
void RtfViewTest::picturesBecomeImages() {
    QTextDocument doc;
    build(fixture("picture.rtf"), doc);
    const QList<QTextImageFormat> found = images(doc);
    QCOMPARE(found.size(), 2);

    // PNG: goal 720 x 480 twips scaled 50% x 200%.
    const QImage png =
        doc.resource(QTextDocument::ImageResource, QUrl(found[0].name())).value<QImage>();
    // The stored image keeps its own 3 x 2 pixels although it is shown larger; the enlarging is
    // left to the format's width and height.
    QCOMPARE(png.size(), QSize(3, 2));
    // 720 twips are 48 pixels, and half of that is 24; 480 twips are 32 pixels, and twice that is
    // 64.
    QCOMPARE(QSizeF(found[0].width(), found[0].height()), QSizeF(24, 64));
    // JPEG without a goal size: its own size.
    const QImage jpeg =
        doc.resource(QTextDocument::ImageResource, QUrl(found[1].name())).value<QImage>();
    QCOMPARE(jpeg.size(), QSize(4, 3));
    QCOMPARE(QSizeF(found[1].width(), found[1].height()), QSizeF(4, 3));

    // A picture whose data does not decode is left out, the text stays.
    QTextDocument broken;
    build(R"({\rtf1 a{\pict\pngblip 0011223344}b})", broken);
    QCOMPARE(images(broken).size(), 0);
    // An image would leave an object replacement character in the plain text, so "ab" also shows
    // that no placeholder stays behind.
    QCOMPARE(broken.toPlainText(), QStringLiteral("ab"));
}

void RtfViewTest::linksBecomeAnchors() {
    QTextDocument doc;
    build(fixture("link.rtf"), doc);
    const QTextCharFormat link = formatAt(doc, "the site");
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(), QStringLiteral("https://www.example.org/sealbook"));
    QCOMPARE(link.foreground().color(), QColor(5, 99, 193)); // the document's own link colour
    // The text after the field must not inherit the anchor, or a click there would open the
    // address too.
    QVERIFY(!formatAt(doc, "now").isAnchor());

    // A link the document did not style still looks like one.
    QTextDocument bare;
    // The field result sets neither colour nor underline, so whatever the checks below find was
    // added while building the document.
    build(R"({\rtf1{\field{\*\fldinst HYPERLINK "https://x.example"}{\fldrslt go}}})", bare);
    const QTextCharFormat f = formatAt(bare, "go");
    QVERIFY(f.isAnchor());
    QVERIFY(f.fontUnderline());
    QVERIFY(f.hasProperty(QTextFormat::ForegroundBrush));
}

// Input without an RTF header is taken as plain text, here UTF-8 with accented letters. The
// properties must be absent, not merely equal to some default: a format without a size or family
// takes the font of the view that shows it.
void RtfViewTest::plainTextKeepsTheViewFont() {
    QTextDocument doc;
    build(fixture("plain-utf8.txt"), doc);
    QCOMPARE(doc.toPlainText(), QString::fromUtf8("Note sparse\ncaffè e più\nultima riga"));
    const QTextCharFormat f = formatAt(doc, "caff");
    QVERIFY(!f.hasProperty(QTextFormat::FontPointSize));
    QVERIFY(!f.hasProperty(QTextFormat::FontFamilies));
}

void RtfViewTest::refusesTyping() {
    RichView view;
    view.loadBytes(fixture("link.rtf"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    // The text is read before any key is sent and compared once after them all, so typing, a new
    // paragraph, either kind of deletion or a paste would each show as a difference.
    const QString before = view.toPlainText();
    QTest::keyClicks(&view, "typed");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(view.toPlainText(), before);
    QVERIFY(view.isReadOnly());
}

// The view sits between two line edits, so Tab and Shift+Tab would each have somewhere to go if
// the view let go of the focus.
void RtfViewTest::tabStaysInTheView() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Qt's default tab order follows the order in which the children are created: before, view,
    // after. The last step, Tab from `before` into the view, depends on it.
    auto* before = new QLineEdit(&window);
    auto* view = new RichView(&window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    view->loadBytes(fixture("link.rtf"));
    window.show();
    // Exposed is not enough here: a widget gets the keyboard focus only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QVERIFY(!view->tabChangesFocus());

    QTest::keyClick(view, Qt::Key_Tab);
    QVERIFY(view->hasFocus());
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(view->hasFocus());
    // Keeping the key must not mean inserting it: the text holds no tab afterwards.
    QCOMPARE(view->toPlainText(), QStringLiteral("See the site now."));

    // The other controls still pass the focus along with Tab.
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    QTest::keyClick(before, Qt::Key_Tab);
    QVERIFY(view->hasFocus());
}

void RtfViewTest::clickOnLinkOpensTheAddress() {
    RichView view;
    QList<QUrl> opened;
    // The opener records the address in `opened`, so no browser starts. It captures the list by
    // reference, and the list is declared before any click can reach it.
    view.setUrlOpener([&](const QUrl& url) { opened << url; });
    view.loadBytes(fixture("link.rtf"));
    view.resize(400, 200);
    view.show();
    // Click positions come from the layout, which depends on the view's size, so the window is
    // resized and shown before they are worked out.
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QTextCursor found = view.document()->find(QStringLiteral("the site"));
    QTextCursor inside(view.document());
    // In "See the site now." the match runs from 4 to 12, so the cursor lands at 7, well inside
    // the link and away from its edges.
    inside.setPosition(found.selectionStart() + 3);
    // cursorRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view itself.
    const QPoint onLink = view.cursorRect(inside).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onLink);
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/sealbook"))});
    // The view stays on its document instead of following the link.
    QCOMPARE(view.toPlainText(), QStringLiteral("See the site now."));

    // 12 + 3 = 15, between the "o" and the "w" of "now". The list must still hold just the one
    // address from the first click.
    inside.setPosition(found.selectionEnd() + 3); // "now": no link
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(inside).center());
    QCOMPARE(opened.size(), 1);
}

// No opener is set, so the click takes the view's default route, which the installed fakes record.
void RtfViewTest::linkGoesToTheWebBrowserByDefault() {
    sealbook::platform::fakes::install();
    RichView view;
    view.loadBytes(fixture("link.rtf"));
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QTextCursor found = view.document()->find(QStringLiteral("the site"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(found).center());
    // The list is copied and the fakes removed before the comparison, because a failing QCOMPARE
    // returns at once and would leave them installed for the tests that follow.
    const QStringList opened = sealbook::platform::fakes::record().openedUrls;
    sealbook::platform::fakes::uninstall();
    QCOMPARE(opened, QStringList{QStringLiteral("https://www.example.org/sealbook")});
}

void RtfViewTest::loadBytesReplacesWhatWasShown() {
    RichView view;
    view.loadBytes(R"({\rtf1 first version})");
    QCOMPARE(view.toPlainText(), QStringLiteral("first version"));
    // The bold word makes a second run in the same paragraph, so this also shows that runs join
    // without a break or a lost space.
    view.loadBytes(R"({\rtf1 second {\b version}})");
    QCOMPARE(view.toPlainText(), QStringLiteral("second version"));
}

// One paragraph for each way of giving line spacing, with \pard resetting it in between, and then
// a line that mixes normal, raised and lowered characters.
void RtfViewTest::lineSpacingAndRaisedText() {
    QTextDocument doc;
    build(
        R"({\rtf1\sl276\slmult1 a\par\pard\sl-300\slmult0 b\par\pard\sl360 c\par\pard\sl1000 d\par)"
        R"(\pard x{\super 2}{\sub i}\nosupersub y\par})",
        doc);
    // Puts the kind of spacing and its value in one string, so a right number with the wrong kind
    // still fails.
    const auto spacing = [&](int block) {
        const QTextBlockFormat f = doc.findBlockByNumber(block).blockFormat();
        return QStringLiteral("%1 %2").arg(f.lineHeightType()).arg(f.lineHeight());
    };
    // With \slmult1 the value counts in 240ths of a line: 276 / 240 = 115%.
    QCOMPARE(spacing(0), QStringLiteral("%1 115").arg(QTextBlockFormat::ProportionalHeight));
    // A negative value is an exact height: 300 twips, 20 pixels.
    QCOMPARE(spacing(1), QStringLiteral("%1 20").arg(QTextBlockFormat::FixedHeight));
    // A positive value without \slmult1 is a least height: 360 twips, 24 pixels.
    QCOMPARE(spacing(2), QStringLiteral("%1 24").arg(QTextBlockFormat::MinimumHeight));
    // \sl1000 stands for automatic spacing: it is not read as a least height of some 67 pixels but
    // gives ordinary single lines.
    QCOMPARE(spacing(3), QStringLiteral("%1 0").arg(QTextBlockFormat::SingleHeight));
    // formatAt gives the format of the needle's first character.
    QCOMPARE(formatAt(doc, QStringLiteral("x2")).verticalAlignment(), QTextCharFormat::AlignNormal);
    QCOMPARE(formatAt(doc, QStringLiteral("2i")).verticalAlignment(),
             QTextCharFormat::AlignSuperScript);
    QCOMPARE(formatAt(doc, QStringLiteral("iy")).verticalAlignment(),
             QTextCharFormat::AlignSubScript);
}

// The first row is a header with a border, a background and a vertical alignment; the second has a
// cell of two paragraphs and a border with no width. Each property is set on one cell and looked
// for there, so one put on the wrong cell is noticed.
void RtfViewTest::tablesBecomeTables() {
    QTextDocument doc;
    build(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green255\blue0;}before\par)"
        R"(\trowd\trhdr\trqc\clbrdrb\brdrs\brdrw30\brdrcf1\clcbpat2\cellx1500\clvertalc\cellx4500)"
        R"(\pard\intbl\qc Head A\cell\pard\intbl\qr Head B\cell\row)"
        R"(\trowd\trqc\clbrdrt\brdrs\cellx1500\cellx4500\pard\intbl one\par two\cell)"
        R"(\pard\intbl three\cell\row\pard after\par})",
        doc);
    const QList<QTextTable*> found = tables(doc);
    QCOMPARE(found.size(), 1);
    QTextTable* table = found.front();
    QCOMPARE(table->rows(), 2);
    QCOMPARE(table->columns(), 2);
    const QTextTableFormat format = table->format();
    QCOMPARE(format.headerRowCount(), 1);
    QCOMPARE(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QVERIFY(format.borderCollapse());
    // \cellx edges at 1500 and 4500 twips: columns 100 and 200 pixels wide.
    const QList<QTextLength> widths = format.columnWidthConstraints();
    QCOMPARE(widths.size(), 2);
    QCOMPARE(widths[0], QTextLength(QTextLength::FixedLength, 100));
    // \cellx gives the right edge of a cell, not its width: (4500 - 1500) / 15 = 200.
    QCOMPARE(widths[1], QTextLength(QTextLength::FixedLength, 200));

    QCOMPARE(cellText(table->cellAt(0, 0)), QStringLiteral("Head A"));
    QCOMPARE(cellText(table->cellAt(0, 1)), QStringLiteral("Head B"));
    QCOMPARE(cellText(table->cellAt(1, 0)), QStringLiteral("one/two"));
    QCOMPARE(cellText(table->cellAt(1, 1)), QStringLiteral("three"));
    // This is the alignment of the paragraph in the cell, from \qc, separate from that of the
    // table, from \trqc.
    QCOMPARE(table->cellAt(0, 0).firstCursorPosition().blockFormat().alignment() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignHCenter);
    QCOMPARE(table->cellAt(0, 1).firstCursorPosition().blockFormat().alignment() &
                 Qt::AlignHorizontal_Mask,
             Qt::AlignRight);

    const QTextTableCellFormat head = table->cellAt(0, 0).format().toTableCellFormat();
    QCOMPARE(head.bottomBorder(), 2.0); // 30 twips
    QCOMPARE(head.bottomBorderBrush().color(), QColor(255, 0, 0));
    // Only the bottom border was declared; the other sides must stay at zero instead of taking its
    // width.
    QCOMPARE(head.topBorder(), 0.0);
    QCOMPARE(head.background().color(), QColor(0, 255, 0));
    QCOMPARE(table->cellAt(0, 1).format().verticalAlignment(), QTextCharFormat::AlignMiddle);
    // \brdrs without \brdrw still draws a line, one pixel wide.
    QCOMPARE(table->cellAt(1, 0).format().toTableCellFormat().topBorder(), 1.0);

    // The text around the table stays outside it.
    QVERIFY(!doc.find(QStringLiteral("before")).currentTable());
    QVERIFY(!doc.find(QStringLiteral("after")).currentTable());
    // find() gives a cursor on the match, and its currentTable() is null outside a table, so the
    // three checks place each text on the right side of the table's edges.
    QCOMPARE(doc.find(QStringLiteral("three")).currentTable(), table);
}

// The columns come from all the edges used in any row: 1000, 2000 and 3000 make three, although
// the last two rows define only two cells each. A merged cell still has its own \cell in the
// input, with nothing before it.
void RtfViewTest::mergedCellsSpan() {
    QTextDocument doc;
    build(R"({\rtf1\trowd\cellx1000\clmrg\cellx2000\cellx3000\intbl a\cell\cell c\cell\row)"
          R"(\trowd\clvmgf\cellx1000\cellx3000\intbl d\cell e\cell\row)"
          R"(\trowd\clvmrg\cellx1000\cellx3000\intbl\cell f\cell\row})",
          doc);
    QCOMPARE(tables(doc).size(), 1);
    QTextTable* table = tables(doc).front();
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->cellAt(0, 0).columnSpan(), 2); // \clmrg
    QCOMPARE(table->cellAt(0, 2).columnSpan(), 1);
    // Cell "e" runs from 1000 to 3000 and so covers the second and third columns.
    QCOMPARE(table->cellAt(1, 1).columnSpan(),
             2);                                // a row with fewer cells: its last takes the rest
    // \clvmgf opens the merge in the second row and \clvmrg continues it in the third, so the cell
    // at (1, 0) covers both rows and keeps the text "d".
    QCOMPARE(table->cellAt(1, 0).rowSpan(), 2); // \clvmrg
    QCOMPARE(cellText(table->cellAt(1, 0)), QStringLiteral("d"));
    QCOMPARE(cellText(table->cellAt(2, 1)), QStringLiteral("f"));
}

void RtfViewTest::hugeTableIsShownAsParagraphs() {
    // 400 rows of 63 cells would be a layout too large for a window: the text is shown instead.
    QByteArray rtf = R"({\rtf1\trowd)";
    // \cellx values must grow from left to right; these lie 100 twips apart. The row is defined
    // once, and the 400 rows below reuse the definition.
    for (int c = 1; c <= 63; ++c)
        rtf += "\\cellx" + QByteArray::number(c * 100);
    for (int r = 0; r < 400; ++r) {
        rtf += "\\intbl r" + QByteArray::number(r) + "\\cell";
        // One cell with text and 62 empty ones make the 63 of the definition, 25,200 in the whole
        // table.
        rtf += QByteArray("\\cell").repeated(62) + "\\row";
    }
    rtf += "\\pard end\\par}";
    QTextDocument doc;
    build(rtf, doc);
    QVERIFY(tables(doc).isEmpty());
    // The text of the last row and the paragraph after the table must both be there: giving up the
    // table must not drop content.
    QVERIFY(!doc.find(QStringLiteral("r399")).isNull());
    QVERIFY(!doc.find(QStringLiteral("end")).isNull());
}

void RtfViewTest::longDocumentsAreCutWithAMark_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("firstLength"); // of the first paragraph as shown
    QTest::addColumn<bool>("cut");        // the document ends with the notice
    const QString mark = QStringLiteral(" [\u2026]");
    // The inputs are sized from the parser's own constants, so the rows stay on the edge of the
    // limits if those change.
    const int limit = int(rtf::kParagraphCharacters);
    // Exactly at the limit nothing is cut and no mark is added.
    QTest::newRow("a paragraph up to the limit")
        << "{\\rtf1 " + QByteArray(limit, 'a') + "\\par fine\\par}" << limit << false;
    // One character too many: the paragraph keeps `limit` characters and gets the mark of 4, a
    // space and "[…]". Only that paragraph is cut, so the document has no notice at its end.
    QTest::newRow("one paragraph past the limit")
        << "{\\rtf1 " + QByteArray(limit + 1, 'a') + "\\par fine\\par}" << limit + int(mark.size())
        << false;
    // Each repeat shows 4 characters, so this is one paragraph of 1.2 million. It must end with
    // the mark and the document with the notice.
    QTest::newRow("one paragraph of 3 MB in many runs")
        << "{\\rtf1 " + QByteArray("ab{\\b cd}").repeated(300'000) + "}" << limit + int(mark.size())
        << true;
    // The input starts with \par, so the first paragraph is empty and its length is 0.
    QTest::newRow("more paragraphs than are kept")
        << "{\\rtf1 " + QByteArray("\\par x").repeated(int(rtf::kMaxParagraphs) + 10) + "}" << 0
        << true;
    QTest::newRow("more lines of plain text than are kept")
        << QByteArray("x\n").repeated(int(rtf::kMaxParagraphs) + 10) << 1 << true;
    // Each paragraph is one character below the paragraph limit, so none gets a mark. The division
    // rounds down and the 5 added paragraphs take the total past the document's budget.
    QTest::newRow("more characters than are kept")
        << "{\\rtf1 " +
               (QByteArray(limit - 1, 'c') + "\\par ")
                   .repeated(int(rtf::kDocumentCharacters) / (limit - 1) + 5) +
               "}"
        << limit - 1 << true;
}

// However long, a document lays out in bounded work: paragraphs past the length limit end with
// a mark, and a document past the paragraph or character budget ends with a notice.
void RtfViewTest::longDocumentsAreCutWithAMark() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, firstLength);
    QFETCH(bool, cut);
    QTextDocument doc;
    build(bytes, doc);
    const QString notice =
        QStringLiteral("[\u2026] Il documento \u00E8 troppo lungo: il resto non \u00E8 mostrato.");
    QCOMPARE(doc.firstBlock().text().size(), firstLength);
    // Checked in both directions: the mark is there when the expected length exceeds the limit and
    // absent otherwise.
    QCOMPARE(doc.firstBlock().text().endsWith(QStringLiteral(" [\u2026]")),
             firstLength > int(rtf::kParagraphCharacters));
    QCOMPARE(doc.lastBlock().text() == notice, cut);
    // characterCount() also counts one separator for each block, hence kMaxParagraphs in the
    // bound; the notice and a small margin come on top.
    QVERIFY(doc.characterCount() <=
            qsizetype(rtf::kDocumentCharacters + rtf::kMaxParagraphs + notice.size() + 16));
    // The one extra block is the notice, which follows the paragraphs that were kept.
    if (cut)
        QVERIFY(std::size_t(doc.blockCount()) <= rtf::kMaxParagraphs + 1);
}

// Checks no particular result, only that building and laying out finish and that the number of
// tables agrees with the parser's.
void RtfViewTest::damagedTablesStillBuild() {
    // Random table and list words behind a valid header: whatever the reader makes of them lays
    // out as a document, with one table for each the reader found.
    QRandomGenerator random(11);
    // Tokens are joined without separators, so neighbours combine: "\\cellx" followed by "1000" is
    // a valid edge, followed by "\\row" an edge without a number. Braces are drawn like the rest,
    // so groups may close too early or not at all.
    const QList<QByteArray> tokens = {"{",
                                      "}",
                                      " a",
                                      " b",
                                      "\\par",
                                      "\\cell",
                                      "\\row",
                                      "\\trowd",
                                      "\\cellx",
                                      "1000",
                                      "\\cellx-5",
                                      "\\intbl",
                                      "\\itap2",
                                      "\\itap0",
                                      "\\pard",
                                      "\\clmrg",
                                      "\\clvmrg",
                                      "\\clvmgf",
                                      "\\nestcell",
                                      "\\nestrow",
                                      "\\trhdr",
                                      "\\clbrdrt\\brdrs",
                                      "\\brdrw40",
                                      "\\ls1",
                                      "{\\listtext 1.\\tab}",
                                      "\\trleft-900",
                                      "{\\*\\nesttableprops\\trowd\\cellx5\\nestrow}",
                                      "{\\*\\bkmkstart x}",
                                      "\\qc"};
    for (int round = 0; round < 100; ++round) {
        QByteArray input = "{\\rtf1 ";
        // The upper bound is exclusive: 1 to 599 tokens.
        const int length = random.bounded(1, 600);
        for (int i = 0; i < length; ++i)
            input += tokens[random.bounded(tokens.size())];
        const rtf::Document parsed =
            rtf::parse(std::string_view(input.constData(), static_cast<std::size_t>(input.size())));
        QTextDocument doc;
        rtf::buildTextDocument(parsed, doc);
        // A text width and a request for the size force the whole document to be laid out, which
        // building it alone does not do.
        doc.setTextWidth(500);
        QVERIFY(doc.size().height() > 0);
        // tables() sees only top-level tables, so this also requires each table the parser lists
        // to be placed directly in the root frame.
        QCOMPARE(tables(doc).size(), qsizetype(parsed.tables.size()));
    }
}

void RtfViewTest::corpusTables_data() {
    QTest::addColumn<QString>("file");
    for (const char* file :
         {"libreoffice-docx.rtf", "libreoffice-html.rtf", "abiword.rtf", "pandoc.rtf"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// The documents the word processors wrote show their table as a table and their link as a link.
void RtfViewTest::corpusTables() {
    QFETCH(QString, file);
    QTextDocument doc;
    build(fixture(qPrintable(QStringLiteral("corpus/") + file)), doc);
    const QList<QTextTable*> found = tables(doc);
    QCOMPARE(found.size(), 1);
    QTextTable* table = found.front();
    QCOMPARE(table->rows(), 4);
    QCOMPARE(table->columns(), 2);
    // Row by row, left to right, the order in which the loops below read the cells.
    const QStringList expected = {"Tasto", "Comando", "F1",     "Informazioni",
                                  "F2",    "Leggi",   "Ctrl+F", "Trova"};
    QStringList cells;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c)
            cells << cellText(table->cellAt(r, c)).section(QLatin1Char('/'), 0, 0).trimmed();
    QCOMPARE(cells, expected);
    for (const QTextLength& width : table->format().columnWidthConstraints())
        QCOMPARE(width.type(), QTextLength::FixedLength);

    const QTextCharFormat link = formatAt(doc, QStringLiteral("la pagina del programma"));
    QVERIFY(link.isAnchor());
    QCOMPARE(link.anchorHref(),
             QStringLiteral("https://www.example.org/sealbook?lingua=it&versione=1"));
    // The list number is part of the paragraph's text, followed by a tab, and it must be 3: the
    // text is found first and the start of its block checked.
    QVERIFY(doc.find(QStringLiteral("Premete"))
                .block()
                .text()
                .trimmed()
                .startsWith(QStringLiteral("3.\t")));
}

// The link names a bookmark with \l instead of an address, so a click must scroll to it within the
// document.
void RtfViewTest::bookmarkLinkScrollsInTheView() {
    QByteArray rtf =
        R"({\rtf1{\field{\*\fldinst HYPERLINK \\l "fine"}{\fldrslt vai alla fine}}\par)";
    // Sixty lines are far more than a view 150 pixels high can show, so the bookmark starts out of
    // sight.
    for (int i = 0; i < 60; ++i)
        rtf += "riga " + QByteArray::number(i) + "\\par ";
    rtf += R"({\*\bkmkstart fine}Fine{\*\bkmkend fine}\par})";
    RichView view;
    QList<QUrl> opened;
    view.setUrlOpener([&](const QUrl& url) { opened << url; });
    view.loadBytes(rtf);
    view.resize(300, 150);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view must start at the top, or the scroll position checked after the click would prove
    // nothing.
    QCOMPARE(view.verticalScrollBar()->value(), 0);

    const QTextCursor link = view.document()->find(QStringLiteral("vai alla fine"));
    QTextCursor inside(view.document());
    inside.setPosition(link.selectionStart() + 2);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(inside).center());
    QTRY_VERIFY(view.verticalScrollBar()->value() > 0);
    QVERIFY(opened.isEmpty()); // not handed to the web browser
    // Case matters: without the flag the search would stop at "fine" in the link's own text, at
    // the top.
    const QRect end = view.cursorRect(
        view.document()->find(QStringLiteral("Fine"), 0, QTextDocument::FindCaseSensitively));
    QVERIFY(view.viewport()->rect().contains(end.center()));
}

void RtfViewTest::symbolFontKeepsOnlyItsOwnCharacters() {
    QTextDocument doc;
    build(R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\fnil\fcharset2 Symbol;}})"
          R"({\f1 \'b7}{\f1 ab}{\f1 \u1488?\u1489?}{\f1 \u-3913?}})",
          doc);
    // Gives the family of the character before `position`, so familyOf(1) is about the first
    // character and familyOf(6) about the last. An empty string means the run names no family.
    const auto familyOf = [&](int position) {
        QTextCursor c(&doc);
        c.setPosition(position);
        return c.charFormat().fontFamilies().toStringList().value(0);
    };
    QCOMPARE(doc.toPlainText(), QString::fromUtf8("\u00b7ab\u05d0\u05d1\uf0b7"));
    QCOMPARE(familyOf(1), QStringLiteral("Symbol")); // a byte: the font's own picture
    QCOMPARE(familyOf(3), QStringLiteral("Symbol"));
    QCOMPARE(familyOf(5), QString());                // Hebrew: a font that has it
    QCOMPARE(familyOf(6), QStringLiteral("Symbol")); // the symbol area, as writers put it
}

// Nine scripts in three fonts make 27 rows. The writing system travels as an int and is cast back
// in the test.
void RtfViewTest::fontFallback_data() {
    QTest::addColumn<int>("system");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("font");
    const struct {
        QFontDatabase::WritingSystem system;
        const char* name;
        const char* text;
    } scripts[] = {
        {QFontDatabase::Greek, "Greek", "Ελληνικά"},
        {QFontDatabase::Cyrillic, "Cyrillic", "Русский"},
        {QFontDatabase::Hebrew, "Hebrew", "עברית"},
        {QFontDatabase::Arabic, "Arabic", "العربية"},
        {QFontDatabase::Georgian, "Georgian", "ქართული"},
        {QFontDatabase::Armenian, "Armenian", "Հայերեն"},
        {QFontDatabase::Devanagari, "Devanagari", "हिन्दी"},
        {QFontDatabase::Thai, "Thai", "ภาษาไทย"},
        {QFontDatabase::Japanese, "Japanese", "日本語"},
    };
    for (const char* font : {"Times New Roman", "MS Sans Serif", "Symbol"})
        for (const auto& script : scripts)
            QTest::addRow("%s in %s", script.name, font)
                << int(script.system) << QString::fromUtf8(script.text) << QByteArray(font);
}

// Characters the document's font lacks come from a system font that has them, when there is one.
void RtfViewTest::fontFallback() {
    QFETCH(int, system);
    QFETCH(QString, text);
    QFETCH(QByteArray, font);
    // Without a font for the script there is nothing to fall back on, so the row is skipped, not
    // failed.
    if (QFontDatabase::families(QFontDatabase::WritingSystem(system)).isEmpty())
        QSKIP("no font on this system has the script");
    // Symbol is declared with the symbol charset, as in symbolFontKeepsOnlyItsOwnCharacters(), so
    // these rows also show that ordinary letters leave that font.
    QByteArray rtf = "{\\rtf1{\\fonttbl{\\f0\\fnil" +
                     QByteArray(font == "Symbol" ? "\\fcharset2 " : " ") + font + ";}}\\f0\\fs24 ";
    for (const QChar c : text)
        rtf += "\\u" + QByteArray::number(c.unicode()) + "?";
    rtf += "}";
    RichView view;
    view.setFont(sealbook::platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    view.loadBytes(rtf);
    view.resize(400, 100);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QTextBlock block = view.document()->begin();
    QCOMPARE(block.text(), text);
    // The glyphs are read from the block's layout, which is why the view is shown before this
    // point.
    QVERIFY(block.layout());
    int glyphs = 0;
    for (int line = 0; line < block.layout()->lineCount(); ++line) {
        for (const QGlyphRun& run : block.layout()->lineAt(line).glyphRuns()) {
            for (const quint32 glyph : run.glyphIndexes()) {
                QVERIFY2(glyph != 0, qPrintable(run.rawFont().familyName())); // 0: the empty box
                ++glyphs;
            }
        }
    }
    // With no lines or no glyph runs the loops would check nothing and pass; this makes sure
    // something was drawn.
    QVERIFY(glyphs > 0);
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RtfViewTest)
#include "rtf_view_test.moc"
