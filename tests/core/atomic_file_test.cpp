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

using namespace sealbook;
using namespace sealbook::testing;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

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

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AtomicFileTest, CreatesPrivateFileWithExactBytesEvenUnderAPermissiveUmask) {
    const mode_t previous = ::umask(0);
    const QByteArray bytes = patterned(200'000); // several write() calls' worth
    WriteFileAtomically(path("a.dat"), bytes);
    ::umask(previous);

    EXPECT_EQ(bytesOf(path("a.dat")), bytes);
    EXPECT_EQ(modeOf(path("a.dat")), 0600u);
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"}) << "no temporary file may stay behind";
}

TEST_F(AtomicFileTest, ReplacesAnExistingFileAndMakesItPrivate) {
    writePlain(path("a.dat"), "old content that is longer than the new one");
    ASSERT_EQ(::chmod(QFile::encodeName(path("a.dat")).constData(), 0644), 0);

    WriteFileAtomically(path("a.dat"), QByteArrayView("new"));

    EXPECT_EQ(bytesOf(path("a.dat")), QByteArray("new"));
    EXPECT_EQ(modeOf(path("a.dat")), 0600u);
    EXPECT_EQ(entries(folder()), QStringList{"a.dat"});
}

TEST_F(AtomicFileTest, EmptyContentGivesAZeroByteFile) {
    writePlain(path("a.dat"), "something");
    WriteFileAtomically(path("a.dat"), QByteArrayView());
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
        WriteFileAtomically(path("a.dat"), QByteArrayView("new"));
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
        WriteFileAtomically(target, QByteArrayView("x"));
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
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 10;
        try {
            WriteFileAtomically(path("a.dat"), patterned(100'000));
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
        EXPECT_EQ(ReadWholeFile(path("r.dat")), bytes) << "size " << size;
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
            ReadWholeFile(path(row.name));
            ADD_FAILURE() << row.name << " must not be readable";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), path(row.name));
            EXPECT_EQ(error.reason(), FileError::systemReason(row.expectedError)) << row.name;
        }
    }
}
