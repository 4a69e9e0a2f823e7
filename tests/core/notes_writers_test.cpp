// SPDX-License-Identifier: GPL-3.0-or-later
// Notes files that more than one writer touches: another program's save between a read and a
// save, the lock both programs take, a program stuck holding it, backup names planted as links,
// notes the user may not write, temporary files a killed save left behind, and two processes
// saving one group in a loop. Other processes are real ones (fork), so locks and kills are what
// the system makes of them.

#include "../common/Permissions.h"
#include "FileHelpers.h"
#include "core/FileError.h"
#include "core/FileIdentity.h"
#include "core/FileLock.h"
#include "core/NotesStore.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::testing;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("chiave");

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

int waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// The lines of a notes file, or nullopt when they do not all pass their check.
std::optional<QStringList> readLines(const QString& path, FileIdentity* identity = nullptr) {
    QStringList lines;
    if (!readNotesFile(
            path, kPassword, [&](QString&& line) { lines.append(line); }, identity))
        return std::nullopt;
    return lines;
}

// Puts a file's times back to what they were, as a tool copying in place with its times does.
void setTimes(const QString& path, const struct stat& from) {
    const timespec times[2] = {from.st_atim, from.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(path).constData(), times, 0), 0);
}

struct stat statOf(const QString& path) {
    struct stat info {};
    ::stat(encoded(path).constData(), &info);
    return info;
}

// The same bytes count: rewrites the file in place, without a rename, as a program that opens
// and truncates it does.
void rewriteInPlace(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A child process that holds a file's lock and then stops, as a program that hangs does. Killed
// (and its lock given back by the system) when the test is done with it.
class StuckHolder final {
public:
    StuckHolder(const QString& path, FileLock::Mode mode) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            FileLock::setPatience(0ms);
            std::optional<FileLock> lock;
            try {
                lock.emplace(path, mode);
            } catch (...) {
                ::_exit(1);
            }
            const char held = lock->held() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &held, 1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        m_held = ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~StuckHolder() { release(); }
    StuckHolder(const StuckHolder&) = delete;
    StuckHolder& operator=(const StuckHolder&) = delete;

    bool held() const { return m_held; }
    void release() {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGKILL);
        waitForChild(m_child);
        m_child = -1;
    }

private:
    pid_t m_child = -1;
    bool m_held = false;
};

class WritersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_outside.isValid());
        setAppFolder(m_dir.path() + QLatin1Char('/'));
        resetStoreState();
        resetCodecState();
        FileLock::setPatience(300ms);
    }
    void TearDown() override {
        FileLock::setPatience(2000ms);
        setAppFolder(QString());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString notes() const { return path(QStringLiteral("Vuvuzir.dat")); }
    QStringList entries() const {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // Every name in the folder with its bytes (a link's own target for a link).
    QMap<QString, QByteArray> snapshot() const {
        QMap<QString, QByteArray> files;
        for (const QString& entry : entries()) {
            const QFileInfo info(path(entry));
            files[entry] = info.isSymLink() ? "link to " + encoded(info.symLinkTarget())
                                            : bytesOf(path(entry));
        }
        return files;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
};

} // namespace

// --- What a file is ---------------------------------------------------------------------------

struct IdentityRow {
    const char* name;
    std::function<void(const QString& path)> change;
    bool sameByContent; // judged with the digest of the bytes read
    bool sameByTimes;   // judged without reading the file
};
void PrintTo(const IdentityRow& row, std::ostream* os) {
    *os << row.name;
}

class IdentityTest : public ::testing::TestWithParam<IdentityRow> {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir;
};

TEST_P(IdentityTest, TellsWhetherTheFileIsStillTheOneSeen) {
    const IdentityRow& row = GetParam();
    const QString file = m_dir.filePath(QStringLiteral("a.dat"));
    writePlain(file, "first content");
    // Old enough that a change made now has another modification time, unless put back.
    const timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded(file).constData(), old, 0), 0);

    // Past the file system's clock step: from now on the times vouch for the bytes.
    std::this_thread::sleep_for(100ms);

    FileIdentity seen;
    EXPECT_EQ(readWithIdentity(file, seen), QByteArray("first content"));
    EXPECT_TRUE(timesVouch(seen));
    const FileIdentity seenByTimes = currentIdentity(file, Digest::Never);
    EXPECT_TRUE(seenByTimes.digest.isEmpty());
    EXPECT_EQ(currentIdentity(file, Digest::WhenTimesDoNotVouch).digest, QByteArray());
    std::this_thread::sleep_for(20ms); // a change now has a time of its own
    row.change(file);

    FileIdentity current;
    EXPECT_EQ(stillTheSame(seen, file, current), row.sameByContent);
    // current tells what the file is now; its bytes were read only where the times could not
    // tell.
    EXPECT_EQ(current,
              currentIdentity(file, current.digest.isEmpty() ? Digest::Never : Digest::Always));
    EXPECT_EQ(stillTheSame(seenByTimes, file, current), row.sameByTimes);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IdentityTest,
    ::testing::Values(
        IdentityRow{"untouched", [](const QString&) {}, true, true},
        IdentityRow{"read by another program",
                    [](const QString& f) { EXPECT_EQ(bytesOf(f), "first content"); }, true, true},
        IdentityRow{"replaced by a rename with the very same bytes",
                    [](const QString& f) {
                        const struct stat before = statOf(f);
                        writePlain(f + ".new", "first content");
                        setTimes(f + ".new", before);
                        ASSERT_TRUE(
                            ::rename(encoded(f + ".new").constData(), encoded(f).constData()) == 0);
                    },
                    false, false},
        IdentityRow{"rewritten in place, same size, time put back",
                    [](const QString& f) {
                        const struct stat before = statOf(f);
                        rewriteInPlace(f, "other content");
                        setTimes(f, before);
                    },
                    false, false},
        IdentityRow{"the same bytes written in place, time put back",
                    [](const QString& f) {
                        const struct stat before = statOf(f);
                        rewriteInPlace(f, "first content");
                        setTimes(f, before);
                    },
                    true, false},
        IdentityRow{"only its permissions changed",
                    [](const QString& f) { ::chmod(encoded(f).constData(), 0640); }, true, false},
        IdentityRow{
            "only its time changed",
            [](const QString& f) { ::utimensat(AT_FDCWD, encoded(f).constData(), nullptr, 0); },
            false, false},
        IdentityRow{"grown by a line",
                    [](const QString& f) { rewriteInPlace(f, "first content\nx"); }, false, false},
        IdentityRow{"removed", [](const QString& f) { QFile::remove(f); }, false, false}),
    [](const ::testing::TestParamInfo<IdentityRow>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Right after a change the file system's clock may not have stepped yet, so a further change
// could keep the times: then only the bytes tell.
TEST(Identity, TimesThatCannotVouchLeaveItToTheBytes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.dat"));
    writePlain(file, "content");
    FileIdentity fresh;
    readWithIdentity(file, fresh);
    EXPECT_FALSE(timesVouch(fresh)) << "taken right after the file was written";
    EXPECT_FALSE(currentIdentity(file, Digest::WhenTimesDoNotVouch).digest.isEmpty());

    FileIdentity current;
    EXPECT_TRUE(stillTheSame(fresh, file, current));
    FileIdentity otherBytes = fresh;
    otherBytes.digest = ContentDigest::of("other content");
    EXPECT_FALSE(stillTheSame(otherBytes, file, current)) << "the bytes were compared";
    FileIdentity withoutBytes = fresh;
    withoutBytes.digest.clear();
    EXPECT_FALSE(stillTheSame(withoutBytes, file, current)) << "nothing could tell: changed";

    // The same identities, taken long after the change: the times tell, the bytes are not read.
    otherBytes.takenNs = withoutBytes.takenNs = fresh.changedNs + 10'000'000'000;
    EXPECT_TRUE(stillTheSame(otherBytes, file, current));
    EXPECT_TRUE(stillTheSame(withoutBytes, file, current));
}

TEST(Identity, AFileThatDidNotExistIsNoLongerTheSameOnceCreated) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.dat"));
    const FileIdentity none = currentIdentity(file, Digest::Always);
    EXPECT_FALSE(none.exists);
    FileIdentity current;
    EXPECT_TRUE(stillTheSame(none, file, current));
    writePlain(file, "");
    EXPECT_FALSE(stillTheSame(none, file, current));
    EXPECT_TRUE(current.exists);
}

// --- Another program's save between a read and a save --------------------------------------------

struct OtherWriterRow {
    const char* name;
    bool fileBeforeRead;
    // What another program does to the notes file after the read.
    std::function<void(const QString& notes)> otherWriter;
};
void PrintTo(const OtherWriterRow& row, std::ostream* os) {
    *os << row.name;
}

class OtherWriterTest : public WritersTest, public ::testing::WithParamInterface<OtherWriterRow> {};

TEST_P(OtherWriterTest, SaveRefusesToReplaceWhatItDidNotReadUntilTold) {
    const OtherWriterRow& row = GetParam();
    if (row.fileBeforeRead) {
        SaveNotes(0, kPassword, {"prima"});
        SaveNotes(0, kPassword, {"seconda"});
    }
    FileIdentity seen;
    if (row.fileBeforeRead) {
        ASSERT_EQ(readLines(notes(), &seen), QStringList{"seconda"});
    }
    row.otherWriter(notes());
    ReadPassword = QStringLiteral("letta");
    const QMap<QString, QByteArray> before = snapshot();

    try {
        SaveNotes(0, kPassword, {"mia"}, &seen);
        FAIL() << "the other writer's version must not be replaced without a word";
    } catch (const NotesFileChanged& change) {
        EXPECT_EQ(change.fileName(), notes());
        EXPECT_EQ(change.current(), currentIdentity(notes(), Digest::Always));
    }
    EXPECT_EQ(snapshot(), before) << "nothing written, no backup taken";
    EXPECT_EQ(ReadPassword, QStringLiteral("letta"));

    // Told to replace what is there now, the save goes ahead.
    FileIdentity now = currentIdentity(notes(), Digest::Always);
    FileIdentity saved;
    SaveNotes(0, kPassword, {"mia"}, &now, &saved);
    EXPECT_EQ(readLines(notes()), QStringList{"mia"});
    EXPECT_EQ(saved, currentIdentity(notes(), Digest::Never))
        << "what the file is after the own save, by its times";
    if (now.exists) {
        EXPECT_EQ(bytesOf(path("Vuvuzir.Old")), before.value("Vuvuzir.dat"))
            << "the replaced version is kept as the backup";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OtherWriterTest,
    ::testing::Values(
        OtherWriterRow{"AnotherSaveRenamedOverIt", true,
                       [](const QString& n) { saveNotesFile(n, kPassword, {"dell'altro"}); }},
        OtherWriterRow{"RewrittenInPlaceWithTheSameSizeAndTime", true,
                       [](const QString& n) {
                           const struct stat before = statOf(n);
                           CodeKey = kPassword;
                           const QByteArray other = EncodeNotes({"sesonda"});
                           ASSERT_EQ(other.size(), before.st_size);
                           rewriteInPlace(n, other);
                           setTimes(n, before);
                       }},
        OtherWriterRow{"Removed", true, [](const QString& n) { QFile::remove(n); }},
        OtherWriterRow{"CreatedWhereThereWasNone", false,
                       [](const QString& n) { saveNotesFile(n, kPassword, {"nuova"}); }}),
    [](const ::testing::TestParamInfo<OtherWriterRow>& info) { return info.param.name; });

TEST_F(WritersTest, SaveOfWhatWasReadAndNothingElseGoesAheadWithoutComplaint) {
    SaveNotes(0, kPassword, {"prima"});
    FileIdentity seen;
    ASSERT_TRUE(readLines(notes(), &seen));
    // Others reading it, and its permissions changed, are no change of the notes.
    ASSERT_TRUE(readLines(notes()));
    ASSERT_EQ(::chmod(encoded(notes()).constData(), 0640), 0);
    FileIdentity saved;
    SaveNotes(0, kPassword, {"seconda"}, &seen, &saved);
    EXPECT_EQ(readLines(notes()), QStringList{"seconda"});

    // What the own save left is what a later save expects: another program's save after it is
    // not replaced without a word.
    EXPECT_EQ(saved, currentIdentity(notes(), Digest::Never));
    saveNotesFile(notes(), kPassword, {"dell'altro"});
    EXPECT_THROW(SaveNotes(0, kPassword, {"terza"}, &saved), NotesFileChanged);
    EXPECT_EQ(readLines(notes()), QStringList{"dell'altro"});
}

// --- The lock ---------------------------------------------------------------------------------

TEST_F(WritersTest, AProgramStuckHoldingTheLockMakesReadsAndSavesReportBusyNotHang) {
    SaveNotes(0, kPassword, {"prima"});
    const QMap<QString, QByteArray> before = snapshot();
    {
        StuckHolder stuck(notes(), FileLock::Mode::Exclusive);
        ASSERT_TRUE(stuck.held());
        try {
            SaveNotes(0, kPassword, {"seconda"});
            FAIL() << "a save may not go on under another writer's lock";
        } catch (const FileBusyError& busy) {
            EXPECT_EQ(busy.fileName(), notes());
        }
        EXPECT_THROW(readLines(notes()), FileBusyError);
        EXPECT_EQ(snapshot(), before);
    }
    // The stuck program gone, its lock went with it.
    SaveNotes(0, kPassword, {"seconda"});
    EXPECT_EQ(readLines(notes()), QStringList{"seconda"});
}

TEST_F(WritersTest, ReadersShareTheLockAndKeepASaveOut) {
    SaveNotes(0, kPassword, {"prima"});
    StuckHolder reader(notes(), FileLock::Mode::Shared);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(readLines(notes()), QStringList{"prima"}) << "readers do not exclude each other";
    EXPECT_THROW(SaveNotes(0, kPassword, {"seconda"}), FileBusyError);
    EXPECT_EQ(readLines(notes()), QStringList{"prima"});
}

// A read never leaves a file behind: no lock file where none was (a backup read to restore it,
// notes on a medium that is not to be written).
TEST_F(WritersTest, ReadingMakesNoLockFile) {
    SaveNotes(0, kPassword, {"prima"});
    QFile::copy(notes(), path("copia.dat"));
    const QStringList before = entries();
    EXPECT_EQ(readLines(path("copia.dat")), QStringList{"prima"});
    EXPECT_THROW(readLines(path("Vuvuzir.Old")), FileError) << "the first save took no backup";
    EXPECT_EQ(entries(), before);
}

TEST_F(WritersTest, ALockHeldBrieflyIsWaitedFor) {
    SaveNotes(0, kPassword, {"prima"});
    FileLock::setPatience(5000ms);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const FileLock lock(notes(), FileLock::Mode::Exclusive);
        std::this_thread::sleep_for(300ms);
        ::_exit(0);
    }
    // Until the child holds the lock.
    for (int i = 0; i < 500; ++i) {
        FileLock::setPatience(0ms);
        try {
            const FileLock probe(notes(), FileLock::Mode::Exclusive);
        } catch (const FileBusyError&) {
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    FileLock::setPatience(5000ms);
    SaveNotes(0, kPassword, {"seconda"});
    EXPECT_EQ(readLines(notes()), QStringList{"seconda"});
    EXPECT_EQ(WEXITSTATUS(waitForChild(child)), 0);
}

TEST_F(WritersTest, ALinkPlantedAsTheLockFileIsNeverFollowed) {
    SaveNotes(0, kPassword, {"prima"});
    const QString outside = m_outside.filePath(QStringLiteral("victim"));
    writePlain(outside, "not the program's");
    const mode_t outsideMode = modeOf(outside);
    ASSERT_TRUE(QFile::remove(path(".Vuvuzir.dat.lock")));
    ASSERT_EQ(
        ::symlink(encoded(outside).constData(), encoded(path(".Vuvuzir.dat.lock")).constData()), 0);
    const QByteArray saved = bytesOf(notes());

    try {
        SaveNotes(0, kPassword, {"seconda"});
        FAIL() << "a save without its lock must not go on";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), path(".Vuvuzir.dat.lock"));
    }
    EXPECT_EQ(bytesOf(notes()), saved);
    EXPECT_EQ(readLines(notes()), QStringList{"prima"}) << "reading needs no lock file";
    EXPECT_EQ(bytesOf(outside), QByteArray("not the program's"));
    EXPECT_EQ(modeOf(outside), outsideMode);
}

// Another user's lock file (or one made unreadable) is what stands in the way, not the notes.
TEST_F(WritersTest, ALockFileThatCannotBeOpenedIsNamedInTheError) {
    SaveNotes(0, kPassword, {"prima"});
    const QString lockFile = path(".Vuvuzir.dat.lock");
    ASSERT_EQ(::chmod(encoded(lockFile).constData(), 0), 0);
    const QByteArray saved = bytesOf(notes());
    {
        const PermissionsEnforced asAUser;
        try {
            SaveNotes(0, kPassword, {"seconda"});
            FAIL() << "a save without its lock must not go on";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), lockFile);
            EXPECT_EQ(error.reason(), FileError::systemReason(EACCES));
        }
        EXPECT_EQ(readLines(notes()), QStringList{"prima"}) << "reading needs no lock file";
    }
    EXPECT_EQ(bytesOf(notes()), saved);
}

// A pipe put at the notes file's name would make a read wait for a writer that never comes: it
// is refused at once, and a save replaces it only when told to.
TEST_F(WritersTest, APipeAtTheNotesNameIsNeverReadNorWaitedFor) {
    ASSERT_EQ(::mkfifo(encoded(notes()).constData(), 0600), 0);
    for (const bool withIdentity : {false, true}) {
        FileIdentity seen;
        try {
            readLines(notes(), withIdentity ? &seen : nullptr);
            FAIL() << "a pipe is no notes file";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), notes());
            EXPECT_EQ(error.reason(), FileError::systemReason(EINVAL));
        }
    }
    EXPECT_TRUE(ReadPassword.isEmpty()) << "a failed read leaves the password alone";

    // Taken once the pipe's times can vouch for it, as they can by the time a user answers.
    std::this_thread::sleep_for(100ms);
    const FileIdentity pipe = notesFileIdentity(notes());
    EXPECT_TRUE(pipe.exists);
    EXPECT_TRUE(pipe.digest.isEmpty());
    const FileIdentity nothingRead;
    EXPECT_THROW(SaveNotes(0, kPassword, {"mai"}, &nothingRead), NotesFileChanged);
    EXPECT_TRUE(S_ISFIFO(statOf(notes()).st_mode));

    SaveNotes(0, kPassword, {"dopo"}, &pipe);
    EXPECT_TRUE(S_ISREG(statOf(notes()).st_mode));
    EXPECT_EQ(readLines(notes()), QStringList{"dopo"});
    EXPECT_FALSE(QFileInfo::exists(path("Vuvuzir.Old"))) << "a pipe has nothing to back up";
}

TEST_F(WritersTest, APipeAtABackupNameIsReplacedNotWaitedFor) {
    SaveNotes(0, kPassword, {"prima"});
    ASSERT_EQ(::mkfifo(encoded(path("Vuvuzir.Old")).constData(), 0600), 0);
    SaveNotes(0, kPassword, {"seconda"});
    EXPECT_TRUE(S_ISREG(statOf(path("Vuvuzir.Old")).st_mode));
    EXPECT_EQ(readLines(path("Vuvuzir.Old")), QStringList{"prima"});
    EXPECT_EQ(readLines(notes()), QStringList{"seconda"});
}

// --- Backup names are the program's own ---------------------------------------------------------

struct PlantedRow {
    const char* name;
    bool groupBits;
    bool otherFileSystem;
};
void PrintTo(const PlantedRow& row, std::ostream* os) {
    *os << row.name;
}

class PlantedLinksTest : public WritersTest, public ::testing::WithParamInterface<PlantedRow> {};

// Links planted at .Old and every .SvN (by anyone who may write in a shared or synced folder)
// are replaced as names: nothing outside the folder changes. The rows are the cases where the
// backup is a copy rather than a second name of the notes.
TEST_P(PlantedLinksTest, NoFileOutsideTheFolderChanges) {
    const PlantedRow& row = GetParam();
    QString notesFile = notes();
    std::optional<QTemporaryDir> elsewhere;
    if (row.otherFileSystem) {
        elsewhere.emplace(QStringLiteral("/dev/shm/sealbook-writers-XXXXXX"));
        if (!elsewhere->isValid() ||
            statOf(elsewhere->path()).st_dev == statOf(m_dir.path()).st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
        notesFile = elsewhere->filePath(QStringLiteral("Vuvuzir.dat"));
        saveNotesFile(notesFile, kPassword, {"prima"});
        ASSERT_EQ(::symlink(encoded(notesFile).constData(), encoded(notes()).constData()), 0);
    } else {
        SaveNotes(0, kPassword, {"prima"});
    }
    if (row.groupBits) {
        ASSERT_EQ(::chmod(encoded(notesFile).constData(), 0640), 0);
    }
    const QByteArray previous = bytesOf(notesFile);

    QStringList victims;
    for (const QString& backup : backupFileNames(notes())) {
        const QString victim = m_outside.filePath(QFileInfo(backup).fileName() + ".victim");
        writePlain(victim, "outside " + encoded(backup));
        ASSERT_EQ(::chmod(encoded(victim).constData(), 0644), 0);
        ASSERT_EQ(::symlink(encoded(victim).constData(), encoded(backup).constData()), 0);
        victims << victim;
    }
    for (int save = 0; save < 3; ++save)
        SaveNotes(0, kPassword, {QStringLiteral("versione %1").arg(save)});

    for (const QString& victim : victims) {
        EXPECT_EQ(bytesOf(victim), "outside " + encoded(path(QFileInfo(victim).completeBaseName())))
            << victim.toStdString();
        EXPECT_EQ(modeOf(victim), 0644u) << victim.toStdString();
    }
    EXPECT_FALSE(QFileInfo(path("Vuvuzir.Old")).isSymLink());
    EXPECT_EQ(modeOf(path("Vuvuzir.Old")), 0600u);
    EXPECT_EQ(readLines(path("Vuvuzir.Old")), QStringList{"versione 1"});
    int replaced = 0;
    for (const QString& backup : backupFileNames(notes()))
        replaced += QFileInfo(backup).isSymLink() ? 0 : 1;
    EXPECT_GE(replaced, 2) << "the Old copy and at least one Sv copy are files of their own now";
    EXPECT_NE(bytesOf(notesFile), previous);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, PlantedLinksTest,
    ::testing::Values(PlantedRow{"NotesWithGroupBits", true, false},
                      PlantedRow{"NotesOnAnotherFileSystem", false, true},
                      PlantedRow{"NotesOnAnotherFileSystemWithGroupBits", true, true},
                      PlantedRow{"PrivateNotesLinkedBackups", false, false}),
    [](const ::testing::TestParamInfo<PlantedRow>& info) { return info.param.name; });

// --- Notes the user may not write ---------------------------------------------------------------

TEST_F(WritersTest, ANotesFileWithoutWritePermissionIsNotReplaced) {
    SaveNotes(0, kPassword, {"prima"});
    SaveNotes(0, kPassword, {"seconda"});
    ASSERT_EQ(::chmod(encoded(notes()).constData(), 0400), 0);
    const QMap<QString, QByteArray> before = snapshot();
    ReadPassword = QStringLiteral("prima di salvare");
    {
        const PermissionsEnforced asAUser;
        try {
            SaveNotes(0, kPassword, {"terza"});
            FAIL() << "a write-protected notes file must not be replaced";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), notes());
            EXPECT_EQ(error.reason(), FileError::systemReason(EACCES));
        }
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(modeOf(notes()), 0400u);
    EXPECT_EQ(ReadPassword, QStringLiteral("prima di salvare"));
}

TEST_F(WritersTest, ASettingsFileWithoutWritePermissionIsNotReplaced) {
    struct Groups final : GroupList {
        QString value = QStringLiteral("Casa\r\n");
        QString text() const override { return value; }
        void setText(const QString& text) override { value = text; }
    } groups;
    SaveSysData(groups);
    const QString settings = path(QString::fromUtf16(kSettingsFileName));
    ASSERT_EQ(::chmod(encoded(settings).constData(), 0400), 0);
    const QByteArray stored = bytesOf(settings);
    groups.value = QStringLiteral("Lavoro\r\n");
    const PermissionsEnforced asAUser;
    try {
        SaveSysData(groups);
        FAIL() << "a write-protected settings file must not be replaced";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), settings);
        EXPECT_EQ(error.reason(), FileError::systemReason(EACCES));
    }
    EXPECT_EQ(bytesOf(settings), stored);
    EXPECT_EQ(modeOf(settings), 0400u);
}

// --- Folders and lock files of others --------------------------------------------------------

// A folder another user can write (or owns) may hold a link planted at a settings or notes
// name: saves replace the name there and never write where the link points. In the user's own
// folder, and in a sticky one, a link is the user's own and is followed as before.
struct PlantedLinkRow {
    const char* name;
    mode_t folderMode;
    bool otherOwner;
    bool followed;
};
void PrintTo(const PlantedLinkRow& row, std::ostream* os) {
    *os << row.name;
}

class PlantedLinkTest : public WritersTest, public ::testing::WithParamInterface<PlantedLinkRow> {};

TEST_P(PlantedLinkTest, IsFollowedOnlyInAFolderNobodyElseCanSteer) {
    const PlantedLinkRow& row = GetParam();
    if (row.otherOwner && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give the folder to another user";
    struct Groups final : GroupList {
        QString value = QStringLiteral("Casa\r\n");
        QString text() const override { return value; }
        void setText(const QString& text) override { value = text; }
    } groups;
    const QString victim = m_outside.filePath(QStringLiteral("script.sh"));
    writePlain(victim, "#!/bin/sh\necho mio\n");
    const QString settings = path(QString::fromUtf16(kSettingsFileName));
    ASSERT_EQ(::symlink(encoded(victim).constData(), encoded(settings).constData()), 0);
    const QString linkedNotes = m_outside.filePath(QStringLiteral("appunti.dat"));
    writePlain(linkedNotes, "non appunti");
    ASSERT_EQ(::symlink(encoded(linkedNotes).constData(), encoded(notes()).constData()), 0);
    ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), row.folderMode), 0);
    if (row.otherOwner) {
        ASSERT_EQ(::chown(encoded(m_dir.path()).constData(), 65534, 65534), 0);
    }

    SaveSysData(groups);
    SaveNotes(0, kPassword, {"riservata"});

    EXPECT_EQ(QFileInfo(settings).isSymLink(), row.followed);
    EXPECT_EQ(QFileInfo(notes()).isSymLink(), row.followed);
    EXPECT_EQ(bytesOf(victim) == QByteArray("#!/bin/sh\necho mio\n"), !row.followed);
    EXPECT_EQ(bytesOf(linkedNotes) == QByteArray("non appunti"), !row.followed);
    EXPECT_EQ(readLines(notes()), QStringList{"riservata"});
    if (row.otherOwner) {
        ASSERT_EQ(::chown(encoded(m_dir.path()).constData(), ::geteuid(), ::getegid()), 0);
    }
    ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0700), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PlantedLinkTest,
    ::testing::Values(PlantedLinkRow{"TheUsersOwn", 0700, false, true},
                      PlantedLinkRow{"StickyAndWritableByAll", 01777, false, true},
                      PlantedLinkRow{"WritableByAll", 0777, false, false},
                      PlantedLinkRow{"WritableByTheGroup", 0770, false, false},
                      PlantedLinkRow{"AnotherUsersFolder", 0755, true, false}),
    [](const ::testing::TestParamInfo<PlantedLinkRow>& info) { return info.param.name; });

// A lock held by a program of another user may never be given back: it is not waited for, and
// the error names that user.
TEST_F(WritersTest, AnotherUsersLockIsNotWaitedForAndItsOwnerIsNamed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a lock holder as another user";
    SaveNotes(0, kPassword, {"prima"});
    const QString lockFile = path(QStringLiteral(".Vuvuzir.dat.lock"));
    ASSERT_EQ(::chown(encoded(lockFile).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(encoded(lockFile).constData(), 0644), 0);
    ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0755), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int fd = ::open(encoded(lockFile).constData(), O_RDONLY | O_CLOEXEC);
        struct flock request {};
        request.l_type = F_RDLCK;
        request.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &request) != 0)
            ::_exit(1);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "y", 1);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1) << "the other user's program must hold the lock";
    ::close(ready[0]);
    // Were it waited for, the save would wait this long and then blame no one.
    FileLock::setPatience(60'000ms);
    try {
        SaveNotes(0, kPassword, {"seconda"});
        ADD_FAILURE() << "a save may not go on under another writer's lock";
    } catch (const FileBusyError& busy) {
        EXPECT_EQ(busy.fileName(), notes());
        EXPECT_EQ(busy.owner(), QStringLiteral("nobody"));
    }
    ::kill(child, SIGKILL);
    waitForChild(child);
    ASSERT_EQ(::chmod(encoded(m_dir.path()).constData(), 0700), 0);
    EXPECT_EQ(readLines(notes()), QStringList{"prima"});
}

// --- Failed saves and the backups
// -----------------------------------------------------------------

// Runs out of room at every save (the file size limit, which binds root too), in a child so the
// limit does not reach the test runner.
TEST_F(WritersTest, RepeatedFailedSavesLeaveEveryBackupByteForByte) {
    for (int n = 0; n < 40; ++n)
        SaveNotes(0, kPassword, {QStringLiteral("versione %1").arg(n)});
    const QMap<QString, QByteArray> before = snapshot();
    ASSERT_GE(before.size(), 6) << "notes, lock, Old and several Sv copies";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int failures = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            try {
                SaveNotes(0, kPassword, {QString(50'000, QChar(u'x'))});
            } catch (const FileError&) {
                ++failures;
            }
        }
        ::_exit(failures == 8 ? 0 : 1);
    }
    const int status = waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every save must have failed and said so";
    EXPECT_EQ(snapshot(), before);
}

// --- Temporary files left behind
// ------------------------------------------------------------------

struct LeftoverRow {
    const char* name;
    const char* fileName;
    enum Kind { Full, EmptyAndYoung, EmptyAndOld, HeldByAWriter, Link, Folder } kind;
    bool removed;
};
void PrintTo(const LeftoverRow& row, std::ostream* os) {
    *os << row.name;
}

class LeftoverTest : public WritersTest, public ::testing::WithParamInterface<LeftoverRow> {};

TEST_P(LeftoverTest, IsRemovedAtTheNextSaveOnlyWhenItIsOneNobodyHolds) {
    const LeftoverRow& row = GetParam();
    SaveNotes(0, kPassword, {"prima"});
    const QString leftover = path(QString::fromLatin1(row.fileName));
    const QString outside = m_outside.filePath(QStringLiteral("target"));
    std::optional<StuckHolder> holder;
    switch (row.kind) {
    case LeftoverRow::Full:
    case LeftoverRow::HeldByAWriter:
        writePlain(leftover, QByteArray(100'000, 'n'));
        break;
    case LeftoverRow::EmptyAndYoung:
    case LeftoverRow::EmptyAndOld:
        writePlain(leftover, {});
        break;
    case LeftoverRow::Link:
        writePlain(outside, "elsewhere");
        ASSERT_EQ(::symlink(encoded(outside).constData(), encoded(leftover).constData()), 0);
        break;
    case LeftoverRow::Folder:
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QString::fromLatin1(row.fileName)));
        break;
    }
    if (row.kind == LeftoverRow::EmptyAndOld) {
        const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, encoded(leftover).constData(), old, 0), 0);
    }
    if (row.kind == LeftoverRow::HeldByAWriter) {
        // A writer holds its temporary file with the lock a writer takes on it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(encoded(leftover).constData(), O_WRONLY | O_CLOEXEC);
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &request) != 0)
                ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the holding child must have taken the lock";
        SaveNotes(0, kPassword, {"seconda"});
        ::kill(child, SIGKILL);
        waitForChild(child);
    } else {
        SaveNotes(0, kPassword, {"seconda"});
    }

    EXPECT_EQ(QFileInfo(leftover).exists() || QFileInfo(leftover).isSymLink(), !row.removed);
    if (row.kind == LeftoverRow::Link) {
        EXPECT_EQ(bytesOf(outside), QByteArray("elsewhere"));
    }
    EXPECT_EQ(readLines(notes()), QStringList{"seconda"});
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverTest,
    ::testing::Values(
        LeftoverRow{"NotesSaveKilledHalfWay", ".Vuvuzir.dat.3k9x0q1z7.tmp", LeftoverRow::Full,
                    true},
        LeftoverRow{"BackupCopyKilledHalfWay", ".Vuvuzir.Old.k2.tmp", LeftoverRow::Full, true},
        // The next save draws its own digit: the leftover of another one goes all the same.
        LeftoverRow{"BackupLinkOfTheFirstDigit", ".Vuvuzir.Sv0.k2.tmp", LeftoverRow::Full, true},
        LeftoverRow{"BackupLinkOfTheLastDigit", ".Vuvuzir.Sv9.x7.tmp", LeftoverRow::Full, true},
        LeftoverRow{"EmptyAndOld", ".Vuvuzir.dat.a.tmp", LeftoverRow::EmptyAndOld, true},
        LeftoverRow{"EmptyAndYoungMayBeAWriterAboutToLockIt", ".Vuvuzir.dat.a.tmp",
                    LeftoverRow::EmptyAndYoung, false},
        LeftoverRow{"HeldByAWriter", ".Vuvuzir.dat.b7.tmp", LeftoverRow::HeldByAWriter, false},
        LeftoverRow{"ALinkOfThePattern", ".Vuvuzir.dat.c.tmp", LeftoverRow::Link, false},
        LeftoverRow{"AFolderOfThePattern", ".Vuvuzir.dat.d.tmp", LeftoverRow::Folder, false},
        LeftoverRow{"CapitalsAreNotThePattern", ".Vuvuzir.dat.ABC.tmp", LeftoverRow::Full, false},
        LeftoverRow{"AnotherGroupsFile", ".Vuvuzir1.dat.abc.tmp", LeftoverRow::Full, false},
        LeftoverRow{"NotHidden", "Vuvuzir.dat.abc.tmp", LeftoverRow::Full, false},
        LeftoverRow{"AnotherEnding", ".Vuvuzir.dat.abc.tmp.bak", LeftoverRow::Full, false}),
    [](const ::testing::TestParamInfo<LeftoverRow>& info) { return info.param.name; });

TEST_F(WritersTest, ASaveKilledHalfWayLeavesNothingAfterTheNextSave) {
    QStringList big;
    for (int i = 0; i < 200'000; ++i)
        big << QStringLiteral("riga %1 di appunti lunghi abbastanza").arg(i);
    SaveNotes(0, kPassword, {"prima"});
    std::mt19937 random(1912);
    int leftBehind = 0;
    for (int round = 0; round < 10; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                SaveNotes(0, kPassword, big);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 200));
        ::kill(child, SIGKILL);
        waitForChild(child);
        for (const QString& entry : entries())
            leftBehind += entry.endsWith(QStringLiteral(".tmp")) ? 1 : 0;
        SaveNotes(0, kPassword, {QStringLiteral("dopo %1").arg(round)});
        // A kill that came before the first byte leaves an empty file, which a later save
        // removes (it might be one a writer has just made and not locked yet): it holds no notes.
        for (const QString& entry : entries()) {
            if (entry.endsWith(QStringLiteral(".tmp"))) {
                EXPECT_EQ(QFileInfo(path(entry)).size(), 0)
                    << entry.toStdString() << " stayed after the save of round " << round;
            }
        }
    }
    EXPECT_GT(leftBehind, 0) << "some kill must have come in the middle of a save";
}

// --- Two writers in a loop ----------------------------------------------------------------------

// Two processes each read the group, add a line of their own and save, again and again; a save
// refused because the other saved meanwhile is read again and redone, as a user declining to
// replace the other version would. A third reads all along. Every read must decode, and at the
// end every line either process saved must be there: none was lost without a word.
TEST_F(WritersTest, TwoProcessesSavingOneGroupInALoopLoseNothing) {
    constexpr int Rounds = 40;
    SaveNotes(0, kPassword, {});
    FileLock::setPatience(10'000ms);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int refused = 0;
            for (int round = 0; round < Rounds;) {
                try {
                    FileIdentity seen;
                    const std::optional<QStringList> lines = readLines(notes(), &seen);
                    if (!lines)
                        ::_exit(2);
                    SaveNotes(0, kPassword,
                              *lines + QStringList{QStringLiteral("w%1-%2").arg(w).arg(round)},
                              &seen);
                    ++round;
                } catch (const NotesFileChanged&) {
                    ++refused;
                } catch (...) {
                    ::_exit(3);
                }
            }
            ::_exit(0);
        }
    }
    int reads = 0;
    int finished = 0;
    int status[2] = {0, 0};
    while (finished < 2) {
        const std::optional<QStringList> lines = readLines(notes());
        ASSERT_TRUE(lines.has_value()) << "read " << reads << " found a file that does not decode";
        ++reads;
        for (int w = 0; w < 2; ++w)
            if (writers[w] > 0 && ::waitpid(writers[w], &status[w], WNOHANG) == writers[w]) {
                writers[w] = -1;
                ++finished;
            }
    }
    for (int w = 0; w < 2; ++w) {
        ASSERT_TRUE(WIFEXITED(status[w]));
        EXPECT_EQ(WEXITSTATUS(status[w]), 0) << "2: a read did not decode, 3: another failure";
    }
    const std::optional<QStringList> final = readLines(notes());
    ASSERT_TRUE(final.has_value());
    QStringList expected;
    for (int w = 0; w < 2; ++w)
        for (int round = 0; round < Rounds; ++round)
            expected << QStringLiteral("w%1-%2").arg(w).arg(round);
    QStringList sorted = *final;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected) << "a save replaced another's without a word";
    EXPECT_GT(reads, 0);
}
