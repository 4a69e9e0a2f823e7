// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built sealbook-notes executable the way a user does: arguments, standard input,
// standard output and error, exit code.

#include "../core/FileHelpers.h"
#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/NotesCodec.h"
#include "core/NotesMerge.h"
#include "core/NotesStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <ostream>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Each test runs the tool in a child process on files in its own temporary folder, then checks the
// exit code, what was printed and what the folder holds. The ordinary path is encode() or decode()
// to run(), which redirects the standard streams through dot files, waits about a minute at most
// and deletes those files, so that entries() shows what the tool left. Tests that need a terminal,
// a closed pipe, a size limit or another user have helpers of their own or fork the child
// themselves. The exit codes asserted are 0 for done, 1 for wrong usage, 2 for a failed read,
// write or input, 3 for a password that does not fit and 4 for a merge with conflicts.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Close-on-exec keeps this descriptor out of the tool; the copies dup2 makes of it do not carry
// the flag and stay open. A file that is created gets mode 0600 at most. A failure comes back as
// -1, which the callers turn into exit code 126 in the child.
int openForChild(const QString& path, int flags) {
    return ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600);
}

// For a forked child only, since it never comes back. _exit skips the exit handlers and buffered
// output the child inherited from the test program. 127, as shells use it for a command that
// cannot be run, is a code no test here expects, so a missing executable shows as a failure.
[[noreturn]] void execTool(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    std::string program = SEALBOOK_NOTES_EXE;
    argv.push_back(program.data());
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

class NotesToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        writePassword("pw", "segreto\n");
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string arg(const QString& name) const { return path(name).toStdString(); }
    // A password file as one should keep it: for its owner's eyes only.
    void writePassword(const QString& name, const QByteArray& bytes) {
        writePlain(path(name), bytes);
        // If others could read it, the tool would print a warning, and several tests require
        // standard error to be empty. A failed ASSERT leaves just this helper, not the test that
        // called it.
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), 0600), 0);
    }
    QStringList entries() const {
        // Hidden names are listed too, so a temporary file left behind by the tool would show.
        // Sorting by name makes two lists comparable with ==.
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // In a forked child: standard input from `in`, output and errors into files, and no
    // controlling terminal, so the tool cannot find one to ask the password on.
    void redirectInChild(int in) {
        // Both outputs are opened before any descriptor is replaced, so a failure ends the child
        // with 126 while its streams are still the test's own. O_TRUNC drops what an earlier run
        // left under these names.
        const int out = openForChild(path(".stdout"), O_WRONLY | O_CREAT | O_TRUNC);
        const int err = openForChild(path(".stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        if (in < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::setsid();
    }

    // Runs the tool with the given standard input; output and errors go through files, so a
    // large output can never block the child.
    Outcome run(const std::vector<std::string>& arguments, const QByteArray& input = {}) {
        // The input is a regular file here, which can be read twice; the tests that need a pipe on
        // standard input go through runShell() or make one themselves.
        writePlain(path(".stdin"), input);
        const pid_t child = ::fork();
        if (child == 0) {
            redirectInChild(openForChild(path(".stdin"), O_RDONLY));
            execTool(arguments);
        }
        Outcome outcome;
        const int status = waitBounded(child);
        // Gives an exit code only if the tool ended by itself; a signal leaves the -1 of Outcome,
        // which no test expects.
        if (WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
        outcome.out = bytesOf(path(".stdout"));
        outcome.err = bytesOf(path(".stderr"));
        // Removed only after both outputs have been read. entries() lists hidden names, so
        // leftovers would break the tests that compare the folder before and after a run.
        for (const char* name : {".stdin", ".stdout", ".stderr"})
            QFile::remove(path(name));
        return outcome;
    }

    // The child's status; a child still running after a minute is killed (and so fails the
    // test) rather than holding the run, or reading without end.
    static int waitBounded(pid_t child) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (child > 0) {
            // With WNOHANG the call returns at once: 0 while the child runs, its pid once it is
            // done, a negative value if it cannot be waited for. The loop asks again every 10
            // milliseconds.
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child || done < 0)
                break;
            // The second waitpid blocks until the killed child is collected, so no zombie stays
            // behind, and leaves a status that says signalled, so run() reports -1.
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "the tool ran for a minute and was killed";
                break;
            }
            ::usleep(10'000);
        }
        return status;
    }

    // Runs a shell command line with no standard input; its output and errors through files.
    Outcome runShell(const std::string& line) {
        // Paths in the line have to be quoted by the caller. For a pipeline the shell returns the
        // status of its last command, which in the lines passed here is the tool and not cat.
        const pid_t child = ::fork();
        if (child == 0) {
            redirectInChild(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            ::execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        Outcome outcome;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
        outcome.out = bytesOf(path(".stdout"));
        outcome.err = bytesOf(path(".stderr"));
        QFile::remove(path(".stdout"));
        QFile::remove(path(".stderr"));
        return outcome;
    }

    Outcome encode(const QByteArray& text, const char* file = "notes.dat") {
        return run({"encode", "--password-file", arg("pw"), arg(file)}, text);
    }
    Outcome decode(const char* file = "notes.dat", const char* passwordFile = "pw") {
        return run({"decode", "--password-file", arg(passwordFile), arg(file)});
    }

    QTemporaryDir m_dir;
};

} // namespace

// --- Round trips ------------------------------------------------------------------------------

struct TextRow {
    // Becomes part of the test's name through the generator at the end of the table, so it has to
    // be made of letters and digits and be unique within the table.
    const char* name;
    QByteArray input;
    QByteArray decoded;
    qsizetype lineCount;
};
// googletest finds this by the argument's type and prints the row's name when a test fails, in
// place of a dump of the struct's bytes.
void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class RoundTripTest : public NotesToolTest, public ::testing::WithParamInterface<TextRow> {};

TEST_P(RoundTripTest, EncodeThenDecodeGivesTheTextBack) {
    const TextRow& row = GetParam();
    const Outcome encoded = encode(row.input);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
    EXPECT_TRUE(encoded.out.isEmpty());

    // The size by example: "uno\ndue\n" is 8 code units with its breaks, so 32 bytes on disk. A
    // character above U+FFFF, such as U+1F600, counts as two units, though it takes four bytes in
    // the decoded text.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path("notes.dat")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Four bytes per code unit and per line's check value: as many values as the decoded text
    // has code units, counting each line break for the check value it stands for.
    EXPECT_EQ(info.st_size, 4 * QString::fromUtf8(row.decoded).size());
    EXPECT_EQ(row.decoded.count('\n'), row.lineCount);

    const Outcome decoded = decode();
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, row.decoded);
    EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
}

// The rows pin down that a break ends a line and does not start another: with or without the last
// break, uno and due are two lines and decode to the same text. A carriage return goes only when a
// break follows it; elsewhere it is part of the line.
INSTANTIATE_TEST_SUITE_P(
    Texts, RoundTripTest,
    ::testing::Values(
        TextRow{"EmptyInputGivesNoLines", "", "", 0},
        TextRow{"FinalBreakStartsNoLine", "uno\ndue\n", "uno\ndue\n", 2},
        TextRow{"LastLineWithoutBreak", "uno\ndue", "uno\ndue\n", 2},
        TextRow{"CarriageReturnBeforeBreakDropped", "uno\r\ndue\r\n", "uno\ndue\n", 2},
        TextRow{"LoneCarriageReturnKept", "a\rb\n", "a\rb\n", 1},
        TextRow{"EmptyLines", "\n\n\n", "\n\n\n", 3},
        TextRow{"AccentsAndSurrogatePairs", "perché così 😀 𝄞\n\tß\n", "perché così 😀 𝄞\n\tß\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A round trip would still pass if encode and decode changed together. This file is stored with
// the test data, so the test fails as soon as decode reads the format differently.
TEST_F(NotesToolTest, DecodesTheGoldenNotesFile) {
    const Outcome decoded =
        run({"decode", "--password-file", SEALBOOK_TEST_DATA "/notes/golden.password",
             SEALBOOK_TEST_DATA "/notes/golden.dat"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, bytesOf(SEALBOOK_TEST_DATA "/notes/golden.txt"));
}

// Standard input and the notes file as pipes, which cannot be read twice or mapped: the tool
// holds them in memory and keeps the same contract. "cat" feeds them through a shell pipe.
TEST_F(NotesToolTest, PipesAreEncodedAndDecodedLikeFiles) {
    // 70000 characters are more than a Linux pipe holds by default (65536 bytes), so the tool must
    // read in several pieces. The text also mixes a CRLF, a character of four bytes and a last
    // line without a break.
    const QByteArray text =
        "perch\xC3\xA9\r\n\xF0\x9F\x98\x80 riga lunga " + QByteArray(70000, 'x') + "\nultima";
    writePlain(path("text"), text);
    const std::string tool = SEALBOOK_NOTES_EXE;
    const Outcome encoded =
        runShell("cat '" + arg("text") + "' | '" + tool + "' encode --password-file '" + arg("pw") +
                 "' '" + arg("notes.dat") + "'");
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
    EXPECT_EQ(decode().out, QByteArray(text).replace("\r\n", "\n") + "\n");

    // The notes file is named as /dev/stdin, so the password cannot come from there too and is
    // read from its file.
    const Outcome piped = runShell("cat '" + arg("notes.dat") + "' | '" + tool +
                                   "' decode --password-file '" + arg("pw") + "' /dev/stdin");
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_EQ(piped.out, QByteArray(text).replace("\r\n", "\n") + "\n");

    writePassword("wrong", "sbagliata\n");
    const Outcome refused = runShell("cat '" + arg("notes.dat") + "' | '" + tool +
                                     "' decode --password-file '" + arg("wrong") + "' /dev/stdin");
    EXPECT_EQ(refused.exitCode, 3);
    EXPECT_TRUE(refused.out.isEmpty());

    const QByteArray before = bytesOf(path("notes.dat"));
    writePlain(path("bad"), QByteArray(100000, 'a') + "\xC0\xAF");
    const Outcome invalid =
        runShell("cat '" + arg("bad") + "' | '" + tool + "' encode --password-file '" + arg("pw") +
                 "' '" + arg("notes.dat") + "'");
    EXPECT_EQ(invalid.exitCode, 2);
    EXPECT_TRUE(invalid.err.contains("not valid UTF-8 (line 1, byte 100001)"))
        << invalid.err.toStdString();
    EXPECT_EQ(bytesOf(path("notes.dat")), before);
}

TEST_F(NotesToolTest, PasswordFileLineEndsAtCrLf) {
    ASSERT_EQ(encode("riga\n").exitCode, 0);
    // The carriage return belongs to the line's end. Were it kept, the password would have eight
    // characters instead of the seven encode used, and decode would exit with 3.
    writePassword("pw-crlf", "segreto\r\nsecond line ignored\r\n");
    const Outcome decoded = decode("notes.dat", "pw-crlf");
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, QByteArray("riga\n"));
}

TEST_F(NotesToolTest, EncodeBacksUpThePreviousFileLikeTheDesktopProgram) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    const QByteArray first = bytesOf(path("notes.dat"));
    EXPECT_FALSE(entries().contains("notes.Old"));

    ASSERT_EQ(encode("seconda\n").exitCode, 0);
    EXPECT_EQ(bytesOf(path("notes.Old")), first);
    const QStringList sv = QDir(m_dir.path()).entryList({"notes.Sv?"}, QDir::Files);
    ASSERT_EQ(sv.size(), 1);
    EXPECT_EQ(bytesOf(path(sv.front())), first);

    const Outcome listed = run({"backups", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QList<QByteArray> rows = listed.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 3) << listed.out.toStdString();
    EXPECT_TRUE(rows[0].startsWith(path("notes.dat").toUtf8()));
    EXPECT_TRUE(rows[1].startsWith(path("notes.Old").toUtf8()));
    EXPECT_TRUE(rows[2].startsWith(path(sv.front()).toUtf8()));
    for (const QByteArray& row : rows)
        EXPECT_TRUE(row.endsWith("password opens it")) << row.toStdString();
}

// Notes linked in from another folder: encode updates the file there and keeps the link; the
// backups are taken beside the link, from the notes it points at.
TEST_F(NotesToolTest, EncodeThroughALinkUpdatesItsTargetAndKeepsTheLink) {
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("synced"));
    ASSERT_EQ(encode("prima\n", "synced/notes.dat").exitCode, 0);
    const QByteArray first = bytesOf(path("synced/notes.dat"));
    // A relative target is looked up from the folder the link is in, so this one points at
    // synced/notes.dat inside the temporary folder.
    ASSERT_EQ(::symlink("synced/notes.dat", QFile::encodeName(path("notes.dat")).constData()), 0);

    const Outcome encoded = encode("seconda\n");
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();

    struct stat info {};
    // lstat looks at the link itself. stat would follow it and could not tell a link from a file
    // put in its place.
    ASSERT_EQ(::lstat(QFile::encodeName(path("notes.dat")).constData(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link must stay a link";
    EXPECT_EQ(modeOf(path("synced/notes.dat")), 0600u);
    const Outcome decoded = decode("synced/notes.dat");
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, QByteArray("seconda\n"));
    EXPECT_EQ(bytesOf(path("notes.Old")), first);
}

TEST_F(NotesToolTest, BackupsTellsWhichCopiesThePasswordOpens) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    // The password changes between two saves. encode does not need the old one: it keeps the
    // earlier file as a backup just as it is, still under the password it was written with.
    writePassword("pw", "altra\n");
    ASSERT_EQ(encode("seconda\n").exitCode, 0); // the Old copy keeps the first password

    const Outcome listed = run({"backups", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(listed.exitCode, 0);
    const QList<QByteArray> rows = listed.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 3) << listed.out.toStdString();
    EXPECT_TRUE(rows[0].endsWith("password opens it"));
    EXPECT_TRUE(rows[1].endsWith("wrong password or damaged"));
}

// A pipe planted at a backup name would hold a reader until some writer came: it is listed
// without being read, and the other copies are still checked.
TEST_F(NotesToolTest, BackupsNeverWaitsOnAPipeAtABackupName) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    ASSERT_EQ(encode("seconda\n").exitCode, 0);
    // The second save has made its own backups already, so the pipe brings the rows to four.
    // Opening a pipe for reading blocks until a writer appears; a tool that did so would be killed
    // by waitBounded() after a minute.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("notes.Sv4")).constData(), 0600), 0);

    const Outcome listed = run({"backups", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QList<QByteArray> rows = listed.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << listed.out.toStdString();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const QByteArray& r) { return r.contains("notes.Sv4"); });
    ASSERT_NE(row, rows.end());
    EXPECT_TRUE(row->contains("not a plain file")) << row->toStdString();
    EXPECT_TRUE(rows[0].endsWith("password opens it"));
}

// In a folder another user may write, a link could be planted at FILE's name: encode writes
// nothing there (exit 2), and reading warns. A sticky folder keeps others from such names.
struct SteeredFolderRow {
    const char* name;
    mode_t mode;
    // Whether encode has to refuse; for such a folder decode still works but warns.
    bool refused;
};
void PrintTo(const SteeredFolderRow& row, std::ostream* os) {
    *os << row.name;
}

class SteeredFolderTest : public NotesToolTest,
                          public ::testing::WithParamInterface<SteeredFolderRow> {};

TEST_P(SteeredFolderTest, WritesAreRefusedAndReadsWarned) {
    const SteeredFolderRow& row = GetParam();
    ASSERT_TRUE(QDir().mkpath(path("shared")));
    // The first save comes before the folder's mode is changed, so that there are notes to protect
    // and to read in each case.
    ASSERT_EQ(encode("prima\n", "shared/notes.dat").exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("shared")).constData(), row.mode), 0);
    const QByteArray before = bytesOf(path("shared/notes.dat"));

    const Outcome encoded = encode("seconda\n", "shared/notes.dat");
    const Outcome decoded = decode("shared/notes.dat");
    ::chmod(QFile::encodeName(path("shared")).constData(), 0700);
    if (row.refused) {
        EXPECT_EQ(encoded.exitCode, 2);
        EXPECT_TRUE(encoded.err.contains("may be written by other users"))
            << encoded.err.toStdString();
        EXPECT_TRUE(encoded.err.contains(path("shared").toUtf8())) << encoded.err.toStdString();
        EXPECT_EQ(bytesOf(path("shared/notes.dat")), before);
        EXPECT_EQ(decoded.out, QByteArray("prima\n"));
        EXPECT_TRUE(decoded.err.contains("warning")) << decoded.err.toStdString();
    } else {
        EXPECT_EQ(encoded.exitCode, 0) << encoded.err.toStdString();
        EXPECT_EQ(decoded.out, QByteArray("seconda\n"));
        EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
    }
    EXPECT_EQ(decoded.exitCode, 0);
}

// In a sticky folder (mode 01777, as /tmp usually has) a name can be removed or replaced only by
// its owner, the folder's owner or root, so write permission for all does not let another user
// swap the notes.
INSTANTIATE_TEST_SUITE_P(Folders, SteeredFolderTest,
                         ::testing::Values(SteeredFolderRow{"WritableByAll", 0777, true},
                                           SteeredFolderRow{"WritableByTheGroup", 0770, true},
                                           SteeredFolderRow{"StickyAndWritableByAll", 01777, false},
                                           SteeredFolderRow{"TheUsersOwn", 0700, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes others may read (a loose umask, a stick whose file system has no owners): check says so,
// and still answers.
TEST_F(NotesToolTest, CheckWarnsWhenOtherUsersCanReadTheNotes) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    const Outcome private_ = run({"check", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(private_.exitCode, 0);
    EXPECT_TRUE(private_.err.isEmpty()) << private_.err.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path("notes.dat")).constData(), 0644), 0);
    const Outcome readable = run({"check", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(readable.exitCode, 0);
    EXPECT_TRUE(readable.err.contains("other users can read the notes file"))
        << readable.err.toStdString();
    EXPECT_TRUE(readable.err.contains("0644")) << readable.err.toStdString();
}

// A file larger than the computer's memory cannot be decoded whole: the tool says how large it
// is instead of the allocator's word.
TEST_F(NotesToolTest, DecodeRefusesAFileLargerThanMemoryWithItsSize) {
    // 60 GB in powers of ten, as the message counts them: 60000000000 bytes are shown as 60.0 GB.
    constexpr qint64 Size = qint64{60} * 1000 * 1000 * 1000;
    // The test makes sense only where the file cannot fit. The page count is widened to 64 bits
    // before the multiplication, which could overflow a 32-bit long.
    if (qint64{::sysconf(_SC_PHYS_PAGES)} * ::sysconf(_SC_PAGESIZE) >= Size)
        GTEST_SKIP() << "this computer's memory holds 60 GB";
    writePlain(path("huge.dat"), {});
    // truncate extends the empty file without writing data, so it takes hardly any disk where
    // sparse files exist; elsewhere the test is skipped.
    if (::truncate(QFile::encodeName(path("huge.dat")).constData(), Size) != 0)
        GTEST_SKIP() << "this file system holds no sparse file of 60 GB";

    const Outcome refused = decode("huge.dat");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains(path("huge.dat").toUtf8())) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("60.0 GB")) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains("bad_alloc")) << refused.err.toStdString();
    EXPECT_EQ(refused.err.count('\n'), 1) << refused.err.toStdString();
}

// A file name is printed with what could forge or hide a line of the messages escaped.
struct UnsafeNameRow {
    const char* name;
    QString fileName;
    // The name as the message must show it; for a name with nothing to escape, such as the one
    // with an accent, this is simply the UTF-8 of fileName.
    QByteArray shown;
};
void PrintTo(const UnsafeNameRow& row, std::ostream* os) {
    *os << row.name;
}

class UnsafeNameTest : public NotesToolTest, public ::testing::WithParamInterface<UnsafeNameRow> {};

TEST_P(UnsafeNameTest, IsPrintedEscaped) {
    const UnsafeNameRow& row = GetParam();
    const QByteArray folder = QFile::encodeName(m_dir.path());
    for (const char* command : {"decode", "backups"}) {
        // No file of this name exists, so both commands fail and have to mention it, which is how
        // the name gets into a message.
        const Outcome refused = run({command, "--password-file", arg("pw"), arg(row.fileName)});
        EXPECT_EQ(refused.exitCode, 2) << command;
        EXPECT_TRUE(refused.err.contains(folder + '/' + row.shown))
            << command << ": " << refused.err.toStdString();
        // A raw line break in the name would make this 2: the rest of the name would stand on a
        // line of its own and could pass for a message of the tool.
        EXPECT_EQ(refused.err.count('\n'), 1) << command << ": " << refused.err.toStdString();
        EXPECT_FALSE(refused.err.contains('\x1b')) << command;
    }
}

// The backslash row shows why the escape character is itself escaped: a name that really contains
// a backslash and an n is shown with two backslashes, so it cannot be mistaken for one with a line
// break. U+202E would reverse the direction of the text after it, and ESC [2J clears a terminal.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNameTest,
    ::testing::Values(
        UnsafeNameRow{"ANewLine", QStringLiteral("a.dat\nsealbook-notes: done"),
                      "a.dat\\nsealbook-notes: done"},
        UnsafeNameRow{"ACarriageReturn", QStringLiteral("b.dat\rok"), "b.dat\\rok"},
        UnsafeNameRow{"ATerminalEscape", QStringLiteral("c\x1b[2J.dat"), "c\\x1b[2J.dat"},
        UnsafeNameRow{"ARightToLeftOverride", QString::fromUtf16(u"d\u202Etad.txt"),
                      "d\\u202etad.txt"},
        UnsafeNameRow{"ABackslashStaysReadable", QStringLiteral("e\\n.dat"), "e\\\\n.dat"},
        UnsafeNameRow{"AccentsStayAsTheyAre", QString::fromUtf16(u"perché.dat"),
                      "perch\xC3\xA9.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotesToolTest, LoneSurrogatesAreWrittenAsReplacementCharacterWithAWarning) {
    // The notes are encoded in this process, with the key set by hand, because the tool's own
    // encode takes only valid UTF-8, which has no form for half a surrogate pair.
    CodeKey = QStringLiteral("segreto");
    const QString line = QString::fromUtf16(u"a") + QChar(char16_t(0xD800)) + QStringLiteral("b");
    writePlain(path("notes.dat"), EncodeNotes({line}));

    const Outcome decoded = decode();
    EXPECT_EQ(decoded.exitCode, 0);
    // EF BF BD is U+FFFD in UTF-8. The literal is in two parts because b is a hexadecimal digit:
    // written together, \xBDb would be read as one escape.
    EXPECT_EQ(decoded.out, QByteArray("a\xEF\xBF\xBD"
                                      "b\n"));
    EXPECT_TRUE(decoded.err.contains("warning")) << decoded.err.toStdString();
    EXPECT_TRUE(decoded.err.contains("U+FFFD"));
}

// --- Refusals -------------------------------------------------------------------------------

TEST_F(NotesToolTest, WrongPasswordExits3WithNothingOnStandardOutput) {
    ASSERT_EQ(encode("conto corrente 1234\nseconda riga\n").exitCode, 0);
    writePassword("wrong", "sbagliata\n");

    const Outcome decoded = decode("notes.dat", "wrong");
    EXPECT_EQ(decoded.exitCode, 3);
    EXPECT_TRUE(decoded.out.isEmpty()) << decoded.out.toStdString();
    EXPECT_TRUE(decoded.err.contains("wrong password or damaged file"));
    EXPECT_TRUE(decoded.err.contains(path("notes.dat").toUtf8()));

    EXPECT_EQ(run({"check", "--password-file", arg("wrong"), arg("notes.dat")}).exitCode, 3);
    EXPECT_EQ(run({"check", "--password-file", arg("pw"), arg("notes.dat")}).exitCode, 0);
}

struct InvalidUtf8Row {
    const char* name;
    QByteArray input;
};
void PrintTo(const InvalidUtf8Row& row, std::ostream* os) {
    *os << row.name;
}

class InvalidUtf8Test : public NotesToolTest,
                        public ::testing::WithParamInterface<InvalidUtf8Row> {};

TEST_P(InvalidUtf8Test, IsRefusedAndNothingIsWritten) {
    ASSERT_EQ(encode("old notes\n").exitCode, 0);
    const QByteArray before = bytesOf(path("notes.dat"));
    // Taken while good notes exist, so a save that began and failed would show as a changed file,
    // a new backup or a leftover temporary name.
    const QStringList entriesBefore = entries();

    const Outcome refused = encode(GetParam().input);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("not valid UTF-8")) << refused.err.toStdString();
    EXPECT_EQ(bytesOf(path("notes.dat")), before);
    EXPECT_EQ(entries(), entriesBefore) << "no backup and no temporary file either";
}

// C0 AF and E0 80 AF spell the slash in more bytes than the one it needs. ED A0 80 would be the
// surrogate D800, and F4 90 80 80 would be 0x110000, one past the last code point. E2 82 are the
// first two of the three bytes of the euro sign, and E9 is é in Latin-1 but in UTF-8 announces two
// more bytes that do not come.
INSTANTIATE_TEST_SUITE_P(Inputs, InvalidUtf8Test,
                         ::testing::Values(InvalidUtf8Row{"StrayContinuationByte", "ok\n\x80\n"},
                                           InvalidUtf8Row{"OverlongSlash", "\xC0\xAF"},
                                           InvalidUtf8Row{"OverlongThreeBytes", "\xE0\x80\xAF"},
                                           InvalidUtf8Row{"EncodedSurrogate", "\xED\xA0\x80"},
                                           InvalidUtf8Row{"AboveU10FFFF", "\xF4\x90\x80\x80"},
                                           InvalidUtf8Row{"TruncatedAtTheEnd", "euro \xE2\x82"},
                                           InvalidUtf8Row{"ByteNeverUsed", "\xFF"},
                                           InvalidUtf8Row{"Latin1Text", "perch\xE9\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input is checked before anything else can go wrong, whichever way the tool reads it.
TEST_F(NotesToolTest, InvalidInputIsReportedBeforeOtherProblems) {
    writePassword("empty-pw", "\n");
    // Three things that would each stop encode on their own: a password file that is missing, one
    // whose first line is empty, a target folder that is missing.
    const std::vector<std::vector<std::string>> cases = {
        {"encode", "--password-file", arg("missing-pw"), arg("notes.dat")},
        {"encode", "--password-file", arg("empty-pw"), arg("notes.dat")},
        {"encode", "--password-file", arg("pw"), arg("missing/notes.dat")},
    };
    for (const auto& arguments : cases) {
        const Outcome refused = run(arguments, "buono\n\xFF");
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_TRUE(refused.err.contains("not valid UTF-8 (line 2, byte 7)"))
            << refused.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("notes.dat")));
        // With valid input the other problem is the one reported.
        const Outcome other = run(arguments, "buono\n");
        EXPECT_EQ(other.exitCode, 2);
        EXPECT_FALSE(other.err.contains("UTF-8")) << other.err.toStdString();
    }
}

struct UsageRow {
    const char* name;
    std::vector<std::string> arguments;
};
void PrintTo(const UsageRow& row, std::ostream* os) {
    *os << row.name;
}

class UsageTest : public NotesToolTest, public ::testing::WithParamInterface<UsageRow> {};

TEST_P(UsageTest, Exits1WithAHintAndDoesNothing) {
    const Outcome outcome = run(GetParam().arguments, "text\n");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains("--help")) << outcome.err.toStdString();
    // run() has removed its own files by now, so the password file from SetUp() is all that may
    // remain.
    EXPECT_EQ(entries(), QStringList{"pw"});
}

// PasswordFileWithoutName ends with the option, so there is no word left to be its value;
// UnknownOption uses --password, which must not pass as a short form of --password-file.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageTest,
    ::testing::Values(UsageRow{"NoArguments", {}},
                      UsageRow{"UnknownCommand", {"export", "notes.dat"}},
                      UsageRow{"MissingFile", {"encode", "--password-file", "pw"}},
                      UsageRow{"TwoFiles", {"decode", "a.dat", "b.dat"}},
                      UsageRow{"UnknownOption", {"decode", "--password", "x", "notes.dat"}},
                      UsageRow{"PasswordFileWithoutName",
                               {"decode", "notes.dat", "--password-file"}},
                      UsageRow{"WhereTakesNoFile", {"where", "notes.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotesToolTest, HelpExits0WithUsageOnStandardOutput) {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: sealbook-notes"));
    for (const char* command : {"decode", "encode", "check", "backups", "merge", "where",
                                "--password-file", "--base", "--stdout", "--version"})
        EXPECT_TRUE(help.out.contains(command)) << command;
}

TEST_F(NotesToolTest, VersionExits0WithNameAndNumberFirst) {
    const Outcome version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.err.isEmpty());
    const QString first = QString::fromUtf8(version.out.left(version.out.indexOf('\n')));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^sealbook-notes \\(SealBook\\) \\d+\\.\\d+\\.\\d+$"))
            .match(first)
            .hasMatch())
        << first.toStdString();
}

// --- where --------------------------------------------------------------------------------------

TEST_F(NotesToolTest, WhereIsTheProgramFolderWhenWritable) {
    const Outcome where = run({"where"});
    EXPECT_EQ(where.exitCode, 0) << where.err.toStdString();
    EXPECT_EQ(where.out,
              QFileInfo(QStringLiteral(SEALBOOK_NOTES_EXE)).canonicalPath().toUtf8() + '\n');
}

// A copy of the tool in a folder its user may not write, run as nobody when the test is root.
TEST_F(NotesToolTest, WhereIsThePerUserFolderWhenTheProgramFolderIsReadOnly) {
    const QString program = path("prog/sealbook-notes");
    ASSERT_TRUE(QDir().mkpath(path("prog")));
    // Copied before its folder becomes read-only. A temporary folder is private to its owner at
    // first, so it is opened to others: as root the test runs this copy as nobody, who has to
    // reach it.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SEALBOOK_NOTES_EXE), program));
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    ::chmod(QFile::encodeName(path("prog")).constData(), 0555);
    // Root passes this check because it gives up its rights in the child; another user who can
    // write there in spite of the mode has no read-only folder to offer.
    if (::geteuid() != 0 && ::access(QFile::encodeName(path("prog")).constData(), W_OK) == 0)
        GTEST_SKIP() << "this user can write a mode 0555 folder; no read-only case to test";

    const pid_t child = ::fork();
    if (child == 0) {
        // Opened while the child still has the rights of the test: nobody could not create a file
        // in this folder. The descriptor stays usable after the change of user.
        const int out = openForChild(path(".stdout"), O_WRONLY | O_CREAT | O_TRUNC);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(126);
        // The order matters: groups first, user last, since after setuid the process no longer has
        // the right to change its groups. A step that fails ends the child with 125 rather than
        // running the tool as root.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(path("data")).constData(), 1);
        const std::string file = QFile::encodeName(program).toStdString();
        ::execl(file.c_str(), file.c_str(), "where", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(path("prog")).constData(), 0755);
    // By now the folder can be written again, so the temporary folder can be removed even when a
    // check from here on fails.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // XDG_DATA_HOME was set to a folder that does not exist, so the tool has to put the name
    // together without looking for the folder.
    EXPECT_EQ(bytesOf(path(".stdout")), path("data/SealBook").toUtf8() + '\n');
    EXPECT_FALSE(QFileInfo::exists(path("data"))) << "asking where must not create the folder";
}

// With no home to put the per-user folder in (HOME unset, a user with no account entry), the
// tool says so instead of naming a folder under "/".
TEST_F(NotesToolTest, WhereRefusesWhenThereIsNoHomeFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the tool as a user with no account entry";
    const QString program = path("prog/sealbook-notes");
    ASSERT_TRUE(QDir().mkpath(path("prog")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SEALBOOK_NOTES_EXE), program));
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(program).constData(), 0755);
    ::chmod(QFile::encodeName(path("prog")).constData(), 0755); // root's, not the user's to write

    const pid_t child = ::fork();
    if (child == 0) {
        const int err = openForChild(path(".stderr"), O_WRONLY | O_CREAT | O_TRUNC);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(126);
        // The number has to be truly unlisted: with an account entry the tool could learn a home
        // folder from there even though HOME is unset. getpwuid is asked first, and a hit ends the
        // child with 125.
        constexpr uid_t Unlisted = 54'321; // no passwd entry on a test machine
        if (::getpwuid(Unlisted) || ::setgroups(0, nullptr) != 0 || ::setgid(Unlisted) != 0 ||
            ::setuid(Unlisted) != 0)
            ::_exit(125);
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        const std::string file = QFile::encodeName(program).toStdString();
        ::execl(file.c_str(), file.c_str(), "where", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const QByteArray err = bytesOf(path(".stderr"));
    EXPECT_TRUE(err.contains("no home folder")) << err.toStdString();
    EXPECT_TRUE(err.contains("HOME")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.local/share/SealBook")));
}

TEST_F(NotesToolTest, EmptyPasswordIsRefused) {
    // No bytes at all, an empty line, and an empty first line with text after it. The last one
    // shows that the second line is not tried in place of the first.
    for (const QByteArray& content : {QByteArray(), QByteArray("\n"), QByteArray("\r\nx\n")}) {
        writePassword("pw", content);
        const Outcome refused = encode("text\n");
        EXPECT_EQ(refused.exitCode, 2) << content.toStdString();
        EXPECT_TRUE(refused.err.contains("empty password"));
        EXPECT_FALSE(QFile::exists(path("notes.dat")));
    }
}

TEST_F(NotesToolTest, WithoutPasswordFileOrTerminalItStopsWithoutWriting) {
    // redirectInChild() has put the tool in a session without a terminal, so there is no place to
    // ask for the password; the message has to name the option that supplies it.
    const Outcome refused = run({"encode", arg("notes.dat")}, "text\n");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("--password-file")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("notes.dat")));
}

struct IoErrorRow {
    const char* name;
    // The folder's name is not known when the table is built, which is before any test object
    // exists, so the test itself puts it in.
    std::vector<std::string> arguments; // "@" stands for the temporary folder
    const char* namedFile;
};
void PrintTo(const IoErrorRow& row, std::ostream* os) {
    *os << row.name;
}

class IoErrorTest : public NotesToolTest, public ::testing::WithParamInterface<IoErrorRow> {};

TEST_P(IoErrorTest, Exits2NamingTheFile) {
    std::vector<std::string> arguments;
    // Taken by value, since the placeholder is replaced in the copy. Only the first @ of an
    // argument is replaced.
    for (std::string argument : GetParam().arguments) {
        if (const auto at = argument.find('@'); at != std::string::npos)
            argument.replace(at, 1, m_dir.path().toStdString());
        arguments.push_back(argument);
    }
    const Outcome outcome = run(arguments, "text\n");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_TRUE(outcome.out.isEmpty());
    EXPECT_TRUE(outcome.err.contains(path(GetParam().namedFile).toUtf8()))
        << outcome.err.toStdString();
}

// In MissingPasswordFile neither file exists, and the message has to name the password file; one
// about n.dat alone would fail the test.
INSTANTIATE_TEST_SUITE_P(
    Errors, IoErrorTest,
    ::testing::Values(
        IoErrorRow{
            "DecodeMissingFile", {"decode", "--password-file", "@/pw", "@/none.dat"}, "none.dat"},
        IoErrorRow{"EncodeIntoMissingFolder",
                   {"encode", "--password-file", "@/pw", "@/missing/notes.dat"},
                   "missing/notes.dat"},
        IoErrorRow{
            "MissingPasswordFile", {"check", "--password-file", "@/nopw", "@/n.dat"}, "nopw"},
        IoErrorRow{
            "BackupsOfNothing", {"backups", "--password-file", "@/pw", "@/none.dat"}, "none.dat"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The terminal prompt ----------------------------------------------------------------------

// Runs the tool on a pseudo-terminal of its own, types the password there and returns all the
// terminal showed; the notes go to a file.
// What a decode run on a pseudo-terminal of its own showed there, and how it ended.
struct TerminalRun {
    // The raw status from waitpid, to be read with WIFEXITED and the like; -1 until the child has
    // been collected.
    int status = -1;
    QByteArray shown;
    bool prompted = false;
};

// Runs decode with a pseudo-terminal as its controlling terminal (and standard error), its
// output into the file "decoded"; keys are typed once the prompt is shown, then the terminal is
// closed (a hangup) when hangUp. ignoreHangup starts it as nohup does.
TerminalRun decodeOnATerminal(const std::string& notes, const QString& decoded,
                              std::string_view keys, bool hangUp = false,
                              bool ignoreHangup = false) {
    TerminalRun run;
    // O_NOCTTY keeps this terminal from becoming the test's own. Close-on-exec matters for the
    // hangup: if the tool kept a copy of the master, closing it here would not end the terminal.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    // ptsname gives a pointer to a buffer it may use again, so the name is copied, and before the
    // fork.
    const std::string slaveName = ::ptsname(master);

    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // This works because setsid came first: it made the child leader of a session without a
        // terminal, and on Linux the first terminal such a process opens is tied to its session.
        const int slave = ::open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
        const int out = openForChild(decoded, O_WRONLY | O_CREAT | O_TRUNC);
        if (slave < 0 || out < 0)
            ::_exit(126);
        // An ignored signal stays ignored across exec, which is what nohup relies on.
        if (ignoreHangup)
            std::signal(SIGHUP, SIG_IGN);
        ::dup2(slave, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        execTool({"decode", notes});
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Each round collects what has come in, types the keys once the prompt is complete, and asks
    // whether the child has ended. After a hangup master is -1, so the loop ends and the last
    // waitpid below collects a child that is still running.
    while (master >= 0) {
        pollfd ready{master, POLLIN, 0};
        // Waits a tenth of a second at most, so a child that ends without printing is still
        // noticed.
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                break; // the child closed the terminal
            run.shown.append(buffer, got);
        }
        // Searched in everything shown so far, because one read can bring only part of the prompt.
        // prompted keeps the keys from being typed twice.
        if (!run.prompted && run.shown.contains("Password: ")) {
            EXPECT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
            run.prompted = true;
            if (hangUp) {
                // Once the keys are taken: the child's prompt then reads the hangup.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::close(std::exchange(master, -1));
            }
        }
        if (::waitpid(child, &run.status, WNOHANG) == child) {
            // What it wrote just before it ended may still wait in the terminal.
            for (char buffer[256]; master >= 0;) {
                pollfd rest{master, POLLIN, 0};
                const ssize_t got =
                    ::poll(&rest, 1, 100) > 0 ? ::read(master, buffer, sizeof buffer) : 0;
                if (got <= 0)
                    break;
                run.shown.append(buffer, got);
            }
            if (master >= 0)
                ::close(master);
            return run;
        }
        // A tool that waits for ever would otherwise hold the tests. It is killed, and the waitpid
        // after the loop collects it.
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "the prompt did not end: " << run.shown.toStdString();
            ::kill(child, SIGKILL);
            break;
        }
    }
    if (master >= 0)
        ::close(master);
    ::waitpid(child, &run.status, 0);
    return run;
}

TEST_F(NotesToolTest, AsksThePasswordOnTheTerminalWithoutEcho) {
    ASSERT_EQ(encode("dal terminale\n").exitCode, 0);
    const TerminalRun run = decodeOnATerminal(arg("notes.dat"), path("decoded"), "segreto\n");
    EXPECT_TRUE(run.prompted) << run.shown.toStdString();
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.shown.toStdString();
    // The terminal echoes what is typed unless the tool has switched that off, so the password
    // would appear here among what was shown.
    EXPECT_FALSE(run.shown.contains("segreto"))
        << "the password was echoed: " << run.shown.toStdString();
    EXPECT_EQ(bytesOf(path("decoded")), QByteArray("dal terminale\n"));
}

struct UnendedPromptRow {
    const char* name;
    // Typed as they are, with no Enter at the end; 0x04 is what Ctrl+D sends.
    const char* keys;
    bool hangUp;
    // Without this the hangup signal would end the tool before its read could return.
    bool ignoreHangup;
};
void PrintTo(const UnendedPromptRow& row, std::ostream* os) {
    *os << row.name;
}

class UnendedPromptTest : public NotesToolTest,
                          public ::testing::WithParamInterface<UnendedPromptRow> {};

// Typing that the terminal's end cut short is no password: it is not tried (a "wrong password"
// would mislead), and the command says what happened.
TEST_P(UnendedPromptTest, IsNotTakenForThePassword) {
    ASSERT_EQ(encode("mai mostrato\n").exitCode, 0);
    const TerminalRun run = decodeOnATerminal(arg("notes.dat"), path("decoded"), GetParam().keys,
                                              GetParam().hangUp, GetParam().ignoreHangup);
    EXPECT_TRUE(run.prompted) << run.shown.toStdString();
    ASSERT_TRUE(WIFEXITED(run.status)) << run.shown.toStdString();
    // 2 and not 3: with 3 the half word would have been tried as a password.
    EXPECT_EQ(WEXITSTATUS(run.status), 2) << run.shown.toStdString();
    if (!GetParam().hangUp) { // after a hangup nothing more reaches the terminal
        EXPECT_TRUE(run.shown.contains("ended with Enter")) << run.shown.toStdString();
    }
    // The child created this file empty before the tool started, so empty means that no notes were
    // written.
    EXPECT_EQ(bytesOf(path("decoded")), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, UnendedPromptTest,
    ::testing::Values(
        // Ctrl+D hands over the half line, a second Ctrl+D ends the input.
        UnendedPromptRow{"EndOfInputAfterHalfALine", "mezza\x04\x04", false, false},
        // Under nohup the hangup signal stays ignored, and the read meets the terminal's end.
        UnendedPromptRow{"HangupUnderNohupAfterHalfALine", "mezza\x04", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The shell around it --------------------------------------------------------------------

struct PasswordFileRow {
    const char* name;
    QByteArray content;
    mode_t mode;
    int exitCode;
    const char* onStandardError; // a part of what it says; "" for nothing at all
};
void PrintTo(const PasswordFileRow& row, std::ostream* os) {
    *os << row.name;
}

class PasswordFileTest : public NotesToolTest,
                         public ::testing::WithParamInterface<PasswordFileRow> {};

// The password file as other programs and editors leave it: only its first line counts, read
// no further than a few kilobytes, with any byte-order mark left out; one that other users can
// read still works, with a warning.
TEST_P(PasswordFileTest, GivesThePasswordOrSaysWhyNot) {
    const PasswordFileRow& row = GetParam();
    ASSERT_EQ(encode("riga\n").exitCode, 0);
    writePlain(path("given"), row.content);
    ASSERT_EQ(::chmod(QFile::encodeName(path("given")).constData(), row.mode), 0);
    const Outcome decoded = decode("notes.dat", "given");
    EXPECT_EQ(decoded.exitCode, row.exitCode) << decoded.err.toStdString();
    EXPECT_EQ(decoded.out, row.exitCode == 0 ? QByteArray("riga\n") : QByteArray());
    if (*row.onStandardError == '\0')
        EXPECT_TRUE(decoded.err.isEmpty()) << decoded.err.toStdString();
    else
        EXPECT_TRUE(decoded.err.contains(row.onStandardError)) << decoded.err.toStdString();
}

// 1 << 20 is 1048576 bytes. Placed after a short first line they do not matter; as the first line,
// with no break in them, they are over the limit of 4096 and are refused rather than cut to size.
// EF BB BF is the byte-order mark in UTF-8, and has to go even when no line break follows.
INSTANTIATE_TEST_SUITE_P(
    Files, PasswordFileTest,
    ::testing::Values(
        PasswordFileRow{"Private", "segreto\n", 0600, 0, ""},
        PasswordFileRow{"ByteOrderMark", "\xEF\xBB\xBFsegreto\n", 0600, 0, ""},
        PasswordFileRow{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBFsegreto\r\n", 0600, 0, ""},
        PasswordFileRow{"ByteOrderMarkWithoutLineBreak", "\xEF\xBB\xBFsegreto", 0600, 0, ""},
        PasswordFileRow{"ReadableByEveryone", "segreto\n", 0644, 0,
                        "warning: other users can read the password file"},
        PasswordFileRow{"ReadableByTheGroup", "segreto\n", 0640, 0, "(permissions 0640)"},
        PasswordFileRow{"LongFileAfterTheFirstLine", "segreto\n" + QByteArray(1 << 20, 'x'), 0600,
                        0, ""},
        PasswordFileRow{"FirstLineOfAMegabyte", QByteArray(1 << 20, 'x'), 0600, 2,
                        "is longer than 4096 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file without end gives its first few kilobytes and no more.
TEST_F(NotesToolTest, PasswordFileWithoutEndIsReadNoFurtherThanAFewKilobytes) {
    ASSERT_EQ(encode("riga\n").exitCode, 0);
    // /dev/zero gives zero bytes for ever and never a line break, so a tool that looked for the
    // end of the line or of the file would not come back.
    const Outcome refused = run({"decode", "--password-file", "/dev/zero", arg("notes.dat")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("/dev/zero")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("is longer than 4096 bytes")) << refused.err.toStdString();
}

namespace {

struct PipeEnd {
    int status = 0;
    QByteArray err;
};

// Runs a program whose standard output is a pipe nobody reads any more, as in "... | head"
// once head has had its fill; its errors go to a file.
PipeEnd writeIntoAClosedPipe(const std::vector<std::string>& command, const QString& input,
                             const QString& errors) {
    int ends[2];
    // The read end is closed before the fork, so neither process holds a copy of it; one reader
    // left anywhere would let the write succeed.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    ::close(ends[0]); // the reader is gone before anything is written
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = openForChild(input, O_RDONLY);
        const int err = openForChild(errors, O_WRONLY | O_CREAT | O_TRUNC);
        if (in < 0 || err < 0)
            ::_exit(126);
        ::dup2(in, STDIN_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // An ignored SIGPIPE would be passed on through exec, and the program would then get a
        // write error in place of the signal.
        std::signal(SIGPIPE, SIG_DFL); // as a shell starts its commands
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[1]);
    PipeEnd end;
    ::waitpid(child, &end.status, 0);
    end.err = bytesOf(errors);
    return end;
}

} // namespace

// "decode ... | head" ends the way cat ends there: by SIGPIPE, without a word; a full disk is
// still an error that is reported.
TEST_F(NotesToolTest, ClosedOutputPipeEndsQuietlyAsCatDoes) {
    ASSERT_EQ(encode("riga\n").exitCode, 0);
    writePlain(path("input"), "riga\n");
    // cat serves as the measure: if it does not end by SIGPIPE in this environment, the test stops
    // at the ASSERT and says so instead of blaming the tool.
    const PipeEnd cat = writeIntoAClosedPipe({"/bin/cat"}, path("input"), path("cat.err"));
    const PipeEnd tool = writeIntoAClosedPipe(
        {SEALBOOK_NOTES_EXE, "decode", "--password-file", arg("pw"), arg("notes.dat")},
        path("input"), path("tool.err"));
    ASSERT_TRUE(WIFSIGNALED(cat.status) && WTERMSIG(cat.status) == SIGPIPE)
        << "cat itself ended otherwise here: " << cat.status;
    EXPECT_TRUE(WIFSIGNALED(tool.status)) << "exit status " << WEXITSTATUS(tool.status);
    EXPECT_EQ(WTERMSIG(tool.status), SIGPIPE);
    EXPECT_TRUE(tool.err.isEmpty()) << tool.err.toStdString();

    // /dev/full can be opened but fails each write with ENOSPC, so it acts as a full disk without
    // filling one.
    const pid_t child = ::fork();
    if (child == 0) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        const int err = openForChild(path("full.err"), O_WRONLY | O_CREAT | O_TRUNC);
        if (full < 0 || err < 0)
            ::_exit(126);
        ::dup2(full, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        execTool({"decode", "--password-file", arg("pw"), arg("notes.dat")});
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const QByteArray said = bytesOf(path("full.err"));
    EXPECT_TRUE(said.contains("cannot write standard output")) << said.toStdString();
    // strerror speaks the locale's language and encoding, so the expected words are converted to
    // UTF-8 before the comparison.
    EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)).toUtf8()))
        << said.toStdString();
}

// An interactive shell on a pseudo-terminal of its own: what it is sent goes in as typed, what
// the terminal shows comes back.
class ShellOnATerminal {
public:
    // A constructor cannot report by a return value: when the terminal cannot be set up, m_shell
    // stays -1, and started() tells the test.
    ShellOnATerminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        const std::string slaveName = ::ptsname(m_master);
        m_shell = ::fork();
        if (m_shell == 0) {
            ::setsid();
            const int slave = ::open(slaveName.c_str(), O_RDWR); // the controlling terminal
            if (slave < 0)
                ::_exit(126);
            // The settings that follow make the output predictable: a fixed prompt that waitFor()
            // can count, and no start-up files that could change it.
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::dup2(slave, fd);
            ::setenv("TERM", "dumb", 1);
            ::setenv("INPUTRC", "/dev/null", 1);
            ::setenv("PS1", "shell> ", 1);
            ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // An interactive bash ignores SIGTERM, so it is killed outright and then collected. The
    // terminal is closed last.
    ~ShellOnATerminal() {
        if (m_shell > 0) {
            ::kill(m_shell, SIGKILL);
            ::waitpid(m_shell, nullptr, 0);
        }
        if (m_master >= 0)
            ::close(m_master);
    }
    // A copy would kill the same shell and close the same descriptor a second time.
    ShellOnATerminal(const ShellOnATerminal&) = delete;
    ShellOnATerminal& operator=(const ShellOnATerminal&) = delete;

    bool started() const { return m_shell > 0; }
    void send(std::string_view keys) const {
        ASSERT_EQ(::write(m_master, keys.data(), keys.size()), ssize_t(keys.size()));
    }
    // Waits (at most 30 seconds) until the terminal has shown `text` for the count-th time;
    // returns everything shown so far.
    QByteArray waitFor(const QByteArray& text, int count = 1) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Counts over everything since the shell started, not since the last call, so a test that
        // waits for the second prompt passes 2. On a timeout the text so far is returned, and the
        // caller has to look whether it holds what was awaited.
        while (m_shown.count(text) < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{m_master, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                char buffer[512];
                const ssize_t got = ::read(m_master, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                m_shown.append(buffer, got);
            }
        }
        return m_shown;
    }
    const QByteArray& shown() const { return m_shown; }

private:
    int m_master = -1;
    pid_t m_shell = -1;
    QByteArray m_shown;
};

// Ctrl+Z at the prompt stops the command with the terminal as it was; fg brings it back to a
// fresh prompt with the echo off again, and the password typed then is not shown.
TEST_F(NotesToolTest, PromptAsksAgainWithoutEchoAfterCtrlZAndFg) {
    ASSERT_EQ(encode("dopo la sospensione\n").exitCode, 0);
    ShellOnATerminal shell;
    ASSERT_TRUE(shell.started());
    shell.waitFor("shell> ");
    // Paths are quoted for the shell. Standard output goes to a file, while the prompt appears on
    // the terminal, where the test waits for it.
    shell.send("'" SEALBOOK_NOTES_EXE "' decode '" + arg("notes.dat") + "' > '" + arg("decoded") +
               "'\n");
    ASSERT_TRUE(shell.waitFor("Password: ").contains("Password: ")) << shell.shown().toStdString();
    // Half a password typed before the stop. It must neither be shown nor count as the beginning
    // of the password typed after fg.
    shell.send("mezza");
    shell.send("\x1a"); // Ctrl+Z
    ASSERT_TRUE(shell.waitFor("Stopped").contains("Stopped")) << shell.shown().toStdString();
    shell.send("fg\n");
    const QByteArray again = shell.waitFor("Password: ", 2);
    ASSERT_EQ(again.count("Password: "), 2) << "no new prompt after fg: " << again.toStdString();
    const qsizetype secondPrompt = again.lastIndexOf("Password: ");
    shell.send("segreto\n");
    // The third shell prompt: one at the start, one after the stop, one when the command brought
    // back by fg is done.
    shell.waitFor("shell> ", 3);
    // The command's own exit status, as the shell saw it once fg had brought it back.
    shell.send("echo \"exit-$?-status\"\n");
    // The terminal shows the typed command line too, with $? in it, so the second -status is the
    // one echo prints; exit-0-status can come only from there.
    const QByteArray ended = shell.waitFor("-status", 2);
    ASSERT_TRUE(ended.contains("exit-0-status")) << ended.toStdString();
    EXPECT_FALSE(ended.mid(secondPrompt).contains("segreto"))
        << "the password was echoed: " << ended.toStdString();
    EXPECT_FALSE(ended.contains("mezza")) << ended.toStdString();
    EXPECT_EQ(bytesOf(path("decoded")), QByteArray("dopo la sospensione\n"));
}

// Started in the background under "stty tostop", the prompt may not touch the terminal: the
// command stops, as the shell expects, instead of trying again and again; fg brings the prompt.
TEST_F(NotesToolTest, PromptStartedInTheBackgroundWaitsForFg) {
    ASSERT_EQ(encode("dallo sfondo\n").exitCode, 0);
    ShellOnATerminal shell;
    ASSERT_TRUE(shell.started());
    shell.waitFor("shell> ");
    // With tostop a background process that writes to the terminal is sent SIGTTOU, which stops
    // it.
    shell.send("set -b; stty tostop\n"); // -b: the shell tells of the stop at once
    shell.waitFor("shell> ", 2);
    shell.send("'" SEALBOOK_NOTES_EXE "' decode '" + arg("notes.dat") + "' > '" + arg("decoded") +
               "' &\n");
    ASSERT_TRUE(shell.waitFor("Stopped").contains("Stopped")) << shell.shown().toStdString();
    shell.send("fg\n");
    ASSERT_TRUE(shell.waitFor("Password: ").contains("Password: ")) << shell.shown().toStdString();
    // Typed on only once the command is done: its prompt flushes what is typed ahead.
    const int prompts = int(shell.shown().count("shell> "));
    shell.send("segreto\n");
    shell.waitFor("shell> ", prompts + 1);
    shell.send("echo \"exit-$?-status\"\n");
    const QByteArray ended = shell.waitFor("-status", 2);
    ASSERT_TRUE(ended.contains("exit-0-status")) << ended.toStdString();
    EXPECT_EQ(bytesOf(path("decoded")), QByteArray("dallo sfondo\n"));
}

// --- Other writers ----------------------------------------------------------------------------

namespace {

// Every name in the folder with its bytes, the tool's own redirections left out.
QMap<QString, QByteArray> folderBytes(const QString& folder) {
    // Two of these maps are equal when the names and the bytes agree, so one == covers changed,
    // missing and additional files. Modes and times are not part of it.
    QMap<QString, QByteArray> files;
    for (const QString& entry :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (!entry.startsWith(QStringLiteral(".std")))
            files[entry] = bytesOf(QDir(folder).filePath(entry));
    return files;
}

} // namespace

// Another program saves the notes while encode is still reading its input: encode must not
// replace that version. The input comes through a pipe, so the other save is sure to happen
// while encode runs: once it has taken the first piece of its input.
TEST_F(NotesToolTest, EncodeRefusesToReplaceAFileChangedWhileItRan) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    ASSERT_EQ(encode("seconda\n").exitCode, 0);
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child's copy of the write end must go: as long as it is open, the tool would never see
    // the end of its input.
    if (child == 0) {
        ::close(input[1]);
        redirectInChild(input[0]);
        execTool({"encode", "--password-file", arg("pw"), arg("notes.dat")});
    }
    // Nine bytes, and the pipe stays open, so encode can begin reading but cannot finish yet.
    ASSERT_EQ(::write(input[1], "mia riga\n", 9), 9);
    // FIONREAD tells how many bytes still wait in the pipe. It drops from 9 to 0 when encode has
    // taken them; 2000 rounds of 5 ms allow about ten seconds for that. The parent keeps its read
    // end open to be able to ask.
    int waiting = 9;
    for (int i = 0; i < 2000 && waiting > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(::ioctl(input[0], FIONREAD, &waiting), 0);
    }
    ASSERT_EQ(waiting, 0) << "encode never read its input";
    CodeKey = QStringLiteral("segreto");
    // The other program is this process, saving through the library. The picture of the folder is
    // taken after this save and before the pipe is closed, so it holds this version and its
    // backups while encode still waits for the end of its input.
    saveNotesFile(path("notes.dat"), QStringLiteral("segreto"), {QStringLiteral("dell'altro")});
    const QMap<QString, QByteArray> before = folderBytes(m_dir.path());
    ::close(input[0]);
    ::close(input[1]);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    const QByteArray err = bytesOf(path(".stderr"));
    EXPECT_TRUE(err.contains(path("notes.dat").toUtf8() +
                             ": changed by another program while encode ran; nothing was written"))
        << err.toStdString();
    EXPECT_EQ(folderBytes(m_dir.path()), before) << "nothing written, no backup taken";
    EXPECT_EQ(decode().out, QByteArray("dell'altro\n"));
}

namespace {

// Runs encode as a normal user where the tests run as root (CI does): every file of the test is
// given to "nobody", who then runs the tool. As a normal user already, it runs as that user.
Outcome encodeAsANormalUser(const QString& folder, const QByteArray& text) {
    if (::geteuid() == 0) {
        // Root is not held back by file permissions, so a run as root would prove nothing. lchown
        // changes a link itself and not what it points at.
        for (const QString& entry : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::NoDotAndDotDot | QDir::System))
            EXPECT_EQ(
                ::lchown(QFile::encodeName(QDir(folder).filePath(entry)).constData(), 65534, 65534),
                0);
        // The folder too, so that nobody may create and rename files in it and the notes file's
        // own mode is the one obstacle.
        EXPECT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    const QString in = QDir(folder).filePath(QStringLiteral(".stdin"));
    writePlain(in, text);
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = openForChild(in, O_RDONLY);
        const int out = openForChild(QDir(folder).filePath(".stdout"), O_WRONLY | O_CREAT);
        const int err = openForChild(QDir(folder).filePath(".stderr"), O_WRONLY | O_CREAT);
        if (input < 0 || out < 0 || err < 0)
            ::_exit(126);
        ::dup2(input, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::setsid();
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        execTool({"encode", "--password-file", QDir(folder).filePath("pw").toStdString(),
                  QDir(folder).filePath("notes.dat").toStdString()});
    }
    Outcome outcome;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.err = bytesOf(QDir(folder).filePath(".stderr"));
    for (const char* name : {".stdin", ".stdout", ".stderr"})
        QFile::remove(QDir(folder).filePath(name));
    return outcome;
}

} // namespace

TEST_F(NotesToolTest, EncodeDoesNotReplaceANotesFileTheUserMayNotWrite) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    ASSERT_EQ(encode("seconda\n").exitCode, 0);
    // Readable but not writable. The folder would still allow the file to be replaced by renaming
    // another over it, so encode has to look at the file's own permission.
    ASSERT_EQ(::chmod(QFile::encodeName(path("notes.dat")).constData(), 0400), 0);
    const QMap<QString, QByteArray> before = folderBytes(m_dir.path());

    const Outcome outcome = encodeAsANormalUser(m_dir.path(), "terza\n");

    EXPECT_EQ(outcome.exitCode, 2) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err, "sealbook-notes: " + path("notes.dat").toUtf8() + ": " +
                               FileError::systemReason(EACCES).toUtf8() + "\n");
    EXPECT_EQ(folderBytes(m_dir.path()), before);
    EXPECT_EQ(modeOf(path("notes.dat")), 0400u);
}

TEST_F(NotesToolTest, EncodeReportsANotesFileAnotherProgramHoldsAsBusy) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    const QByteArray saved = bytesOf(path("notes.dat"));
    // Held by this process until the test ends, so encode finds the lock taken throughout its run.
    const FileLock other(path("notes.dat"), FileLock::Mode::Exclusive);
    const Outcome outcome = encode("seconda\n");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(outcome.err, "sealbook-notes: " + path("notes.dat").toUtf8() +
                               ": in use by another program (a save or a read holds its lock); "
                               "try again in a moment\n");
    EXPECT_EQ(bytesOf(path("notes.dat")), saved);
}

// A full disk, as the file size limit makes it (it binds root too, and the tool inherits it):
// failed encodes one after the other leave the notes and every backup byte for byte.
TEST_F(NotesToolTest, RepeatedFailedEncodesLeaveEveryBackupByteForByte) {
    for (int n = 0; n < 25; ++n)
        ASSERT_EQ(encode(QByteArray("versione ") + QByteArray::number(n) + "\n").exitCode, 0);
    const QMap<QString, QByteArray> before = folderBytes(m_dir.path());
    // Each character becomes four bytes on disk, so this input needs about 400 KB, far over the
    // limit of 16 KiB set below.
    writePlain(path(".big"), QByteArray(100'000, 'x') + "\n");
    for (int attempt = 0; attempt < 5; ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            // SIGXFSZ would kill the tool at the limit. Ignored, which exec passes on, it leaves
            // the write to fail with an error the tool can report. The limit is set in the child
            // and does not touch the test's own process.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{16 * 1024, 16 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            redirectInChild(openForChild(path(".big"), O_RDONLY));
            execTool({"encode", "--password-file", arg("pw"), arg("notes.dat")});
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2) << bytesOf(path(".stderr")).toStdString();
    }
    QFile::remove(path(".big"));
    EXPECT_EQ(folderBytes(m_dir.path()), before);
}

// Backup names planted as links to files elsewhere, with notes that others may read (so the
// backups are copies): encode replaces the names and changes nothing outside the folder.
TEST_F(NotesToolTest, EncodeNeverWritesThroughALinkAtABackupName) {
    ASSERT_EQ(encode("prima\n").exitCode, 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path("notes.dat")).constData(), 0640), 0);
    QTemporaryDir outside;
    QStringList victims;
    // A link stands at each backup name, whichever of them encode picks, and each has its own file
    // outside to betray a write.
    for (const QString& backup : backupFileNames(path("notes.dat"))) {
        const QString victim = outside.filePath(QFileInfo(backup).fileName());
        writePlain(victim, "fuori");
        ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0644), 0);
        ASSERT_EQ(
            ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(backup).constData()),
            0);
        victims << victim;
    }
    ASSERT_EQ(encode("seconda\n").exitCode, 0);
    for (const QString& victim : victims) {
        EXPECT_EQ(bytesOf(victim), QByteArray("fuori")) << victim.toStdString();
        // The mode has to stay as well: a chmod through the link would leave the bytes alone and
        // still change the file.
        EXPECT_EQ(modeOf(victim), 0644u);
    }
    // The name now belongs to a file of its own, which holds the previous notes and opens with the
    // password.
    EXPECT_FALSE(QFileInfo(path("notes.Old")).isSymLink());
    EXPECT_EQ(run({"decode", "--password-file", arg("pw"), arg("notes.Old")}).out,
              QByteArray("prima\n"));
}

// --- Conflict copies and merge ----------------------------------------------------------------

namespace {

// A name of a form the tool takes for a conflict copy of notes.dat. Tests that want an ordinary
// second file use another, such as laptop.dat.
const char kCopy[] = "notes.sync-conflict-20261218-101500-ABCDEF7.dat";

class MergeToolTest : public NotesToolTest {
protected:
    // notes.dat as this machine saved it over the common version (which its .Old keeps), and
    // the other machine's version in a conflict copy beside it.
    void prepare(const QByteArray& base, const QByteArray& ours, const QByteArray& theirs,
                 const char* other = kCopy) {
        // The order makes the scene: saving ours over base leaves base in notes.Old, where merge
        // finds the common version when no --base is given.
        ASSERT_EQ(encode(base).exitCode, 0);
        ASSERT_EQ(encode(ours).exitCode, 0);
        ASSERT_EQ(encode(theirs, other).exitCode, 0);
        // The copy's own backups are no part of the scene.
        for (const QString& backup : backupFileNames(path(other)))
            QFile::remove(backup);
    }
    // Extra options go before the two files, and this machine's file before the other, as in merge
    // --password-file pw --stdout notes.dat laptop.dat.
    Outcome merge(std::vector<std::string> extra, const char* other = kCopy) {
        std::vector<std::string> arguments{"merge", "--password-file", arg("pw")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(arg("notes.dat"));
        arguments.push_back(arg(other));
        return run(arguments);
    }
};

} // namespace

TEST_F(MergeToolTest, NonOverlappingEditsAreSavedAndTheCopyMovedAside) {
    // Ours changes the second line and theirs the fifth, with two untouched lines between, so both
    // edits can be taken without a decision.
    prepare("Spesa\nlatte\npane\nLavoro\nlunedi\n", "Spesa\nlatte intero\npane\nLavoro\nlunedi\n",
            "Spesa\nlatte\npane\nLavoro\nmartedi\n");
    const QByteArray before = bytesOf(path("notes.dat"));

    const Outcome merged = merge({});
    EXPECT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    EXPECT_TRUE(merged.err.contains("merged")) << merged.err.toStdString();
    EXPECT_TRUE(merged.out.isEmpty());
    EXPECT_EQ(decode().out, QByteArray("Spesa\nlatte intero\npane\nLavoro\nmartedi\n"));
    EXPECT_EQ(bytesOf(path("notes.Old")), before) << "the save took its backups as usual";
    EXPECT_FALSE(QFile::exists(path(kCopy)));
    // The copy is kept under a longer name, which no longer counts as a conflict copy: check below
    // lists none.
    EXPECT_TRUE(QFile::exists(path(QString::fromLatin1(kCopy) + QStringLiteral(".unita"))));
    const Outcome checked = run({"check", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_FALSE(checked.out.contains("conflict copy")) << checked.out.toStdString();
}

TEST_F(MergeToolTest, OverlappingEditsExit4AndWriteNothing) {
    // Both sides change the second line in different ways, and nothing in the common version says
    // which one to keep.
    prepare("Spesa\nlatte\npane\n", "Spesa\nlatte intero\npane\n", "Spesa\nlatte scremato\npane\n");
    const auto before = folderBytes(m_dir.path());

    const Outcome merged = merge({});
    EXPECT_EQ(merged.exitCode, 4);
    EXPECT_TRUE(merged.err.contains("1 place(s)")) << merged.err.toStdString();
    EXPECT_TRUE(merged.err.contains("nothing was written"));
    EXPECT_TRUE(merged.out.isEmpty());
    EXPECT_EQ(folderBytes(m_dir.path()), before);
}

TEST_F(MergeToolTest, StdoutGivesTheMergedTextWithMarkersAndWritesNoFile) {
    prepare("Spesa\nlatte\npane\n", "Spesa\nlatte intero\npane\n", "Spesa\nlatte scremato\npane\n");
    const auto before = folderBytes(m_dir.path());

    const Outcome merged = merge({"--stdout"});
    EXPECT_EQ(merged.exitCode, 4);
    const QList<QByteArray> lines = merged.out.split('\n');
    // Seven lines, each with a break at its end, split into eight pieces, the last one empty.
    ASSERT_EQ(lines.size(), 8) << merged.out.toStdString();
    EXPECT_EQ(lines[0], "Spesa");
    EXPECT_EQ(lines[1], "<<<<<<< Versione di notes.dat");
    EXPECT_EQ(lines[2], "latte intero");
    EXPECT_TRUE(lines[3].startsWith(QByteArray("======= Versione di ") + kCopy + " del "))
        << lines[3].toStdString();
    EXPECT_EQ(lines[4], "latte scremato");
    EXPECT_EQ(lines[5], conflictEndMarker().toUtf8());
    EXPECT_EQ(lines[6], "pane");
    EXPECT_EQ(folderBytes(m_dir.path()), before);

    // Without conflicts the merged text alone, and status 0.
    writePlain(path("notes.dat"), bytesOf(path("notes.Old")));
    // notes.dat has been put back to the common version, so only theirs differs from it and its
    // line is taken without a conflict.
    const Outcome clean = merge({"--stdout"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err.toStdString();
    EXPECT_EQ(clean.out, QByteArray("Spesa\nlatte scremato\npane\n"));
    EXPECT_TRUE(QFile::exists(path(kCopy)));
}

TEST_F(MergeToolTest, AGivenBaseIsTheCommonVersionAndAnotherFileIsLeftAlone) {
    ASSERT_EQ(encode("Spesa\nlatte\npane\nLavoro\nlunedi\n", "common.dat").exitCode, 0);
    // Each of the three files is saved once, so none has a backup, and merge finds no common
    // version by itself.
    ASSERT_EQ(encode("Spesa\nlatte intero\npane\nLavoro\nlunedi\n").exitCode, 0); // no backup
    ASSERT_EQ(encode("Spesa\nlatte\npane\nLavoro\nmartedi\n", "laptop.dat").exitCode, 0);
    const QByteArray laptop = bytesOf(path("laptop.dat"));

    // Without a base (no backup of notes.dat) every difference is a decision.
    EXPECT_EQ(merge({}, "laptop.dat").exitCode, 4);
    // With the base named, the second line is seen as changed here and the fifth in laptop.dat, so
    // the same two files merge without a conflict.
    const Outcome merged = merge({"--base", arg("common.dat")}, "laptop.dat");
    EXPECT_EQ(merged.exitCode, 0) << merged.err.toStdString();
    EXPECT_EQ(decode().out, QByteArray("Spesa\nlatte intero\npane\nLavoro\nmartedi\n"));
    EXPECT_EQ(bytesOf(path("laptop.dat")), laptop) << "not a conflict copy: left where it is";
}

TEST_F(MergeToolTest, AnotherVersionThePasswordDoesNotOpenExits3AndWritesNothing) {
    prepare("uno\n", "due\n", "tre\n");
    // The password is changed for one save and then put back, so notes.dat and its backup open and
    // other.dat does not.
    writePassword("pw", "altra\n");
    ASSERT_EQ(encode("altra password\n", "other.dat").exitCode, 0);
    writePassword("pw", "segreto\n");
    const auto before = folderBytes(m_dir.path());

    const Outcome merged = merge({}, "other.dat");
    EXPECT_EQ(merged.exitCode, 3);
    EXPECT_TRUE(merged.err.contains(path("other.dat").toUtf8())) << merged.err.toStdString();
    EXPECT_EQ(folderBytes(m_dir.path()), before);
}

TEST_F(MergeToolTest, AnotherVersionBeyondAnyNotesIsNotRead) {
    ASSERT_EQ(encode("note\n").exitCode, 0);
    {
        QFile huge(path("huge.dat"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that has to be refused.
        ASSERT_TRUE(huge.resize(conflictCopyLimit() + 1)); // sparse: no disk used
    }
    const QByteArray before = bytesOf(path("notes.dat"));
    const Outcome merged = merge({}, "huge.dat");
    EXPECT_EQ(merged.exitCode, 2);
    EXPECT_TRUE(merged.err.contains("larger than")) << merged.err.toStdString();
    EXPECT_EQ(bytesOf(path("notes.dat")), before);
    // Refused before the save began: a save would have left a backup.
    EXPECT_FALSE(QFile::exists(path("notes.Old")));
}

TEST_F(MergeToolTest, CheckListsCopiesAndRefusalsWithNamesShownSafely) {
    ASSERT_EQ(encode("note\n").exitCode, 0);
    // The line break in the name would split its row in two if shown as it is, which the count of
    // four rows below would catch.
    const QString odd = QStringLiteral("notes (\"Mario\"\n's conflicted copy 2026-12-18).dat");
    writePlain(path(odd), "x");
    const QString link = QStringLiteral("notes.sync-conflict-20261218-101500-AAAAAAA.dat");
    ASSERT_EQ(::symlink("notes.dat", QFile::encodeName(path(link)).constData()), 0);

    const Outcome checked = run({"check", "--password-file", arg("pw"), arg("notes.dat")});
    EXPECT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    QList<QByteArray> rows = checked.out.trimmed().split('\n');
    ASSERT_EQ(rows.size(), 4) << checked.out.toStdString();
    EXPECT_EQ(rows.takeFirst(), "coding: classic");
    // The row is cut at two spaces and a bracket, where the details begin. The name has a bracket
    // of its own, but with one space before it, so the cut does not fall there.
    EXPECT_EQ(rows[0].left(rows[0].indexOf("  (")),
              "conflict copy: " + path(QStringLiteral("notes (\"Mario\"\\n's conflicted copy "
                                                      "2026-12-18).dat"))
                                      .toUtf8());
    EXPECT_EQ(rows[1],
              "conflict copy refused: " + path(link).toUtf8() + ": a symbolic link, not followed");
    EXPECT_TRUE(rows[2].contains("sealbook-notes merge"));
}

struct MergeUsageRow {
    const char* name;
    std::vector<std::string> arguments;
};
void PrintTo(const MergeUsageRow& row, std::ostream* os) {
    *os << row.name;
}

class MergeUsageTest : public NotesToolTest, public ::testing::WithParamInterface<MergeUsageRow> {};

TEST_P(MergeUsageTest, Exits1AndDoesNothing) {
    const Outcome outcome = run(GetParam().arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains("--help")) << outcome.err.toStdString();
    EXPECT_EQ(entries(), QStringList{"pw"});
}

// The last two rows give options that exist, but to commands that do not take them; that counts as
// wrong usage, like a missing file name.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MergeUsageTest,
    ::testing::Values(MergeUsageRow{"MergeWithoutOther", {"merge", "notes.dat"}},
                      MergeUsageRow{"MergeWithThreeFiles", {"merge", "a.dat", "b.dat", "c.dat"}},
                      MergeUsageRow{"BaseWithoutName", {"merge", "a.dat", "b.dat", "--base"}},
                      MergeUsageRow{"StdoutOutsideMerge", {"decode", "--stdout", "a.dat"}},
                      MergeUsageRow{"BaseOutsideMerge", {"check", "--base", "b.dat", "a.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });
