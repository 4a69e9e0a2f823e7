// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/FileIdentity.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>

namespace sealbook {

// What a write does with a symbolic link at the name it writes.
enum class Links {
    // The user's own files: the file a link finally points at (created when missing) is replaced
    // beside itself and the link stays a link, so notes linked into another folder (a synced
    // one, say) are updated there. A file there that the user may not write is not replaced.
    Follow,
    // The program's own names (backups): the name itself is replaced, a link at it included;
    // nothing is ever written where it points.
    Replace,
};

// Replaces the file's whole content, or creates it, without ever leaving a half-written file:
// the bytes go to a temporary file in the same folder (mode 0600, named "." + the file's name +
// "." + a random suffix + ".tmp"), are flushed to disk and the temporary file is renamed over the
// target. Throws FileError naming path and the system's reason; the previous file is then
// untouched and no temporary file is left behind. Temporary files of the same pattern that a
// save killed half-way left behind are removed on the way, once nothing holds them.
void writeFileAtomically(const QString& path, QByteArrayView bytes, Links links = Links::Follow);

// The same, for content written piece by piece: write() as often as needed, then commit().
// A writer destroyed without commit() leaves the target untouched and removes its temporary file.
// The temporary file stays locked while the writer has it, which tells it from one left behind.
class AtomicFileWriter final {
public:
    explicit AtomicFileWriter(const QString& path, Links links = Links::Follow);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // The file a commit replaces: path, or where its links finally point.
    const QString& target() const { return m_target; }

    void write(QByteArrayView bytes);
    // Flushes the new file to disk; commit() does it too when it was not done before.
    void finish();
    // Flushes the new file to disk, runs beforeReplacing (nothing of the old file has changed
    // yet; it may throw, which abandons the write) and then puts the new file in place.
    void commit(const std::function<void()>& beforeReplacing = {});
    // After commit(): what the file is now, by its times (its bytes are not read back).
    const FileIdentity& identity() const { return m_identity; }

private:
    [[noreturn]] void abandon(int errorNumber);

    QString m_path;
    QString m_target;
    QByteArray m_tempName;
    int m_fd = -1;
    int m_lockFd = -1; // the same open file, kept until the temporary name is gone
    bool m_committed = false;
    FileIdentity m_identity;
};

// The name a write to path really replaces: links followed one by one to the name they finally
// point at, which need not exist yet. Throws FileError (ELOOP) for links in a circle.
QString finalLinkTarget(const QString& path);

// Removes the temporary files of target's pattern (see writeFileAtomically) beside it that no
// writer holds any more. Never throws; a file it cannot remove stays.
void removeStaleTemporaries(const QString& target);
// The same for several targets in one folder (a notes file's backups), in one pass over it.
void removeStaleTemporaries(const QStringList& targets);

// Makes target a second name of source's content without copying it: a hard link, put in place
// by rename so an existing target is replaced at once. Only for a private (owner-only) regular
// file that is never written in place afterwards. A link at target is replaced, never followed.
// Returns false, leaving target as it was, when the file system cannot link or source is not
// such a file; the caller then copies.
bool linkFileAtomically(const QString& source, const QString& target);

// Closes an open descriptor on every path out of a scope, unless released.
class FdGuard final {
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard();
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

// Writes all of bytes to an open descriptor, going on after interruptions and short writes.
// Returns 0, or the system's error number.
int writeAll(int fd, QByteArrayView bytes);

// Reads an open descriptor to its end into data, going on after interruptions; reserve is the
// size expected, a hint only. A buffer outgrown is wiped before it is let go (what is read may be
// private). Returns 0, or the system's error number.
int readAll(int fd, QByteArray& data, qsizetype reserve = 0);

// Reads a whole regular file. Throws FileError (with the system's reason) when it cannot be opened
// or read; a pipe, device or socket at the name is never read: "Invalid argument".
QByteArray readWholeFile(const QString& path);

} // namespace sealbook
