// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Menu.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QTest>

#include <stdexcept>

using namespace sealbook::platform;

// Checks how a Form behaves as a window: modal showing and its result, closing with handlers that
// refuse or throw, layout under a menu, and outer geometry with the frame included. showModal
// blocks, so the modal tests use a Timer to act from inside the loop while the test function
// waits. The main form is a static setting that outlives a test, so tests that name one clear it
// at their end.
class FormTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fakes::install();
        setApplicationTitle(QStringLiteral("Seal Book"));
    }
    void cleanup() { fakes::uninstall(); }

    void modalLoopKeepsTimersTicking();
    void modalResultAndCloseBox();
    void mainFormClosingCancelsOpenModals();
    void closeHandlerCanRefuse();
    void closeHandlerThatThrowsLeavesTheFormOpen();
    void showHandlerRunsAtEachShowing();
    void clientAreaIsBelowTheMenu();
    void resizeHandlerRunsAfterLayout();
    void outerGeometryAsGivenUnderAFrame_data();
    void outerGeometryAsGivenUnderAFrame();
    void movedOrResizedReportsTheRealGeometry();
    void minimumOuterSize();
    void centredOverTheMainForm();
};

void FormTest::modalLoopKeepsTimersTicking() {
    Form main;
    Form dialog;
    // Belongs to the main form, not the dialog: a modal loop must serve the timers of other
    // windows too. The third tick closes the dialog, and a plain close gives Cancel.
    Timer timer(&main);
    timer.setInterval(5);
    int ticks = 0;
    timer.setOnTimer([&] {
        if (++ticks == 3)
            dialog.close();
    });
    QCOMPARE(dialog.showModal(), ModalResult::Cancel);
    QCOMPARE(ticks, 3);
    QVERIFY(!dialog.isVisible());
}

void FormTest::modalResultAndCloseBox() {
    Form main;
    Form dialog;
    Timer timer(&dialog);
    timer.setInterval(5);
    timer.setOnTimer([&] {
        if (dialog.isModalShowing())
            dialog.setModalResult(ModalResult::Ok);
    });
    QCOMPARE(dialog.showModal(), ModalResult::Ok);
    QVERIFY(!dialog.isModalShowing());
    // The same form is shown a second time and now ended by close. Getting Cancel proves that the
    // Ok of the first round does not linger.
    timer.setOnTimer([&] {
        if (dialog.isModalShowing())
            dialog.close();
    });
    QCOMPARE(dialog.showModal(), ModalResult::Cancel);
}

void FormTest::mainFormClosingCancelsOpenModals() {
    Form main;
    Form::setMainForm(&main);
    main.show();
    Form outer;
    Form inner;
    int mainCloses = 0;
    main.setOnClose([&](bool&) { ++mainCloses; });
    // Stays true to the end: the inner form would refuse an ordinary close, yet closing the main
    // form must still end its modal loop with Cancel.
    bool innerRefuses = true;
    inner.setOnClose([&](bool& allow) { allow = !innerRefuses; });
    // Qt does not fire a timer again while its handler runs a nested loop: one timer opens the
    // inner modal, another closes the main form (the inactivity close, say).
    Timer opener(&main);
    opener.setInterval(5);
    ModalResult innerResult = ModalResult::None;
    bool innerDone = false;
    opener.setOnTimer([&] {
        // innerDone keeps a later tick from opening the inner form again once its showModal has
        // returned while the outer one is still showing.
        if (outer.isModalShowing() && !innerDone) {
            innerResult = inner.showModal();
            innerDone = true;
        }
    });
    Timer closer(&main);
    closer.setInterval(7);
    closer.setOnTimer([&] {
        if (inner.isModalShowing())
            QVERIFY(main.close());
    });
    // Blocks through the whole scene: a tick of opener nests inner inside outer, a tick of closer
    // closes main, then the loops unwind from the inside, inner first.
    QCOMPARE(outer.showModal(), ModalResult::Cancel);
    QCOMPARE(innerResult, ModalResult::Cancel);
    QCOMPARE(mainCloses, 1);
    QVERIFY(!main.isVisible() && !outer.isVisible() && !inner.isVisible());
    QVERIFY(ModalLoop::programEnding());
    // The program is ending: no further modal window opens.
    QCOMPARE(outer.showModal(), ModalResult::Cancel);
    QVERIFY(!outer.isVisible());
    // main is a local, so the static pointer would dangle after this test.
    Form::setMainForm(nullptr);
}

void FormTest::closeHandlerCanRefuse() {
    Form form;
    bool allowClose = false;
    form.setOnClose([&](bool& allow) { allow = allowClose; });
    form.show();
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    allowClose = true;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

void FormTest::closeHandlerThatThrowsLeavesTheFormOpen() {
    Form form;
    bool fail = true;
    form.setOnClose([&](bool&) {
        if (fail)
            throw std::runtime_error("DatiSys.dat: Permesso negato");
    });
    form.show();
    // One answer for each of the two failing closes; the check of pendingAnswers below proves that
    // both were used.
    fakes::answerNextMessage(fakes::Answer::Ok);
    fakes::answerNextMessage(fakes::Answer::Ok);
    // From the event loop (the close box): the error shows once the close has returned ...
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(fakes::record().messages.isEmpty());
    // The waiting compare runs the event loop, which is what lets the put-off message appear.
    QTRY_COMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.at(0).kind, fakes::MessageKind::Error);
    QCOMPARE(fakes::record().messages.at(0).caption, QStringLiteral("Seal Book"));
    QCOMPARE(fakes::record().messages.at(0).text, QStringLiteral("DatiSys.dat: Permesso negato"));
    // ... and from a command's handler: the command learns that the form stayed open, and the
    // error shows once, after the command.
    int messagesInCommand = -1;
    // dispatch returns true here: close keeps the exception to itself and answers false, so the
    // command goes on. The count taken right after the close is still 1, the message from the
    // first part.
    QVERIFY(dispatch([&] {
        QVERIFY(!form.close());
        messagesInCommand = int(fakes::record().messages.size());
    }));
    QCOMPARE(messagesInCommand, 1);
    QVERIFY(form.isVisible());
    QTRY_COMPARE(fakes::record().messages.size(), 2);
    QCOMPARE(fakes::record().messages.at(1).text, QStringLiteral("DatiSys.dat: Permesso negato"));
    QCOMPARE(fakes::pendingAnswers(), 0);
    fail = false;
    QVERIFY(form.close());
}

void FormTest::showHandlerRunsAtEachShowing() {
    Form form;
    int shows = 0;
    form.setOnShow([&] { ++shows; });
    form.show();
    QCOMPARE(shows, 1);
    form.hide();
    form.show();
    QCOMPARE(shows, 2);
}

void FormTest::clientAreaIsBelowTheMenu() {
    Form form;
    auto* menu = new MainMenu(&form);
    menu->addEntry(QStringLiteral(" File "))->addItem(QStringLiteral("Esci"));
    // The client size leaves out the menu, so the form becomes taller than 443 by the menu's
    // height and the client widget starts just below it.
    form.setClientSize(635, 443);
    QCOMPARE(form.clientSize(), QSize(635, 443));
    QCOMPARE(form.client()->y(), menu->height());
    QVERIFY(menu->height() > 0);
    QCOMPARE(form.height(), 443 + menu->height());
}

void FormTest::resizeHandlerRunsAfterLayout() {
    Form form;
    QWidget child(form.client());
    QList<int> widths;
    // Reads the client area, not the form, so 300 and 320 show that the new layout is in place
    // when the handler runs. The list also shows that show by itself adds no call.
    form.setOnResize([&] { widths << form.client()->width(); });
    form.setClientSize(300, 200);
    form.setClientSize(300, 200); // no change, no call
    form.show();
    form.resize(320, 200);
    QCOMPARE(widths, (QList<int>{300, 320}));
}

void FormTest::outerGeometryAsGivenUnderAFrame_data() {
    QTest::addColumn<bool>("givenBeforeShow");
    QTest::newRow("given before the window is shown") << true;
    QTest::newRow("given while shown") << false;
}

void FormTest::outerGeometryAsGivenUnderAFrame() {
    QFETCH(bool, givenBeforeShow);
    const QRect given(100, 120, 651, 502);
    Form form;
    if (givenBeforeShow) {
        // The sides are given one by one before any frame exists. They must be kept as outer
        // values and still hold once the frame is drawn.
        form.setOuterWidth(given.width());
        form.setOuterLeft(given.left());
        form.setOuterHeight(given.height());
        form.setOuterTop(given.top());
    }
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    if (!givenBeforeShow)
        form.setOuterGeometry(given);
    // This platform draws a frame: the window is not its client area.
    QVERIFY(form.frameGeometry() != form.geometry());
    QCOMPARE(form.outerGeometry(), given);
    QCOMPARE(form.frameGeometry(), given);
    // A late move would come from the window system's own events: there is no condition to wait
    // for, only a short time in which none may come.
    QTest::qWait(20);
    QCOMPARE(form.outerWidth(), given.width());
    QCOMPARE(form.outerHeight(), given.height());
    QCOMPARE(form.outerLeft(), given.left());
    QCOMPARE(form.outerTop(), given.top());
}

void FormTest::movedOrResizedReportsTheRealGeometry() {
    Form form;
    form.setOuterGeometry(QRect(100, 120, 651, 502));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.move(130, 140); // as the user's drag does
    QTRY_COMPARE(form.outerGeometry().topLeft(), QPoint(130, 140));
    QCOMPARE(form.outerGeometry().size(), QSize(651, 502));
    // QWidget::resize counts without the frame and outerWidth with it. The frame stays the same,
    // so ten more inside gives 651 + 10 = 661 outside.
    form.resize(form.width() + 10, form.height());
    QCOMPARE(form.outerWidth(), 661);
    QCOMPARE(form.outerGeometry(), form.frameGeometry());
}

void FormTest::minimumOuterSize() {
    Form form;
    form.setMinimumOuterSize(QSize(648, 435));
    form.setOuterGeometry(QRect(0, 0, 700, 500));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Asks for a client area far below the minimum; the form must stop where its size with the
    // frame is 648 by 435.
    form.resize(100, 100);
    QCOMPARE(form.outerGeometry().size(), QSize(648, 435));
}

void FormTest::centredOverTheMainForm() {
    Form main;
    Form::setMainForm(&main);
    main.setOuterGeometry(QRect(100, 100, 651, 502));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    Form dialog;
    dialog.setPosition(FormPosition::MainFormCenter);
    dialog.setClientSize(347, 105);
    Timer timer(&dialog);
    timer.setInterval(5);
    QRect shownAt;
    timer.setOnTimer([&] {
        if (!dialog.isModalShowing())
            return;
        shownAt = dialog.outerGeometry();
        dialog.close();
    });
    dialog.showModal();
    // The main form spans x 100 to 750 and y 100 to 601, so its centre in QRect's whole numbers is
    // (425, 350). The dialog measures 347 + 4 by 105 + 4, that is 351 by 109, which puts its top
    // left corner at (250, 296).
    QCOMPARE(shownAt.center(), QRect(100, 100, 651, 502).center());
    QCOMPARE(shownAt.size(), dialog.clientSize() + QSize(4, 4)); // this platform's frame
    Form::setMainForm(nullptr);
}

QTEST_MAIN(FormTest)
#include "form_test.moc"
