// SPDX-License-Identifier: GPL-3.0-or-later
// sealbook-notes' input paths. A notes file with any password: decoding and writing it as UTF-8
// never crashes, and decoding it in pieces gives what decoding it whole gives. Any bytes on
// standard input: refused when not UTF-8 at the same byte either way, and otherwise they code
// (whole or in pieces, to the same bytes) and decode back to the same text, line breaks made "\n".
#include "core/NotesCodec.h"
#include "core/TextEncoding.h"
#include "tools/NotesStream.h"
#include "tools/NotesText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Reads the bytes in pieces of 1 to 16 bytes, the sizes taken from the bytes themselves.
sealbook::notes_stream::ReadFn piecesOf(QByteArrayView bytes, qsizetype& offset) {
    offset = 0;
    return [bytes, &offset](char* buffer, qsizetype capacity) {
        const qsizetype want =
            offset < bytes.size() ? (static_cast<unsigned char>(bytes[offset]) & 15) + 1 : 1;
        const qsizetype got = std::min({want, capacity, bytes.size() - offset});
        std::copy_n(bytes.data() + offset, got, buffer);
        offset += got;
        return got;
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook;
    using namespace sealbook::notes_text;
    using namespace sealbook::notes_stream;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CodeKey = QStringLiteral("parola");
    const Options small{16, 7, nullptr};

    QByteArray out;
    qsizetype replaced = 0;
    const bool verified = DecodeNotes(bytes, [&](QString&& line) {
        replaced += appendUtf8(out, line);
        out.append('\n');
    });
    qsizetype offset = 0;
    QByteArray streamed;
    const WriteFn collect = [&](QByteArrayView piece) { streamed.append(piece); };
    const DecodeOutcome outcome = decodeToUtf8(piecesOf(bytes, offset), &collect, small);
    if (outcome.verified != verified ||
        (verified && (streamed != out || outcome.replaced != replaced)))
        std::abort();

    QString text;
    const auto bad = decodeUtf8(bytes, text);
    QByteArray coded;
    const WriteFn code = [&](QByteArrayView piece) { coded.append(piece); };
    const auto streamBad = encodeFromUtf8(piecesOf(bytes, offset), &code, small);
    if (bad.has_value() != streamBad.has_value() || (bad && *bad != streamBad->offset))
        std::abort();
    if (bad)
        return 0;
    const QStringList lines = splitLines(text);
    if (coded != EncodeNotes(lines))
        std::abort();
    QStringList decoded;
    if (!DecodeNotes(QByteArrayView(EncodeNotes(lines)),
                     [&](QString&& line) { decoded.append(line); }) ||
        decoded != lines)
        std::abort();
    QByteArray written;
    replaced = 0;
    for (const QString& line : decoded) {
        replaced += appendUtf8(written, line);
        written.append('\n');
    }
    // A line that itself ends in "\r" cannot come back: "\r\n" reads as a plain break.
    for (const QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            return 0;
    QString again;
    if (replaced != 0 || decodeUtf8(written, again) || splitLines(again) != lines)
        std::abort();
    return 0;
}
