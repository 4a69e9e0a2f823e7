// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileIdentity.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QFile>

#include <cerrno>
#include <ctime>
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

// Never waits: a pipe put at the name opens at once, and identityOfOpen then reads nothing of it.
int openForReading(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

std::int64_t nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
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

bool FileIdentity::operator==(const FileIdentity& other) const {
    return sameStat(*this, other) && changedNs == other.changedNs && digest == other.digest;
}

bool timesVouch(const FileIdentity& identity) {
    // A file system that keeps whole seconds (two on FAT) shows it in its times; the others step
    // with the kernel's clock tick, a few milliseconds at most.
    const std::int64_t step = identity.changedNs % 1'000'000'000 == 0 ? 3'000'000'000 : 50'000'000;
    return identity.exists && identity.takenNs - identity.changedNs > step;
}

namespace {

// What an open file is; its bytes go into bytes (when given) and into the digest (when asked
// for). The change time is looked at before and after: a file that changed meanwhile gives an
// identity whose times vouch for nothing. Only a regular file has bytes: anything else put at a
// notes file's name (a pipe, a device) is never read, which could wait or never end; asked for
// its bytes it fails with "Invalid argument", and its identity has no digest.
FileIdentity identityOfOpen(int fd, const QString& path, bool digest, QByteArray* bytes) {
    const std::int64_t taken = nowNs();
    struct stat before {};
    int error = ::fstat(fd, &before) != 0 ? errno : 0;
    if (!error && S_ISDIR(before.st_mode))
        error = EISDIR;
    const bool regular = !error && S_ISREG(before.st_mode);
    if (!error && !regular && bytes)
        error = EINVAL;
    digest = digest && regular;
    ContentDigest hash;
    if (!error && bytes) {
        error = readAll(fd, *bytes, static_cast<qsizetype>(before.st_size));
        if (!error && digest)
            hash.add(*bytes);
    } else if (!error && digest) {
        // In pieces: the digest needs no copy of a large file in memory.
        QByteArray piece(qsizetype{1} << 20, Qt::Uninitialized);
        while (!error) {
            const ssize_t got = ::read(fd, piece.data(), static_cast<size_t>(piece.size()));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                error = errno;
            else if (got == 0)
                break;
            else
                hash.add(QByteArrayView(piece.constData(), got));
        }
    }
    struct stat after = before;
    if (!error && (bytes || digest) && ::fstat(fd, &after) != 0)
        error = errno;
    ::close(fd);
    if (error)
        fail(path, error);
    FileIdentity identity = identityFromStat(after);
    const FileIdentity first = identityFromStat(before);
    identity.takenNs =
        sameStat(first, identity) && first.changedNs == identity.changedNs ? taken : 0;
    if (digest)
        identity.digest = hash.result();
    return identity;
}

} // namespace

QByteArray readWithIdentity(const QString& path, FileIdentity& identity) {
    const int fd = openForReading(path);
    if (fd < 0)
        fail(path, errno);
    QByteArray data;
    identity = identityOfOpen(fd, path, true, &data);
    return data;
}

FileIdentity currentIdentity(const QString& path, Digest digest) {
    // Opened, not merely looked up: a network file system checks its cached times at an opening.
    const int fd = openForReading(path);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        fail(path, errno);
    }
    FileIdentity identity = identityOfOpen(fd, path, digest == Digest::Always, nullptr);
    if (digest == Digest::WhenTimesDoNotVouch && !timesVouch(identity))
        return currentIdentity(path, Digest::Always);
    return identity;
}

bool stillTheSame(const FileIdentity& expected, const QString& path, FileIdentity& current) {
    const bool byContent = !expected.digest.isEmpty();
    current = currentIdentity(path, Digest::Never);
    if (!sameStat(current, expected)) {
        // What is there now, as a read would have seen it: the next comparison may be with it.
        if ((byContent || !expected.exists) && current.exists)
            current = currentIdentity(path, Digest::Always);
        return false;
    }
    if (!current.exists)
        return true;
    if (current.changedNs == expected.changedNs && timesVouch(expected))
        return true;
    if (!byContent)
        return false;
    current = currentIdentity(path, Digest::Always);
    return sameStat(current, expected) && current.digest == expected.digest;
}

} // namespace sealbook
