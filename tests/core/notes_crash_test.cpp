// SPDX-License-Identifier: GPL-3.0-or-later
// Real faults against the notes and settings files: a save killed at random moments, a reader
// running beside a writer, and a settings save that runs out of room. Child processes do the
// writing, so a kill or a size limit never reaches the test runner.
#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;

namespace {

const QString kPassword = QStringLiteral("chiave-segreta");
// With about 44 characters to a line, a save is long enough for a kill or a read to land in the
// middle of it.
constexpr int kLinesPerVersion = 8'000;

// Every version is recognisable from its first line and whole only if every line matches.
QStringList version(int number) {
    QStringList lines;
    lines.reserve(kLinesPerVersion + 1);
    // The number stands in the first line and in all the lines after it, so lines from two
    // different saves cannot pass as one version.
    lines.append(QStringLiteral("versione %1").arg(number));
    for (int i = 0; i < kLinesPerVersion; ++i)
        lines.append(
            QStringLiteral("riga %1 della versione %2: città, perché, €").arg(i).arg(number));
    return lines;
}

// The version a notes file holds whole, or nullopt when it is not one whole version.
std::optional<int> wholeVersionIn(const QString& path) {
    QStringList lines;
    bool verified = false;
    try {
        // Lines reach the callback while the file is still being decoded, so they count only once
        // the result is known to be true.
        verified = readNotesFile(path, kPassword, [&](QString&& line) { lines.append(line); });
    } catch (const FileError&) {
        // A file error means "not whole" here; another kind of exception goes on to the test
        // runner.
        return std::nullopt;
    }
    if (!verified || lines.isEmpty() || !lines.first().startsWith(QStringLiteral("versione ")))
        return std::nullopt;
    bool ok = false;
    // "versione " is nine characters long, so "versione 12" leaves "12" to convert.
    const int number = lines.first().mid(9).toInt(&ok);
    if (!ok || lines != version(number))
        return std::nullopt;
    return number;
}

// Returns the raw wait status, to be read with WIFEXITED or WIFSIGNALED. A wait that a signal
// interrupts is started again.
int waitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // QTemporaryDir gives its path without a closing slash, so one is added for the app
        // folder. Folder and settings state are global to the process, hence set anew before each
        // test and inherited by forked children.
        setAppFolder(m_dir.path() + QLatin1Char('/'));
        resetSettingsState();
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Forked children hold a copy of this object. They are ended by SIGKILL or _exit, which run no
    // destructors, so the folder is not deleted under the parent.
    QTemporaryDir m_dir;
};

TEST_F(FaultTest, SaveKilledAtRandomMomentsLeavesOldOrNewNotesNeverAMix) {
    // Gives the first kill an old version to fall back on, since a delay of 0 ms may end the child
    // before it has saved at all.
    SaveNotes(0, kPassword, version(0));
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delayMs(0, 40);
    int lastStarted = 0;
    for (int round = 1; round <= 50; ++round) {
        const int first = lastStarted + 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Saves one version after another until it is killed.
            for (int n = first;; ++n)
                SaveNotes(0, kPassword, version(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        ::kill(child, SIGKILL);
        // The child is gone once this returns, so the checks below read files that nobody is
        // writing.
        const int status = waitForChild(child);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the saving child must have been killed, round " << round;

        const std::optional<int> held = wholeVersionIn(NotesFileName(0));
        ASSERT_TRUE(held.has_value()) << "the notes file must decode whole after kill " << round;
        EXPECT_GE(*held, 0);
        for (const QString& backup : backupFileNames(NotesFileName(0))) {
            if (QFile::exists(backup)) {
                EXPECT_TRUE(wholeVersionIn(backup).has_value())
                    << backup.toStdString() << " must hold a whole earlier version, round "
                    << round;
            }
        }
        // If round 1 leaves version 7, this becomes 1007 and round 2 starts at 1008. A round that
        // saves nothing still moves on, to 2007.
        lastStarted = std::max(lastStarted, *held) + 1000; // later rounds save other versions
    }
}

TEST_F(FaultTest, ReaderBesideAWriterNeverSeesACutOffFile) {
    SaveNotes(0, kPassword, version(0));
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int n = 1; n <= 20; ++n)
            SaveNotes(0, kPassword, version(n));
        ::_exit(0);
    }
    int reads = 0;
    int status = 0;
    // WNOHANG gives 0 while the writer runs. The call that ends the loop also collects the child
    // and fills status.
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        const std::optional<int> held = wholeVersionIn(NotesFileName(0));
        ASSERT_TRUE(held.has_value()) << "read " << reads << " saw a file that is not whole";
        ++reads;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Without a single read beside the writer the loop would have proved nothing.
    EXPECT_GT(reads, 0);
    EXPECT_EQ(wholeVersionIn(NotesFileName(0)), std::optional<int>(20));
}

struct TextGroups final : GroupList {
    QString value;
    QString text() const override { return value; }
    void setText(const QString& text) override { value = text; }
};

TEST_F(FaultTest, SettingsSaveThatRunsOutOfRoomKeepsTheOldFileWhole) {
    TextGroups groups;
    DefaultGroups(groups);
    SaveSysData(groups);
    QFile file(BuildAppPath(QString::fromUtf16(kSettingsFileName)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray previous = file.readAll();
    file.close();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The default action of SIGXFSZ kills the process. With the signal ignored, the write
        // fails with EFBIG instead, and the save can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TextGroups many;
        // More than 4,000 characters, far beyond the 256 bytes that the limit allows.
        many.value = QString(4096, QChar(u'g')) + QStringLiteral("\r\n");
        int code = 10;
        try {
            SaveSysData(many);
        } catch (const FileError& error) {
            code = error.reason() == FileError::systemReason(EFBIG) ? 0 : 11;
        } catch (...) {
            code = 12;
        }
        ::_exit(code);
    }
    const int status = waitForChild(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no error reported, 11: wrong reason, 12: other error";

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), previous);
    // Hidden files are listed too, so a leftover whose name starts with a dot is also noticed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QString::fromUtf16(kSettingsFileName)})
        << "no temporary file stays behind";
}

} // namespace
