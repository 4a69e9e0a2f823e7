// SPDX-License-Identifier: GPL-3.0-or-later

#include "tools/NotesText.h"

#include "text/Utf8.h"

namespace sealbook::notes_text {

// Sizes text for the worst case, decodes straight into it, then cuts it to the units produced. The
// cut also happens when a bad byte is found, so callers must check the returned offset before
// using text.
std::optional<qsizetype> decodeUtf8(QByteArrayView bytes, QString& text) {
    text.resize(bytes.size()); // never more units than bytes
    const utf8::Decoded decoded = utf8::decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               static_cast<std::size_t>(bytes.size()),
                                               reinterpret_cast<char16_t*>(text.data()));
    text.resize(static_cast<qsizetype>(decoded.produced));
    if (decoded.invalidAt)
        return static_cast<qsizetype>(*decoded.invalidAt);
    return std::nullopt;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Empty text gives no lines; "a\n" gives one, as start becomes 2, the text's size; "\n\n"
    // gives two empty ones.
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype lineEnd = end;
        // Only a "\r" before a real "\n" goes; one that ends the text stays. For "ab\r\n" end is 3
        // and lineEnd becomes 2. The lineEnd > start test keeps an empty line from looking back
        // past its start.
        if (end < text.size() && lineEnd > start && text[lineEnd - 1] == QLatin1Char('\r'))
            --lineEnd;
        lines.append(text.mid(start, lineEnd - start));
        start = end + 1;
    }
    return lines;
}

QByteArray joinLinesUtf8(const QStringList& lines, qsizetype& replaced) {
    qsizetype units = 0;
    for (const QString& line : lines)
        units += line.size() + 1;
    // A surrogate pair takes 4 bytes of its 6, and each "\n" was counted as a unit, so the writes
    // below stay within bounds.
    QByteArray bytes(units * 3, Qt::Uninitialized); // at most 3 bytes a unit
    std::size_t used = 0;
    replaced = 0;
    for (const QString& line : lines) {
        const utf8::Encoded encoded =
            utf8::encode(reinterpret_cast<const char16_t*>(line.constData()),
                         static_cast<std::size_t>(line.size()), bytes.data() + used);
        used += encoded.produced;
        replaced += static_cast<qsizetype>(encoded.replaced);
        bytes[static_cast<qsizetype>(used++)] = '\n';
    }
    bytes.truncate(static_cast<qsizetype>(used));
    return bytes;
}

} // namespace sealbook::notes_text
