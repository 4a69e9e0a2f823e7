// SPDX-License-Identifier: GPL-3.0-or-later

#include "tools/NotesText.h"

#include "text/Utf8.h"

namespace sealbook::notes_text {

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
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        qsizetype lineEnd = end;
        if (end < text.size() && lineEnd > start && text[lineEnd - 1] == QLatin1Char('\r'))
            --lineEnd;
        lines.append(text.mid(start, lineEnd - start));
        start = end + 1;
    }
    return lines;
}

} // namespace sealbook::notes_text
