// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace sealbook {

// Reads a file that is only ever read as a document, never waiting and never without bound:
// only a regular file counts (also through a symbolic link). A name that is missing, or that
// names a folder, a pipe, a device or a socket, gives nullopt, and such a thing is never read
// (a pipe would wait for a writer, a device might never end). Throws FileError naming the file
// and the system's reason when the file exists but cannot be opened or read, and with the
// system's "File too large" when it holds more than limit bytes.
std::optional<QByteArray> readRegularFile(const QString& path, qsizetype limit);

// A file read whole into memory must fit there: throws FileError naming the file, its size in
// words and the computer's memory when size is more than the memory holds (a sparse file of
// 60 GB), instead of failing in the allocator without a word about the file.
void refuseBeyondMemory(const QString& path, qint64 size);
// A size as a person says it: "60.0 GB", "512 bytes".
QString sizeInWords(qint64 bytes);

} // namespace sealbook
