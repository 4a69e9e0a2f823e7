// SPDX-License-Identifier: GPL-3.0-or-later
// Edits the user made in the notes and has not saved, and the commands that would throw them
// away: closing the window and reading a group. Each asks first, keeping them is the safe answer,
// and the auto-close alone discards without a word. "Salva" in its turn asks before it replaces
// a notes file that another program saved meanwhile. Every box is the real one, answered at its
// button; the timer is the real one where it matters.

#include "ProgramFixture.h"

#include "core/FileError.h"
#include "core/FileLock.h"
#include "platform/Application.h"
#include "platform/ModalLoop.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <functional>

using namespace sealbook;
using platform::fakes::Answer;

namespace {

const QString kDiscard =
    QStringLiteral("Le modifiche agli appunti non sono state salvate. Scartarle?");
const QString kTyped = QStringLiteral("aggiunta non salvata");

// The first group's notes with the line typed after them.
QStringList edited() {
    return {QStringLiteral("appunti personali"), kTyped};
}

enum class Command {
    Chiudi,
    CtrlX,
    MenuEsci,
    CloseBox,
    Leggi,
    F2,
    EnterInPassword,
    GroupClick,
    GroupArrowKey,
    SettingsSalva,
};

bool closes(Command command) {
    return command == Command::Chiudi || command == Command::CtrlX ||
           command == Command::MenuEsci || command == Command::CloseBox;
}
bool choosesGroupOne(Command command) {
    return command == Command::GroupClick || command == Command::GroupArrowKey;
}

} // namespace

class MainUnsavedTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    void start(bool autoClose = false, int closeSeconds = 180) {
        SysDataValues v = quietSettings();
        v.AutoClose = autoClose;
        v.CloseSeconds = closeSeconds;
        writeSettings(defaultGroups(), v);
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("appunti personali")});
        writeNotes(1, QStringLiteral("pw"), {QStringLiteral("appunti di lavoro")});
        startProgram();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("appunti personali")});
    }
    static void typeIntoNotes() {
        Form1->Memo1->setFocus();
        QTest::keyClick(Form1->Memo1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(Form1->Memo1, kTyped);
    }

    // Gives the command as the user does, and lets the event loop finish what it started.
    static void give(Command command) {
        switch (command) {
        case Command::Chiudi:
            Form1->BitBtn2_Chiudi->click();
            break;
        case Command::CtrlX:
            QTest::keyClick(Form1->Memo1, Qt::Key_X, Qt::ControlModifier);
            break;
        case Command::MenuEsci:
            Form1->Esci1->click();
            break;
        case Command::CloseBox:
            // What the window system's close box does; the question comes from the event loop.
            Form1->close();
            QCoreApplication::processEvents();
            break;
        case Command::Leggi:
            Form1->BitBtn1_Leggi->click();
            break;
        case Command::F2:
            QTest::keyClick(Form1->Memo1, Qt::Key_F2);
            break;
        case Command::EnterInPassword:
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_Return);
            break;
        case Command::GroupClick: {
            QRadioButton* b = Form1->RadioGroup1->button(1);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
            break;
        }
        case Command::GroupArrowKey:
            Form1->RadioGroup1->button(0)->setFocus();
            QTest::keyClick(Form1->RadioGroup1->button(0), Qt::Key_Right);
            break;
        case Command::SettingsSalva:
            QTimer::singleShot(0, FormDatSys, [] {
                if (FormDatSys->isModalShowing())
                    FormDatSys->BitBtn1_Salva->click();
            });
            Form1->BitBtn5_Par->click();
            break;
        }
        QCoreApplication::processEvents();
    }

    static void commands() {
        QTest::addColumn<Command>("command");
        QTest::newRow("Chiudi") << Command::Chiudi;
        QTest::newRow("Ctrl+X") << Command::CtrlX;
        QTest::newRow("menu Esci") << Command::MenuEsci;
        QTest::newRow("close box") << Command::CloseBox;
        QTest::newRow("Leggi") << Command::Leggi;
        QTest::newRow("F2") << Command::F2;
        QTest::newRow("Enter in the password field") << Command::EnterInPassword;
        QTest::newRow("a click on another group") << Command::GroupClick;
        QTest::newRow("another group by the arrow key") << Command::GroupArrowKey;
        QTest::newRow("the settings dialog's Salva") << Command::SettingsSalva;
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() {
        FileLock::setPatience(std::chrono::milliseconds(2000));
        ::chmod(qPrintable(filePath(notesName(0))), 0600);
        tearDownProgram();
    }

    // The safe answer keeps everything as it was: the window, the text, the group shown.
    void keepingTheEditsCancelsTheCommand_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<Answer>("answer");
        for (const auto& [name, command] :
             {std::pair{"Chiudi", Command::Chiudi},
              {"Ctrl+X", Command::CtrlX},
              {"menu Esci", Command::MenuEsci},
              {"close box", Command::CloseBox},
              {"Leggi", Command::Leggi},
              {"F2", Command::F2},
              {"Enter in the password field", Command::EnterInPassword},
              {"a click on another group", Command::GroupClick},
              {"another group by the arrow key", Command::GroupArrowKey},
              {"the settings dialog's Salva", Command::SettingsSalva}}) {
            QTest::addRow("%s, No", name) << command << Answer::No;
            QTest::addRow("%s, question closed", name) << command << Answer::Close;
        }
    }
    void keepingTheEditsCancelsTheCommand() {
        QFETCH(Command, command);
        QFETCH(Answer, answer);
        start();
        typeIntoNotes();
        const QByteArray onDisk = fileBytes(notesName(0));
        IdleSeconds = 5;
        platform::fakes::answerNextMessage(answer);

        give(command);

        QCOMPARE(askedQuestions(), QStringList{kDiscard});
        QCOMPARE(platform::fakes::record().messages.front().caption, QStringLiteral("Seal Book"));
        QVERIFY(Form1->isVisible());
        QVERIFY(!platform::ModalLoop::programEnding());
        QCOMPARE(Form1->Memo1->lines(), edited());
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Personali "));
        QVERIFY(platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QCOMPARE(fileBytes(notesName(0)), onDisk);
        if (command == Command::GroupArrowKey)
            QCOMPARE(Form1->focusWidget(), Form1->RadioGroup1->button(0));
        // Asked again, the edits are still unsaved.
        platform::fakes::answerNextMessage(Answer::No);
        Form1->BitBtn2_Chiudi->click();
        QCOMPARE(askedQuestions().size(), 2);
        QVERIFY(Form1->isVisible());
    }

    // The other answer lets the command go on as it always did.
    void discardingTheEditsLetsTheCommandGoOn_data() { commands(); }
    void discardingTheEditsLetsTheCommandGoOn() {
        QFETCH(Command, command);
        start();
        typeIntoNotes();
        const QByteArray onDisk = fileBytes(notesName(0));
        platform::fakes::answerNextMessage(Answer::Yes);

        give(command);

        QCOMPARE(askedQuestions(), QStringList{kDiscard});
        QCOMPARE(fileBytes(notesName(0)), onDisk); // discarded, not saved
        if (closes(command)) {
            QVERIFY(!Form1->isVisible());
            return;
        }
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->RadioGroup1->itemIndex(), choosesGroupOne(command) ? 1 : 0);
        QCOMPARE(Form1->Memo1->lines(),
                 QStringList{choosesGroupOne(command) ? QStringLiteral("appunti di lavoro")
                                                      : QStringLiteral("appunti personali")});
        // What was just read holds no edits: closing now asks nothing.
        Form1->BitBtn2_Chiudi->click();
        QCOMPARE(askedQuestions().size(), 1);
        QVERIFY(!Form1->isVisible());
    }

    // Nothing to lose, nothing asked: right after a read, after zoom, search, copy and hiding
    // (which change no text), after typing undone, and after a save.
    void withoutUnsavedEditsNothingIsAsked_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("before");
        for (const auto& [name, command] :
             {std::pair{"Ctrl+X", Command::CtrlX},
              {"close box", Command::CloseBox},
              {"F2", Command::F2},
              {"a click on another group", Command::GroupClick},
              {"the settings dialog's Salva", Command::SettingsSalva}}) {
            for (const char* before : {"nothing", "zoom copy hide", "typing undone", "Salva"})
                QTest::addRow("%s after %s", name, before)
                    << command << QString::fromLatin1(before);
        }
    }
    void withoutUnsavedEditsNothingIsAsked() {
        QFETCH(Command, command);
        QFETCH(QString, before);
        start();
        if (before == QLatin1String("zoom copy hide")) {
            QTest::keyClick(Form1->Memo1, Qt::Key_F6);
            QTest::keyClick(Form1->Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Form1->Memo1, Qt::Key_F7);
            QTest::keyClick(Form1->Memo1, Qt::Key_F8);
            QTest::keyClick(Form1->Memo1, Qt::Key_F8);
        } else if (before == QLatin1String("typing undone")) {
            typeIntoNotes();
            for (int i = 0; i < kTyped.size(); ++i)
                QTest::keyClick(Form1->Memo1, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("appunti personali")});
        } else if (before == QLatin1String("Salva")) {
            typeIntoNotes();
            Form1->BitBtn3_Salva->click();
            QCOMPARE(decodeNotes(0, QStringLiteral("pw")), edited());
        }
        give(command);
        QVERIFY2(askedQuestions().isEmpty(), qPrintable(askedQuestions().join(u'|')));
        QCOMPARE(Form1->isVisible(), !closes(command));
    }

    // An unattended window must close: the auto-close discards unsaved edits without a word.
    void autoCloseDiscardsWithoutAsking() {
        start(true, 3);
        Form1->Timer1->stop();
        typeIntoNotes();
        const QByteArray onDisk = fileBytes(notesName(0));
        for (int i = 0; i < 4 && Form1->isVisible(); ++i)
            Form1->Timer1->tick();
        QVERIFY(!Form1->isVisible());
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(fileBytes(notesName(0)), onDisk);
    }

    // The question waits for the user; when the delay runs out meanwhile (the real timer, in
    // the question's own loop) it ends as cancelled, nothing is read and the program ends.
    void questionOpenWhenTheAutoCloseFiresEndsCancelled_data() {
        QTest::addColumn<Command>("command");
        QTest::newRow("Ctrl+X") << Command::CtrlX;
        QTest::newRow("close box") << Command::CloseBox;
        QTest::newRow("another group by the arrow key") << Command::GroupArrowKey;
    }
    void questionOpenWhenTheAutoCloseFiresEndsCancelled() {
        QFETCH(Command, command);
        start(true, 2);
        typeIntoNotes();
        const QByteArray onDisk = fileBytes(notesName(0));
        give(command);
        // The close box's question opens from the event loop; the others have returned by now.
        QTRY_VERIFY_WITH_TIMEOUT(!Form1->isVisible(), 15000);
        QCOMPARE(askedQuestions(), QStringList{kDiscard});
        QVERIFY(platform::ModalLoop::programEnding());
        QCOMPARE(platform::ModalLoop::depth(), 0);
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->Memo1->lines(), edited());
        QCOMPARE(fileBytes(notesName(0)), onDisk);
    }

    // --- "Salva" and another program's save -------------------------------------------------

    void anotherProgramsSaveIsNotReplacedWithoutAQuestion_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("question");
        // Saved with a password this window's does not open: nothing to merge, only replace or
        // keep (a version it opens is offered a merge: main_sync_test).
        const QString changed = QStringLiteral(
            "Il file degli appunti del gruppo \"Personali\" \u00E8 stato modificato da un altro "
            "programma dopo la lettura, e la password inserita non lo apre: le modifiche non "
            "possono essere unite.\nSostituirlo con gli appunti di questa finestra?");
        const QString removed = QStringLiteral(
            "Il file degli appunti del gruppo \"Personali\" \u00E8 stato eliminato da un altro "
            "programma dopo la lettura.\nSalvare comunque gli appunti di questa finestra?");
        QTest::newRow("saved by another program, No") << "saved" << Answer::No << changed;
        QTest::newRow("saved by another program, question closed")
            << "saved" << Answer::Close << changed;
        QTest::newRow("saved by another program, S\u00EC") << "saved" << Answer::Yes << changed;
        QTest::newRow("removed, No") << "removed" << Answer::No << removed;
        QTest::newRow("removed, S\u00EC") << "removed" << Answer::Yes << removed;
    }
    void anotherProgramsSaveIsNotReplacedWithoutAQuestion() {
        QFETCH(QString, meanwhile);
        QFETCH(Answer, answer);
        QFETCH(QString, question);
        start();
        typeIntoNotes();
        if (meanwhile == QLatin1String("saved"))
            saveNotesFile(filePath(notesName(0)), QStringLiteral("altra"),
                          {QStringLiteral("dall'altro programma")});
        else
            QVERIFY(QFile::remove(filePath(notesName(0))));
        ReadPassword = QStringLiteral("pw");
        const QByteArray theirs = fileBytes(notesName(0));
        IdleSeconds = 9;
        platform::fakes::answerNextMessage(answer);

        Form1->BitBtn3_Salva->click();

        QCOMPARE(askedQuestions(), QStringList{question});
        QCOMPARE(IdleSeconds, 0);
        if (answer == Answer::Yes) {
            QCOMPARE(decodeNotes(0, QStringLiteral("pw")), edited());
            QVERIFY(Form1->Memo1->lines().isEmpty());
            QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
            return;
        }
        QCOMPARE(fileBytes(notesName(0)), theirs);
        QCOMPARE(Form1->Memo1->lines(), edited());
        QVERIFY(platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(NotesShown);
    }

    void theFirstSaveOfAGroupAsksWhenAnotherProgramCreatedItMeanwhile() {
        start();
        selectGroup(2); // no edits yet: nothing asked
        QVERIFY(Form1->Memo1->lines().isEmpty());
        typeIntoNotes();
        writeNotes(2, QStringLiteral("pw"), {QStringLiteral("di un altro")});
        const QByteArray theirs = fileBytes(notesName(2));
        platform::fakes::answerNextMessage(QStringLiteral("Annulla"));
        Form1->BitBtn3_Salva->click();
        QVERIFY(askedQuestions().last().startsWith(
            QStringLiteral("Il file degli appunti del gruppo \"Casa\" \u00E8 stato creato da un "
                           "altro programma dopo la lettura (versione salvata il ")));
        QCOMPARE(fileBytes(notesName(2)), theirs);
        platform::fakes::clearRecord();
        // Nothing changed since it was found missing: no question.
        selectGroupDiscarding(3);
        typeIntoNotes();
        Form1->BitBtn3_Salva->click();
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(decodeNotes(3, QStringLiteral("pw")), QStringList{kTyped});
    }

    // A named pipe put at a group's notes file name is no notes file: "Salva" neither waits on
    // it nor replaces it unasked.
    void aPipeAtTheNotesNameIsAskedAboutNotWaitedFor() {
        start();
        const QByteArray pipe = QFile::encodeName(filePath(notesName(3)));
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        // Older than the file system's time step by the time a user answers, so its times
        // vouch for it and one answer is enough.
        QTest::qWait(100);
        selectGroup(3);
        QVERIFY(Form1->Memo1->lines().isEmpty());
        typeIntoNotes();
        platform::fakes::answerNextMessage(Answer::No);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions().size(), 1);
        QVERIFY(askedQuestions().first().contains(QStringLiteral("creato da un altro programma")));
        struct stat info {};
        QCOMPARE(::stat(pipe.constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));

        platform::fakes::clearRecord();
        platform::fakes::answerNextMessage(Answer::Yes);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(decodeNotes(3, QStringLiteral("pw")), QStringList{kTyped});
    }

    // With the password field empty a click on a group only moves the focus: the notes shown
    // are still the first group's. "Salva" does not put them into the group now selected
    // without asking.
    void notesOfOneGroupAreNotSavedIntoAnotherWithoutAQuestion() {
        start();
        typeIntoNotes();
        Form1->Edit1_Pw->changeText(QString());
        QRadioButton* b = Form1->RadioGroup1->button(1);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 1);
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        const QByteArray lavoro = fileBytes(notesName(1));
        platform::fakes::answerNextMessage(Answer::No);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions(),
                 QStringList{QStringLiteral(
                     "Gli appunti mostrati sono del gruppo \"Personali\", non del gruppo "
                     "\"Lavoro\" selezionato.\nSalvarli nel gruppo \"Lavoro\"?")});
        QCOMPARE(fileBytes(notesName(1)), lavoro);
        QCOMPARE(Form1->Memo1->lines(), edited());
    }

    // Kept through a settings change that removed their group, the notes are still named by the
    // group they were read from.
    void theQuestionNamesTheGroupReadEvenWhenTheSettingsRemovedIt() {
        start();
        selectGroup(3); // no edits yet: nothing asked
        typeIntoNotes();
        platform::fakes::answerNextMessage(Answer::No); // keep the edits
        QTimer::singleShot(0, FormDatSys, [] {
            if (!FormDatSys->isModalShowing())
                return;
            FormDatSys->Memo1->setText(QStringLiteral("Personali\r\nLavoro\r\n"));
            FormDatSys->BitBtn1_Salva->click();
        });
        Form1->BitBtn5_Par->click();
        QCoreApplication::processEvents();
        QCOMPARE(Form1->RadioGroup1->count(), 2);
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->Memo1->lines(), QStringList{kTyped});

        platform::fakes::clearRecord();
        const QByteArray personali = fileBytes(notesName(0));
        platform::fakes::answerNextMessage(Answer::No);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions(),
                 QStringList{QStringLiteral(
                     "Gli appunti mostrati sono del gruppo \"Hobby\", non del gruppo "
                     "\"Personali\" selezionato.\nSalvarli nel gruppo \"Personali\"?")});
        QCOMPARE(fileBytes(notesName(0)), personali);
    }

    void noOtherWriterNoQuestion() {
        start();
        typeIntoNotes();
        // Others reading the file change nothing.
        QStringList read;
        QVERIFY(readNotesFile(filePath(notesName(0)), QStringLiteral("pw"),
                              [&](QString&& line) { read << line; }));
        ReadPassword = QStringLiteral("pw");
        Form1->BitBtn3_Salva->click();
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(decodeNotes(0, QStringLiteral("pw")), edited());
    }

    // The password question keeps its text and comes first; declining it asks nothing more.
    void thePasswordQuestionComesFirst() {
        start();
        typeIntoNotes();
        saveNotesFile(filePath(notesName(0)), QStringLiteral("pw"), {QStringLiteral("altro")});
        Form1->Edit1_Pw->changeText(QStringLiteral("nuova"));
        ReadPassword = QStringLiteral("pw");
        platform::fakes::answerNextMessage(Answer::No);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions(), QStringList{QStringLiteral("Confermi cambio password")});
        platform::fakes::clearRecord();
        platform::fakes::answerNextMessage(Answer::Ok);
        platform::fakes::answerNextMessage(Answer::Yes);
        Form1->BitBtn3_Salva->click();
        QCOMPARE(askedQuestions().size(), 2);
        QCOMPARE(askedQuestions().front(), QStringLiteral("Confermi cambio password"));
        QCOMPARE(decodeNotes(0, QStringLiteral("nuova")), edited());
    }

    // Another program holding the notes file's lock too long: the usual error box, in the
    // program's words, and the text stays.
    void aBusyNotesFileIsReported() {
        start();
        typeIntoNotes();
        FileLock::setPatience(std::chrono::milliseconds(100));
        const QByteArray onDisk = fileBytes(notesName(0));
        {
            const FileLock other(filePath(notesName(0)), FileLock::Mode::Exclusive);
            platform::fakes::answerNextMessage(Answer::Ok);
            Form1->BitBtn3_Salva->click();
        }
        QCOMPARE(shownErrors(), QStringList{filePath(notesName(0)) +
                                            QStringLiteral(":\nIl file \u00E8 in uso da un altro "
                                                           "programma. Riprovare tra qualche "
                                                           "istante.")});
        QCOMPARE(fileBytes(notesName(0)), onDisk);
        QCOMPARE(Form1->Memo1->lines(), edited());
        // Free again, the save goes ahead.
        Form1->BitBtn3_Salva->click();
        QCOMPARE(decodeNotes(0, QStringLiteral("pw")), edited());
    }

    // A notes file the user may not write: the system's reason, the text and the file stay.
    void aWriteProtectedNotesFileIsNotReplaced() {
        start();
        typeIntoNotes();
        QCOMPARE(::chmod(qPrintable(filePath(notesName(0))), 0400), 0);
        const QByteArray onDisk = fileBytes(notesName(0));
        {
            testing::PermissionsEnforced asAUser;
            platform::fakes::answerNextMessage(Answer::Ok);
            Form1->BitBtn3_Salva->click();
        }
        QCOMPARE(shownErrors().size(), 1);
        QVERIFY2(shownErrors().front().endsWith(FileError::systemReason(EACCES)),
                 qPrintable(shownErrors().front()));
        QCOMPARE(fileBytes(notesName(0)), onDisk);
        QCOMPARE(Form1->Memo1->lines(), edited());
        struct stat info {};
        QCOMPARE(::stat(qPrintable(filePath(notesName(0))), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0400u);
    }

private:
    static void selectGroup(int index) {
        QRadioButton* b = Form1->RadioGroup1->button(index);
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
        QCOMPARE(Form1->RadioGroup1->itemIndex(), index);
    }
    static void selectGroupDiscarding(int index) {
        platform::fakes::answerNextMessage(Answer::Yes);
        selectGroup(index);
        platform::fakes::clearRecord();
    }
};

QTEST_MAIN(MainUnsavedTest)
#include "main_unsaved_test.moc"
