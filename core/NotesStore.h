#pragma once

#include "core/NotesCodec.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace sealbook {

// The password with which a notes file was last opened for reading or created for saving.
extern QString ReadPassword;

// Full name of the notes file of a group index, in the program folder: "Vuvuzir.dat" for 0 or
// less, "Vuvuzir" + n + ".dat" for n of 1 and up.
QString NotesFileName(int groupIndex);

// Decodes the group's notes file into the receiver; true when every line passed its check.
// An empty password returns true and does nothing. The file is opened for reading only and
// read whole before anything else happens: when it cannot be opened or read this throws
// FileError (name and system's reason) and neither the receiver, CodeKey nor ReadPassword has
// been touched. A read that fails the check has set ReadPassword all the same.
bool ReadNotes(int groupIndex, const QString& password, const LineReceiver& receiver);

// Takes the backups, then replaces the notes file atomically with the coded lines (mode 0600)
// and sets ReadPassword. Throws FileError, naming the file and the system's reason, when the
// file cannot be written; the previous notes file is then left whole and ReadPassword keeps
// its value. An empty password is a caller's error: std::invalid_argument, nothing touched.
void SaveNotes(int groupIndex, const QString& password, const QStringList& lines);

// ".Old" and one ".Sv0"-".Sv9" copy (mode 0600) of the group's notes file, the digit drawn from
// a generator seeded once per run; a copy that fails (no notes file yet) is skipped silently.
void MakeBackups(int groupIndex);

// The same operations on a notes file named in full, for the command-line tool.
bool readNotesFile(const QString& path, const QString& password, const LineReceiver& receiver);
void saveNotesFile(const QString& path, const QString& password, const QStringList& lines);
void makeBackupsOf(const QString& path);

// The notes file's name with its extension (from the last "." of the file name on; appended
// when there is none) replaced by "." + extension, e.g. "Old" or "Sv3".
QString backupFileName(const QString& notesPath, QStringView extension);
// Every backup a notes file can have: the Old copy, then Sv0 to Sv9.
QStringList backupFileNames(const QString& notesPath);

} // namespace sealbook
