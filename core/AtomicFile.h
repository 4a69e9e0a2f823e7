#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sealbook {

// Replaces the file's whole content, or creates it, without ever leaving a half-written file:
// the bytes go to a temporary file in the same folder (mode 0600), are flushed to disk and the
// temporary file is renamed over the target. A symbolic link is written through: the file it
// finally points at (created when missing) is replaced beside itself and the link stays a link,
// so notes linked into another folder (a synced one, say) are updated there. Throws FileError
// naming path and the system's reason; the previous file is then untouched and no temporary file is
// left behind.
void writeFileAtomically(const QString& path, QByteArrayView bytes);

// The same, for content written piece by piece: write() as often as needed, then commit().
// A writer destroyed without commit() leaves the target untouched and removes its temporary file.
class AtomicFileWriter final {
public:
    explicit AtomicFileWriter(const QString& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(QByteArrayView bytes);
    void commit();

private:
    [[noreturn]] void abandon(int errorNumber);

    QString m_path;
    QString m_target;
    QByteArray m_tempName;
    int m_fd = -1;
    bool m_committed = false;
};

// Makes target a second name of source's content without copying it: a hard link, put in place
// by rename so an existing target is replaced at once. Only for a private (owner-only) regular
// file that is never written in place afterwards. Returns false, leaving target as it was, when
// the file system cannot link or source is not such a file; the caller then copies.
bool linkFileAtomically(const QString& source, const QString& target);

// Writes all of bytes to an open descriptor, going on after interruptions and short writes.
// Returns 0, or the system's error number.
int writeAll(int fd, QByteArrayView bytes);

// Reads an open descriptor to its end into data, going on after interruptions; reserve is the
// size expected, a hint only. Returns 0, or the system's error number.
int readAll(int fd, QByteArray& data, qsizetype reserve = 0);

// Reads a whole file. Throws FileError (with the system's reason) when it cannot be opened or read.
QByteArray readWholeFile(const QString& path);

} // namespace sealbook
