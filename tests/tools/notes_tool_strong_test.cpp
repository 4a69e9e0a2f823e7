// SPDX-License-Identifier: GPL-3.0-or-later
// sealbook-notes with strong notes files, run as a user runs it: the coding chosen at encode,
// told by check, and a decode that never writes a byte that was not authenticated.

#include "../core/FileHelpers.h"
#include "core/NotesStore.h"
#include "core/NotesStrong.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// Starts the tool as a child process on notes files in a temporary folder and compares its exit
// code, standard output and standard error with what is expected. tool() puts a command line
// together and run() carries it out, with the three standard streams redirected to dot files in
// that folder. plantStrong() encodes with the library instead, in 16-byte chunks, so that a test
// can work out where a chunk lies and damage it. The tests read their password from "pw", so one
// that rewrites that file changes what its later runs see.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Small chunks and quick stretching for the files the tests plant; the tool reads any parameters
// within the ceilings and writes its own defaults.
constexpr StrongParameters kSmall{1, 8, 16};
const QStringList kLines{QStringLiteral("Prima riga degli appunti"), QStringLiteral("è la seconda"),
                         QString(), QStringLiteral("e una terza, più lunga delle altre")};
// The UTF-8 form of kLines with a break after each line, 76 bytes in all. That is four chunks of
// 16 and 12 bytes over, so an output that is a multiple of 16 bytes cannot contain the end of the
// text.
const QByteArray kText = "Prima riga degli appunti\n\xC3\xA8 la seconda\n\ne una terza, "
                         "pi\xC3\xB9 lunga delle altre\n";

class StrongToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        writePlain(path("pw"), "segreto\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path("pw")).constData(), 0600), 0);
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    std::string arg(const QString& name) const { return path(name).toStdString(); }

    // The tool writes into files instead of pipes, so a large output cannot block it while this
    // process waits. Exit code -1 is left standing when the child did not exit by itself, for
    // instance when a signal ended it.
    Outcome run(const std::vector<std::string>& arguments, const QByteArray& input = {}) {
        writePlain(path(".stdin"), input);
        const pid_t child = ::fork();
        if (child == 0) {
            const auto open = [this](const char* name, int flags) {
                return ::open(QFile::encodeName(path(QString::fromLatin1(name))).constData(),
                              flags | O_CLOEXEC, 0600);
            };
            ::dup2(open(".stdin", O_RDONLY), STDIN_FILENO);
            ::dup2(open(".stdout", O_WRONLY | O_CREAT | O_TRUNC), STDOUT_FILENO);
            ::dup2(open(".stderr", O_WRONLY | O_CREAT | O_TRUNC), STDERR_FILENO);
            ::setsid();
            std::vector<char*> argv{const_cast<char*>(SEALBOOK_NOTES_EXE)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv(SEALBOOK_NOTES_EXE, argv.data());
            ::_exit(127);
        }
        Outcome outcome;
        int status = 0;
        if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.exitCode = WEXITSTATUS(status);
        outcome.out = bytesOf(path(".stdout"));
        outcome.err = bytesOf(path(".stderr"));
        return outcome;
    }
    Outcome tool(const char* command, const char* file = "notes.dat", const QByteArray& input = {},
                 std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{command};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"--password-file", arg("pw"), arg(file)});
        return run(arguments, input);
    }

    // A strong file of kLines, planted as another copy of the program would have written it.
    QByteArray plantStrong(const char* file = "notes.dat") {
        // The encoder hands over the file in pieces, which are joined here; the same bytes are
        // returned so that a test can alter a copy at known offsets.
        QByteArray bytes;
        encodeStrongNotes(kLines, u"segreto", kSmall,
                          [&bytes](QByteArrayView piece) { bytes.append(piece); });
        writePlain(path(file), bytes);
        return bytes;
    }

    QTemporaryDir m_dir;
};

TEST_F(StrongToolTest, EncodeChoosesTheCodingAndLaterEncodesKeepIt) {
    const Outcome strong = tool("encode", "notes.dat", "uno\r\ndue\n\ntre", {"--coding", "strong"});
    ASSERT_EQ(strong.exitCode, 0) << strong.err.constData();
    EXPECT_EQ(notesFileCoding(path("notes.dat")), NotesCoding::Strong);
    const Outcome checked = tool("check");
    EXPECT_EQ(checked.exitCode, 0);
    EXPECT_EQ(checked.out, "coding: strong\n");
    const Outcome decoded = tool("decode");
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err.constData();
    EXPECT_EQ(decoded.out, "uno\ndue\n\ntre\n") << "the lines as encode takes them";

    // No coding is named this time, so the one found in the existing file has to be kept. The
    // backup notes.Old is the file just replaced, and so is strong as well.
    ASSERT_EQ(tool("encode", "notes.dat", "ancora\n").exitCode, 0);
    EXPECT_EQ(notesFileCoding(path("notes.dat")), NotesCoding::Strong) << "the file's own";
    EXPECT_EQ(notesFileCoding(path("notes.Old")), NotesCoding::Strong);
    EXPECT_EQ(tool("decode").out, "ancora\n");

    ASSERT_EQ(tool("encode", "notes.dat", "di nuovo\n", {"--coding=classic"}).exitCode, 0);
    EXPECT_EQ(tool("check").out, "coding: classic\n");
    EXPECT_EQ(tool("decode").out, "di nuovo\n");

    ASSERT_EQ(tool("encode", "new.dat", "nuovo\n").exitCode, 0);
    EXPECT_EQ(notesFileCoding(path("new.dat")), NotesCoding::Classic) << "a new file";
}

TEST_F(StrongToolTest, AWrongPasswordIsExitThreeWithNothingWritten) {
    plantStrong();
    // Differs from the right password in the case of one letter. check still names the coding
    // below, so telling it does not take the right password.
    writePlain(path("pw"), "Segreto\n");
    const Outcome decoded = tool("decode");
    EXPECT_EQ(decoded.exitCode, 3);
    EXPECT_TRUE(decoded.out.isEmpty());
    const Outcome checked = tool("check");
    EXPECT_EQ(checked.exitCode, 3);
    EXPECT_EQ(checked.out, "coding: strong\n");
}

// What a decode of a damaged file wrote is the authenticated beginning of the text: whole
// chunks of it, never a byte of the chunk that failed or of any after it.
TEST_F(StrongToolTest, DamageAnywhereIsExitThreeAndOutputAtMostTheAuthenticatedBeginning) {
    const QByteArray file = plantStrong();
    // On disk a chunk is 16 bytes of text followed by its tag. The count rounds up because the
    // last chunk may be short: 76 bytes of text with five tags give four full chunks and one of 12
    // bytes and its tag, so five.
    const qsizetype chunk = 16 + StrongTagBytes;
    const qsizetype chunks = (file.size() - StrongHeaderBytes + chunk - 1) / chunk;
    ASSERT_GE(chunks, 5);
    struct Damage {
        std::string what;
        QByteArray bytes;
    };
    std::vector<Damage> damages;
    for (qsizetype i = 0; i < chunks; ++i) {
        const qsizetype start = StrongHeaderBytes + i * chunk;
        QByteArray flipped = file;
        // The flipped byte moves one place further with each chunk: byte 0 of chunk 0, byte 4 of
        // chunk 4.
        flipped[start + i % 16] = static_cast<char>(flipped[start + i % 16] ^ 0x20);
        damages.push_back({"a byte of chunk " + std::to_string(i), flipped});
        // What is left here is the header and whole, unaltered chunks, so the tool can refuse it
        // only by noticing that the end is missing.
        damages.push_back({"cut before chunk " + std::to_string(i), file.left(start)});
        if (i + 1 < chunks) {
            QByteArray swapped = file;
            // With a short last chunk, mid() gives just what is there, so the swapped file keeps
            // its length.
            swapped.replace(start, 2 * chunk,
                            file.mid(start + chunk, chunk) + file.mid(start, chunk));
            damages.push_back({"chunks swapped at " + std::to_string(i), swapped});
        }
    }
    QByteArray salted = file;
    salted[30] = static_cast<char>(salted[30] ^ 1);
    damages.push_back({"a byte of the salt", salted});
    for (const Damage& damage : damages) {
        writePlain(path("notes.dat"), damage.bytes);
        const Outcome decoded = tool("decode");
        EXPECT_EQ(decoded.exitCode, 3) << damage.what;
        // An empty output passes these three checks too, as it must when the first chunk already
        // fails.
        EXPECT_TRUE(kText.startsWith(decoded.out)) << damage.what;
        EXPECT_EQ(decoded.out.size() % 16, 0) << damage.what << ": only whole chunks";
        EXPECT_LT(decoded.out.size(), kText.size()) << damage.what;
        EXPECT_EQ(tool("check").exitCode, 3) << damage.what;
    }
}

TEST_F(StrongToolTest, APlantedHeaderAskingForGigabytesIsRefusedWithItsReason) {
    QByteArray file = plantStrong();
    // The four bytes are the memory figure, highest byte first: 0x00400000 is 4194304 KiB, or 4096
    // MiB, four times the ceiling named in the message.
    file[14] = 0;
    file[15] = 0;
    file[16] = 0x40; // 4 GiB in KiB: 0x00400000
    file[17] = 0;
    writePlain(path("notes.dat"), file);
    for (const char* command : {"decode", "check"}) {
        const Outcome outcome = tool(command);
        EXPECT_EQ(outcome.exitCode, 3) << command;
        EXPECT_TRUE(outcome.err.contains("4096 MiB of memory, beyond the ceiling of 1024 MiB"))
            << outcome.err.constData();
    }
    EXPECT_TRUE(tool("decode").out.isEmpty());
}

TEST_F(StrongToolTest, BackupsReadBothCodings) {
    plantStrong("notes.dat");
    // Saving in the other coding leaves a classic notes.dat beside two strong backups, so the
    // three rows below need both readers.
    ASSERT_EQ(tool("encode", "notes.dat", "classica\n", {"--coding", "classic"}).exitCode, 0);
    const Outcome listed = tool("backups");
    EXPECT_EQ(listed.exitCode, 0) << listed.err.constData();
    EXPECT_EQ(listed.out.count("password opens it"), 3) << listed.out.constData();
}

TEST_F(StrongToolTest, TheCodingOptionIsChecked) {
    struct Row {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Row> rows{
        {{"encode", "--coding", "forte", arg("notes.dat")}, "--coding takes strong or classic"},
        {{"encode", arg("notes.dat"), "--coding"}, "--coding needs strong or classic"},
        {{"decode", "--coding", "strong", arg("notes.dat")}, "--coding goes with encode only"},
        {{"where", "--coding=strong"}, "--coding goes with encode only"}};
    for (const Row& row : rows) {
        // Goes to run() directly, because tool() would add a password file and a file name to rows
        // that have to stand exactly as written.
        const Outcome outcome = run(row.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << row.message;
        EXPECT_TRUE(outcome.err.contains(row.message)) << outcome.err.constData();
    }
    EXPECT_FALSE(QFile::exists(path("notes.dat")));
}

} // namespace
