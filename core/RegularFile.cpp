// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/RegularFile.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealbook {

namespace {

[[noreturn]] void fail(const QString& path, int errorNumber) {
    throw FileError(path, FileError::systemReason(errorNumber));
}

bool isMissing(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

} // namespace

QString sizeInWords(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void refuseBeyondMemory(const QString& path, qint64 size) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return;
    const qint64 memory = static_cast<qint64>(pages) * pageSize;
    if (size > memory)
        throw FileError(path, QStringLiteral("File too large: %1, more than this computer's "
                                             "memory (%2)")
                                  .arg(sizeInWords(size), sizeInWords(memory)));
}

std::optional<QByteArray> readRegularFile(const QString& path, qsizetype limit) {
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened, so that a device is never opened at all.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (isMissing(errno))
            return std::nullopt;
        fail(path, errno);
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;

    // The name may have been given to something else meanwhile: opening never waits (a pipe
    // without a writer would), and the descriptor itself says what was opened.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (isMissing(errno))
            return std::nullopt;
        fail(path, errno);
    }
    const FdGuard descriptor(fd);
    if (::fstat(fd, &info) != 0)
        fail(path, errno);
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    if (info.st_size > limit)
        fail(path, EFBIG);

    // Read to the end rather than to the size seen: the file may change meanwhile. One byte
    // past the limit tells a file that grew beyond it.
    QByteArray data;
    data.resize(std::min<qsizetype>(static_cast<qsizetype>(info.st_size), limit) + 1);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > limit)
                fail(path, EFBIG);
            data.resize(std::min(limit + 1, std::max<qsizetype>(used * 2, 4096)));
        }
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
    if (used > limit)
        fail(path, EFBIG);
    data.truncate(used);
    return data;
}

} // namespace sealbook
