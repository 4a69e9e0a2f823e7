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

QByteArray joinLinesUtf8(const QStringList& lines, qsizetype& replaced) {
    qsizetype units = 0;
    for (const QString& line : lines)
        units += line.size() + 1;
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

QString printableName(const QString& name) {
    const auto unsafe = [](char16_t c) {
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
               (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\\')
            shown += QStringLiteral("\\\\");
        else if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (unsafe(u) && u < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (unsafe(u))
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace sealbook::notes_text
