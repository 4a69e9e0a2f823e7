// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/AtomicFile.h"

#include "core/FolderTrust.h"
#include "core/RegularFile.h"

#include "core/FileError.h"
#include "core/Secrets.h"

#include <QFile>
#include <QFileInfo>

#include <QList>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sealbook {

namespace {

QByteArray encodedPath(const QString& path) {
    return QFile::encodeName(path);
}

[[noreturn]] void fail(const QString& path, int errorNumber) {
    throw FileError(path, FileError::systemReason(errorNumber));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A close() that fails after a write may mean the data never reached the disk (NFS, quotas), so
// its error counts; EINTR leaves the descriptor closed on Linux and must not be retried.
int closeReporting(int fd) {
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

QString uniqueSuffix() {
    // Several programs (and two running copies of this one) may save into the same folder, so
    // the name must not be guessable from the process alone.
    static std::mt19937_64 generator{std::random_device{}()};
    return QString::number(generator(), 36);
}

QString tempNameFor(const QString& path) {
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.') +
           uniqueSuffix() + QStringLiteral(".tmp");
}

void syncFolder(const QString& folder) {
    const int fd = openRetrying(encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return; // some file systems do not let a folder be opened; the rename still happened
    ::fsync(fd);
    ::close(fd);
}

// The kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

// A temporary file of target's pattern: "." + its name + "." + the suffix uniqueSuffix() makes
// (base 36 digits of a 64-bit number) + ".tmp".
bool isTemporaryOf(const QString& entry, const QString& targetName) {
    const QString prefix = QLatin1Char('.') + targetName + QLatin1Char('.');
    const QLatin1String suffix(".tmp");
    if (!entry.startsWith(prefix) || !entry.endsWith(suffix))
        return false;
    const QStringView middle =
        QStringView(entry).mid(prefix.size(), entry.size() - prefix.size() - suffix.size());
    if (middle.isEmpty() || middle.size() > 13)
        return false;
    return std::all_of(middle.begin(), middle.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
    });
}

// A writer makes its temporary file and locks it a moment later: an empty one that young may be
// such a file, and nothing is lost when it waits for a later save.
constexpr std::int64_t kYoungEmptySeconds = 60;

// An open-file-description lock on the whole file, without waiting.
bool lockWholeFile(int fd) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &request) == 0;
}

} // namespace

QString finalLinkTarget(const QString& path) {
    QString current = path;
    for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
        const QByteArray name = encodedPath(current);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current; // a missing target is created; any other fault shows in the write
        QByteArray link(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(name.constData(), link.data(), link.size());
        if (size < 0 || size >= link.size())
            return current;
        link.resize(size);
        const QString target = QFile::decodeName(link);
        // A relative link counts from the folder that holds it; joined as text, not cleaned, so
        // a ".." after a linked folder still means what it means to the system.
        current =
            target.startsWith(u'/') ? target : current.left(current.lastIndexOf(u'/') + 1) + target;
    }
    fail(path, ELOOP);
}

void removeStaleTemporaries(const QString& target) {
    removeStaleTemporaries(QStringList{target});
}

void removeStaleTemporaries(const QStringList& targets) {
    if (targets.isEmpty())
        return;
    const QString folder = QFileInfo(targets.constFirst()).absolutePath();
    QStringList targetNames;
    for (const QString& target : targets)
        targetNames.append(QFileInfo(target).fileName());
    const QByteArray folderName = encodedPath(folder);
    const int dirFd = openRetrying(folderName.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd < 0)
        return;
    FdGuard dirGuard(dirFd);
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const QString decoded = QFile::decodeName(name);
        if (std::any_of(targetNames.cbegin(), targetNames.cend(), [&](const QString& targetName) {
                return isTemporaryOf(decoded, targetName);
            }))
            candidates.append(name);
    }
    ::closedir(dir);

    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    for (const QByteArray& name : candidates) {
        // Our own private files only: a link or anything not ours to write is left alone.
        int fd;
        do {
            fd = ::openat(dirFd, name.constData(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0)
            continue;
        FdGuard guard(fd);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            continue;
        if (opened.st_size == 0 && now - opened.st_mtim.tv_sec < kYoungEmptySeconds)
            continue;
        if (!lockWholeFile(fd))
            continue; // a writer still has it
        // Removed by name only while the name is still the file just locked.
        struct stat named {};
        if (::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlinkat(dirFd, name.constData(), 0);
    }
}

FdGuard::~FdGuard() {
    if (m_fd >= 0)
        ::close(m_fd);
}

AtomicFileWriter::AtomicFileWriter(const QString& path, Links links)
    : m_path(path), m_target(links == Links::Follow ? writeTarget(path) : path) {
    // The rename would replace a file the user may not write: the system says no to writing it,
    // and so does the save. (As root every file is writable, as it is to any program of root's.)
    if (links == Links::Follow &&
        ::faccessat(AT_FDCWD, encodedPath(m_target).constData(), W_OK, AT_EACCESS) != 0 &&
        errno != ENOENT)
        fail(path, errno);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempName = encodedPath(tempNameFor(m_target));
        m_fd = openRetrying(m_tempName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (m_fd < 0 && errno != EEXIST)
            fail(path, errno);
    }
    if (m_fd < 0)
        fail(path, EEXIST);
    // The umask may have narrowed the mode but never widens it; private notes stay private even
    // under an unusual umask that is wider on the group bits.
    if (::fchmod(m_fd, 0600) != 0)
        abandon(errno);
    // Held until the temporary name is gone: the cleanup below, in this and any other program,
    // removes only temporary files nobody holds. A file system without locks keeps them all.
    m_lockFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_lockFd >= 0 && !lockWholeFile(m_lockFd)) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    removeStaleTemporaries(m_target);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_tempName.constData());
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

void AtomicFileWriter::write(QByteArrayView bytes) {
    if (const int error = writeAll(m_fd, bytes))
        abandon(error);
}

void AtomicFileWriter::finish() {
    if (m_fd < 0)
        return;
    if (::fsync(m_fd) != 0)
        abandon(errno);
    const int fd = std::exchange(m_fd, -1);
    if (const int error = closeReporting(fd))
        abandon(error);
}

void AtomicFileWriter::commit(const std::function<void()>& beforeReplacing) {
    finish();
    if (beforeReplacing) {
        try {
            beforeReplacing();
        } catch (...) {
            ::unlink(m_tempName.constData());
            m_committed = true;
            throw;
        }
    }
    if (::rename(m_tempName.constData(), encodedPath(m_target).constData()) != 0)
        abandon(errno);
    m_committed = true;
    // What the target is now: the file just renamed, whose change time the rename may move.
    struct stat info {};
    const int stated =
        m_lockFd >= 0 ? ::fstat(m_lockFd, &info) : ::stat(encodedPath(m_target).constData(), &info);
    if (m_lockFd >= 0)
        ::close(std::exchange(m_lockFd, -1));
    syncFolder(QFileInfo(m_target).absolutePath());
    m_identity = stated == 0 ? identityFromStat(info) : FileIdentity();
}

void AtomicFileWriter::abandon(int errorNumber) {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    ::unlink(m_tempName.constData());
    m_committed = true; // nothing left to remove
    fail(m_path, errorNumber);
}

void writeFileAtomically(const QString& path, QByteArrayView bytes, Links links) {
    AtomicFileWriter writer(path, links);
    writer.write(bytes);
    writer.commit();
}

bool linkFileAtomically(const QString& source, const QString& target) {
    const QByteArray sourceName = encodedPath(source);
    struct stat info {};
    if (::stat(sourceName.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 077) != 0)
        return false;
    removeStaleTemporaries(target);
    const QByteArray tempName = encodedPath(tempNameFor(target));
    // Follow a symbolic link, so the new name holds the notes and not the link.
    if (::linkat(AT_FDCWD, sourceName.constData(), AT_FDCWD, tempName.constData(),
                 AT_SYMLINK_FOLLOW) != 0)
        return false;
    // No folder flush of its own: the save that follows flushes the same folder.
    const bool renamed = ::rename(tempName.constData(), encodedPath(target).constData()) == 0;
    // A rename between two names of one file succeeds without removing the temporary name.
    ::unlink(tempName.constData());
    return renamed;
}

QByteArray readWholeFile(const QString& path) {
    // Opening never waits (a pipe put at the name would wait for a writer), and only a regular
    // file is read.
    const int fd = openRetrying(encodedPath(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(path, errno);
    FdGuard guard(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(path, errno);
    if (S_ISDIR(info.st_mode))
        fail(path, EISDIR);
    if (!S_ISREG(info.st_mode))
        fail(path, EINVAL);
    refuseBeyondMemory(path, static_cast<qint64>(info.st_size));

    // Read until end of file rather than trusting the size: the file may change meanwhile, and
    // some files (/proc) report no size at all.
    QByteArray data;
    if (const int error = readAll(fd, data, static_cast<qsizetype>(info.st_size)))
        fail(path, error);
    return data;
}

int writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype size = bytes.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

int readAll(int fd, QByteArray& data, qsizetype reserve) {
    // One spare byte lets the final empty read happen without growing the buffer.
    qsizetype used = data.size();
    data.resize(used + std::max<qsizetype>(reserve + 1, 4096));
    for (;;) {
        if (used == data.size()) {
            // What is read may be private (notes piped to the tool): a buffer outgrown is wiped
            // before it is let go, never left behind by a reallocation.
            QByteArray larger(data.size() * 2, Qt::Uninitialized);
            std::memcpy(larger.data(), data.constData(), static_cast<size_t>(used));
            wipe(data);
            data = std::move(larger);
        }
        const ssize_t got = ::read(fd, data.data() + used, static_cast<size_t>(data.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            data.resize(used);
            return error;
        }
        if (got == 0)
            break;
        used += got;
    }
    data.resize(used);
    return 0;
}

} // namespace sealbook
