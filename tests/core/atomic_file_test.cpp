// SPDX-License-Identifier: GPL-3.0-or-later

#include "FileHelpers.h"
#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Runs the atomic save and the whole-file read against real files in a temporary folder. A test
// plants a starting state with plain writes, calls the save, then checks content, mode and this
// listing, where a leftover temporary file would show as an extra entry. Failures must arrive as
// FileError with the path the caller gave. The link tests reuse the same fixture with one row per
// arrangement of links. The listing takes in hidden and system entries, so dangling links count
// too, and is sorted for comparison with a literal list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The factor 131 is odd, so the pattern runs through all 256 byte values before it repeats: 7,
// 138, 13 and so on. Bytes lost or shifted within such a run show up in a comparison.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString folder() const { return m_dir.path(); }

    // googletest builds a new fixture object for each test, and this member deletes its folder
    // with all content, so tests do not see each other's files.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AtomicFileTest, CreatesPrivateFileWithExactBytesEvenUnderAPermissiveUmask) {
    // With the umask cleared nothing masks the mode asked for at creation, so 0600 has to come
    // from the save itself. The umask belongs to the whole process, hence it is put back before
    // the checks.
    const mode_t previous = ::umask(0);
    const QByteArray bytes = patterned(200'000); // several write() calls' worth
    writeFileAtomically(path("a.dat"), bytes);
    ::umask(previous);

    EXPECT_EQ(bytesOf(path("a.dat")), bytes);
    EXPECT_EQ(modeOf(path("a.dat")), 0600u);
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"}) << "no temporary file may stay behind";
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileAndMakesItPrivate) {
    // An in-place overwrite without truncation would leave a tail of this longer text behind.
    writePlain(path("a.dat"), "old content that is longer than the new one");
    ASSERT_EQ(::chmod(QFile::encodeName(path("a.dat")).constData(), 0644), 0);

    writeFileAtomically(path("a.dat"), QByteArrayView("new"));

    EXPECT_EQ(bytesOf(path("a.dat")), QByteArray("new"));
    EXPECT_EQ(modeOf(path("a.dat")), 0600u);
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"});
}

TEST_F(AtomicFileTest, EmptyContentGivesAZeroByteFile) {
    writePlain(path("a.dat"), "something");
    writeFileAtomically(path("a.dat"), QByteArrayView());
    // Existence is checked on its own because QFileInfo reports size 0 for a missing file too.
    EXPECT_TRUE(QFile::exists(path("a.dat")));
    EXPECT_EQ(QFileInfo(path("a.dat")).size(), 0);
}

// A folder standing where the file should go is a fault that no permission (not even root's)
// can override: the rename fails after the content was written to the temporary file.
TEST_F(AtomicFileTest, FailedRenameThrowsWithNameAndReasonAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(QDir(folder()).mkdir("a.dat"));
    ASSERT_TRUE(QDir(path("a.dat")).exists());
    writePlain(path("a.dat/inside"), "kept");

    try {
        writeFileAtomically(path("a.dat"), QByteArrayView("new"));
        FAIL() << "writing over a folder must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), path("a.dat"));
        EXPECT_FALSE(error.reason().isEmpty());
        EXPECT_TRUE(QString::fromLocal8Bit(error.what()).contains(path("a.dat")));
    }
    EXPECT_EQ(bytesOf(path("a.dat/inside")), QByteArray("kept"));
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"});
}

TEST_F(AtomicFileTest, MissingFolderThrowsWithTheSystemsReason) {
    const QString target = path("missing/a.dat");
    try {
        writeFileAtomically(target, QByteArrayView("x"));
        FAIL() << "a missing folder must fail";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), target);
        EXPECT_EQ(error.reason(), FileError::systemReason(ENOENT));
    }
    EXPECT_TRUE(entries(folder()).isEmpty());
}

// A write that runs out of room (here: the file size limit, which binds root too) must leave the
// previous file whole and remove the partial temporary file. Done in a child so the limit and
// the ignored SIGXFSZ do not touch the test runner.
TEST_F(AtomicFileTest, WriteThatRunsOutOfRoomLeavesThePreviousFileWhole) {
    const QByteArray old = "the previous notes";
    writePlain(path("a.dat"), old);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on each path, so it neither returns into the test runner nor
    // runs the fixture's destructor, which would delete the folder the parent still checks.
    if (child == 0) {
        // By default SIGXFSZ ends the process; when it is ignored, write() fails with EFBIG
        // instead.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 10;
        try {
            writeFileAtomically(path("a.dat"), patterned(100'000));
        } catch (const FileError& error) {
            code = error.reason() == FileError::systemReason(EFBIG) ? 0 : 11;
        } catch (...) {
            code = 12;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no error, 11: wrong reason, 12: wrong exception";

    EXPECT_EQ(bytesOf(path("a.dat")), old);
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"});
}

TEST_F(AtomicFileTest, ReadWholeFileReturnsEveryByte) {
    for (const qsizetype size : {qsizetype(0), qsizetype(3), qsizetype(4096), qsizetype(300'001)}) {
        const QByteArray bytes = patterned(size);
        writePlain(path("r.dat"), bytes);
        EXPECT_EQ(readWholeFile(path("r.dat")), bytes) << "size " << size;
    }
}

TEST_F(AtomicFileTest, ReadWholeFileThrowsForMissingFileAndForFolder) {
    ASSERT_TRUE(QDir(folder()).mkdir("sub"));
    const struct {
        const char* name;
        int expectedError;
    } rows[] = {{"missing.dat", ENOENT}, {"sub", EISDIR}};
    for (const auto& row : rows) {
        try {
            readWholeFile(path(row.name));
            ADD_FAILURE() << row.name << " must not be readable";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), path(row.name));
            EXPECT_EQ(error.reason(), FileError::systemReason(row.expectedError)) << row.name;
        }
    }
}

// --- Symbolic links -------------------------------------------------------------------------

namespace {

// readlink gives the stored text without following it and adds no terminator, so the array is
// built from the returned length. The fallback text equals none of the targets used here.
QByteArray linkText(const QString& path) {
    char buffer[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return size < 0 ? QByteArray("<not a link>") : QByteArray(buffer, size);
}

// lstat looks at the entry itself, where stat would follow the link and describe its target. A
// missing path gives false.
bool isSymLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Takes the target first, as symlink does. The target is stored as plain text and need not exist,
// which lets a test build dangling links and circles.
void makeLink(const QString& target, const QString& link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0)
        << link.toStdString();
}

struct LinkRow {
    const char* name;
    // Links made in order, each as {link name in the test folder, what it points at}; the
    // first one is what the save is given. "@" stands for the test folder's absolute path.
    std::vector<std::pair<const char*, const char*>> links;
    const char* finalTarget; // in the test folder
    bool targetExists;
};
// googletest finds this by argument-dependent lookup; without it a failing row would be shown as
// the raw bytes of the struct.
void PrintTo(const LinkRow& row, std::ostream* os) {
    *os << row.name;
}

class WriteThroughLinkTest : public AtomicFileTest, public ::testing::WithParamInterface<LinkRow> {
protected:
    // The folder's path is known only at run time, so "@/synced/real.dat" becomes absolute here,
    // while text without "@" passes through and stays a relative target.
    QString expand(const char* text) const {
        return QString::fromUtf8(text).replace(QStringLiteral("@"), folder());
    }
};

} // namespace

// A notes file linked into another folder (a synced one, say) must be updated there: the link
// stays a link and the file it points at gets the new content, written just as atomically.
TEST_P(WriteThroughLinkTest, ReplacesTheFinalTargetAndKeepsTheLink) {
    const LinkRow& row = GetParam();
    ASSERT_TRUE(QDir(folder()).mkdir("synced"));
    if (row.targetExists) {
        writePlain(path(row.finalTarget), "the previous notes");
        ASSERT_EQ(::chmod(QFile::encodeName(path(row.finalTarget)).constData(), 0644), 0);
    }
    for (const auto& [link, target] : row.links)
        makeLink(expand(target), path(link));
    const QString saved = path(row.links.front().first);
    const QStringList rootBefore = entries(folder());

    writeFileAtomically(saved, QByteArrayView("new notes"));

    for (const auto& [link, target] : row.links)
        EXPECT_EQ(linkText(path(link)), QFile::encodeName(expand(target)))
            << link << " must still be the same link";
    EXPECT_EQ(bytesOf(path(row.finalTarget)), QByteArray("new notes"));
    EXPECT_FALSE(isSymLink(path(row.finalTarget)));
    EXPECT_EQ(modeOf(path(row.finalTarget)), 0600u);
    QStringList rootAfter = rootBefore;
    // A target that did not exist adds a name to the root only if it lies directly there;
    // "synced/new.dat" lies one level down and leaves the root listing as it was.
    if (!row.targetExists && !QString::fromUtf8(row.finalTarget).contains(u'/'))
        rootAfter.append(QString::fromUtf8(row.finalTarget));
    rootAfter.sort();
    EXPECT_EQ(entries(folder()), rootAfter) << "no temporary file may stay behind";
    // The root listing does not look inside "synced", so a temporary file left beside a final
    // target there has to be sought separately.
    for (const QString& entry : entries(path("synced")))
        EXPECT_FALSE(entry.endsWith(QStringLiteral(".tmp"))) << entry.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Links, WriteThroughLinkTest,
    ::testing::Values(
        LinkRow{"RelativeInTheSameFolder", {{"a.dat", "real.dat"}}, "real.dat", true},
        LinkRow{
            "AbsoluteIntoAnotherFolder", {{"a.dat", "@/synced/real.dat"}}, "synced/real.dat", true},
        // The second link's relative target counts from the folder that holds it.
        LinkRow{"ChainOfLinks",
                {{"a.dat", "synced/b.lnk"}, {"synced/b.lnk", "real.dat"}},
                "synced/real.dat",
                true},
        LinkRow{"ToAFileNotYetThere", {{"a.dat", "synced/new.dat"}}, "synced/new.dat", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AtomicFileTest, LinksInACircleFailWithoutTouchingThem) {
    // a.dat points at b.lnk and b.lnk back at a.dat, so following them never reaches a file and
    // the save must give up with ELOOP.
    makeLink("b.lnk", path("a.dat"));
    makeLink("a.dat", path("b.lnk"));
    try {
        writeFileAtomically(path("a.dat"), QByteArrayView("x"));
        FAIL() << "a circle of links has no file to write";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), path("a.dat"));
        EXPECT_EQ(error.reason(), FileError::systemReason(ELOOP));
    }
    EXPECT_TRUE(isSymLink(path("a.dat")));
    EXPECT_TRUE(isSymLink(path("b.lnk")));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(entries(folder()), (QStringList{"a.dat", "b.lnk"}));
}
