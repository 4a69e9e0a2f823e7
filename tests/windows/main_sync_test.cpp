// SPDX-License-Identifier: GPL-3.0-or-later
// Notes that another program saves while the window shows them: the merge offered at "Salva",
// the sync engines' conflict copies found at a read, and the notes file watched meanwhile. Every
// box is the real one, answered at its button.

#include "ProgramFixture.h"

#include "core/NotesStore.h"
#include "platform/Application.h"
#include "platform/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace sealbook;
using platform::fakes::Answer;

namespace {

// The password each test types into the window. Files saved under "altra" instead play the
// versions that this window cannot open, so they can be replaced or left but not merged.
const QString Pw = QStringLiteral("pw");

// Five different lines, so that a change to the first and one to the last are separated by three
// untouched lines and count as two separate places in a merge.
QStringList base() {
    return {"uno", "due", "tre", "quattro", "cinque"};
}

} // namespace

// The tests share one pattern: start() leaves the notes read and shown, edit() changes the editor,
// saveElsewhere() changes the file behind the window's back, and "Salva" or the file watcher then
// has to reconcile the two. Answers to boxes are queued before the call that opens them, in the
// order the boxes appear. Results are checked on both sides, in the editor and its notice and in
// the file on disk.
class MainSyncTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // Settings and notes are written before the program starts, then the group is read with the
    // password as a user would, so the window knows which version of the file it holds.
    void start(const QStringList& notes = base()) {
        writeSettings(defaultGroups(), quietSettings());
        writeNotes(0, Pw, notes);
        startProgram();
        Form1->Edit1_Pw->changeText(Pw);
        Form1->BitBtn1_Leggi->click();
        QCOMPARE(Form1->Memo1->lines(), notes);
    }
    // What the user types: the editor's whole text, as an edit.
    static void edit(const QStringList& lines) {
        Form1->Memo1->setLines(lines);
        // Set after the text and explicitly, so that the edit counts as unsaved whatever
        // setLines() does to the flag.
        Form1->Memo1->document()->setModified(true);
    }
    // Another program saves the group's notes, as the tool or a sync engine would.
    void saveElsewhere(const QStringList& lines, const QString& password = Pw) {
        saveNotesFile(filePath(notesName(0)), password, lines);
        ReadPassword = Pw; // that save was not this window's
    }
    // Empty when the label is hidden, so a leftover text that the user cannot see does not satisfy
    // a test. isVisibleTo() asks about the label within the form, whether or not the form itself
    // is on screen.
    QString notice() const {
        return Form1->Label_Avviso->isVisibleTo(Form1) ? Form1->Label_Avviso->text() : QString();
    }
    // The pattern also matches a copy already set aside, since the suffix is added after the whole
    // name. QDir sorts by name, which fixes the order that the expected lists rely on.
    QStringList copies() const {
        return QDir(programFolder()).entryList({QStringLiteral("*conflict*")}, QDir::Files);
    }

private slots:
    void init() {
        // QTest runs init() and cleanup() around each data row, so no row sees the files, the
        // window or the recorded messages of the row before.
        setUpProgram();
        platform::fakes::install();
    }
    void cleanup() { tearDownProgram(); }

    // --- At "Salva" ---------------------------------------------------------------------------

    void mergeAtSalva_data() {
        QTest::addColumn<QStringList>("ours");
        QTest::addColumn<QStringList>("theirs");
        // The button's caption; empty takes the box's default, which is the merge.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("onDisk"); // empty: the other program's version stays
        // Places where both sides changed the same line. With one or more the merge stays in the
        // editor and the file is not written.
        QTest::addColumn<int>("conflicts");
        // Ours changes only the first line and theirs only the last, so a merge can take both
        // without a choice. The last row makes both sides change the first line.
        const QStringList ours{"uno di qui", "due", "tre", "quattro", "cinque"};
        const QStringList theirs{"uno", "due", "tre", "quattro", "cinque di l\u00E0"};
        QTest::newRow("different lines, merged (the default)")
            << ours << theirs << QString()
            << QStringList{"uno di qui", "due", "tre", "quattro", "cinque di l\u00E0"} << 0;
        QTest::newRow("different lines, replaced") << ours << theirs << "Sostituisci" << ours << 0;
        QTest::newRow("cancelled") << ours << theirs << "Annulla" << QStringList() << 0;
        QTest::newRow("the same line, merged: both kept, nothing saved")
            << ours << QStringList{"uno di l\u00E0", "due", "tre", "quattro", "cinque"} << QString()
            << QStringList() << 1;
    }
    void mergeAtSalva() {
        QFETCH(QStringList, ours);
        QFETCH(QStringList, theirs);
        QFETCH(QString, button);
        QFETCH(QStringList, onDisk);
        QFETCH(int, conflicts);
        start();
        edit(ours);
        saveElsewhere(theirs);
        // Taken after the other program's save: equal bytes later prove that the window wrote
        // nothing, not merely that the text reads the same.
        const QByteArray theirsBytes = fileBytes(notesName(0));
        if (button.isEmpty())
            platform::fakes::answerNextMessage(Answer::Default);
        else
            platform::fakes::answerNextMessage(button);
        // Only a merge without conflicts ends with a second box, so only that row queues a second
        // answer.
        const bool merged = button.isEmpty() && conflicts == 0;
        if (merged)
            platform::fakes::answerNextMessage(Answer::Ok); // the word that both were kept

        Form1->BitBtn3_SalvaClick();

        // Still one for a clean merge, although two messages are recorded below: the closing
        // information box does not count as a question.
        QCOMPARE(askedQuestions().size(), 1);
        // Only the start is compared, because the text goes on with the time of the save, which
        // changes at each run.
        QVERIFY(askedQuestions().first().startsWith(QStringLiteral(
            "Il file degli appunti del gruppo \"Personali\" \u00E8 stato modificato da un altro "
            "programma dopo la lettura (versione salvata il ")));
        // A "Salva" that writes the file also closes the notes: the editor is emptied and
        // NotesShown turns false.
        if (!onDisk.isEmpty()) {
            QCOMPARE(decodeNotes(0, Pw), onDisk);
            QVERIFY(Form1->Memo1->lines().isEmpty());
            QVERIFY(!NotesShown);
            QCOMPARE(platform::fakes::record().messages.size(), merged ? 2 : 1);
            if (merged)
                QCOMPARE(platform::fakes::record().messages.last().kind,
                         platform::fakes::MessageKind::Information);
            return;
        }
        // Cancelling and a conflict both end here: the file is untouched, and the notes stay open
        // with "Salva" enabled so the user can go on.
        QCOMPARE(fileBytes(notesName(0)), theirsBytes);
        QVERIFY(NotesShown);
        QVERIFY(platform::isEnabledFlag(Form1->BitBtn3_Salva));
        if (conflicts == 0) {
            QCOMPARE(Form1->Memo1->lines(), ours);
            return;
        }
        // Both versions of the line between the markers, the caret on the first marker, the
        // notes unsaved, and the user told how many places wait.
        const QStringList shown = Form1->Memo1->lines();
        // Four untouched lines, plus three markers and the two versions of the first line: nine in
        // all.
        QCOMPARE(shown.size(), 4 + 5);
        QVERIFY(shown.at(0).startsWith(QStringLiteral("<<<<<<< Versione di questa finestra")));
        QCOMPARE(shown.at(1), QStringLiteral("uno di qui"));
        QVERIFY(shown.at(2).startsWith(
            QStringLiteral("======= Versione di un altro programma, salvata il ")));
        QCOMPARE(shown.at(3), QStringLiteral("uno di l\u00E0"));
        QVERIFY(shown.at(4).startsWith(QStringLiteral(">>>>>>> ")));
        QCOMPARE(shown.mid(5), (QStringList{"due", "tre", "quattro", "cinque"}));
        QCOMPARE(Form1->Memo1->selStart(), 0);
        QVERIFY(Form1->unsavedEdits());
        QVERIFY(notice().contains(QStringLiteral("1 punto")));
        // The notice is also the editor's accessible description, so a screen reader can give it
        // to someone who does not see the label.
        QCOMPARE(Form1->Memo1->accessibleDescription(), notice());

        // The version on disk is now the one read: the next "Salva" saves without a question.
        platform::fakes::clearRecord();
        // The user settles the conflict by replacing the markers and both versions with one line.
        edit({"uno deciso", "due", "tre", "quattro", "cinque"});
        Form1->BitBtn3_SalvaClick();
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(decodeNotes(0, Pw),
                 (QStringList{"uno deciso", "due", "tre", "quattro", "cinque"}));
    }

    void anotherPasswordOffersOnlyReplaceOrKeep_data() {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("No: kept") << Answer::No;
        QTest::newRow("S\u00EC: replaced") << Answer::Yes;
    }
    void anotherPasswordOffersOnlyReplaceOrKeep() {
        QFETCH(Answer, answer);
        start();
        edit({"uno di qui"});
        saveElsewhere({"segreto altrui"}, QStringLiteral("altra"));
        const QByteArray theirs = fileBytes(notesName(0));
        platform::fakes::answerNextMessage(answer);
        Form1->BitBtn3_SalvaClick();
        // No time of saving appears in this question, so the whole text can be compared.
        QCOMPARE(askedQuestions(),
                 QStringList{QStringLiteral(
                     "Il file degli appunti del gruppo \"Personali\" \u00E8 stato modificato da "
                     "un altro programma dopo la lettura, e la password inserita non lo apre: le "
                     "modifiche non possono essere unite.\nSostituirlo con gli appunti di questa "
                     "finestra?")});
        // Decoding with Pw shows that the replacement was written with this window's password, not
        // with the other program's.
        if (answer == Answer::Yes)
            QCOMPARE(decodeNotes(0, Pw), QStringList{"uno di qui"});
        else
            QCOMPARE(fileBytes(notesName(0)), theirs);
    }

    // The other machine turned the group to the strong coding: the merged save keeps it.
    void theOtherVersionsCodingIsKept() {
        start();
        edit({"uno di qui", "due", "tre", "quattro", "cinque"});
        // Saved directly, because saveElsewhere() has no way to pass the coding.
        saveNotesFile(filePath(notesName(0)), Pw, {"uno", "due", "tre", "quattro", "cinque forte"},
                      nullptr, nullptr, NotesCoding::Strong);
        ReadPassword = Pw;
        platform::fakes::answerNextMessage(Answer::Default);
        platform::fakes::answerNextMessage(Answer::Ok);
        Form1->BitBtn3_SalvaClick();
        QCOMPARE(notesFileCoding(filePath(notesName(0))), NotesCoding::Strong);
        QStringList saved;
        QVERIFY(readNotesFile(filePath(notesName(0)), Pw,
                              [&saved](QString&& line) { saved.append(std::move(line)); }));
        QCOMPARE(saved, (QStringList{"uno di qui", "due", "tre", "quattro", "cinque forte"}));
    }

    // --- Conflict copies ------------------------------------------------------------------------

    void conflictCopiesAreFoundMergedAndSetAside() {
        // The engine kept the laptop's version as the file and this machine's as a copy; the
        // backups hold what both started from.
        writeSettings(defaultGroups(), quietSettings());
        // This first save is the common ancestor, which the next one replaces. Against it the
        // merge can tell that the file changed line one and the copy line five; without it, two
        // differing lines would not show which side had changed them.
        saveNotesFile(filePath(notesName(0)), Pw, base());
        saveNotesFile(filePath(notesName(0)), Pw,
                      {"uno dal portatile", "due", "tre", "quattro", "cinque"});
        saveNotesFile(filePath(QStringLiteral("Vuvuzir.sync-conflict-20261218-101500-ABCDEF7.dat")),
                      Pw, {"uno", "due", "tre", "quattro", "cinque da qui"});
        saveNotesFile(filePath(QStringLiteral("Vuvuzir (conflicted copy 2026-12-18 101600).dat")),
                      QStringLiteral("altra"), {"non si apre"});
        // The saves above were not made by the window, so the program must start with no password
        // remembered from them.
        ReadPassword.clear();
        startProgram();
        Form1->Edit1_Pw->changeText(Pw);
        Form1->BitBtn1_Leggi->click();

        QVERIFY(notice().contains(QStringLiteral("2 copie in conflitto")));
        // The time comes from the copy's name, where 101500 reads as 10:15; the file itself was
        // written only a moment ago.
        QVERIFY(notice().contains(QStringLiteral("18/12/2026 10:15")));
        QCOMPARE(Form1->Memo1->accessibleDescription(), notice());
        QVERIFY(Form1->Uniscicopie1->isEnabledFlag());

        // Ctrl+U, the menu command's shortcut, from the notes.
        QTest::keyClick(Form1->Memo1, Qt::Key_U, Qt::ControlModifier);
        QCOMPARE(Form1->Memo1->lines(),
                 (QStringList{"uno dal portatile", "due", "tre", "quattro", "cinque da qui"}));
        QVERIFY(Form1->unsavedEdits());
        QVERIFY(
            notice().contains(QStringLiteral("Vuvuzir (conflicted copy 2026-12-18 101600).dat")));
        // The command is disabled although one copy remains, because that copy does not open with
        // this password. The notice names it instead.
        QVERIFY(!Form1->Uniscicopie1->isEnabledFlag());

        Form1->BitBtn3_SalvaClick();
        QCOMPARE(decodeNotes(0, Pw),
                 (QStringList{"uno dal portatile", "due", "tre", "quattro", "cinque da qui"}));
        // The merged copy moved aside under a name no engine's pattern takes, the other left.
        QCOMPARE(copies(),
                 (QStringList{"Vuvuzir (conflicted copy 2026-12-18 101600).dat",
                              "Vuvuzir.sync-conflict-20261218-101500-ABCDEF7.dat.unita"}));
        QVERIFY(askedQuestions().isEmpty());
    }

    // --- The file watched -----------------------------------------------------------------------

    void anotherSaveIsReadAtOnceWithoutEdits() {
        start();
        // Line ends count as two characters, so this is offset 10, the start of the third line.
        Form1->Memo1->setSelStart(QStringLiteral("uno\r\ndue\r\n").size()); // on "tre"
        // The second line grows by four characters ahead of the caret. An offset left at 10 would
        // now fall inside "due bis", so the caret has to be moved with its line.
        saveElsewhere({"uno", "due bis", "tre", "quattro", "cinque"});
        // The watcher reports through the event loop, so the result is polled for, not expected at
        // once.
        QTRY_COMPARE(Form1->Memo1->lines(),
                     (QStringList{"uno", "due bis", "tre", "quattro", "cinque"}));
        QVERIFY(!Form1->unsavedEdits());
        QCOMPARE(Form1->LineOfPosition(Form1->Memo1->selStart() + 1), 2);
        QVERIFY(notice().startsWith(QStringLiteral("Appunti riletti")));
        // A save right after needs no question: what is shown is what is on disk.
        edit({"solo questo"});
        Form1->BitBtn3_SalvaClick();
        QVERIFY(askedQuestions().isEmpty());
        QCOMPARE(decodeNotes(0, Pw), QStringList{"solo questo"});
    }

    void anotherSaveIsAnnouncedOverEdits() {
        start();
        edit({"uno mio", "due", "tre", "quattro", "cinque"});
        saveElsewhere({"uno", "due", "tre", "quattro", "cinque altrui"});
        // Waiting for the notice comes first: the editor's text would also compare equal before
        // the watcher had noticed anything.
        QTRY_VERIFY(notice().contains(QStringLiteral("proporr\u00E0 di unirla")));
        QCOMPARE(Form1->Memo1->lines(),
                 (QStringList{"uno mio", "due", "tre", "quattro", "cinque"}));
        platform::fakes::answerNextMessage(Answer::Default);
        platform::fakes::answerNextMessage(Answer::Ok);
        Form1->BitBtn3_SalvaClick();
        QCOMPARE(decodeNotes(0, Pw),
                 (QStringList{"uno mio", "due", "tre", "quattro", "cinque altrui"}));
    }
};

// The class is declared in a source file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(MainSyncTest)
#include "main_sync_test.moc"
