#include "core/AtomicFile.h"

#include "core/FileError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

// Closes the descriptor on every path out of a scope, unless released.
class FdGuard final {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A close() that fails after a write may mean the data never reached the disk (NFS, quotas), so
// its error counts; EINTR leaves the descriptor closed on Linux and must not be retried.
int closeReporting(int fd) {
    if (::close(fd) == 0 || errno == EINTR)
        return 0;
    return errno;
}

int writeAll(int fd, const char* data, qsizetype size) {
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

} // namespace

void WriteFileAtomically(const QString& path, QByteArrayView bytes) {
    const QString folder = QFileInfo(path).absolutePath();

    QString tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = tempNameFor(path);
        fd = openRetrying(encodedPath(tempPath).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno != EEXIST)
            fail(path, errno);
    }
    if (fd < 0)
        fail(path, EEXIST);

    FdGuard guard(fd);
    const QByteArray tempName = encodedPath(tempPath);
    auto abandon = [&](int errorNumber) {
        if (guard.get() >= 0)
            ::close(guard.release());
        ::unlink(tempName.constData());
        fail(path, errorNumber);
    };

    // The umask may have narrowed the mode but never widens it; private notes stay private even
    // under an unusual umask that is wider on the group bits.
    if (::fchmod(fd, 0600) != 0)
        abandon(errno);
    if (const int error = writeAll(fd, bytes.data(), bytes.size()))
        abandon(error);
    if (::fsync(fd) != 0)
        abandon(errno);
    if (const int error = closeReporting(guard.release()))
        abandon(error);
    if (::rename(tempName.constData(), encodedPath(path).constData()) != 0)
        abandon(errno);
    syncFolder(folder);
}

bool LinkFileAtomically(const QString& source, const QString& target) {
    const QByteArray sourceName = encodedPath(source);
    struct stat info {};
    if (::stat(sourceName.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_mode & 077) != 0)
        return false;
    const QByteArray tempName = encodedPath(tempNameFor(target));
    // Follow a symbolic link, so the new name holds the notes and not the link.
    if (::linkat(AT_FDCWD, sourceName.constData(), AT_FDCWD, tempName.constData(),
                 AT_SYMLINK_FOLLOW) != 0)
        return false;
    const bool renamed = ::rename(tempName.constData(), encodedPath(target).constData()) == 0;
    // A rename between two names of one file succeeds without removing the temporary name.
    ::unlink(tempName.constData());
    if (renamed)
        syncFolder(QFileInfo(target).absolutePath());
    return renamed;
}

QByteArray ReadWholeFile(const QString& path) {
    const int fd = openRetrying(encodedPath(path).constData(), O_RDONLY);
    if (fd < 0)
        fail(path, errno);
    FdGuard guard(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail(path, errno);
    if (S_ISDIR(info.st_mode))
        fail(path, EISDIR);

    // Read until end of file rather than trusting the size: the file may change meanwhile, and
    // some files (pipes, /proc) report no size at all. One spare byte lets the final empty read
    // happen without growing the buffer.
    QByteArray data;
    data.resize(std::max<qsizetype>(static_cast<qsizetype>(info.st_size) + 1, 4096));
    qsizetype used = 0;
    for (;;) {
        if (used == data.size())
            data.resize(data.size() * 2);
        const ssize_t got = ::read(fd, data.data() + used, static_cast<size_t>(data.size() - used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail(path, errno);
        }
        if (got == 0)
            break;
        used += got;
    }
    data.resize(used);
    return data;
}

} // namespace sealbook
