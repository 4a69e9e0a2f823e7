// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sealbook {

// Two versions of the notes merged line by line, as the window shows them and the tool writes
// them.
struct NotesMergeResult {
    QStringList lines;         // merged notes, marker lines around each conflict
    int conflicts = 0;         // places that need a decision
    int firstMarkerLine = -1;  // 0-based line of the first marker, -1 when none
    bool tooDifferent = false; // over the budget: one whole-text conflict
    QString basePath;          // the backup mergeWithBackupBase took as base; empty when none
};

// base nullptr: two-way merge. oursName / theirsName go into the marker lines.
NotesMergeResult mergeNotes(const QStringList* base, const QStringList& ours,
                            const QStringList& theirs, const QString& oursName,
                            const QString& theirsName);

// The three marker lines around a conflict: ours follows the first, theirs the second.
QString conflictStartMarker(const QString& oursName);
QString conflictMiddleMarker(const QString& theirsName);
QString conflictEndMarker();

struct ConflictCopy {
    QString path;
    QDateTime when; // from the name, else the file's modification time
};

// Why a name that looks like a conflict copy is not taken.
enum class CopyRefusal { Link, Folder, NotRegular, TooLarge, Unreadable };

struct RefusedCopy {
    QString path;
    QString reason; // Italian, for the window
    CopyRefusal kind = CopyRefusal::Unreadable;
};

struct ConflictCopies {
    QList<ConflictCopy> copies; // oldest first
    QList<RefusedCopy> refused;
};

// The conflict copies the sync engines left beside a notes file, found by their name patterns.
// Only looked at (lstat), never followed or opened: links, pipes, folders and files beyond
// conflictCopyLimit() are refused with their reason. A folder that cannot be listed gives none.
ConflictCopies findConflictCopies(const QString& notesPath);

// The largest conflict copy taken, in bytes.
qint64 conflictCopyLimit();

// Whether a file name (without its folder) is one of notesPath's conflict copies.
bool isConflictCopyName(const QString& notesPath, const QString& fileName);

// Moves a merged copy out of the way under the program's own name for merged copies, which no
// pattern matches again, in the same folder: never overwrites, never deletes. Returns the new
// path; throws FileError (name and system's reason), the copy left as it was.
QString moveMergedCopyAside(const QString& copyPath);

// Merge of a conflict copy into ours: base = the newest of the notes file's own backups (.Old,
// .Sv0-.Sv9) that opens with password and gives the fewest conflicts; with none, two-way.
// ReadPassword is left as it was.
NotesMergeResult mergeWithBackupBase(const QString& notesPath, const QString& password,
                                     const QStringList& ours, const QStringList& theirs,
                                     const QString& oursName, const QString& theirsName);

} // namespace sealbook
