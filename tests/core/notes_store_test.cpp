// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileHelpers.h"
#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Runs the notes store against real files in a temporary folder and judges it by the names, bytes
// and permission bits left there. The fixture points the app folder at that folder before a test
// body and clears the setting after it. Naming is checked row by row; saving and reading are
// checked by keeping a file's bytes, acting, then comparing, with readGroup collecting lines
// through ReadNotes' callback. SaveFailureTest adds a snapshot of the folder, which has to be
// taken after the fault's setup changes any entry and before the failing save. ReadPassword and
// CodeKey are globals shared with the store, so tests set known values before checking them.
bool runningAsRoot() {
    // The effective user is what counts for file access. Root passes over permission bits, so a
    // test that relies on chmod to cause a failure has to skip itself.
    return ::geteuid() == 0;
}

struct ReadResult {
    QStringList lines;
    bool verified = false;
};

// Lines handed over before a failed check stay in the result, so a test can look at both the
// verdict and what came out before it.
ReadResult readGroup(int groupIndex, const QString& password) {
    ReadResult result;
    result.verified =
        ReadNotes(groupIndex, password, [&](QString&& line) { result.lines.append(line); });
    return result;
}

class NotesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The app folder is given with its closing slash, and the naming tests expect exactly one
        // slash between folder and file name.
        setAppFolder(m_dir.path() + QLatin1Char('/'));
        // Globals outlive a test, since googletest runs the tests of one process one after
        // another. Both resets come before the body so that it doesn't start from what an earlier
        // test left.
        resetStoreState();
        resetCodecState();
    }
    void TearDown() override {
        // Give back write access the fault tests took away, so the folder can be removed.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        // TearDown runs before m_dir is destroyed, so the setting is gone before the folder it
        // named.
        setAppFolder(QString());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden entries are included because the lock file's name starts with a dot. Sorting by name
    // lets callers compare the result with a literal list.
    QStringList folderEntries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The question mark stands for exactly one character, so Vuvuzir.Sv0 matches while Vuvuzir.Old
    // and another group's Vuvuzir1.Sv0 do not.
    QStringList svBackups() const {
        return QDir(m_dir.path()).entryList({QStringLiteral("Vuvuzir.Sv?")}, QDir::Files);
    }

    QTemporaryDir m_dir;
};

} // namespace

// --- Names ------------------------------------------------------------------------------------

struct NameRow {
    // Also becomes the suffix of the test's name, so it must be unique among the rows and hold no
    // spaces or punctuation.
    const char* name;
    int groupIndex;
    const char* bareName;
};
// Googletest finds this overload through the row's namespace when it prints a parameter; without
// it a failure would show the row as raw bytes.
void PrintTo(const NameRow& row, std::ostream* os) {
    *os << row.name;
}

// Takes WithParamInterface rather than TestWithParam, because NotesStoreTest already derives from
// ::testing::Test and a second such base would be ambiguous.
class NotesFileNameTest : public NotesStoreTest, public ::testing::WithParamInterface<NameRow> {};

// The number in the name is the group index itself, left out for 0: index 3 gives Vuvuzir3.dat,
// while 0 and -1 both give Vuvuzir.dat.
TEST_P(NotesFileNameTest, NamesTheFileInTheProgramFolderByPosition) {
    EXPECT_EQ(NotesFileName(GetParam().groupIndex),
              m_dir.path() + QLatin1Char('/') + QLatin1String(GetParam().bareName));
}

INSTANTIATE_TEST_SUITE_P(Groups, NotesFileNameTest,
                         ::testing::Values(NameRow{"NoGroupSelected", -1, "Vuvuzir.dat"},
                                           NameRow{"FirstGroup", 0, "Vuvuzir.dat"},
                                           NameRow{"SecondGroup", 1, "Vuvuzir1.dat"},
                                           NameRow{"FourthGroup", 3, "Vuvuzir3.dat"},
                                           NameRow{"EleventhGroup", 10, "Vuvuzir10.dat"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BackupNameRow {
    const char* name;
    const char* notesPath;
    const char* extension;
    const char* expected;
};
void PrintTo(const BackupNameRow& row, std::ostream* os) {
    *os << row.name;
}

// Needs no temporary folder: the expected names follow from the text of the path, and the paths in
// the rows need not exist.
class BackupFileNameTest : public ::testing::TestWithParam<BackupNameRow> {};

// What follows the last dot of the file name is replaced, so /p/a.b.dat becomes /p/a.b.Old. A dot
// in a folder's name doesn't count: /p.q/notes has no extension and gets .Old appended.
TEST_P(BackupFileNameTest, ReplacesTheExtension) {
    const BackupNameRow& row = GetParam();
    EXPECT_EQ(backupFileName(QString::fromUtf8(row.notesPath), QString::fromUtf8(row.extension)),
              QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, BackupFileNameTest,
    ::testing::Values(BackupNameRow{"Old", "/p/Vuvuzir.dat", "Old", "/p/Vuvuzir.Old"},
                      BackupNameRow{"Sv", "/p/Vuvuzir3.dat", "Sv7", "/p/Vuvuzir3.Sv7"},
                      BackupNameRow{"LastDotOnly", "/p/a.b.dat", "Old", "/p/a.b.Old"},
                      BackupNameRow{"DotInFolderOnly", "/p.q/notes", "Old", "/p.q/notes.Old"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(backupFileNames, AreTheOldCopyThenSv0ToSv9) {
    const QStringList names = backupFileNames(QStringLiteral("/p/Vuvuzir1.dat"));
    // One Old name plus ten Sv names. This is an ASSERT because front(), names[1] and back() need
    // a list that is long enough.
    ASSERT_EQ(names.size(), 11);
    EXPECT_EQ(names.front(), QStringLiteral("/p/Vuvuzir1.Old"));
    EXPECT_EQ(names[1], QStringLiteral("/p/Vuvuzir1.Sv0"));
    EXPECT_EQ(names.back(), QStringLiteral("/p/Vuvuzir1.Sv9"));
}

// --- Saving and reading -----------------------------------------------------------------------

TEST_F(NotesStoreTest, FirstSaveCreatesAPrivateFileAndNoBackup) {
    SaveNotes(0, QStringLiteral("segreto"), {"prima", "seconda"});
    // Beside it only the lock file that every read and save of it takes.
    EXPECT_EQ(folderEntries(), (QStringList{".Vuvuzir.dat.lock", "Vuvuzir.dat"}));
    EXPECT_EQ(modeOf(path("Vuvuzir.dat")), 0600u);
    // A successful save leaves its password in ReadPassword, which the save failure tests build on
    // when they expect the old one to remain.
    EXPECT_EQ(ReadPassword, QStringLiteral("segreto"));
}

TEST_F(NotesStoreTest, SecondSaveBacksUpExactlyThePreviousBytes) {
    SaveNotes(0, QStringLiteral("segreto"), {"prima versione"});
    const QByteArray first = bytesOf(path("Vuvuzir.dat"));
    SaveNotes(0, QStringLiteral("segreto"), {"seconda versione", "con due righe"});

    // Gives the comparisons below their meaning: if both saves wrote the same bytes, a backup of
    // the new file would pass as one of the old.
    EXPECT_NE(bytesOf(path("Vuvuzir.dat")), first);
    EXPECT_EQ(bytesOf(path("Vuvuzir.Old")), first);
    const QStringList sv = svBackups();
    // Stops here unless there is one Sv backup, since front() must not be called on an empty list.
    ASSERT_EQ(sv.size(), 1) << sv.join(' ').toStdString();
    EXPECT_EQ(bytesOf(path(sv.front())), first);
    EXPECT_EQ(modeOf(path("Vuvuzir.Old")), 0600u);
    EXPECT_EQ(modeOf(path(sv.front())), 0600u);
}

TEST_F(NotesStoreTest, BackupsAreTakenEvenFromAFileOthersCouldRead) {
    // These bytes are no encoded notes. The backup is expected to carry them over as they are,
    // without a password or any decoding.
    writePlain(path("Vuvuzir2.dat"), "old bytes");
    // The wider mode is set by hand so that a backup which merely took over its source's bits
    // would end up 0644 and fail the check for 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(path("Vuvuzir2.dat")).constData(), 0644), 0);
    MakeBackups(2);
    EXPECT_EQ(bytesOf(path("Vuvuzir2.Old")), QByteArray("old bytes"));
    EXPECT_EQ(modeOf(path("Vuvuzir2.Old")), 0600u) << "backups hold private notes";
}

TEST_F(NotesStoreTest, BackingUpTheSameFileTwiceLeavesOnlyTheBackups) {
    // A save that failed after its backups leaves backups that already are the notes file; the
    // next save backs up the same file again.
    SaveNotes(0, QStringLiteral("pw"), {"prima"});
    const QByteArray saved = bytesOf(path("Vuvuzir.dat"));
    MakeBackups(0);
    MakeBackups(0);
    for (const QString& entry : folderEntries())
        EXPECT_FALSE(entry.endsWith(QStringLiteral(".tmp"))) << entry.toStdString();
    EXPECT_EQ(bytesOf(path("Vuvuzir.Old")), saved);
    // Saves once more after the repeated backups. If Vuvuzir.Old shared its storage with a notes
    // file written in place, it would now hold the new bytes instead of those of "prima".
    SaveNotes(0, QStringLiteral("pw"), {"seconda"});
    EXPECT_EQ(bytesOf(path("Vuvuzir.Old")), saved) << "a backup never follows the new notes";
}

// Notes kept in a synced folder and linked into the program folder: the save updates the notes
// there and leaves the link; the backups beside the link hold the previous notes themselves.
TEST_F(NotesStoreTest, SaveThroughALinkUpdatesItsTargetAndBacksUpBesideTheLink) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("synced"));
    SaveNotes(0, QStringLiteral("pw"), {"prima"});
    ASSERT_TRUE(QFile::rename(path("Vuvuzir.dat"), path("synced/Vuvuzir.dat")));
    // The link's text is relative, so the system resolves it from the folder that holds the link.
    // symLinkTarget() gives an absolute path, hence the comparison with the full path further
    // down.
    ASSERT_EQ(::symlink("synced/Vuvuzir.dat", QFile::encodeName(path("Vuvuzir.dat")).constData()),
              0);
    const QByteArray previous = bytesOf(path("synced/Vuvuzir.dat"));

    SaveNotes(0, QStringLiteral("pw"), {"seconda"});

    EXPECT_EQ(QFileInfo(path("Vuvuzir.dat")).symLinkTarget(), path("synced/Vuvuzir.dat"))
        << "the link must stay a link";
    const ReadResult read = readGroup(0, QStringLiteral("pw"));
    EXPECT_TRUE(read.verified);
    EXPECT_EQ(read.lines, QStringList{"seconda"});
    EXPECT_NE(bytesOf(path("synced/Vuvuzir.dat")), previous);
    EXPECT_EQ(modeOf(path("synced/Vuvuzir.dat")), 0600u);
    EXPECT_EQ(bytesOf(path("Vuvuzir.Old")), previous);
    EXPECT_FALSE(QFileInfo(path("Vuvuzir.Old")).isSymLink());
    ASSERT_EQ(svBackups().size(), 1);
    EXPECT_EQ(bytesOf(path(svBackups().front())), previous);
    // The lock lies beside the notes themselves, where a program in another folder linking to
    // them takes it too.
    EXPECT_EQ(QDir(path("synced"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{".Vuvuzir.dat.lock", "Vuvuzir.dat"}));
}

TEST_F(NotesStoreTest, SaveTellsWhetherThePreviousFileWasKept) {
    // With no file there yet, nothing could be lost, and the result differs from NoneKept, where
    // previous notes existed but no backup name could take them.
    EXPECT_EQ(SaveNotes(0, QStringLiteral("pw"), {"prima"}), Backups::NoneToKeep);
    EXPECT_EQ(SaveNotes(0, QStringLiteral("pw"), {"seconda"}), Backups::Kept);
    // Every backup name taken by a folder of someone's: the notes are saved all the same, the
    // folders stay as they were, and the save says that nothing kept the previous notes.
    for (const QString& name : backupFileNames(path("Vuvuzir.dat"))) {
        // The second save left plain files under some of these names, and a folder can't be made
        // where a file stands. For a name not in use, remove() just returns false.
        QFile::remove(name);
        // The inner folder keeps the outer one from being empty, so a plain rmdir can't clear it
        // away, and its presence afterwards shows that nothing was replaced.
        ASSERT_TRUE(QDir().mkpath(name + QStringLiteral("/dentro")));
    }
    EXPECT_EQ(SaveNotes(0, QStringLiteral("pw"), {"terza"}), Backups::NoneKept);
    EXPECT_EQ(readGroup(0, QStringLiteral("pw")).lines, QStringList{"terza"});
    for (const QString& name : backupFileNames(path("Vuvuzir.dat")))
        EXPECT_TRUE(QFileInfo(name + QStringLiteral("/dentro")).isDir()) << name.toStdString();
    for (const QString& entry : folderEntries())
        EXPECT_FALSE(entry.endsWith(QStringLiteral(".keep")) ||
                     entry.endsWith(QStringLiteral(".tmp")))
            << entry.toStdString();
}

TEST_F(NotesStoreTest, EmptyEditorGivesAZeroByteFileAfterBackingUpThePreviousOne) {
    SaveNotes(1, QStringLiteral("pw"), {"qualcosa"});
    const QByteArray previous = bytesOf(path("Vuvuzir1.dat"));
    SaveNotes(1, QStringLiteral("pw"), {});
    // Existence is checked apart from the bytes, since an empty array by itself doesn't prove that
    // a file is there.
    EXPECT_TRUE(QFile::exists(path("Vuvuzir1.dat")));
    EXPECT_EQ(bytesOf(path("Vuvuzir1.dat")), QByteArray());
    EXPECT_EQ(bytesOf(path("Vuvuzir1.Old")), previous);
}

TEST_F(NotesStoreTest, SavedLinesReadBackWhole) {
    // Empty strings at both ends would reveal a lost first or last line, the emoji takes two
    // UTF-16 units, and the third line is 7001 units long.
    const QStringList lines{"", QString::fromUtf16(u"perché \U0001F600"),
                            QString(7000, QChar(u'z')) + QStringLiteral("!"), ""};
    SaveNotes(4, QStringLiteral("chiave"), lines);
    // The save has already set ReadPassword to the same value, so it is cleared to make the last
    // check depend on the read.
    ReadPassword.clear();

    const ReadResult read = readGroup(4, QStringLiteral("chiave"));
    EXPECT_TRUE(read.verified);
    EXPECT_EQ(read.lines, lines);
    EXPECT_EQ(ReadPassword, QStringLiteral("chiave"));
}

TEST_F(NotesStoreTest, FailedCheckStillSetsReadPassword) {
    SaveNotes(0, QStringLiteral("giusta"), {"conto corrente", "pin"});
    ReadPassword = QStringLiteral("before");

    const ReadResult read = readGroup(0, QStringLiteral("sbagliata"));
    EXPECT_FALSE(read.verified);
    // The file holds two lines, so a count of one shows that reading stops at the line where the
    // check fails.
    EXPECT_EQ(read.lines.size(), 1) << "the failing line is handed over, nothing after it";
    EXPECT_EQ(ReadPassword, QStringLiteral("sbagliata"));
}

TEST_F(NotesStoreTest, EmptyPasswordReadsNothingAndChangesNothing) {
    SaveNotes(0, QStringLiteral("pw"), {"riga"});
    ReadPassword = QStringLiteral("pw");
    int handed = 0;
    // True here means that no check failed, not that notes were read: the callback is never run
    // and ReadPassword keeps its value.
    EXPECT_TRUE(ReadNotes(0, QString(), [&](QString&&) { ++handed; }));
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(ReadPassword, QStringLiteral("pw"));
}

TEST_F(NotesStoreTest, EmptyPasswordSaveIsRefusedBeforeTouchingAnything) {
    SaveNotes(0, QStringLiteral("pw"), {"riga"});
    const QByteArray before = bytesOf(path("Vuvuzir.dat"));
    // Kept so that a backup taken before the password was checked would show up as an additional
    // name.
    const QStringList entries = folderEntries();
    EXPECT_THROW(SaveNotes(0, QString(), {"altro"}), std::invalid_argument);
    EXPECT_EQ(bytesOf(path("Vuvuzir.dat")), before);
    EXPECT_EQ(folderEntries(), entries);
}

TEST_F(NotesStoreTest, ReadsAWriteProtectedFileInAWriteProtectedFolder) {
    SaveNotes(0, QStringLiteral("pw"), {"solo lettura"});
    ASSERT_EQ(::chmod(QFile::encodeName(path("Vuvuzir.dat")).constData(), 0400), 0);
    // Mode 0500 still allows lookups but no new entries. The lock file is already there from the
    // save above, so it need not be created.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0500), 0);

    const ReadResult read = readGroup(0, QStringLiteral("pw"));
    EXPECT_TRUE(read.verified);
    EXPECT_EQ(read.lines, QStringList{"solo lettura"});
}

// --- Files that cannot be read or written -----------------------------------------------------

TEST_F(NotesStoreTest, FileThatCannotBeReadThrowsAndChangesNothing) {
    // A folder where the notes file should be: it exists, yet no one can read it as a file.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Vuvuzir.dat"));
    // Both globals get a marker value unlike the password passed in, so a change made before the
    // failure would be noticed.
    ReadPassword = QStringLiteral("earlier");
    CodeKey = QStringLiteral("earlier");
    int handed = 0;
    try {
        ReadNotes(0, QStringLiteral("new"), [&](QString&&) { ++handed; });
        FAIL() << "reading a folder must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), path("Vuvuzir.dat"));
        // EISDIR is the system's error for reading a directory as a file.
        EXPECT_EQ(error.reason(), FileError::systemReason(EISDIR));
    }
    EXPECT_EQ(handed, 0);
    EXPECT_EQ(ReadPassword, QStringLiteral("earlier"));
    EXPECT_EQ(CodeKey, QStringLiteral("earlier"));
}

TEST_F(NotesStoreTest, UnreadableFileThrowsWithTheSystemsReason) {
    if (runningAsRoot())
        GTEST_SKIP() << "root reads a file whatever its permission bits; the folder-in-place "
                        "test covers an unreadable notes file for root";
    SaveNotes(0, QStringLiteral("pw"), {"riga"});
    // With mode 0 even the owner may not open the file, which gives EACCES.
    ASSERT_EQ(::chmod(QFile::encodeName(path("Vuvuzir.dat")).constData(), 0), 0);
    try {
        readGroup(0, QStringLiteral("pw"));
        FAIL() << "an unreadable file must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), path("Vuvuzir.dat"));
        EXPECT_EQ(error.reason(), FileError::systemReason(EACCES));
    }
}

// The state a failed save must leave alone: the old notes file, its backups, the password.
class SaveFailureTest : public NotesStoreTest {
protected:
    // The first save has nothing to back up, so it takes a second to fill the folder with backups.
    // Both use "old", the password expectUntouched looks for.
    void saveTwice() {
        SaveNotes(0, QStringLiteral("old"), {"prima"});
        SaveNotes(0, QStringLiteral("old"), {"seconda"});
        snapshot();
    }
    void snapshot() {
        m_file = bytesOf(path("Vuvuzir.dat"));
        m_entries = folderEntries();
        // A test may take a second snapshot after changing the folder. Without clearing, the
        // contents would no longer line up index by index with m_entries.
        m_backups.clear();
        for (const QString& entry : m_entries)
            m_backups.append(bytesOf(path(entry)));
    }
    void expectUntouched() {
        EXPECT_EQ(bytesOf(path("Vuvuzir.dat")), m_file);
        EXPECT_EQ(folderEntries(), m_entries) << "no temporary file or new backup stays behind";
        // Goes through the names of the snapshot; entries that have since been added are caught by
        // the comparison of the two lists above.
        for (qsizetype i = 0; i < m_entries.size(); ++i)
            EXPECT_EQ(bytesOf(path(m_entries[i])), m_backups[i]) << m_entries[i].toStdString();
        EXPECT_EQ(ReadPassword, QStringLiteral("old"));
    }
    void expectSaveFails(int expectedError) {
        try {
            // The password differs from the "old" of the earlier saves, so setting ReadPassword
            // before the save has succeeded would be seen.
            SaveNotes(0, QStringLiteral("new"), {"terza versione"});
            FAIL() << "the save must report its failure";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), path("Vuvuzir.dat"));
            EXPECT_EQ(error.reason(), FileError::systemReason(expectedError));
        }
    }

    QByteArray m_file;
    QStringList m_entries;
    QList<QByteArray> m_backups;
};

TEST_F(SaveFailureTest, ReadOnlyFolderFailsAndLeavesFileAndBackupsUntouched) {
    if (runningAsRoot())
        GTEST_SKIP() << "root writes into a read-only folder; the other save failure tests use "
                        "faults that bind root too";
    saveTwice();
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0500), 0);
    expectSaveFails(EACCES);
    expectUntouched();
}

TEST_F(SaveFailureTest, FolderInPlaceOfTheNotesFileFailsCleanly) {
    // The notes file replaced by a folder: no backup can be read from it and the rename over it
    // fails after the temporary file was written. Root cannot write over a folder either.
    saveTwice();
    ASSERT_TRUE(QFile::remove(path("Vuvuzir.dat")));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("Vuvuzir.dat"));
    // Replaces the snapshot from saveTwice(), which still describes a plain file under this name.
    snapshot();
    expectSaveFails(EISDIR);
    expectUntouched();
}

// A full disk, simulated by the file size limit (which binds root too), in a child process so the
// limit does not reach the test runner. The small backups still fit; the big notes do not.
TEST_F(SaveFailureTest, WriteThatRunsOutOfRoomKeepsThePreviousFileWhole) {
    saveTwice();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit. Returning would run the fixture's cleanup, deleting
    // the folder the parent still checks, and then go on with the remaining tests.
    if (child == 0) {
        // By default SIGXFSZ ends the process. Once it is ignored, the write that passes the limit
        // fails with EFBIG, which the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Stays 10 if SaveNotes returns without throwing.
        int code = 10;
        try {
            SaveNotes(0, QStringLiteral("new"), {QString(100'000, QChar(u'x'))});
        } catch (const FileError& error) {
            // ReadPassword has to be checked here: after the fork the child has its own copy of
            // the globals, and the parent's would look unchanged whatever happened.
            code = error.reason() != FileError::systemReason(EFBIG) ? 11
                   : ReadPassword != QStringLiteral("old")          ? 12
                                                                    : 0;
        } catch (...) {
            code = 13;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no error, 11: wrong reason, 12: ReadPassword changed, 13: other exception";

    // The backups are taken only once the new file is complete: the failed save took none, so
    // Vuvuzir.Old still holds the version before the last good save.
    expectUntouched();
}
