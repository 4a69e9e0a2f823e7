// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/AtomicFile.h"
#include "core/FileIdentity.h"
#include "core/NotesCodec.h"
#include "core/NotesStrong.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <stdexcept>

namespace sealbook {

// The password with which a notes file was last opened for reading or created for saving.
extern QString ReadPassword;

// Back to the state at program start: no notes file opened or created yet.
void resetStoreState();

// Full name of the notes file of a group index, in the program folder: "Vuvuzir.dat" for 0 or
// less, "Vuvuzir" + n + ".dat" for n of 1 and up.
QString NotesFileName(int groupIndex);

// A save found the notes file on disk no longer the one it expected: another program (another
// window, the command-line tool, a sync tool) replaced, changed, created or removed it since it
// was read. Nothing was written.
class NotesFileChanged final : public std::runtime_error {
public:
    NotesFileChanged(const QString& fileName, const FileIdentity& current);
    const QString& fileName() const { return m_fileName; }
    // What the file is now: the identity to expect when the user agrees to replace it.
    const FileIdentity& current() const { return m_current; }

private:
    QString m_fileName;
    FileIdentity m_current;
};

// What a save did about the backups of the file it replaced.
enum class Backups {
    Kept,       // the ".Old" copy, a ".Sv" copy or both hold the previous file
    NoneToKeep, // there was no previous file
    NoneKept,   // there was one, but no backup name could take it: the save went on all the same
};

// Decodes the group's notes file into the receiver; true when every line passed its check.
// An empty password returns true and does nothing. The file is opened for reading only and
// read whole, under the notes lock (FileLock), before anything else happens: when it cannot be
// opened or read this throws FileError (name and system's reason), or FileBusyError when another
// program holds the lock too long, and neither the receiver, CodeKey nor ReadPassword has been
// touched. A read that fails the check has set ReadPassword all the same. When identity is
// given it receives what the file was when it was read. The file's coding is told by its first
// bytes (notesCodingOf) and given to coding when asked for; a strong file hands over its lines
// only when all of it was authenticated, and one whose header is refused throws FileError with
// the reason, before any work.
bool ReadNotes(int groupIndex, const QString& password, const LineReceiver& receiver,
               FileIdentity* identity = nullptr, NotesCoding* coding = nullptr);

// Replaces the notes file atomically with the coded lines (mode 0600) and sets ReadPassword.
// Under the notes lock, held alone: when expected is given and the file on disk is no longer
// that (stillTheSame; a file that did not exist is one with exists false), throws
// NotesFileChanged before anything is written. The backups are taken once the new file is
// complete and flushed, just before it takes the old one's place; the backups they replace are
// kept aside until the new file is in place, so a save that fails at any step, the last one
// included, leaves the notes file and every backup as they were. Throws FileError, naming the file
// and the system's reason, when the file cannot be written (a notes file the user may not write
// included), FileBusyError when the lock is held too long; ReadPassword then keeps its value.
// When saved is given it receives what the file is after the save, by its times: a digest of
// the bytes would cost a pass over them at every save, and the window takes a new identity at
// the read that must come before its next save anyway. An empty password is a
// caller's error: std::invalid_argument, nothing touched. The file is written in the coding
// asked for: the caller keeps a file's own coding unless the user chose another; a strong file
// gets StrongSaveParameters and a fresh salt at every save.
Backups SaveNotes(int groupIndex, const QString& password, const QStringList& lines,
                  const FileIdentity* expected = nullptr, FileIdentity* saved = nullptr,
                  NotesCoding coding = NotesCoding::Classic);

// ".Old" and one ".Sv0"-".Sv9" copy (mode 0600) of the group's notes file, the digit drawn from
// a generator seeded once per run; a copy that fails (no notes file yet) is skipped silently.
// A backup name is the program's own: a link there is replaced, never written through.
Backups MakeBackups(int groupIndex);

// The same operations on a notes file named in full, for the command-line tool.
bool readNotesFile(const QString& path, const QString& password, const LineReceiver& receiver,
                   FileIdentity* identity = nullptr, NotesCoding* coding = nullptr);
Backups saveNotesFile(const QString& path, const QString& password, const QStringList& lines,
                      const FileIdentity* expected = nullptr, FileIdentity* saved = nullptr,
                      NotesCoding coding = NotesCoding::Classic);

// The coding of a notes file as it is now, from its first bytes; classic for a file that does
// not exist or cannot be read (what a new file gets).
NotesCoding notesFileCoding(const QString& path);
Backups makeBackupsOf(const QString& path);

// What the notes file is now, taken under the notes lock: its times, and its digest too when the
// times cannot vouch for its bytes (see currentIdentity).
FileIdentity notesFileIdentity(const QString& path);

// Ends a save whose coded bytes are already in writer (made for path): under the notes lock,
// held alone, checks that the file is still expected (when given; else NotesFileChanged), then
// takes the backups and puts the new file in place. For a writer that takes long to fill, such as
// the command-line tool's reading its input, the lock is held only for this last step.
Backups commitNotesFile(AtomicFileWriter& writer, const QString& path,
                        const FileIdentity* expected);

// The notes file's name with its extension (from the last "." of the file name on; appended
// when there is none) replaced by "." + extension, e.g. "Old" or "Sv3".
QString backupFileName(const QString& notesPath, QStringView extension);
// Every backup a notes file can have: the Old copy, then Sv0 to Sv9.
QStringList backupFileNames(const QString& notesPath);

} // namespace sealbook
