// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <chrono>
#include <stdexcept>

namespace sealbook {

// Another program held a file's lock for longer than a read or a save waits for it, or a
// program of another user holds it (its lock file is that user's): owner names that user, and
// such a lock is not waited for, since nothing says it will ever be given back.
class FileBusyError final : public std::runtime_error {
public:
    explicit FileBusyError(const QString& fileName, const QString& owner = QString());
    const QString& fileName() const { return m_fileName; }
    const QString& owner() const { return m_owner; }

private:
    QString m_fileName;
    QString m_owner;
};

// One writer at a time: the advisory lock both programs take around each read and save of a
// notes file. It lies on a lock file beside the file (its name between "." and ".lock", beside
// the file a link finally points at), never on the notes file itself, which every save replaces
// by a rename. An open-file-description lock: two locks taken in one process exclude each other
// like those of two processes, and a process that dies gives its locks back.
class FileLock final {
public:
    enum class Mode { Shared, Exclusive };

    // Waits up to patience() for the lock, then throws FileBusyError. A shared lock makes no
    // lock file; where there is none, or it cannot be opened (a read-only medium), it is left
    // out: reads never see half a file anyway, the lock only keeps them from a save under way. An
    // exclusive lock whose lock file cannot be made throws FileError with the system's reason. On a
    // file system without locks both go on without, as two programs always did there.
    FileLock(const QString& path, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether a lock is really held (false where it was left out, see above).
    bool held() const { return m_fd >= 0; }

    static QString lockFileName(const QString& path);

    // How long a lock is waited for: long enough for any other save, short enough that a
    // program that hangs holding it is reported soon.
    static std::chrono::milliseconds patience();
    static void setPatience(std::chrono::milliseconds patience);

private:
    int m_fd = -1;
};

} // namespace sealbook
