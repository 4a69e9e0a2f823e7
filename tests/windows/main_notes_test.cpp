// SPDX-License-Identifier: GPL-3.0-or-later
// "Leggi", "Salva", Enter in the password field and the group selector, end to end on real
// notes files in a fresh program folder; the faults are real ones (a folder where the notes
// file should be, a read-only folder, a file without permissions).

#include "ProgramFixture.h"

#include "platform/Application.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace sealbook;

namespace {

// Background the editor and the password field are expected to have when a read leaves ReadOk
// true. That includes a group that has no notes file yet; kPaleRed goes with the wrong password.
const QColor kPaleBlue(230, 240, 251);
const QColor kPaleRed(255, 196, 196);

// The text the editor holds after a wrong password, line by line. The lists are compared whole, so
// the blank lines count too: eight entries, with words in the fourth, sixth and seventh.
const QStringList kNotice{
    QString(),
    QString(),
    QString(),
    QStringLiteral(">>> Errore <<<"),
    QString(),
    QStringLiteral("Password non corretta"),
    QStringLiteral("Inserire correttamente la password e premere il tasto \"Leggi\""),
    QString()};

// Lines that are easy to damage on the way through file and editor: an empty line in the middle,
// an accented letter, a no-break space (Qt's toPlainText() turns it into a plain one) and a euro
// sign. Comparing lines() with this list shows the loss of any of them.
const QStringList kSomeNotes{QStringLiteral("Banca: 12345"), QString(),
                             QStringLiteral("Citt\u00E0 \u00A0 nbsp e \u20AC"),
                             QStringLiteral("ultima riga")};

// The three ways a read ends in readOutcome(). NoFile counts as a good read for ReadOk, the
// colour, the focus and "Salva", but the password prompt stays on screen and ReadPassword is left
// alone.
enum class Outcome { GoodRead, NoFile, WrongPassword };

} // namespace

// The fixture brings the program's windows, files and recorded messages; the globals of the
// program (Form1, ReadPassword, IdleSeconds and others) are checked directly. QObject has to stay
// the first base, since moc requires it. A test writes its notes files, calls start(), acts as the
// user would and then looks at the window and at the files on disk.
class MainNotesTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // The settings are on disk before the program starts, so that its group selector is built from
    // them. Notes files are written by the test itself before this call.
    void start(const QStringList& groups = defaultGroups()) {
        writeSettings(groups, quietSettings());
        startProgram();
    }
    // Sets the whole field in one go: a second call replaces the first password, which
    // otherPasswordAsks() relies on.
    static void typePassword(const QString& password) { Form1->Edit1_Pw->changeText(password); }
    static void leggi() { Form1->BitBtn1_Leggi->click(); }
    static void salva() { Form1->BitBtn3_Salva->click(); }
    // Clicks with the mouse, as a user does, instead of setting the index. With a password typed,
    // the change of group also reads that group's notes at once.
    static void selectGroup(int index) {
        // On the round mark: the rest of a wide button is no hit.
        QRadioButton* b = Form1->RadioGroup1->button(index);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        // When this check fails it leaves this helper and not the calling test: the test is marked
        // as failed but goes on with its next line.
        QCOMPARE(Form1->RadioGroup1->itemIndex(), index);
    }
    static bool shown(const QWidget* w) { return platform::isShown(w); }
    // The program's own flag and the page control must agree; a flag set without the page turned,
    // or the reverse, makes this false.
    static bool notesPageShown() {
        return NotesShown && Form1->PageControl1->activePage() == Form1->TabSheet_Dati;
    }

private slots:
    void init() { setUpProgram(); }
    // QtTest calls this after a failed check as well, so the folder gets its rights back even when
    // failedSaveKeepsText() stops while the mode is still 0500.
    void cleanup() {
        // Give back whatever a fault test took away, so the folder can be removed.
        ::chmod(qPrintable(programFolder()), 0700);
        tearDownProgram();
    }

    // After a read the first line is at the top, and the scroll bar's handle says so: at the
    // first read of the run, when the notes page was not shown yet, and after another note was
    // scrolled to its end.
    void scrollHandleAtTheTopAfterARead_data() {
        QTest::addColumn<int>("lineCount");
        // Chooses how the note gets read: false presses "Leggi" with the notes page not shown yet,
        // true reads the long note of group 1 first, goes to its end and comes back.
        QTest::addColumn<bool>("scrolledBefore");
        QTest::newRow("one line") << 1 << false;
        QTest::newRow("a few lines") << 3 << false;
        QTest::newRow("more than the view holds") << 200 << false;
        QTest::newRow("a few lines, after another note's end") << 3 << true;
        QTest::newRow("many lines, after another note's end") << 200 << true;
    }
    void scrollHandleAtTheTopAfterARead() {
        QFETCH(int, lineCount);
        QFETCH(bool, scrolledBefore);
        QStringList notes;
        for (int i = 0; i < lineCount; ++i)
            notes << QStringLiteral("riga %1").arg(i + 1);
        writeNotes(0, QStringLiteral("pw"), notes);
        // 300 lines, so that Ctrl+End has to scroll, and the same password as group 0, so that
        // changing the group reads without further typing.
        writeNotes(1, QStringLiteral("pw"), QStringList(300, QStringLiteral("altra")));
        start();
        // The checks below measure the viewport and the scroll bar, which have their real sizes
        // once the window is laid out on screen.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        typePassword(QStringLiteral("pw"));
        if (scrolledBefore) {
            selectGroup(1);
            QTest::keyClick(Form1->Memo1, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(Form1->Memo1->firstVisibleLine() > 0);
            selectGroup(0);
        } else {
            leggi();
        }
        QCOMPARE(Form1->Memo1->lines(), notes);
        // Lets posted layout and scroll bar updates run before the values are looked at.
        QCoreApplication::processEvents();

        QScrollBar* bar = Form1->Memo1->verticalScrollBar();
        QCOMPARE(Form1->Memo1->firstVisibleLine(), 0);
        QCOMPARE(bar->value(), bar->minimum());
        // The handle is as long as the part of the text in view (a line is as high as the caret).
        const int viewLines =
            Form1->Memo1->viewport()->height() / Form1->Memo1->cursorRect().height();
        // Keeps the bounds below meaningful: with more than ten lines in view, the notes of one
        // and three lines fit whole and must leave no range to scroll.
        QVERIFY(viewLines > 10);
        // A QPlainTextEdit scrolls in lines, not pixels, so the page step can be compared with a
        // number of lines. One line less is accepted for the line cut off at the lower edge.
        QVERIFY2(bar->pageStep() >= viewLines - 1,
                 qPrintable(
                     QStringLiteral("page %1, view %2 lines").arg(bar->pageStep()).arg(viewLines)));
        // The rest of the groove is what lies below the view (the editor's own last line is the
        // empty one after the final break): none when everything is in view.
        QVERIFY2(bar->maximum() <= qMax(0, lineCount + 1 - (viewLines - 1)),
                 qPrintable(QStringLiteral("range up to %1 for %2 lines, %3 in view")
                                .arg(bar->maximum())
                                .arg(lineCount)
                                .arg(viewLines)));
    }

    void readOutcome_data() {
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("right password") << Outcome::GoodRead;
        QTest::newRow("wrong password") << Outcome::WrongPassword;
        QTest::newRow("no notes file for the group") << Outcome::NoFile;
    }
    void readOutcome() {
        QFETCH(Outcome, outcome);
        if (outcome != Outcome::NoFile)
            writeNotes(0, QStringLiteral("segreta"), kSomeNotes);
        start();
        // Leftover text, so that the checks below show it was replaced. In the row without a file
        // the editor has to come out empty, which an untouched empty editor would also satisfy.
        Form1->Memo1->setText(QStringLiteral("rimasugli di prima"));
        typePassword(outcome == Outcome::WrongPassword ? QStringLiteral("sbagliata")
                                                       : QStringLiteral("segreta"));
        // Any value but 0 would do; a read counts as activity and must bring the idle count back
        // to 0, also with the wrong password.
        IdleSeconds = 17;
        leggi();

        const bool good = outcome != Outcome::WrongPassword;
        QCOMPARE(ReadOk, good);
        QCOMPARE(IdleSeconds, 0);
        QVERIFY(notesPageShown());
        QCOMPARE(Form1->Memo1->lines(), outcome == Outcome::GoodRead        ? kSomeNotes
                                        : outcome == Outcome::WrongPassword ? kNotice
                                                                            : QStringList());
        QCOMPARE(Form1->Memo1->color(), good ? kPaleBlue : kPaleRed);
        QCOMPARE(Form1->Edit1_Pw->color(), Form1->Memo1->color());
        // Differs from !good in the row without a file: that read is good, yet the prompt stays.
        const bool promptShown = outcome != Outcome::GoodRead;
        QCOMPARE(shown(Form1->Label1_Pw), promptShown);
        QCOMPARE(shown(Form1->Edit1_Pw), promptShown);
        QCOMPARE(shown(Form1->Label_Mostra), !promptShown);
        QCOMPARE(platform::isEnabledFlag(Form1->BitBtn3_Salva), good);
        QCOMPARE(Form1->Salva1->isEnabledFlag(), good);
        QCOMPARE(shown(Form1->SpeedButton1_Trova), good);
        // After a wrong password the focus goes back to the field for another try. The cast is
        // needed because the two branches of ?: are pointers to different widget classes.
        QCOMPARE(Form1->focusWidget(),
                 good ? static_cast<QWidget*>(Form1->Memo1) : Form1->Edit1_Pw);
        // Opening a file, even with the wrong password, sets the password the next save
        // compares with; a group without a file leaves it alone.
        QCOMPARE(ReadPassword, outcome == Outcome::NoFile ? QString() : Form1->Edit1_Pw->text());
        QVERIFY(shownErrors().isEmpty());
    }

    // Qt has two key codes for Enter, Key_Return on the main keyboard and Key_Enter on the keypad,
    // and a handler that tests one code or wants no modifiers would miss some of these rows.
    void enterInPasswordFieldReads_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("Shift+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Enter")
            << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }
    void enterInPasswordFieldReads() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        writeNotes(0, QStringLiteral("pw"), kSomeNotes);
        start();
        // Real key events here, not typePassword(), so that the password and the Enter after it
        // reach the field by the same way.
        QTest::keyClicks(Form1->Edit1_Pw, QStringLiteral("pw"));
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key(key), modifiers);
        QVERIFY(notesPageShown());
        QCOMPARE(Form1->Memo1->lines(), kSomeNotes);
    }

    void nothingReadsWithEmptyPassword_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("F2") << "F2";
        QTest::newRow("Enter") << "Enter";
        // Calls the click handler directly, past the button and the keys, so the handler itself
        // has to refuse an empty password.
        QTest::newRow("command") << "command";
    }
    void nothingReadsWithEmptyPassword() {
        QFETCH(QString, how);
        writeNotes(0, QStringLiteral("pw"), kSomeNotes);
        start();
        IdleSeconds = 9;
        if (how == QLatin1String("F2"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F2);
        else if (how == QLatin1String("Enter"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_Return);
        else
            Form1->BitBtn1_LeggiClick();
        QVERIFY(!NotesShown);
        QVERIFY(Form1->Memo1->text().isEmpty());
        // A refused read is no activity: the count stays at 9, where a read that goes through sets
        // it to 0.
        QCOMPARE(IdleSeconds, 9);
        QVERIFY(ReadPassword.isEmpty());
    }

    void samePasswordSavesWithoutQuestion() {
        writeNotes(0, QStringLiteral("pw"), kSomeNotes);
        start();
        typePassword(QStringLiteral("pw"));
        leggi();
        // Two lines, each closed by CR LF. The check on the file expects exactly two entries, so
        // the final break must not turn into a third, empty line.
        Form1->Memo1->setText(QStringLiteral("nuova prima\r\nnuova seconda\r\n"));
        IdleSeconds = 40;
        salva();

        QVERIFY(askedQuestions().isEmpty());
        bool ok = false;
        QCOMPARE(decodeNotes(0, QStringLiteral("pw"), &ok),
                 QStringList({QStringLiteral("nuova prima"), QStringLiteral("nuova seconda")}));
        QVERIFY(ok);
        // A save ends the session with the note: editor emptied, information page back, "Salva"
        // and the search button gone until the next read.
        QVERIFY(Form1->Memo1->text().isEmpty());
        QVERIFY(!NotesShown);
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Info);
        QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(!Form1->Salva1->isEnabledFlag());
        QVERIFY(!shown(Form1->SpeedButton1_Trova));
        QCOMPARE(IdleSeconds, 0);
        // The backup holds the file as it was before.
        CodeKey = QStringLiteral("pw");
        // EncodeNotes() has no parameter for the password, so the shared CodeKey must hold it
        // before the call, and it is emptied again afterwards.
        QCOMPARE(fileBytes(QStringLiteral("Vuvuzir.Old")), EncodeNotes(kSomeNotes));
        CodeKey.clear();
    }

    void otherPasswordAsks_data() {
        QTest::addColumn<platform::fakes::Answer>("answer");
        QTest::newRow("No keeps everything") << platform::fakes::Answer::No;
        QTest::newRow("close box keeps everything") << platform::fakes::Answer::Close;
        QTest::newRow("OK saves with the new password") << platform::fakes::Answer::Ok;
    }
    void otherPasswordAsks() {
        QFETCH(platform::fakes::Answer, answer);
        const bool answerOk = answer == platform::fakes::Answer::Ok;
        writeNotes(0, QStringLiteral("vecchia"), kSomeNotes);
        const QByteArray before = fileBytes(notesName(0));
        start();
        typePassword(QStringLiteral("vecchia"));
        leggi();
        // A good read hides the password field; this click brings it back, so that a new password
        // can be typed over the old one.
        QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
        typePassword(QStringLiteral("nuova"));
        Form1->Memo1->setText(QStringLiteral("riga cambiata"));
        IdleSeconds = 33;
        // Queued before the save, since the question comes up while the click is being handled.
        platform::fakes::answerNextMessage(answer);
        salva();

        QCOMPARE(askedQuestions(), QStringList{QStringLiteral("Confermi cambio password")});
        QCOMPARE(platform::fakes::record().messages.constFirst().caption,
                 QStringLiteral("Seal Book"));
        // Checked for all three answers: pressing "Salva" is activity even when the user then
        // refuses.
        QCOMPARE(IdleSeconds, 0);
        if (!answerOk) {
            // Refusing leaves the file, the typed text and the remembered password as they were,
            // so the user can correct the password and save again.
            QCOMPARE(fileBytes(notesName(0)), before);
            QCOMPARE(Form1->Memo1->text(), QStringLiteral("riga cambiata"));
            QVERIFY(platform::isEnabledFlag(Form1->BitBtn3_Salva));
            QVERIFY(notesPageShown());
            QCOMPARE(ReadPassword, QStringLiteral("vecchia"));
            return;
        }
        QCOMPARE(ReadPassword, QStringLiteral("nuova"));
        QVERIFY(Form1->Memo1->text().isEmpty());
        // From now on the new password reads the file.
        leggi();
        // The field still holds "nuova" after the save, which is why "Leggi" works here without
        // typing.
        QVERIFY(ReadOk);
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("riga cambiata")});
    }

    // No file has been opened in this run, so ReadPassword is still empty and there is nothing to
    // compare the typed password with.
    void firstSaveOfRunAsksNothing() {
        start();
        typePassword(QStringLiteral("qualsiasi"));
        leggi(); // no notes file: an empty editor, ready to write
        QVERIFY(ReadOk);
        QTest::keyClicks(Form1->Memo1, QStringLiteral("prima nota"));
        salva();
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(decodeNotes(0, QStringLiteral("qualsiasi")),
                 QStringList{QStringLiteral("prima nota")});
        // The first save of a new group takes no backup.
        QVERIFY(!fileExists(QStringLiteral("Vuvuzir.Old")));
    }

    // ReadPassword belongs to the program, not to a group. Reading group 0 sets it to "uno", group
    // 2 has no file and leaves it so, and the save with "due" is therefore asked about although
    // group 2 never had a password.
    void comparisonUsesLastFileOfAnyGroup() {
        writeNotes(0, QStringLiteral("uno"), kSomeNotes);
        start();
        typePassword(QStringLiteral("uno"));
        leggi();
        selectGroup(2); // password typed: reads at once; the group has no notes file yet
        QVERIFY(Form1->Memo1->text().isEmpty());
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Casa "));
        typePassword(QStringLiteral("due"));
        Form1->Memo1->setText(QStringLiteral("casa"));
        platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        salva();
        QCOMPARE(askedQuestions(), QStringList{QStringLiteral("Confermi cambio password")});
        QCOMPARE(decodeNotes(2, QStringLiteral("due")), QStringList{QStringLiteral("casa")});
        // The answer concerns the selected group alone: the file of group 0 still opens with its
        // own password.
        QCOMPARE(decodeNotes(0, QStringLiteral("uno")), kSomeNotes);
    }

    // With nothing typed since the read, another group is read at once, without a question
    // (typed edits are asked about first: main_unsaved_test).
    void switchingGroupsReadsTheOtherGroupAtOnce() {
        writeNotes(0, QStringLiteral("pw"), kSomeNotes);
        writeNotes(1, QStringLiteral("pw"), {QStringLiteral("lavoro")});
        const QByteArray first = fileBytes(notesName(0));
        start();
        typePassword(QStringLiteral("pw"));
        leggi();
        QCOMPARE(Form1->Memo1->lines(), kSomeNotes);
        // The precondition of this test: with typed edits pending, the change of group would bring
        // up a question first.
        QVERIFY(!Form1->unsavedEdits());
        IdleSeconds = 12;
        selectGroup(1);
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("lavoro")});
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Lavoro "));
        QCOMPARE(fileBytes(notesName(0)), first);
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(IdleSeconds, 0);
    }

    void groupWithEmptyPasswordOnlyMovesFocus() {
        writeNotes(1, QStringLiteral("pw"), {QStringLiteral("lavoro")});
        start();
        // The focus is moved away first; the program starts with it in the password field, and the
        // check below would otherwise hold without any move.
        Form1->Memo1->setFocus();
        selectGroup(1);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Lavoro "));
        QCOMPARE(Form1->focusWidget(), Form1->Edit1_Pw);
        QVERIFY(!NotesShown);
        QVERIFY(Form1->Memo1->text().isEmpty());
    }

    // A notes file of 1000 lines goes into the editor as one change, not one per line.
    void loadingIsOneOperation() {
        QStringList many;
        for (int i = 0; i < 1000; ++i)
            many << QStringLiteral("riga %1").arg(i);
        writeNotes(0, QStringLiteral("pw"), many);
        start();
        typePassword(QStringLiteral("pw"));
        // Set up after the password is typed and just before the read, so it counts the changes of
        // the load alone.
        QSignalSpy changes(Form1->Memo1, &QPlainTextEdit::textChanged);
        leggi();
        QCOMPARE(Form1->Memo1->lines(), many);
        // Two leaves room for emptying the editor before the new text goes in; adding line by line
        // would give about 1000.
        QVERIFY2(changes.count() <= 2, qPrintable(QString::number(changes.count())));
    }

    // A save that fails keeps the typed text where it was, and says why.
    void failedSaveKeepsText_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("folder in place of the notes file") << "folder";
        QTest::newRow("read-only program folder") << "read-only";
    }
    void failedSaveKeepsText() {
        QFETCH(QString, fault);
        // Group 1, not the preselected group 0, so that the error has to name the file of the
        // group in use.
        writeNotes(1, QStringLiteral("pw"), kSomeNotes);
        start();
        typePassword(QStringLiteral("pw"));
        selectGroup(1);
        QVERIFY(ReadOk);
        const QByteArray before = fileBytes(notesName(1));
        QTest::keyClicks(Form1->Memo1, QStringLiteral("testo da non perdere "));
        const QString typed = Form1->Memo1->text();

        {
            // A pointer because one of the two faults needs the guard. It has to live through the
            // save and ends with this block, before the results are read.
            std::unique_ptr<testing::PermissionsEnforced> enforced;
            if (fault == QLatin1String("folder")) {
                QVERIFY(QFile::remove(filePath(notesName(1))));
                // Opening a folder for writing fails whatever the user's rights are, so this fault
                // works without the guard.
                QVERIFY(QDir(programFolder()).mkdir(notesName(1)));
            } else {
                // 0500 lets the program list the folder and read its files, but not create, rename
                // or delete anything in it.
                QCOMPARE(::chmod(qPrintable(programFolder()), 0500), 0);
                enforced = std::make_unique<testing::PermissionsEnforced>();
            }
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
            salva();
        }

        const QStringList errors = shownErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().contains(notesName(1)), qPrintable(errors.constFirst()));
        QCOMPARE(platform::fakes::record().messages.constFirst().caption,
                 QStringLiteral("Seal Book"));
        QCOMPARE(Form1->Memo1->text(), typed);
        QVERIFY(platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(Form1->Salva1->isEnabledFlag());
        QVERIFY(notesPageShown());
        // In the other row the test itself removed the file, so there are no bytes left to
        // compare.
        if (fault != QLatin1String("folder"))
            QCOMPARE(fileBytes(notesName(1)), before);
    }

    // A notes file that exists but cannot be opened: nothing of another group stays in the
    // editor for a save to write into this group's file.
    void unreadableNotesFile() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("personale")});
        writeNotes(1, QStringLiteral("pw"), kSomeNotes);
        QCOMPARE(::chmod(qPrintable(filePath(notesName(0))), 0), 0);
        start();
        typePassword(QStringLiteral("pw"));
        // Fills the editor with the notes of group 1 first; the failed read of group 0 must then
        // clear them.
        selectGroup(1);
        QCOMPARE(Form1->Memo1->lines(), kSomeNotes);
        {
            testing::PermissionsEnforced enforced;
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
            selectGroup(0);
        }
        const QStringList errors = shownErrors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.constFirst().contains(QStringLiteral("Vuvuzir.dat")),
                 qPrintable(errors.constFirst()));
        QVERIFY(Form1->Memo1->text().isEmpty());
        QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(!Form1->Salva1->isEnabledFlag());
        QVERIFY(shown(Form1->Label1_Pw));
        QVERIFY(shown(Form1->Edit1_Pw));
        QVERIFY(!shown(Form1->Label_Mostra));
        QVERIFY(!shown(Form1->SpeedButton1_Trova));
        // "Leggi" stays on offer, so the user can try again once the file can be opened.
        QVERIFY(shown(Form1->BitBtn1_Leggi));
    }
};

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// lives in this .cpp file and has no header.
QTEST_MAIN(MainNotesTest)
#include "main_notes_test.moc"
