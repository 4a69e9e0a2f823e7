#include "tools/NotesText.h"

namespace sealbook::notes_text {

std::optional<qsizetype> decodeUtf8(QByteArrayView bytes, QString& text) {
    text.clear();
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    auto continuation = [&](qsizetype at, unsigned low = 0x80, unsigned high = 0xBF) {
        return at < n && p[at] >= low && p[at] <= high;
    };
    while (i < n) {
        const unsigned lead = p[i];
        char32_t code = 0;
        if (lead < 0x80) {
            text.append(QChar(static_cast<char16_t>(lead)));
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(i + 1))
                return i;
            code = (lead & 0x1F) << 6 | (p[i + 1] & 0x3F);
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong
            const unsigned high = lead == 0xED ? 0x9F : 0xBF; // surrogates
            if (!continuation(i + 1, low, high) || !continuation(i + 2))
                return i;
            code = (lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;  // overlong
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3))
                return i;
            code = (lead & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 |
                   (p[i + 3] & 0x3F);
            i += 4;
        } else {
            return i;
        }
        if (code >= 0x10000) {
            text.append(QChar::highSurrogate(code));
            text.append(QChar::lowSurrogate(code));
        } else {
            text.append(QChar(static_cast<char16_t>(code)));
        }
    }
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
