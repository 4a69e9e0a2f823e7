// SPDX-License-Identifier: GPL-3.0-or-later
// The one primitive behind every nested loop: forms, questions and error boxes end alike when
// the main form closes, whatever is open and whenever the close comes.

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <stdexcept>

using namespace sealbook::platform;

namespace {

enum class Kind { Form, Question, ErrorBox };

// Opens one modal window of that kind and reports what it came back with: the form's result,
// whether the question was answered OK, or nothing for an error box.
QString openModal(Kind kind, Form& form) {
    switch (kind) {
    case Kind::Form:
        return form.showModal() == ModalResult::Cancel ? QStringLiteral("cancel")
                                                       : QStringLiteral("not cancelled");
    case Kind::Question:
        return confirm(QStringLiteral("Confermi cambio password")) ? QStringLiteral("OK")
                                                                   : QStringLiteral("not OK");
    case Kind::ErrorBox:
        showError(QStringLiteral("Vuvuzir.dat: Permesso negato"));
        return QStringLiteral("closed");
    }
    return {};
}

} // namespace

class ModalLoopTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fakes::install();
        setApplicationTitle(QStringLiteral("Seal Book"));
    }
    void cleanup() {
        Form::setMainForm(nullptr);
        fakes::uninstall();
    }

    void mainFormCloseEndsEveryKind_data();
    void mainFormCloseEndsEveryKind();
    void windowDestroyedInsideItsOwnLoop();
    void formDestroyedInsideItsOwnLoop();
    void ownerDestroyedUnderAnOpenBox();
    void refusedCloseLetsTheProgramGoOn();
    void closeDuringTheFirstShowingIsHeldBack_data();
    void closeDuringTheFirstShowingIsHeldBack();
    void heldBackCloseThatIsRefused();
    void closeWhileAFailedOneReportsEndsTheProgram_data();
    void closeWhileAFailedOneReportsEndsTheProgram();
    void answerIsGivenInsideTheBoxLoop();
};

void ModalLoopTest::mainFormCloseEndsEveryKind_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("ended");
    QTest::newRow("form") << Kind::Form << QStringLiteral("cancel");
    QTest::newRow("question") << Kind::Question << QStringLiteral("not OK");
    QTest::newRow("error box") << Kind::ErrorBox << QStringLiteral("closed");
}

// The kind of window is opened from inside a form's loop, so the close meets two levels; no
// answer is queued, so only the close can end them.
void ModalLoopTest::mainFormCloseEndsEveryKind() {
    QFETCH(Kind, kind);
    QFETCH(QString, ended);
    Form main;
    Form::setMainForm(&main);
    main.show();
    Form outer;
    Form inner;
    QString innerEnded;
    int depthWhenClosing = 0;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(20, &main, [&] {
            depthWhenClosing = ModalLoop::depth();
            QVERIFY(main.close());
        });
        innerEnded = openModal(kind, inner);
    });
    QCOMPARE(outer.showModal(), ModalResult::Cancel);
    QCOMPARE(depthWhenClosing, 2);
    QCOMPARE(innerEnded, ended);
    QCOMPARE(ModalLoop::depth(), 0);
    QVERIFY(ModalLoop::programEnding());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // Ending: no window of any kind opens any more, none is recorded as shown.
    fakes::clearRecord();
    QCOMPARE(openModal(kind, inner), ended);
    QVERIFY(fakes::record().messages.isEmpty());
    QVERIFY(!inner.isVisible());
}

void ModalLoopTest::windowDestroyedInsideItsOwnLoop() {
    QPointer<QWidget> window = new QWidget;
    QObject scope; // a timer that did not fire dies with the test
    QTimer::singleShot(0, &scope, [&] { delete window.data(); });
    QCOMPARE(ModalLoop::run(window), LoopEnd::Cancelled);
    QVERIFY(window.isNull());
    QCOMPARE(ModalLoop::depth(), 0);
    // The next loop runs as usual.
    QWidget next;
    QTimer::singleShot(0, &next, [&] { next.hide(); });
    QCOMPARE(ModalLoop::run(&next), LoopEnd::Closed);
}

void ModalLoopTest::formDestroyedInsideItsOwnLoop() {
    Form main;
    QPointer<Form> dialog = new Form;
    Timer timer(&main);
    timer.setInterval(5);
    timer.setOnTimer([&] { delete dialog.data(); });
    QCOMPARE(dialog->showModal(), ModalResult::Cancel);
    QVERIFY(dialog.isNull());
    QCOMPARE(ModalLoop::depth(), 0);
}

// A box belongs to the window it opened over; that window going away takes the box along, and
// both loops end without touching either again.
void ModalLoopTest::ownerDestroyedUnderAnOpenBox() {
    QPointer<Form> dialog = new Form;
    bool boxEnded = false;
    QObject scope; // a timer that did not fire dies with the test
    QTimer::singleShot(0, dialog, [&] {
        QTimer::singleShot(0, &scope, [&] { delete dialog.data(); });
        showError(QStringLiteral("Vuvuzir.dat: Permesso negato"));
        boxEnded = true;
    });
    QCOMPARE(dialog->showModal(), ModalResult::Cancel);
    QVERIFY(boxEnded);
    QVERIFY(dialog.isNull());
    QCOMPARE(ModalLoop::depth(), 0);
    QCOMPARE(fakes::record().messages.size(), 1);
}

// A close handler that refuses (a settings file that cannot be written, say) leaves the program
// running: the modal window stays, and later ones open.
void ModalLoopTest::refusedCloseLetsTheProgramGoOn() {
    Form main;
    Form::setMainForm(&main);
    main.setOnClose([](bool&) { throw std::runtime_error("DatiSys.dat: Permesso negato"); });
    main.show();
    Form dialog;
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool stillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(!main.close());
        // The error box opens from the dialog's loop, and the dialog is still there after it.
        QTRY_COMPARE(fakes::record().messages.size(), 1);
        stillOpen = dialog.isModalShowing() && dialog.isVisible();
        dialog.close();
    });
    QCOMPARE(dialog.showModal(), ModalResult::Cancel);
    QVERIFY(stillOpen);
    QVERIFY(main.isVisible());
    QVERIFY(!ModalLoop::programEnding());
    QCOMPARE(fakes::record().messages.size(), 1);
    fakes::answerNextMessage(fakes::Answer::Ok);
    QVERIFY(confirm(QStringLiteral("Confermi cambio password")));
    main.setOnClose({});
}

// The close comes while the main form's show handler waits in a modal window, before any event
// loop of the program runs: the window ends at once, the show handler finishes, and the close
// handler runs afterwards, seeing what the show handler left.
void ModalLoopTest::closeDuringTheFirstShowingIsHeldBack_data() {
    QTest::addColumn<bool>("askedAgain");
    QTest::newRow("the held-back close") << false;
    // A tick can ask again before the held-back close comes round: one close, not two.
    QTest::newRow("asked again first") << true;
}

void ModalLoopTest::closeDuringTheFirstShowingIsHeldBack() {
    QFETCH(bool, askedAgain);
    Form main;
    Form::setMainForm(&main);
    Form info;
    QStringList steps;
    main.setOnShow([&] {
        steps << QStringLiteral("show");
        QTimer::singleShot(0, &main, [&] {
            main.close();
            steps << QStringLiteral("close asked");
        });
        steps << (info.showModal() == ModalResult::Cancel ? QStringLiteral("info cancelled")
                                                          : QStringLiteral("info not cancelled"));
        // A window opened later in the same handler does not open.
        steps << (confirm(QStringLiteral("?")) ? QStringLiteral("asked")
                                               : QStringLiteral("not asked"));
        main.setOuterGeometry(QRect(100, 100, 700, 550));
        steps << QStringLiteral("show done");
    });
    QRect seenByClose;
    main.setOnClose([&](bool&) {
        seenByClose = main.outerGeometry();
        steps << QStringLiteral("close");
    });
    main.show();
    QCOMPARE(steps,
             (QStringList{"show", "close asked", "info cancelled", "not asked", "show done"}));
    QVERIFY(main.isVisible());
    if (askedAgain)
        QVERIFY(main.close());
    QTRY_VERIFY(!main.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(steps.last(), QStringLiteral("close"));
    QCOMPARE(steps.count(QStringLiteral("close")), 1);
    QCOMPARE(seenByClose, QRect(100, 100, 700, 550));
    QVERIFY(ModalLoop::programEnding());
    QVERIFY(fakes::record().messages.isEmpty());
}

// The held-back close may still be refused: the error is shown (the program is not ending any
// more) and the window stays open.
void ModalLoopTest::heldBackCloseThatIsRefused() {
    Form main;
    Form::setMainForm(&main);
    Form info;
    main.setOnShow([&] {
        QTimer::singleShot(0, &main, [&] { main.close(); });
        info.showModal();
    });
    bool refuse = true;
    main.setOnClose([&](bool&) {
        if (refuse)
            throw std::runtime_error("DatiSys.dat: Permesso negato");
    });
    fakes::answerNextMessage(fakes::Answer::Ok);
    main.show();
    QTRY_COMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("DatiSys.dat: Permesso negato"));
    QVERIFY(main.isVisible());
    QVERIFY(!ModalLoop::programEnding());
    refuse = false;
    QVERIFY(main.close());
    QVERIFY(ModalLoop::programEnding());
}

// A close whose handler fails (the settings file cannot be written) shows its error box; the
// inactivity close of the next tick still comes through while that box waits unanswered: the
// box ends as cancelled and the program ends. The failed close came from a tick or from the
// close box; the handler may fail once more on the next tick, which shows no second box.
void ModalLoopTest::closeWhileAFailedOneReportsEndsTheProgram_data() {
    QTest::addColumn<bool>("firstFromATick");
    QTest::addColumn<int>("failures");
    QTest::newRow("tick, fails once") << true << 1;
    QTest::newRow("tick, fails twice") << true << 2;
    QTest::newRow("close box, fails once") << false << 1;
    QTest::newRow("close box, fails twice") << false << 2;
}

void ModalLoopTest::closeWhileAFailedOneReportsEndsTheProgram() {
    QFETCH(bool, firstFromATick);
    QFETCH(int, failures);
    Form main;
    Form::setMainForm(&main);
    int attempts = 0;
    main.setOnClose([&](bool&) {
        if (++attempts <= failures)
            throw std::runtime_error("DatiSys.dat: Spazio esaurito sul dispositivo");
    });
    main.show();
    // The real timer; once the first close has failed, every tick comes with the box open.
    Timer timer(&main);
    timer.setInterval(10);
    timer.setOnTimer([&] {
        if (attempts == 0 ? firstFromATick : ModalLoop::depth() > 0)
            main.close();
    });
    if (!firstFromATick) {
        // The close box: Qt closes the window from its event loop, outside any handler.
        QTimer::singleShot(0, &main, [&] { main.QWidget::close(); });
    }
    // Nobody answers the box. Should it hold the close, the test gives up on it after a while.
    bool heldOpen = false;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        heldOpen = true;
        timer.stop();
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    giveUp.start(10000);
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible() || heldOpen, 20000);
    QVERIFY2(!heldOpen, "the error box held the close");
    QCOMPARE(attempts, failures + 1);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().kind, fakes::MessageKind::Error);
    QCOMPARE(fakes::record().messages.first().text,
             QStringLiteral("DatiSys.dat: Spazio esaurito sul dispositivo"));
    QVERIFY(ModalLoop::programEnding());
    QCOMPARE(ModalLoop::depth(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// The seam answers inside the real box's loop, at the level the box opened.
void ModalLoopTest::answerIsGivenInsideTheBoxLoop() {
    Form main;
    Form::setMainForm(&main);
    Form dialog;
    int depthAtAnswer = 0;
    bool answer = false;
    fakes::answerNextMessage(fakes::Answer::Ok);
    QTimer::singleShot(0, &dialog, [&] {
        QTimer::singleShot(0, &dialog, [&] { depthAtAnswer = ModalLoop::depth(); });
        answer = confirm(QStringLiteral("Confermi cambio password"));
        dialog.close();
    });
    dialog.showModal();
    QVERIFY(answer);
    QCOMPARE(depthAtAnswer, 2);
}

QTEST_MAIN(ModalLoopTest)
#include "modal_loop_test.moc"
