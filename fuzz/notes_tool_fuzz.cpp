// sealbook-notes' input paths. A notes file with any password: decoding and writing it as UTF-8
// never crashes. Any bytes on standard input: refused when not UTF-8, and otherwise they code
// and decode back to the same text, line breaks made "\n".
#include "core/NotesCodec.h"
#include "tools/NotesText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook;
    using namespace sealbook::notes_text;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CodeKey = QStringLiteral("parola");

    QByteArray out;
    qsizetype replaced = 0;
    DecodeNotes(bytes, [&](QString&& line) {
        appendUtf8(line, out, replaced);
        out.append('\n');
    });

    QString text;
    if (decodeUtf8(bytes, text))
        return 0;
    const QStringList lines = splitLines(text);
    QStringList decoded;
    if (!DecodeNotes(QByteArrayView(EncodeNotes(lines)),
                     [&](QString&& line) { decoded.append(line); }) ||
        decoded != lines)
        std::abort();
    QByteArray written;
    replaced = 0;
    for (const QString& line : decoded) {
        appendUtf8(line, written, replaced);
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
