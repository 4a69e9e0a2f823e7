// SPDX-License-Identifier: GPL-3.0-or-later
// The reader of documents that are only read: regular files up to a limit, nothing else, and
// never a wait.

#include "FileHelpers.h"
#include "core/FileError.h"
#include "core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <ostream>
#include <sys/stat.h>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Checks the three outcomes of readRegularFile for paths in a temporary folder that each test gets
// anew: the bytes of a regular file within the limit, nullopt where there is no such file, and a
// FileError for a file that is too large. The parameterized rows each put a different object at
// the same path, and one shared body reads it.
constexpr qsizetype kLimit = 1000;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

// Names that are no document: nothing is read, nothing is reported.
struct NotADocumentRow {
    const char* name;
    // Gets the path to create and the folder around it, which two of the link rows need for their
    // targets. As a plain function pointer it takes only lambdas that capture nothing.
    void (*make)(const QString& path, const QString& folder);
};
void PrintTo(const NotADocumentRow& row, std::ostream* os) {
    *os << row.name;
}

class NotADocumentTest : public RegularFileTest,
                         public ::testing::WithParamInterface<NotADocumentRow> {};

TEST_P(NotADocumentTest, CountsAsMissing) {
    const QString name = path("InfoApp.rtf");
    GetParam().make(name, m_dir.path());
    // A plain blocking open of the pipe, which has no writer, would wait here forever, and
    // /dev/zero never reaches an end, so a reader that mishandles these rows may hang instead of
    // failing.
    EXPECT_EQ(readRegularFile(name, kLimit), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NotADocumentTest,
    ::testing::Values(
        NotADocumentRow{"Missing", [](const QString&, const QString&) {}},
        NotADocumentRow{"Folder", [](const QString& p, const QString&) { QDir().mkdir(p); }},
        NotADocumentRow{"NamedPipe",
                        [](const QString& p, const QString&) {
                            ::mkfifo(QFile::encodeName(p).constData(), 0600);
                        }},
        NotADocumentRow{
            "LinkToDevZero",
            [](const QString& p, const QString&) { QFile::link(QStringLiteral("/dev/zero"), p); }},
        NotADocumentRow{"LinkToAFolder",
                        [](const QString& p, const QString& folder) { QFile::link(folder, p); }},
        NotADocumentRow{"LinkToNothing",
                        [](const QString& p, const QString& folder) {
                            QFile::link(folder + QStringLiteral("/nowhere"), p);
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegularFileTest, APathRunningThroughAFileCountsAsMissing) {
    writePlain(path("plain"), "x");
    // The system reports ENOTDIR here, not ENOENT, because a parent of the path is a file; both
    // must give nullopt.
    EXPECT_EQ(readRegularFile(path("plain/InfoApp.rtf"), kLimit), std::nullopt);
}

TEST_F(RegularFileTest, ReadsAFileUpToTheLimitWholly) {
    // An empty file must give an empty array, not nullopt, and the limit itself is still allowed.
    for (const qsizetype size : {qsizetype{0}, qsizetype{1}, kLimit - 1, kLimit}) {
        QByteArray bytes(size, 'r');
        // Size 0 has no last byte to mark; for 1000 bytes the mark sits at index 999.
        if (size > 0)
            bytes[size - 1] = 'z';
        writePlain(path("doc"), bytes);
        EXPECT_EQ(readRegularFile(path("doc"), kLimit), std::optional<QByteArray>(bytes))
            << size << " bytes";
    }
}

TEST_F(RegularFileTest, ReadsThroughALink) {
    writePlain(path("real"), "{\\rtf1 ciao}");
    ASSERT_TRUE(QFile::link(path("real"), path("link")));
    EXPECT_EQ(readRegularFile(path("link"), kLimit), std::optional<QByteArray>("{\\rtf1 ciao}"));
}

// Beyond the limit nothing is read: a sparse file of a terabyte takes no disk and no time.
TEST_F(RegularFileTest, ALargerFileIsAnErrorNamingItAndTheReason) {
    // One byte past the limit, 1001, and 2 to the power of 40; the shift needs qint64, as it would
    // overflow an int.
    for (const qint64 size : {qint64{kLimit} + 1, qint64{1} << 40}) {
        // The resize below works on an existing file, so an empty one is made first.
        writePlain(path("big"), "");
        if (!QFile::resize(path("big"), size))
            GTEST_SKIP() << "this file system holds no sparse file of " << size << " bytes";
        try {
            readRegularFile(path("big"), kLimit);
            ADD_FAILURE() << "no error for " << size << " bytes";
        } catch (const FileError& error) {
            EXPECT_EQ(error.fileName(), path("big"));
            EXPECT_EQ(error.reason(), FileError::systemReason(EFBIG));
        }
    }
}

} // namespace
