// SPDX-License-Identifier: GPL-3.0-or-later
// Passwords and notes out of other processes' reach: no core file after a crash, no reading of
// the process's memory by another process of the same user, buffers overwritten when they are
// let go. The process-wide settings are tried in child processes, so the test runner keeps its
// own; "another process of the same user" is played by children that take the user nobody.
#include "core/NotesCodec.h"
#include "core/NotesStore.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <ostream>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;

namespace {

// An ordinary user's process: the user nobody, dumpable as a program of that user started from
// a shell would be (changing the user alone makes a process not dumpable).
bool becomeOrdinaryUser() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
        return false;
    return ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool filesIn(const QString& folder) {
    return !QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty();
}

bool allZero(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// ---- Core files ---------------------------------------------------------------------------------

struct CrashCase {
    const char* name;
    bool protect;
    int signal;
    bool coreExpected;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

// A crash under "ulimit -c unlimited" in a folder where a core file could be written. The case
// without the protection shows that this system does write core files, so the others mean
// something.
TEST_P(CrashTest, WritesACoreFileOnlyWithoutTheProtection) {
    const CrashCase c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        if (::chdir(path.constData()) != 0 || ::setrlimit(RLIMIT_CORE, &unlimited) != 0)
            ::_exit(100);
        if (c.protect)
            protectProcess();
        ::signal(c.signal, SIG_DFL);
        ::raise(c.signal);
        ::_exit(101);
    }
    const int status = waitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
    if (!c.protect && !WCOREDUMP(status))
        GTEST_SKIP() << "this system writes no core files (see /proc/sys/kernel/core_pattern)";
    EXPECT_EQ(bool(WCOREDUMP(status)), c.coreExpected);
    EXPECT_EQ(filesIn(folder.path()), c.coreExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Secrets, CrashTest,
    ::testing::Values(CrashCase{"Unprotected", false, SIGABRT, true},
                      CrashCase{"ProtectedAbort", true, SIGABRT, false},
                      CrashCase{"ProtectedSegmentationFault", true, SIGSEGV, false},
                      CrashCase{"ProtectedQuit", true, SIGQUIT, false}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// ---- Reading the memory from another process ---------------------------------------------------

class MemoryTest : public ::testing::TestWithParam<bool> {};

// A child of the user nobody holds a secret and waits; another child of the same user tries to
// open the first one's /proc/PID/mem, as a debugger or a memory scraper would.
TEST_P(MemoryTest, OtherProcessesOfTheUserReadItOnlyWithoutTheProtection) {
    const bool protect = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to play two processes of another user";
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        if (!becomeOrdinaryUser())
            ::_exit(100);
        if (protect)
            protectProcess();
        const char secret[] = "segreto";
        (void)secret;
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) < 0)
            ::_exit(101);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (!becomeOrdinaryUser())
            ::_exit(100);
        const std::string mem = "/proc/" + std::to_string(holder) + "/mem";
        const int fd = ::open(mem.c_str(), O_RDONLY);
        const int error = fd < 0 ? errno : 0;
        ::_exit(::write(answer[1], &error, sizeof error) == sizeof error ? 0 : 102);
    }
    int error = -1;
    ASSERT_EQ(::read(answer[0], &error, sizeof error), static_cast<ssize_t>(sizeof error));
    EXPECT_EQ(waitFor(reader), 0);
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    EXPECT_EQ(waitFor(holder), 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1], answer[0], answer[1]})
        ::close(fd);
    if (protect)
        EXPECT_EQ(error, EACCES);
    else
        EXPECT_EQ(error, 0) << "an unprotected process of the same user is readable";
}

INSTANTIATE_TEST_SUITE_P(Secrets, MemoryTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Protected" : "Unprotected";
                         });

#if defined(__SANITIZE_ADDRESS__)
// The sanitizers' leak check attaches to the process at exit; the protection must not keep it
// out, also for a user without root's rights.
TEST(Secrets, LeakCheckStillFindsLeaksOfAProtectedProcess) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray report = QFile::encodeName(folder.filePath(QStringLiteral("report")));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(report.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0 || !becomeOrdinaryUser())
            ::_exit(100);
        protectProcess();
        static void* volatile leaked = nullptr;
        leaked = std::malloc(4321);
        leaked = nullptr; // the only pointer to it gone
        std::exit(leaked ? 1 : 0);
    }
    const int status = waitFor(child);
    QFile file(QString::fromLocal8Bit(report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << text.constData();
    EXPECT_TRUE(text.contains("4321 byte(s)")) << text.constData();
    EXPECT_FALSE(text.contains("fatal error")) << text.constData();
}
#endif

// ---- Wiping ---------------------------------------------------------------------------------

TEST(Secrets, WipedTextOverwritesItsWholeAllocation) {
    QString text;
    text.reserve(100);
    text.append(QStringLiteral("parola segreta"));
    text.remove(0, 7); // characters let go at the front are still in the allocation
    const QChar* begin = text.constData() - 7;
    const auto bytes = static_cast<std::size_t>(text.capacity()) * sizeof(char16_t);
    wipe(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(allZero(begin, bytes));

    QByteArray raw("parola segreta");
    const char* data = raw.constData();
    const auto rawBytes = static_cast<std::size_t>(raw.capacity());
    wipe(raw);
    EXPECT_TRUE(raw.isEmpty());
    EXPECT_TRUE(allZero(data, rawBytes));
}

TEST(Secrets, WipingASharedTextLeavesTheOtherHoldersAlone) {
    const QString shown = QStringLiteral("parola").repeated(3); // an edit's text, say
    QString copy = shown;
    wipe(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(shown, QStringLiteral("parolaparolaparola"));

    QString literal = QStringLiteral("in sola lettura"); // not writable at all
    wipe(literal);
    EXPECT_TRUE(literal.isEmpty());
}

TEST(Secrets, WipedOnExitWipesWhenTheScopeEnds) {
    QString text = QStringLiteral("parola").repeated(2);
    const QChar* data = text.constData();
    const auto bytes = static_cast<std::size_t>(text.size()) * sizeof(char16_t);
    try {
        const WipedOnExit wiped(text);
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(text.isEmpty());
    EXPECT_TRUE(allZero(data, bytes));
}

// The key and the last password are held alone, so that their wipe reaches them; the password
// field's own text is not touched.
TEST(Secrets, TheStoreHoldsItsOwnCopiesOfThePassword) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Vuvuzir.dat"));
    const QString typed = QStringLiteral("parola").repeated(2);
    saveNotesFile(path, typed, {QStringLiteral("riga")});
    EXPECT_FALSE(CodeKey.isSharedWith(typed));
    EXPECT_FALSE(ReadPassword.isSharedWith(typed));

    const QString again = QStringLiteral("parola").repeated(2);
    const QString previousKey = CodeKey;
    ASSERT_TRUE(readNotesFile(path, again, [](QString&&) {}));
    EXPECT_FALSE(CodeKey.isSharedWith(again));
    EXPECT_FALSE(ReadPassword.isSharedWith(again));
    EXPECT_EQ(CodeKey, again);
    EXPECT_EQ(ReadPassword, again);
    EXPECT_EQ(previousKey, typed); // a copy taken by someone else stays theirs
    EXPECT_EQ(typed, QStringLiteral("parolaparola"));
}

} // namespace
