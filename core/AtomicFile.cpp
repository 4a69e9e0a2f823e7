#include "core/AtomicFile.h"

#include "core/FileError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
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
constexpr int MaxLinksFollowed = 40;

// The name a write to path really replaces: links followed one by one to the name they finally
// point at, which need not exist yet. Links that go round in a circle fail with ELOOP.
QString finalTarget(const QString& path) {
    QString current = path;
    for (int followed = 0; followed <= MaxLinksFollowed; ++followed) {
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

} // namespace

AtomicFileWriter::AtomicFileWriter(const QString& path)
    : m_path(path), m_target(finalTarget(path)) {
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
}

AtomicFileWriter::~AtomicFileWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed)
        ::unlink(m_tempName.constData());
}

void AtomicFileWriter::write(QByteArrayView bytes) {
    if (const int error = writeAll(m_fd, bytes))
        abandon(error);
}

void AtomicFileWriter::commit() {
    if (::fsync(m_fd) != 0)
        abandon(errno);
    const int fd = std::exchange(m_fd, -1);
    if (const int error = closeReporting(fd))
        abandon(error);
    if (::rename(m_tempName.constData(), encodedPath(m_target).constData()) != 0)
        abandon(errno);
    m_committed = true;
    syncFolder(QFileInfo(m_target).absolutePath());
}

void AtomicFileWriter::abandon(int errorNumber) {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    ::unlink(m_tempName.constData());
    m_committed = true; // nothing left to remove
    fail(m_path, errorNumber);
}

void writeFileAtomically(const QString& path, QByteArrayView bytes) {
    AtomicFileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

bool linkFileAtomically(const QString& source, const QString& target) {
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
    // No folder flush of its own: the save that follows flushes the same folder.
    const bool renamed = ::rename(tempName.constData(), encodedPath(target).constData()) == 0;
    // A rename between two names of one file succeeds without removing the temporary name.
    ::unlink(tempName.constData());
    return renamed;
}

QByteArray readWholeFile(const QString& path) {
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
    // some files (pipes, /proc) report no size at all.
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
        if (used == data.size())
            data.resize(data.size() * 2);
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
