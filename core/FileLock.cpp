// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileLock.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FolderTrust.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sealbook {

namespace {

std::chrono::milliseconds s_patience{2000};
constexpr std::chrono::milliseconds kRetryInterval{20};

int openLockFile(const QByteArray& name, int flags) {
    int fd;
    do {
        // Never through a link, never blocking on whatever else was put under this name.
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString ownerName(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name)
        return QFile::decodeName(entry->pw_name);
    return QString::number(uid);
}

} // namespace

FileBusyError::FileBusyError(const QString& fileName, const QString& owner)
    : std::runtime_error(
          (fileName + (owner.isEmpty()
                           ? QStringLiteral(":\nin use by another program")
                           : QStringLiteral(":\nin use by a program of the user ") + owner))
              .toStdString()),
      m_fileName(fileName), m_owner(owner) {}

QString FileLock::lockFileName(const QString& path) {
    const QFileInfo target(writeTarget(path));
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() +
           QStringLiteral(".lock");
}

std::chrono::milliseconds FileLock::patience() {
    return s_patience;
}

void FileLock::setPatience(std::chrono::milliseconds patience) {
    s_patience = patience;
}

FileLock::FileLock(const QString& path, Mode mode) {
    const bool exclusive = mode == Mode::Exclusive;
    const QString lockPath = lockFileName(path);
    const QByteArray name = QFile::encodeName(lockPath);
    // A reader makes no lock file: where none is, no save has ever been made with one, and a
    // read must never leave a file behind (a backup read by the command-line tool, a read-only
    // medium).
    int fd = openLockFile(name, exclusive ? O_RDWR | O_CREAT : O_RDWR);
    if (fd < 0 && !exclusive && errno == EACCES)
        fd = openLockFile(name, O_RDONLY);
    if (fd < 0) {
        if (!exclusive)
            return;
        // A name taken by something else (a link, a folder, another user's lock file) is this
        // file's fault; anything else is the folder's, which the save would meet as well.
        const int error = errno;
        struct stat existing {};
        const bool lockNameTaken = error == ELOOP || error == EISDIR ||
                                   (error == EACCES && ::lstat(name.constData(), &existing) == 0);
        throw FileError(lockNameTaken ? lockPath : path, FileError::systemReason(error));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (!exclusive)
            return;
        throw FileError(lockPath, FileError::systemReason(EINVAL));
    }

    struct flock request {};
    request.l_type = exclusive ? F_WRLCK : F_RDLCK;
    request.l_whence = SEEK_SET;
    const auto deadline = std::chrono::steady_clock::now() + s_patience;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &request) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES) {
            ::close(fd); // no locks on this file system
            return;
        }
        if (info.st_uid != ::geteuid()) {
            ::close(fd);
            throw FileBusyError(path, ownerName(info.st_uid));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw FileBusyError(path);
        }
        std::this_thread::sleep_for(kRetryInterval);
    }
    m_fd = fd;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // gives the lock back
}

} // namespace sealbook
