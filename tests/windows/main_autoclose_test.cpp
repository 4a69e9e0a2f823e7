// SPDX-License-Identifier: GPL-3.0-or-later
// The inactivity auto-close, driven tick by tick: the real timer is stopped and every tick is
// given by hand, so nothing here waits for time to pass.

#include "ProgramFixture.h"

#include "platform/Application.h"
#include "platform/TestSeams.h"

#include <QTest>
#include <QTimer>

#include <functional>

using namespace sealbook;

// Plays the countdown through the main window: a tick raises IdleSeconds and writes the remaining
// seconds into Label2 as a negative number, and the tick that finds the delay used up closes the
// window instead. With a delay of N seconds, tick n shows -(N + 1 - n), so "-1" comes at tick N
// and the window goes at tick N + 1. Tests begin with start(), which fixes the settings and
// silences the timer, then mix ticks() with clicks and keys, and judge the result by IdleSeconds,
// the label and whether the window is still visible.
class MainAutoCloseTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // The settings are written before the program starts, so start-up runs with them. The timer is
    // stopped afterwards, or events handled later in a test could slip in a tick of their own.
    void start(bool autoClose, int closeSeconds) {
        SysDataValues v = quietSettings();
        v.AutoClose = autoClose;
        v.CloseSeconds = closeSeconds;
        writeSettings(defaultGroups(), v);
        startProgram();
        Form1->Timer1->stop();
    }
    // Ticks are delivered synchronously and go on even if one of them closes the window, so a test
    // that cares which tick closed it has to split the calls.
    static void ticks(int count) {
        for (int i = 0; i < count; ++i)
            Form1->Timer1->tick();
    }
    // Closing leaves Form1 in existence but hidden, which is why the label can still be read after
    // the window has gone.
    static bool open() { return Form1->isVisible(); }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void countsDownAndCloses() {
        start(true, 180);
        QVERIFY(Form1->Label2->text().isEmpty());
        QVERIFY(platform::isShown(Form1->CheckBox1));
        QVERIFY(platform::isShown(Form1->Label2));
        QCOMPARE(Form1->CheckBox1->toolTip(),
                 QStringLiteral("Chiude la finestra dopo 180 secondi di inattivit\u00E0"));
        ticks(1);
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-180"));
        // 1 + 179 = 180 ticks so far, and the label shows 181 - 180 = 1: the full delay has been
        // counted, but the window is still there.
        ticks(179);
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-1"));
        QVERIFY(open());
        // Tick 181 closes without rewriting the label.
        ticks(1);
        QVERIFY(!open());
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-1")); // never reads 0
    }

    void nonPositiveDelayClosesAtFirstTick_data() {
        QTest::addColumn<int>("seconds");
        QTest::newRow("0") << 0;
        QTest::newRow("-5") << -5;
        // The lowest int has no positive counterpart, so a countdown that negated the delay before
        // comparing would overflow on this row.
        QTest::newRow("most negative") << std::numeric_limits<int>::min();
    }
    void nonPositiveDelayClosesAtFirstTick() {
        QFETCH(int, seconds);
        start(true, seconds);
        ticks(1);
        QVERIFY(!open());
        // The expiry check comes before the label is written, so no number appears even for a
        // moment.
        QVERIFY(Form1->Label2->text().isEmpty());
    }

    void offInTheSettingsNeverCloses() {
        // A delay of 1 would close at the second tick if the count ran; 50 ticks leave IdleSeconds
        // at 0, so switched off means not counting at all, not merely not closing.
        start(false, 1);
        QVERIFY(!platform::isShown(Form1->CheckBox1));
        QVERIFY(!Form1->CheckBox1->isChecked());
        QVERIFY(!platform::isShown(Form1->Label2));
        ticks(50);
        QVERIFY(open());
        QCOMPARE(IdleSeconds, 0);
        QVERIFY(Form1->Label2->text().isEmpty());
    }

    void untickingAutoFreezesTheCount() {
        start(true, 180);
        ticks(3);
        // The third tick shows 181 - 3 = 178.
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-178"));
        Form1->CheckBox1->click();
        QVERIFY(!Form1->CheckBox1->isChecked());
        // The box has to stay on show after it is unticked, since it is the way to turn the count
        // back on; just the label is hidden, and it keeps its old text.
        QVERIFY(platform::isShown(Form1->CheckBox1));
        QVERIFY(!platform::isShown(Form1->Label2));
        // Taken from the program instead of written as a number: what matters is that 500 ticks,
        // far more than the delay, do not move it.
        const std::int32_t frozen = IdleSeconds;
        ticks(500);
        QCOMPARE(IdleSeconds, frozen);
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-178"));
        QVERIFY(open());
        // Ticking again restarts from 0.
        Form1->CheckBox1->click();
        QVERIFY(platform::isShown(Form1->Label2));
        ticks(1);
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-180"));
    }

    void heldCountStaysHeld() {
        start(true, 5);
        ticks(2);
        // A negative count means held. If ticks still raised it, 100 of them would leave -200, and
        // the label would no longer show the -4 of the second tick.
        IdleSeconds = -300; // as while the settings dialog is open
        ticks(100);
        QCOMPARE(IdleSeconds, -300);
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-4"));
        QVERIFY(open());
    }

    // What restarts the count, and what does not.
    void activity_data() {
        // The action strings select a branch in activity(). A new row needs a branch of its own:
        // without one nothing is done, the count stays at 10, and a row expecting false passes
        // without testing anything.
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("click in the notes") << "memo click" << true;
        QTest::newRow("click on the countdown") << "label click" << true;
        QTest::newRow("typing in the notes") << "memo typing" << true;
        QTest::newRow("F8 Nascondi") << "F8" << true;
        QTest::newRow("moving the caret in the notes") << "memo arrows" << false;
        QTest::newRow("typing the password") << "password" << false;
        QTest::newRow("F6 zoom") << "F6" << false;
        QTest::newRow("F7 copy") << "F7" << false;
        QTest::newRow("F2 while Leggi is hidden") << "F2" << false;
        QTest::newRow("Mostra password") << "mostra" << false;
    }
    void activity() {
        QFETCH(QString, action);
        QFETCH(bool, restarts);
        start(true, 180);
        // Two lines give the caret somewhere to go for the Down key. The text is set before the
        // ticks, so the count of 10 checked below is the starting point whatever the action.
        Form1->Memo1->setText(QStringLiteral("uno\r\ndue\r\n"));
        ticks(10);
        QCOMPARE(IdleSeconds, 10);
        // Mouse events of a Qt scroll area arrive at its viewport, so the click goes there. The
        // function keys are sent to the password box to show that they work with the focus outside
        // the notes.
        if (action == QLatin1String("memo click"))
            QTest::mouseClick(Form1->Memo1->viewport(), Qt::LeftButton);
        else if (action == QLatin1String("label click"))
            QTest::mouseClick(Form1->Label2, Qt::LeftButton);
        else if (action == QLatin1String("memo typing"))
            QTest::keyClick(Form1->Memo1, Qt::Key_A);
        else if (action == QLatin1String("F8"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F8);
        else if (action == QLatin1String("memo arrows"))
            QTest::keyClick(Form1->Memo1, Qt::Key_Down);
        else if (action == QLatin1String("password"))
            QTest::keyClicks(Form1->Edit1_Pw, QStringLiteral("abc"));
        else if (action == QLatin1String("F6"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F6);
        else if (action == QLatin1String("F7"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F7);
        else if (action == QLatin1String("F2"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F2);
        else if (action == QLatin1String("mostra"))
            QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
        QCOMPARE(IdleSeconds, restarts ? 0 : 10);
    }

    // Typing notes keeps the window open however long it goes on; a held count stays held.
    void typingKeepsTheWindowOpen() {
        // A delay of 3 closes at the fourth tick. Two ticks per round stay below that only because
        // the key resets the count; without the reset the second round would close the window.
        start(true, 3);
        for (int i = 0; i < 10; ++i) {
            ticks(2);
            QTest::keyClick(Form1->Memo1, Qt::Key_X);
        }
        QVERIFY(open());
        QCOMPARE(Form1->Memo1->text(), QStringLiteral("xxxxxxxxxx"));
        IdleSeconds = -300;
        QTest::keyClick(Form1->Memo1, Qt::Key_Y);
        QCOMPARE(IdleSeconds, -300);
    }

    // Without typing, the unsaved text goes with the window.
    void expiryClosesWithoutSaving() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("salvata")});
        const QByteArray before = fileBytes(notesName(0));
        // With a delay of 2 the ticks show -2 and -1, and the third one closes.
        start(true, 2);
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        Form1->Memo1->setText(QStringLiteral("mai salvata"));
        ticks(3);
        QVERIFY(!open());
        QCOMPARE(fileBytes(notesName(0)), before);
        // No question about the unsaved text may be asked: with nobody at the keyboard it would
        // keep the window open.
        QVERIFY(askedQuestions().isEmpty());
    }

    // Declining the password change still counts as activity; F2 while hidden does not.
    void declinedSaveRestartsTheCount() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("salvata")});
        start(true, 180);
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
        Form1->Edit1_Pw->changeText(QStringLiteral("altra"));
        ticks(7);
        // The answer is queued before the click because the question is asked, and answered, while
        // the click is still running.
        platform::fakes::answerNextMessage(platform::fakes::Answer::No);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions().size(), 1);
        QCOMPARE(IdleSeconds, 0);
    }

    // The delay running out while the search prompt is open ends the prompt as cancelled and
    // closes the window; nothing is searched.
    void expiryWhilePromptIsOpen() {
        start(true, 0);
        Form1->Memo1->setText(QStringLiteral("cerca qui\r\n"));
        bool promptWasOpen = false;
        // Queued before the key press because Ctrl+F does not return while the prompt is open; the
        // prompt's own event loop runs this callback. With a delay of 0 its single tick is enough
        // to expire.
        QTimer::singleShot(0, Form1, [&] {
            promptWasOpen = QApplication::activeModalWidget() != nullptr;
            Form1->Timer1->tick();
        });
        // Safety net: a prompt that did not end would otherwise hold the test until its timeout.
        // It closes that prompt only, and only while this test's window is there.
        QTimer::singleShot(5000, Form1, [] {
            if (auto* prompt = qobject_cast<TFormLeggiNomeLink*>(QApplication::activeModalWidget()))
                prompt->close();
        });
        QTest::keyClick(Form1->Memo1, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(promptWasOpen);
        QVERIFY(!open());
        QVERIFY(!PromptOk);
        QVERIFY(SearchWord.isEmpty());
        QCOMPARE(Form1->Memo1->selLength(), 0);
    }
};

QTEST_MAIN(MainAutoCloseTest)
#include "main_autoclose_test.moc"
