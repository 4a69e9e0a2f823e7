// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QString>

#include <cstdint>
#include <sys/stat.h>

namespace sealbook {

// What a file was at one moment: where it lay (device and inode), its size, its modification
// and change times, when it was taken and, when its bytes were read, a digest of them. A file
// replaced by another (a rename over it), changed in place, created or removed since is no longer
// the same (see stillTheSame).
struct FileIdentity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; // since the epoch
    std::int64_t changedNs = 0;  // the inode's change time, which no program can set
    QByteArray digest;           // empty when the bytes were not read
    std::int64_t takenNs = 0;    // when; 0 when the file changed while it was taken

    // The same file in the same state; when each was taken does not count.
    bool operator==(const FileIdentity& other) const;
};

// Whether the times of an identity vouch for its bytes: its change time lies further back, when
// it was taken, than the step of the file system's clock. Then any later change of the file
// moves the change time; before that a change may keep it, and only the bytes tell.
bool timesVouch(const FileIdentity& identity);

// The digest identities carry (BLAKE2b, 256 bits): the same bytes give the same digest, in any
// pieces.
class ContentDigest final {
public:
    void add(QByteArrayView bytes) { m_hash.addData(bytes); }
    QByteArray result() const { return m_hash.result(); }

    static QByteArray of(QByteArrayView bytes);

private:
    QCryptographicHash m_hash{QCryptographicHash::Blake2b_256};
};

// The identity of a file as stat() describes it, without a digest.
FileIdentity identityFromStat(const struct stat& info);

// Reads a whole file and tells what it was: its bytes and its identity, from one opening, so
// the two always belong together. Throws FileError (name and system's reason) when it cannot be
// opened or read; a pipe, device or socket at the name is never read: "Invalid argument".
QByteArray readWithIdentity(const QString& path, FileIdentity& identity);

// What the file a path names (links followed) is now: not existing, or its identity; with the
// digest its bytes give when asked (a pipe or device has none and is never read). Throws
// FileError when it exists but cannot be examined or read.
enum class Digest { Never, WhenTimesDoNotVouch, Always };
FileIdentity currentIdentity(const QString& path, Digest digest);

// Whether the file a path names is still the one expected describes: the same existence, device,
// inode, size and modification time, and then the same change time where the times vouch for
// the bytes (timesVouch), else the same bytes (the digest). Without a digest to compare, a file
// whose times cannot vouch counts as changed. current receives what the file is now, with a
// digest when expected has one or did not exist. Throws FileError when the file exists but
// cannot be examined or read.
bool stillTheSame(const FileIdentity& expected, const QString& path, FileIdentity& current);

} // namespace sealbook
