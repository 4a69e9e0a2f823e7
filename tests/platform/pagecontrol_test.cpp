// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Layout.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QTabBar>
#include <QTest>

using namespace sealbook::platform;

namespace {

// Runs a two-page control on a form that has not been shown yet and checks which page is selected,
// which show handlers ran and how large the pages are. Each test builds its own Pages, changes the
// selection from code, by hiding headers or by a click, then reads the control and the shown list,
// where each handler appends its page's title. Members initialise in declaration order, so the
// form must stay ahead of the control, and the control ahead of its pages.
struct Pages {
    Form form;
    PageControl* control = new PageControl(form.client());
    TabSheet* info = control->addPage(QStringLiteral("Info"));
    TabSheet* notes = control->addPage(QStringLiteral("Dati"));
    QStringList shown;

    Pages() {
        form.setClientSize(635, 345);
        setAlign(control, Align::Client);
        // The handlers go on after both pages exist, so the list starts empty although Info is
        // already selected.
        info->setOnShow([this] { shown << QStringLiteral("Info"); });
        notes->setOnShow([this] { shown << QStringLiteral("Dati"); });
    }
};

} // namespace

class PageControlTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void firstPageIsActive();
    void programSelectsPagesAndShowRunsEachTime();
    void pagesWithHiddenHeadersCanBeSelected();
    void hidingTheActiveHeaderMovesTheSelection();
    void pagesFillTheControlInsideAFrame();
    void tabClickSelectsThePage();
};

void PageControlTest::firstPageIsActive() {
    Pages p;
    QCOMPARE(p.control->activePage(), p.info);
    QCOMPARE(p.control->activePageIndex(), 0);
    // The form is never shown here, so QWidget::isVisible() would be false for both pages; isShown
    // tells them apart anyway.
    QVERIFY(isShown(p.info));
    QVERIFY(!isShown(p.notes));
    QCOMPARE(p.control->pageCount(), 2);
}

void PageControlTest::programSelectsPagesAndShowRunsEachTime() {
    Pages p;
    p.control->setActivePage(p.notes);
    p.control->setActivePage(p.notes); // already shown: nothing runs
    p.control->setActivePage(p.info);
    p.control->setActivePage(p.notes);
    QCOMPARE(p.shown, (QStringList{"Dati", "Info", "Dati"}));
    QVERIFY(isShown(p.notes));
    QVERIFY(!isShown(p.info));
}

void PageControlTest::pagesWithHiddenHeadersCanBeSelected() {
    Pages p;
    p.form.show();
    // The isVisible checks below hold only once the form itself is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&p.form));
    p.info->setTabVisible(false);
    p.notes->setTabVisible(false);
    QVERIFY(!p.control->findChild<QTabBar*>()->isVisible());
    // Hiding Info's header moved the selection to Dati and recorded it, and hiding Dati's left
    // nothing selected. Clearing the list leaves just the two selections made below.
    p.shown.clear();
    p.control->setActivePage(p.info);
    QCOMPARE(p.control->activePage(), p.info);
    QVERIFY(p.info->isVisible());
    p.control->setActivePage(p.notes);
    QVERIFY(p.notes->isVisible());
    QVERIFY(!p.info->isVisible());
    QCOMPARE(p.shown, (QStringList{"Info", "Dati"}));
}

void PageControlTest::hidingTheActiveHeaderMovesTheSelection() {
    Pages p;
    TabSheet* third = p.control->addPage(QStringLiteral("Altro"));
    // Without a header this page is no candidate when Dati's header goes too, which is how the
    // selection can end up empty.
    third->setTabVisible(false);
    // Hiding the selected page's header moves to the next page with a header...
    p.info->setTabVisible(false);
    QCOMPARE(p.control->activePage(), p.notes);
    QCOMPARE(p.shown, QStringList{"Dati"});
    // ...and hiding the last header leaves no page selected.
    p.notes->setTabVisible(false);
    QCOMPARE(p.control->activePage(), nullptr);
    QCOMPARE(p.control->activePageIndex(), -1);
    QVERIFY(!isShown(p.info) && !isShown(p.notes) && !isShown(third));
    // Hiding the header of a page that is not selected changes nothing.
    p.control->setActivePage(p.info);
    third->setTabVisible(true);
    third->setTabVisible(false);
    QCOMPARE(p.control->activePage(), p.info);
}

void PageControlTest::pagesFillTheControlInsideAFrame() {
    Pages p;
    p.info->setTabVisible(false);
    p.notes->setTabVisible(false);
    QCOMPARE(p.control->size(), QSize(635, 345));
    // Every page is laid out, the hidden ones too, so their sizes can be read.
    QCOMPARE(p.info->geometry(), QRect(4, 4, 627, 337));
    QCOMPARE(p.notes->geometry(), QRect(4, 4, 627, 337));
    p.form.setClientSize(645, 345);
    // The new width arrives without the form being shown or events being processed: 645 - 8 = 637.
    QCOMPARE(p.info->width(), 637);
}

void PageControlTest::tabClickSelectsThePage() {
    Pages p;
    p.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p.form));
    auto* tabs = p.control->findChild<QTabBar*>();
    QVERIFY(tabs->isVisible());
    QVERIFY(p.notes->y() > 4); // below the header row
    // Index 1 is Dati, the second page added; tabRect is in the tab bar's own coordinates, as
    // mouseClick expects.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(p.control->activePage(), p.notes);
    QCOMPARE(p.shown, QStringList{"Dati"});
}

QTEST_MAIN(PageControlTest)
#include "pagecontrol_test.moc"
