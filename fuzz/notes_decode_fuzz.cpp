// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes, any password: decoding never crashes, and whatever lines come out code back to a
// file that decodes to exactly those lines.
#include "core/NotesCodec.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook;
    if (size < 1) {
        return 0;
    }
    // First byte: password length in code units (1..16), taken from the bytes that follow.
    const std::size_t keyUnits = 1 + (data[0] % 16);
    if (size < 1 + 2 * keyUnits) {
        return 0;
    }
    QString key(static_cast<qsizetype>(keyUnits), Qt::Uninitialized);
    for (std::size_t i = 0; i < keyUnits; ++i) {
        key[static_cast<qsizetype>(i)] =
            QChar(static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
    }
    const auto* file = reinterpret_cast<const char*>(data + 1 + 2 * keyUnits);
    const auto fileSize = static_cast<qsizetype>(size - 1 - 2 * keyUnits);

    CodeKey = key;
    QStringList lines;
    DecodeNotes(QByteArrayView(file, fileSize), [&](QString&& line) { lines.append(line); });

    const QByteArray coded = EncodeNotes(lines);
    QStringList again;
    const bool verified =
        DecodeNotes(QByteArrayView(coded), [&](QString&& line) { again.append(line); });
    if (!verified || again != lines) {
        std::abort();
    }
    return 0;
}
