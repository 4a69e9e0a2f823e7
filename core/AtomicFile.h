#pragma once

#include <QByteArrayView>
#include <QString>

namespace sealbook {

// Replaces the file's whole content, or creates it, without ever leaving a half-written file:
// the bytes go to a temporary file in the same folder (mode 0600), are flushed to disk and the
// temporary file is renamed over the target. Throws FileError naming the target and the
// system's reason; the previous file is then untouched and no temporary file is left behind.
void WriteFileAtomically(const QString& path, QByteArrayView bytes);

// Reads a whole file. Throws FileError (with the system's reason) when it cannot be opened or read.
QByteArray ReadWholeFile(const QString& path);

} // namespace sealbook
