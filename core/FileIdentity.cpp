#include "core/FileIdentity.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealbook {

QByteArray ContentDigest::of(QByteArrayView bytes) {
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

namespace {

int openForReading(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

[[noreturn]] void fail(const QString& path, int errorNumber) {
    throw FileError(path, FileError::systemReason(errorNumber));
}

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 +
           static_cast<std::int64_t>(time.tv_nsec);
}

bool sameStat(const FileIdentity& a, const FileIdentity& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs;
}

} // namespace

FileIdentity identityFromStat(const struct stat& info) {
    FileIdentity identity;
    identity.exists = true;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modifiedNs = nanoseconds(info.st_mtim);
    identity.changedNs = nanoseconds(info.st_ctim);
    return identity;
}

QByteArray readWithIdentity(const QString& path, FileIdentity& identity) {
    const int fd = openForReading(path);
    if (fd < 0)
        fail(path, errno);
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : 0;
    if (!error && S_ISDIR(info.st_mode))
        error = EISDIR;
    QByteArray data;
    if (!error)
        error = readAll(fd, data, static_cast<qsizetype>(info.st_size));
    // Taken after the bytes, so a change made while they were read shows in the time as well.
    if (!error && ::fstat(fd, &info) != 0)
        error = errno;
    ::close(fd);
    if (error)
        fail(path, error);
    identity = identityFromStat(info);
    identity.digest = ContentDigest::of(data);
    return data;
}

FileIdentity currentIdentity(const QString& path, bool withDigest) {
    const int fd = openForReading(path);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        fail(path, errno);
    }
    struct stat info {};
    int error = ::fstat(fd, &info) != 0 ? errno : 0;
    if (!error && S_ISDIR(info.st_mode))
        error = EISDIR;
    // In pieces: the digest needs no copy of a large file in memory.
    ContentDigest digest;
    QByteArray piece(withDigest ? qsizetype{1} << 20 : 0, Qt::Uninitialized);
    while (withDigest && !error) {
        const ssize_t got = ::read(fd, piece.data(), static_cast<size_t>(piece.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        else if (got == 0)
            break;
        else
            digest.add(QByteArrayView(piece.constData(), got));
    }
    if (withDigest && !error && ::fstat(fd, &info) != 0)
        error = errno;
    ::close(fd);
    if (error)
        fail(path, error);
    FileIdentity identity = identityFromStat(info);
    if (withDigest)
        identity.digest = digest.result();
    return identity;
}

bool stillTheSame(const FileIdentity& expected, const QString& path, FileIdentity& current) {
    const bool byContent = !expected.digest.isEmpty();
    current = currentIdentity(path, false);
    if (!sameStat(current, expected)) {
        // What is there now, as a read would have seen it: the next comparison may be with it.
        if ((byContent || !expected.exists) && current.exists)
            current = currentIdentity(path, true);
        return false;
    }
    if (!current.exists)
        return true;
    if (!byContent)
        return current.changedNs == expected.changedNs;
    current = currentIdentity(path, true);
    return sameStat(current, expected) && current.digest == expected.digest;
}

} // namespace sealbook
