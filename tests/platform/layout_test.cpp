// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Layout.h"
#include "platform/PageControl.h"
#include "platform/Panel.h"
#include "platform/TestSeams.h"

#include <QTest>

using namespace sealbook::platform;

namespace {

// The main window's frame: a bottom panel with a strip, a splitter and pages above.
struct Frame {
    // Declared first because the members below use it while they are initialised. The raw pointers
    // own nothing: the controls belong to their Qt parents and go when the form does. strip and
    // the labels wait for the constructor, which sets the sizes in order.
    Form form;
    Panel* bottom = new Panel(form.client());
    Panel* strip = nullptr;
    Splitter* splitter = new Splitter(form.client());
    PageControl* pages = new PageControl(form.client());
    Label* left = nullptr;
    Label* right = nullptr;
    Label* stretched = nullptr;

    Frame() {
        form.setClientSize(635, 443);
        // A bevel takes one pixel from each side of the contents, and the strip would then not get
        // the full width of 635.
        bottom->setBevel(false);
        bottom->resize(635, 92);
        setAlign(bottom, Align::Bottom);
        strip = new Panel(bottom);
        // Sized before the labels are placed, because anchors keep the distance to the parent's
        // edges and the positions below are meant for a strip 635 wide. right ends at 547 + 69 =
        // 616, which leaves 19 to the edge.
        strip->resize(635, 51);
        setAlign(strip, Align::Bottom);
        left = new Label(strip, QStringLiteral("Leggi"));
        left->setGeometry(104, 20, 69, 25);
        right = new Label(strip, QStringLiteral("Chiudi"));
        right->setGeometry(547, 20, 69, 25);
        setAnchors(right, AnchorRight | AnchorTop);
        stretched = new Label(strip);
        stretched->setGeometry(10, 2, 600, 10);
        setAnchors(stretched, AnchorLeft | AnchorRight | AnchorTop);
        splitter->resize(635, 6);
        setAlign(splitter, Align::Bottom);
        splitter->setControl(bottom);
        setAlign(pages, Align::Client);
    }
};

} // namespace

// Compares exact rectangles after a change of size, visibility or position. All tests but
// panelBevel build their own Frame, with a client area of 635 by 443, so the expected numbers
// follow from the sizes given there. They cover aligned controls, which share out the space,
// anchored ones, which keep their distance to an edge, and the splitter, which resizes the panel
// below it.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void alignedControlsTakeTheirSpaceInOrder();
    void hiddenAlignedControlTakesNoSpace();
    void anchorsFollowTheEdges_data();
    void anchorsFollowTheEdges();
    void aControlMovedByTheProgramKeepsItsNewDistance();
    void bottomAnchorFollowsAHigherPage();
    void splitterChangesTheBottomPanel_data();
    void splitterChangesTheBottomPanel();
    void splitterDragWithTheMouse();
    void gradientFillsItsParentBehindTheControls();
    void panelBevel();
};

void LayoutTest::alignedControlsTakeTheirSpaceInOrder() {
    Frame f;
    // Worked from the lower edge: 443 - 92 = 351 for the panel, 351 - 6 = 345 for the splitter,
    // and the pages get the rest. The strip counts inside the panel: 92 - 51 = 41.
    QCOMPARE(f.bottom->geometry(), QRect(0, 351, 635, 92));
    QCOMPARE(f.strip->geometry(), QRect(0, 41, 635, 51));
    QCOMPARE(f.splitter->geometry(), QRect(0, 345, 635, 6));
    QCOMPARE(f.pages->geometry(), QRect(0, 0, 635, 345));
    // A new panel height, as the settings give it at start-up.
    f.bottom->resize(635, 120);
    // The relayout must keep the new height of 120 and not go back to 92. The panel then starts at
    // 443 - 120 = 323, which leaves 323 - 6 = 317 for the pages.
    relayout(f.form.client());
    QCOMPARE(f.bottom->geometry(), QRect(0, 323, 635, 120));
    QCOMPARE(f.strip->geometry(), QRect(0, 69, 635, 51));
    QCOMPARE(f.pages->height(), 317);
    QCOMPARE(f.bottom->height(), 120);
}

void LayoutTest::hiddenAlignedControlTakesNoSpace() {
    Frame f;
    f.splitter->setVisible(false);
    QCOMPARE(f.pages->geometry(), QRect(0, 0, 635, 351));
    f.splitter->setVisible(true);
    QCOMPARE(f.pages->geometry(), QRect(0, 0, 635, 345));
}

void LayoutTest::anchorsFollowTheEdges_data() {
    QTest::addColumn<bool>("shown");
    // Qt holds back a hidden window's resize events until it is shown, so a layout that relied on
    // them alone would fail this row.
    QTest::newRow("window not shown yet") << false;
    QTest::newRow("window shown") << true;
}

void LayoutTest::anchorsFollowTheEdges() {
    QFETCH(bool, shown);
    Frame f;
    if (shown) {
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    }
    // A hundred wider: right moves from 547 to 647 and stretched grows from 600 to 700. The later
    // width of 648 is 13 more than at the start, hence 560 and 613.
    f.form.setClientSize(735, 443);
    QCOMPARE(f.left->geometry(), QRect(104, 20, 69, 25));
    QCOMPARE(f.right->geometry(), QRect(647, 20, 69, 25));
    QCOMPARE(f.stretched->geometry(), QRect(10, 2, 700, 10));
    f.form.setClientSize(648, 443);
    QCOMPARE(f.right->x(), 560);
    QCOMPARE(f.stretched->width(), 613);
}

void LayoutTest::aControlMovedByTheProgramKeepsItsNewDistance() {
    Frame f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // A local with a parent: declared after f, it is destroyed first and leaves the strip's
    // children before the strip deletes them.
    Label link(f.strip, QStringLiteral("Mostra password"));
    link.setGeometry(108, 5, 82, 13);
    setAnchors(&link, AnchorRight | AnchorTop);
    f.form.setClientSize(700, 443); // the stored size, restored at start-up
    QCOMPARE(link.x(), 173);
    link.setVisible(false);
    // The move sets a new distance to the right edge, 700 - 16 - 82 = 602, even while hidden. At
    // 720 this gives x 36 and back at 700 it gives 16, where the old distance would give 173.
    link.move(16, 15); // moved to the place of the prompt while hidden
    f.form.setClientSize(720, 443);
    QCOMPARE(link.pos(), QPoint(36, 15));
    link.setVisible(true);
    f.form.setClientSize(700, 443);
    QCOMPARE(link.pos(), QPoint(16, 15));
}

void LayoutTest::bottomAnchorFollowsAHigherPage() {
    Frame f;
    TabSheet* page = f.pages->addPage(QStringLiteral("Info"));
    page->setTabVisible(false);
    // Read after the tab is hidden, so that only the form's growth of 100 lies between the two
    // heights. The tile keeps its distance to the bottom and goes from 178 to 278.
    const int pageHeight = page->height();
    Label tile(page);
    tile.setGeometry(15, 178, 97, 116);
    setAnchors(&tile, AnchorLeft | AnchorBottom);
    f.form.setClientSize(635, 543);
    QCOMPARE(page->height(), pageHeight + 100);
    QCOMPARE(tile.geometry(), QRect(15, 278, 97, 116));
}

void LayoutTest::splitterChangesTheBottomPanel_data() {
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("height");
    // Negative is upwards: the panel goes from 92 to 92 + 30 = 122. The last two rows run into
    // limits: the panel keeps at least 30, and so does the space above the splitter, which leaves
    // at most 443 - 6 - 30 = 407.
    QTest::newRow("up enlarges") << -30 << 122;
    QTest::newRow("down shrinks") << 20 << 72;
    QTest::newRow("not below the minimum") << 200 << 30;
    QTest::newRow("leaves room above") << -1000 << 443 - 6 - 30;
}

void LayoutTest::splitterChangesTheBottomPanel() {
    QFETCH(int, dy);
    QFETCH(int, height);
    Frame f;
    f.splitter->dragBy(dy);
    QCOMPARE(f.bottom->height(), height);
    QCOMPARE(f.bottom->y() + f.bottom->height(), 443);
    QCOMPARE(f.splitter->y(), 443 - height - 6);
    QCOMPARE(f.pages->height(), 443 - height - 6);
    QCOMPARE(f.strip->height(), 51);
}

void LayoutTest::splitterDragWithTheMouse() {
    Frame f;
    int moves = 0;
    f.splitter->setOnMoved([&] { ++moves; });
    QCOMPARE(f.splitter->cursor().shape(), Qt::SizeVerCursor);
    QCOMPARE(f.splitter->height(), 6);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QTest::mousePress(f.splitter, Qt::LeftButton, {}, QPoint(100, 3));
    // Built by hand to carry the left button as held. From y 3 to -37 is 40 up, so the panel grows
    // from 92 to 132.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, -37),
                     f.splitter->mapToGlobal(QPointF(100, -37)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(f.splitter, &move);
    // The splitter has moved from 345 to 305 by now, so its own y 3 lies where -37 was before, and
    // the release adds no further change.
    QTest::mouseRelease(f.splitter, Qt::LeftButton, {}, QPoint(100, 3));
    QCOMPARE(f.bottom->height(), 132);
    QCOMPARE(moves, 1);
}

void LayoutTest::gradientFillsItsParentBehindTheControls() {
    Frame f;
    Label onTop(f.strip, QStringLiteral("Salva"));
    auto* gradient = new Gradient(f.strip, QColor(213, 234, 255), QColor(0, 64, 128));
    QCOMPARE(gradient->geometry(), f.strip->contentsRect());
    // Stacked below the controls that were there before it.
    QVERIFY(f.strip->children().indexOf(gradient) < f.strip->children().indexOf(&onTop));
    f.form.setClientSize(700, 443);
    QCOMPARE(gradient->geometry(), f.strip->contentsRect());
    int clicks = 0;
    gradient->setOnClick([&] { ++clicks; });
    QTest::mouseClick(gradient, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(clicks, 1);
    QImage image(gradient->size(), QImage::Format_ARGB32);
    gradient->render(&image);
    const QColor top = image.pixelColor(5, 0);
    const QColor bottom = image.pixelColor(5, image.height() - 1);
    // Red falls by 213 over the strip's height, about 4 a row, so the tolerance accepts an edge
    // row that is slightly off the end colour.
    QVERIFY(qAbs(top.red() - 213) < 8 && qAbs(top.blue() - 255) < 8);
    QVERIFY(qAbs(bottom.green() - 64) < 8 && qAbs(bottom.blue() - 128) < 8);
}

void LayoutTest::panelBevel() {
    Form form;
    Panel panel(form.client());
    panel.resize(100, 50);
    QCOMPARE(panel.contentsRect(), QRect(1, 1, 98, 48));
    panel.setBevel(false);
    QVERIFY(!panel.bevel());
    QCOMPARE(panel.contentsRect(), QRect(0, 0, 100, 50));
    panel.setColor(QColor(230, 240, 251));
    QCOMPARE(panel.color(), QColor(230, 240, 251));
    QVERIFY(panel.autoFillBackground());
}

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
