// SPDX-License-Identifier: GPL-3.0-or-later
// The inactivity delay running out, on the real one-second timer, while each kind of modal window
// is open. The program runs its own event loop, shown first as its entry does, and every box is
// the real one with its own nested loop: nothing here ticks the timer or answers for the user.

#include "ProgramFixture.h"

#include "platform/Application.h"
#include "platform/ModalLoop.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace sealbook;

namespace {

const QString kSettingsFile = QString::fromUtf16(kSettingsFileName);

// What was on screen at one moment inside a nested loop.
struct ModalSeen {
    bool seen = false;
    QString caption;
    QString text;
};

// Looks at the window on top once the next nested loop runs: a queued call is delivered only
// once the code that opened the window waits in its loop.
void lookAtNextModal(ModalSeen& seen) {
    QTimer::singleShot(0, Form1, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        seen.seen = true;
        seen.caption = modal->windowTitle();
        if (const auto* box = qobject_cast<QMessageBox*>(modal))
            seen.text = box->text();
    });
}

} // namespace

class ModalExpiryTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // Values the start-up leaves exactly as stored (within the desktop, above the minimums, a
    // panel height of its own), so that a close which changed nothing writes nothing. Written
    // with LF breaks: any rewrite by the program would turn them into CR LF.
    void writeExpiringSettings(bool showInfo, int closeSeconds = 1) {
        SysDataValues v = quietSettings();
        v.AutoClose = true;
        v.CloseSeconds = closeSeconds;
        v.ShowInfo = showInfo;
        v.PanelHeight = 120;
        writeFile(kSettingsFile, settingsBytes(defaultGroups(), v).replace("\r\n", "\n"));
    }
    void copyInfoDocument() {
        QVERIFY(QFile::copy(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"),
                            filePath(QStringLiteral("InfoApp.rtf"))));
    }

    // Shows the main window and runs the event loop as the program entry does, `then` running
    // once the loop has started. True when the loop ended by itself (the main window closed)
    // within the bound; past it every window is closed and the loop is left, so a program that
    // does not end fails the test instead of holding it.
    static bool runProgram(std::function<void()> then = {}, int boundMs = 30000) {
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
            Form1->hide();
            QCoreApplication::exit(1);
        });
        watchdog.start(boundMs);
        if (then)
            QTimer::singleShot(0, Form1, then);
        Form1->show();
        const int code = QApplication::exec();
        return !timedOut && code == 0;
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    // The delay runs out while the information window of start-up is open, before the program's
    // loop has even started: the window ends as cancelled, the start-up completes, the program
    // ends, and the settings file is not rewritten with a geometry nobody chose.
    void startupInformationWindow() {
        copyInfoDocument();
        writeExpiringSettings(true);
        const QByteArray before = fileBytes(kSettingsFile);
        ModalSeen seen;
        lookAtNextModal(seen);

        QVERIFY2(runProgram(), "the program did not end");

        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QStringLiteral("Informazioni "));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Form4->modalResult(), platform::ModalResult::Cancel);
        QVERIFY(!Form1->isVisible());
        QVERIFY(platform::ModalLoop::programEnding());
        QCOMPARE(platform::ModalLoop::depth(), 0);
        QCOMPARE(fileBytes(kSettingsFile), before);
        // The rest of the start-up ran before the close.
        QVERIFY(!Form1->TabSheet_Info->tabVisible());
        QVERIFY(!Form1->TabSheet_Dati->tabVisible());
        QCOMPARE(Form1->outerGeometry(), QRect(100, 100, 700, 550));
        QCOMPARE(Form1->Label_Mostra->pos(), Form1->Label1_Pw->pos() + QPoint(0, 8));
    }

    // The same window opened by F1 once the program runs.
    void informationWindowFromF1() {
        copyInfoDocument();
        writeExpiringSettings(false, 2);
        const QByteArray before = fileBytes(kSettingsFile);
        ModalSeen seen;

        QVERIFY2(runProgram([&seen] {
                     lookAtNextModal(seen);
                     QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F1);
                 }),
                 "the program did not end");

        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QStringLiteral("Informazioni "));
        QCOMPARE(Form4->modalResult(), platform::ModalResult::Cancel);
        QVERIFY(!Form4->isVisible());
        QCOMPARE(fileBytes(kSettingsFile), before);
    }

    // The search prompt ends as cancelled and nothing is searched; the prompt is gone.
    void searchPrompt() {
        writeExpiringSettings(false, 2);
        ModalSeen seen;
        QVERIFY2(runProgram([&seen] {
                     Form1->Memo1->setText(QStringLiteral("cerca qui\r\n"));
                     lookAtNextModal(seen);
                     QTest::keyClick(Form1->Memo1, Qt::Key_F, Qt::ControlModifier);
                 }),
                 "the program did not end");

        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QStringLiteral("Leggi"));
        QVERIFY(!PromptOk);
        QVERIFY(SearchWord.isEmpty());
        QCOMPARE(Form1->Memo1->selLength(), 0);
        const auto widgets = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(widgets.begin(), widgets.end(), [](QWidget* w) {
            return qobject_cast<TFormLeggiNomeLink*>(w) != nullptr;
        }));
    }

    // The password-change question is left unanswered: nothing is saved and the program ends.
    void passwordChangeQuestion() {
        writeExpiringSettings(false, 2);
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("salvata")});
        const QByteArray notesBefore = fileBytes(notesName(0));
        ModalSeen seen;
        QVERIFY2(runProgram([&seen] {
                     Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
                     Form1->BitBtn1_Leggi->click();
                     Form1->Memo1->setText(QStringLiteral("mai salvata\r\n"));
                     Form1->Edit1_Pw->changeText(QStringLiteral("nuova"));
                     lookAtNextModal(seen);
                     Form1->BitBtn3_Salva->click();
                 }),
                 "the program did not end");

        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QStringLiteral("Seal Book"));
        QCOMPARE(seen.text, QStringLiteral("Confermi cambio password"));
        QCOMPARE(fileBytes(notesName(0)), notesBefore);
        QVERIFY(!fileExists(notesName(0) + QStringLiteral(".Old")));
    }

    // An error box left open: the program still ends, and the failed save wrote nothing.
    void errorBox() {
        writeExpiringSettings(false, 2);
        ModalSeen seen;
        QVERIFY2(runProgram([this, &seen] {
                     Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
                     Form1->BitBtn1_Leggi->click(); // no notes file yet: an empty editor
                     Form1->Memo1->setText(QStringLiteral("testo\r\n"));
                     QVERIFY(QDir(programFolder()).mkdir(notesName(0)));
                     lookAtNextModal(seen);
                     Form1->BitBtn3_Salva->click();
                 }),
                 "the program did not end");

        QVERIFY(seen.seen);
        QCOMPARE(seen.caption, QStringLiteral("Seal Book"));
        QVERIFY2(seen.text.contains(notesName(0)), qPrintable(seen.text));
        QCOMPARE(Form1->Memo1->text(), QStringLiteral("testo\r\n"));
        QVERIFY(QFileInfo(filePath(notesName(0))).isDir());
    }

    // The settings dialog holds the count however long it stays open; once it is closed the
    // count starts again and the delay closes the program.
    void settingsDialogHoldsTheCount() {
        writeExpiringSettings(false, 1);
        const QByteArray before = fileBytes(kSettingsFile);
        bool heldOpen = false;
        QVERIFY2(runProgram([&heldOpen] {
                     // Three ticks would have closed the program twice over.
                     QTimer::singleShot(3500, FormDatSys, [&heldOpen] {
                         heldOpen = FormDatSys->isModalShowing() && Form1->isVisible() &&
                                    IdleSeconds == -300;
                         FormDatSys->BitBtn2_Esci->click();
                     });
                     Form1->BitBtn5_Par->click();
                 }),
                 "the program did not end");

        QVERIFY(heldOpen);
        QVERIFY(!SettingsSaved);
        QCOMPARE(fileBytes(kSettingsFile), before);
    }
};

QTEST_MAIN(ModalExpiryTest)
#include "modal_expiry_test.moc"
