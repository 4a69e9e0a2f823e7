#pragma once

#include "core/NotesCodec.h"

#include <QString>
#include <QStringList>

namespace sealbook {

// The password with which a notes file was last opened for reading or created for saving.
extern QString ReadPassword;

// Full name of the notes file of a group index ("Vuvuzir.dat" for 0 or less).
QString NotesFileName(int groupIndex);

// Decodes the group's notes file into the receiver; true when every line passed its check.
// An empty password returns true and does nothing. Throws FileError when the file cannot be
// opened or read.
bool ReadNotes(int groupIndex, const QString& password, const LineReceiver& receiver);

// Takes the backups, then replaces the notes file atomically with the coded lines (mode 0600).
// Throws FileError, naming the file and the system's reason, when anything fails; the previous
// notes file is then left whole.
void SaveNotes(int groupIndex, const QString& password, const QStringList& lines);

// ".Old" and one random ".Sv0"-".Sv9" copy of the notes file; failures are ignored.
void MakeBackups(int groupIndex);

} // namespace sealbook
