// SPDX-License-Identifier: GPL-3.0-or-later
// Where the user's files live: beside the program when its folder is writable, else in the
// per-user data folder. The read-only cases run for real: as root the child process drops to
// nobody, or mounts the folder read-only in a namespace of its own.

#include "FileHelpers.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

constexpr uid_t kNobodyId = 65534;

class GroupsText final : public GroupList {
public:
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    QString m_text = QStringLiteral("Uno\r\n");
};

// Runs body in a child process and returns what it wrote to the pipe, or "exit N" when it did
// not end with status 0. The child never returns into the test framework.
std::string inChild(const std::function<std::string()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string answer = body();
        const bool sent = ::write(pipeEnds[1], answer.data(), answer.size()) ==
                          static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 100);
    }
    ::close(pipeEnds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return answer;
}

// In the child: root becomes nobody, so a folder's mode bits bind it like any user.
bool dropRoot() {
    if (::geteuid() != 0)
        return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyId) == 0 && ::setuid(kNobodyId) == 0;
}

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return done;
}

// In the child: a namespace of its own in which folder is a read-only bind of itself.
bool mountReadOnly(const QByteArray& folder) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    writeProcFile("/proc/self/setgroups", "deny");
    if (!writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return false;
    return ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                   nullptr) == 0;
}

struct DataFolderRow {
    const char* name;
    const char* xdgDataHome;
    const char* home;
    const char* expected;
};

class UserDataFolders : public ::testing::TestWithParam<DataFolderRow> {};

TEST_P(UserDataFolders, FollowTheBaseDirectoryRules) {
    const DataFolderRow& row = GetParam();
    EXPECT_EQ(userDataFolderFor(QString::fromUtf8(row.xdgDataHome), QString::fromUtf8(row.home)),
              QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    , UserDataFolders,
    ::testing::Values(
        DataFolderRow{"XdgDataHome", "/data/u", "/home/u", "/data/u/SealBook/"},
        DataFolderRow{"XdgDataHomeWithSlash", "/data/u/", "/home/u", "/data/u/SealBook/"},
        DataFolderRow{"NoXdgDataHome", "", "/home/u", "/home/u/.local/share/SealBook/"},
        DataFolderRow{"HomeWithSlash", "", "/home/u/", "/home/u/.local/share/SealBook/"},
        // A relative value is invalid and ignored.
        DataFolderRow{"RelativeXdgDataHome", "data", "/home/u", "/home/u/.local/share/SealBook/"},
        DataFolderRow{"AccentedHome", "", "/home/Niccolò", "/home/Niccolò/.local/share/SealBook/"},
        // No home at all is no reason to keep the notes in "/.local/share".
        DataFolderRow{"NoHome", "", "", ""}, DataFolderRow{"RelativeHome", "", "home/u", ""},
        DataFolderRow{"NoHomeButXdgDataHome", "/data/u", "", "/data/u/SealBook/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderChoiceRow {
    const char* name;
    const char* programFolder;
    bool writable;
    bool userFolderChosen;
};

class FolderChoice : public ::testing::TestWithParam<FolderChoiceRow> {};

// A system location is the package manager's, whoever may write there: root's notes left in
// it would outlive the package and make its removal complain.
TEST_P(FolderChoice, KeepsUserFilesOutOfSystemLocations) {
    const FolderChoiceRow& row = GetParam();
    const QString userFolder = QStringLiteral("/home/u/.local/share/SealBook/");
    const QString programFolder = QString::fromUtf8(row.programFolder);
    EXPECT_EQ(chooseAppFolder(programFolder, row.writable, userFolder),
              row.userFolderChosen ? userFolder : programFolder);
}

INSTANTIATE_TEST_SUITE_P(
    , FolderChoice,
    ::testing::Values(
        FolderChoiceRow{"PortableFolder", "/home/u/SealBook/", true, false},
        FolderChoiceRow{"ReadOnlyPortableFolder", "/media/stick/SealBook/", false, true},
        FolderChoiceRow{"PackageFolderWritableByRoot", "/usr/lib/sealbook/", true, true},
        FolderChoiceRow{"PackageFolderReadOnly", "/usr/lib/sealbook/", false, true},
        FolderChoiceRow{"LocalPrefixWritableByRoot", "/usr/local/lib/sealbook/", true, true},
        FolderChoiceRow{"UsrItself", "/usr/", true, true},
        FolderChoiceRow{"UsrWithoutSlash", "/usr", true, true},
        // Only the folder /usr counts, not every name that begins with those letters.
        FolderChoiceRow{"NameBeginningWithUsr", "/usrdata/SealBook/", true, false},
        FolderChoiceRow{"UsrFurtherDown", "/home/u/usr/SealBook/", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

class AppFolderRule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The child that drops to nobody must reach every folder below.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        ASSERT_TRUE(QDir().mkpath(programFolder()));
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("data"))));
        ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("data"))).constData(), 0777);
        m_savedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }
    void TearDown() override {
        ::chmod(QFile::encodeName(programFolder()).constData(), 0755);
        qputenv("XDG_DATA_HOME", m_savedXdg);
        setAppFolder(QString());
        resetSettingsState();
    }

    QString programFolder() const { return m_dir.filePath(QStringLiteral("SealBook")) + u'/'; }
    QString userFolder() const { return m_dir.filePath(QStringLiteral("data/SealBook")) + u'/'; }

    // Start-up as a user who may not write the program folder: the folders chosen and a first
    // settings save, reported as "AppFolder|executableFolder".
    std::string startAsReader() {
        return inChild([&] {
            if (!dropRoot())
                return std::string("cannot drop root");
            determineAppFolder(programFolder() + QStringLiteral("sealbook"));
            GroupsText groups;
            SaveSysData(groups);
            return (AppFolder() + u'|' + executableFolder()).toStdString();
        });
    }

    QTemporaryDir m_dir;
    QByteArray m_savedXdg;
};

TEST_F(AppFolderRule, WritableProgramFolderKeepsEverything) {
    determineAppFolder(programFolder() + QStringLiteral("sealbook"));
    EXPECT_EQ(AppFolder(), programFolder());
    EXPECT_EQ(executableFolder(), programFolder());
    EXPECT_FALSE(QFileInfo::exists(userFolder())) << "no per-user folder for a portable folder";
    GroupsText groups;
    SaveSysData(groups);
    EXPECT_TRUE(QFileInfo::exists(programFolder() + QStringLiteral("DatiSys.dat")));
}

TEST_F(AppFolderRule, ReadOnlyProgramFolderSendsFilesToPrivateUserFolder) {
    ::chmod(QFile::encodeName(programFolder()).constData(), 0555);
    if (::geteuid() != 0 && folderIsWritable(programFolder()))
        GTEST_SKIP() << "this user can write a mode 0555 folder; no read-only case to test";

    const std::string chosen = startAsReader();
    EXPECT_EQ(chosen, (userFolder() + u'|' + programFolder()).toStdString());
    EXPECT_EQ(modeOf(userFolder()), 0700u);
    EXPECT_EQ(modeOf(userFolder() + QStringLiteral("DatiSys.dat")), 0600u);
    EXPECT_FALSE(QFileInfo::exists(programFolder() + QStringLiteral("DatiSys.dat")));
}

TEST_F(AppFolderRule, MissingParentsOfUserFolderAreMadePrivate) {
    ::chmod(QFile::encodeName(programFolder()).constData(), 0555);
    if (::geteuid() != 0 && folderIsWritable(programFolder()))
        GTEST_SKIP() << "this user can write a mode 0555 folder; no read-only case to test";
    const QString base = m_dir.filePath(QStringLiteral("data/deep/er"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base));

    const std::string chosen = startAsReader();
    EXPECT_EQ(chosen, (base + QStringLiteral("/SealBook/|") + programFolder()).toStdString());
    EXPECT_EQ(modeOf(m_dir.filePath(QStringLiteral("data/deep"))), 0700u);
    EXPECT_EQ(modeOf(base + QStringLiteral("/SealBook")), 0700u);
}

TEST_F(AppFolderRule, ExistingUserFolderKeepsItsMode) {
    ::chmod(QFile::encodeName(programFolder()).constData(), 0555);
    if (::geteuid() != 0 && folderIsWritable(programFolder()))
        GTEST_SKIP() << "this user can write a mode 0555 folder; no read-only case to test";
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    ::chmod(QFile::encodeName(userFolder()).constData(), 0777);

    EXPECT_EQ(startAsReader(), (userFolder() + u'|' + programFolder()).toStdString());
    EXPECT_EQ(modeOf(userFolder()), 0777u);
}

TEST_F(AppFolderRule, ReadOnlyMountIsNotWritableEvenForItsOwner) {
    const QByteArray folder = QFile::encodeName(programFolder());
    const std::string answer = inChild([&] {
        if (!mountReadOnly(folder))
            return std::string("no namespace");
        return std::string(folderIsWritable(programFolder()) ? "writable" : "read-only");
    });
    if (answer == "no namespace")
        GTEST_SKIP() << "this system refuses a private mount namespace; covered by the mode test";
    EXPECT_EQ(answer, "read-only");
    EXPECT_TRUE(folderIsWritable(programFolder())) << "outside the namespace it stays writable";
}

// Root may write in /usr/lib; its files go to its own data folder all the same. For any other
// user the folder is read-only and the answer is the same.
TEST_F(AppFolderRule, SystemFolderSendsFilesToUserFolderEvenForRoot) {
    EXPECT_EQ(appFolderFor(QStringLiteral("/usr/lib/")), userFolder());
    EXPECT_FALSE(QFileInfo::exists(userFolder())) << "choosing the folder does not create it";
}

TEST_F(AppFolderRule, MissingFolderIsNotWritable) {
    EXPECT_FALSE(folderIsWritable(m_dir.filePath(QStringLiteral("gone/"))));
}

TEST_F(AppFolderRule, SuppliedFileFromUserFolderWhenThere) {
    setAppFolders(programFolder(), userFolder());
    ASSERT_TRUE(QDir().mkpath(userFolder()));
    const QString name = QStringLiteral("InfoApp.rtf");
    writePlain(programFolder() + name, "{\\rtf1 program}");
    EXPECT_EQ(buildSuppliedPath(name), programFolder() + name);
    writePlain(userFolder() + name, "{\\rtf1 user}");
    EXPECT_EQ(buildSuppliedPath(name), userFolder() + name);
    // The user's files themselves are always named in the user folder.
    EXPECT_EQ(BuildAppPath(QStringLiteral("Vuvuzir.dat")), userFolder() + "Vuvuzir.dat");
}

TEST_F(AppFolderRule, SuppliedFileInPortableFolder) {
    setAppFolder(programFolder());
    const QString name = QStringLiteral("InfoApp.rtf");
    EXPECT_EQ(buildSuppliedPath(name), programFolder() + name);
}

TEST(RunningExecutable, IsThisTestResolved) {
    const QString path = runningExecutablePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/app_folder_test"))) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).canonicalFilePath(), path);
}

} // namespace
