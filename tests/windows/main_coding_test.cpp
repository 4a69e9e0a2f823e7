// SPDX-License-Identifier: GPL-3.0-or-later
// The coding of a group's notes file in the main window: what the group box tells, the command
// that turns a group to the strong coding and back at its next "Salva", and what a damaged
// strong file shows (the notice, nothing of the notes).

#include "ProgramFixture.h"

#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/NotesStrong.h"
#include "platform/TestSeams.h"

#include <QTest>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;

namespace {

const QStringList SomeNotes{QStringLiteral("Banca: 12345"), QString(),
                            QStringLiteral("Citt\u00E0 \u00A0 e \u20AC \U0001F512"),
                            QStringLiteral("ultima riga, un po' pi\u00F9 lunga delle altre")};
const QString Password = QStringLiteral("segreto");

// Quick stretching and small chunks, so damage can hit every part of a file; the program
// itself writes the defaults.
constexpr StrongParameters Small{1, 8, 16};

} // namespace

class MainCodingTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    StrongParameters m_saved;

    static void read() {
        Form1->Edit1_Pw->changeText(Password);
        Form1->BitBtn1_LeggiClick();
    }
    static void turn(platform::fakes::Answer answer) {
        platform::fakes::answerNextMessage(answer);
        Form1->Codifica1->click();
        QCOMPARE(platform::fakes::pendingAnswers(), 0);
    }
    static QString caption() { return Form1->GroupBox1->caption(); }

private slots:
    void init() {
        setUpProgram();
        writeSettings(defaultGroups(), quietSettings());
        m_saved = StrongSaveParameters;
        StrongSaveParameters = Small;
    }
    void cleanup() {
        StrongSaveParameters = m_saved;
        tearDownProgram();
    }

    void turnsAGroupToStrongAtItsNextSaveAndBack() {
        SaveNotes(0, Password, SomeNotes);
        startProgram();
        read();
        QCOMPARE(Form1->Memo1->lines(), SomeNotes);
        QCOMPARE(caption(), QStringLiteral(" Personali "));
        QVERIFY(Form1->Codifica1->isVisible());
        QCOMPARE(Form1->Codifica1->caption(), QStringLiteral("Codifica forte ..."));
        QCOMPARE(Form1->Codifica1->shortcutKey(), QKeySequence(Qt::Key_F9));

        turn(platform::fakes::Answer::Yes);
        QCOMPARE(caption(),
                 QStringLiteral(" Personali \u2013 codifica classica, forte dal prossimo "
                                "\"Salva\" "));
        QCOMPARE(Form1->Codifica1->caption(), QStringLiteral("Codifica classica ..."));
        QVERIFY2(notesFileCoding(NotesFileName(0)) == NotesCoding::Classic, "not before Salva");
        QVERIFY(Form1->unsavedEdits());

        Form1->BitBtn3_SalvaClick();
        QVERIFY(notesFileCoding(NotesFileName(0)) == NotesCoding::Strong);
        QVERIFY(notesFileCoding(backupFileName(NotesFileName(0), u"Old")) == NotesCoding::Classic);
        QCOMPARE(caption(), QStringLiteral(" Personali \u2013 codifica forte "));

        read();
        QCOMPARE(Form1->Memo1->lines(), SomeNotes);
        QCOMPARE(caption(), QStringLiteral(" Personali \u2013 codifica forte "));
        QCOMPARE(Form1->Codifica1->caption(), QStringLiteral("Codifica classica ..."));

        // Saved again untouched, it stays strong.
        Form1->BitBtn3_SalvaClick();
        QVERIFY(notesFileCoding(NotesFileName(0)) == NotesCoding::Strong);

        read();
        turn(platform::fakes::Answer::Yes);
        QCOMPARE(caption(),
                 QStringLiteral(" Personali \u2013 codifica forte, classica dal prossimo "
                                "\"Salva\" "));
        Form1->BitBtn3_SalvaClick();
        QVERIFY(notesFileCoding(NotesFileName(0)) == NotesCoding::Classic);
        QCOMPARE(caption(), QStringLiteral(" Personali "));
        read();
        QCOMPARE(Form1->Memo1->lines(), SomeNotes);
    }

    void answeringNoChangesNothingAndClassicStaysClassic() {
        SaveNotes(0, Password, SomeNotes);
        startProgram();
        read();
        turn(platform::fakes::Answer::No);
        QCOMPARE(caption(), QStringLiteral(" Personali "));
        QCOMPARE(Form1->Codifica1->caption(), QStringLiteral("Codifica forte ..."));
        QVERIFY(!Form1->unsavedEdits());
        Form1->BitBtn3_SalvaClick();
        QVERIFY(notesFileCoding(NotesFileName(0)) == NotesCoding::Classic);
    }

    // Only for notes that "Salva" can store: before a read, and after a wrong password, the
    // command is neither offered nor run by its key.
    void offeredOnlyWithNotesToSave() {
        SaveNotes(0, Password, SomeNotes);
        startProgram();
        QVERIFY(!Form1->Codifica1->isVisible());
        Form1->Edit1_Pw->changeText(QStringLiteral("sbagliata"));
        Form1->BitBtn1_LeggiClick();
        QVERIFY(!Form1->Codifica1->isVisible());
        QVERIFY(!Form1->Codifica1->isEnabledFlag());
        Form1->Codifica1->click(); // no question: none is answered
        QCOMPARE(platform::fakes::pendingAnswers(), 0);
        QVERIFY(!CodingChosen.has_value());
    }

    // Another group's caption tells its file's coding without a read.
    void theCaptionOfAGroupNotReadTellsItsCoding() {
        SaveNotes(1, Password, SomeNotes, nullptr, nullptr, NotesCoding::Strong);
        startProgram();
        Form1->RadioGroup1->setItemIndex(1);
        QCOMPARE(caption(), QStringLiteral(" Lavoro \u2013 codifica forte "));
        Form1->RadioGroup1->setItemIndex(0);
        QCOMPARE(caption(), QStringLiteral(" Personali "));
    }

    // When the system refuses to lock the memory of the password and the key, the program reads
    // on and the group box says so. In a child, where the lock can be refused.
    void sayWhenTheKeyCannotBeKeptOutOfSwap() {
        SaveNotes(0, Password, SomeNotes, nullptr, nullptr, NotesCoding::Strong);
        startProgram();
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2]{};
            ::syscall(SYS_capget, &header, caps);
            caps[0].effective &= ~(1u << CAP_IPC_LOCK);
            ::syscall(SYS_capset, &header, caps);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_MEMLOCK, &none);
            read();
            const bool readOn = Form1->Memo1->lines() == SomeNotes;
            const bool told =
                caption() == QStringLiteral(" Personali \u2013 codifica forte (memoria "
                                            "non protetta dallo swap) ");
            ::_exit((readOn ? 0 : 1) | (told ? 0 : 2));
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // 1: the notes were not read, 2: nothing said
        read();
        QCOMPARE(caption(), QStringLiteral(" Personali \u2013 codifica forte ")); // locked here
    }

    void aDamagedStrongFileShowsTheNoticeAndNothingElse_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a byte of the text changed") << "flip";
        QTest::newRow("cut at a chunk boundary") << "cut";
        QTest::newRow("two chunks swapped") << "swap";
        QTest::newRow("wrong password") << "password";
    }
    void aDamagedStrongFileShowsTheNoticeAndNothingElse() {
        QFETCH(QString, damage);
        SaveNotes(0, Password, SomeNotes, nullptr, nullptr, NotesCoding::Strong);
        QByteArray bytes = fileBytes(QStringLiteral("Vuvuzir.dat"));
        const qsizetype chunk = 16 + StrongTagBytes;
        const qsizetype second = StrongHeaderBytes + chunk;
        if (damage == u"flip")
            bytes[second + 3] = static_cast<char>(bytes[second + 3] ^ 4);
        else if (damage == u"cut")
            bytes.truncate(second + chunk);
        else if (damage == u"swap")
            bytes.replace(StrongHeaderBytes, 2 * chunk,
                          bytes.mid(second, chunk) + bytes.mid(StrongHeaderBytes, chunk));
        writeFile(QStringLiteral("Vuvuzir.dat"), bytes);
        startProgram();
        Form1->Edit1_Pw->changeText(damage == u"password" ? QStringLiteral("Segreto") : Password);
        Form1->BitBtn1_LeggiClick();
        QVERIFY(!ReadOk);
        QCOMPARE(Form1->Memo1->lines().value(5), QStringLiteral("Password non corretta"));
        QCOMPARE(Form1->Memo1->lines().size(), 8);
        for (const QString& line : SomeNotes)
            if (!line.isEmpty())
                QVERIFY(!Form1->Memo1->text().contains(line.left(5)));
        QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
    }

    // A planted header asking for more than the ceilings: the error box names the file and the
    // reason; nothing is shown, and nothing can be saved over it.
    void aRefusedHeaderIsReportedAndNothingShown() {
        SaveNotes(0, Password, SomeNotes, nullptr, nullptr, NotesCoding::Strong);
        QByteArray bytes = fileBytes(QStringLiteral("Vuvuzir.dat"));
        bytes[16] = 0x40; // memory: 4 GiB in KiB
        writeFile(QStringLiteral("Vuvuzir.dat"), bytes);
        startProgram();
        Form1->Edit1_Pw->changeText(Password);
        QVERIFY_THROWS_EXCEPTION(FileError, Form1->BitBtn1_LeggiClick());
        QVERIFY(Form1->Memo1->text().isEmpty());
        QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(!Form1->Codifica1->isVisible());
    }
};

QTEST_MAIN(MainCodingTest)
#include "main_coding_test.moc"
