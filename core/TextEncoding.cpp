// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TextEncoding.h"

#include "text/Utf8.h"

#include <QStringDecoder>

#include <array>

namespace sealbook {

namespace {

// Bytes 80 to 9F of Windows-1252; every other byte stands for the code point of its own value.
// The five bytes the code page leaves undefined keep their own value too, so every byte
// decodes and re-encodes to itself.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr std::array<char16_t, 256> makeWindows1252Table() {
    std::array<char16_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = static_cast<char16_t>(byte);
    for (unsigned i = 0; i < kHighControlRange.size(); ++i)
        table[0x80 + i] = kHighControlRange[i];
    return table;
}

constexpr std::array<char16_t, 256> kWindows1252Table = makeWindows1252Table();

// The byte for a code unit, or -1 when Windows-1252 has none.
int windows1252Byte(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return unit;
    for (unsigned i = 0; i < kHighControlRange.size(); ++i) {
        if (kHighControlRange[i] == unit)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

constexpr char16_t kReplacementCharacter = 0xFFFD;

QString decodeUtf16(QByteArrayView bytes, bool bigEndian) {
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        const auto unit = bigEndian ? (first << 8) | second : (second << 8) | first;
        text.append(QChar(static_cast<char16_t>(unit)));
    }
    // A stray last byte cannot be half of a character we could show; mark the damage.
    if (i < bytes.size())
        text.append(QChar(kReplacementCharacter));
    return text;
}

void appendUtf16(QByteArray& out, QStringView text, bool bigEndian) {
    out.reserve(out.size() + text.size() * 2);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out.append(bigEndian ? high : low);
        out.append(bigEndian ? low : high);
    }
}

bool startsWith(QByteArrayView bytes, QByteArrayView prefix) {
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

const QByteArrayView kUtf8Bom("\xEF\xBB\xBF", 3);
const QByteArrayView kUtf16LEBom("\xFF\xFE", 2);
const QByteArrayView kUtf16BEBom("\xFE\xFF", 2);

} // namespace

// Qt's own converter writes "?" for a lone surrogate; U+FFFD at least shows that something
// was there.
qsizetype appendUtf8(QByteArray& out, QStringView text) {
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3); // the most a unit takes
    const utf8::Encoded encoded =
        utf8::encode(text.utf16(), static_cast<std::size_t>(text.size()), out.data() + start);
    out.resize(start + static_cast<qsizetype>(encoded.produced));
    return static_cast<qsizetype>(encoded.replaced);
}

QString decodeWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(kWindows1252Table[static_cast<unsigned char>(byte)]);
    return text;
}

bool fitsWindows1252(QStringView text) {
    for (const QChar c : text) {
        if (windows1252Byte(c.unicode()) < 0)
            return false;
    }
    return true;
}

DecodedText decodeText(QByteArrayView bytes) {
    if (startsWith(bytes, kUtf8Bom)) {
        // Only the first mark is ours to drop: a second one is text. Stateless, so that a
        // sequence cut off at the end shows as damage instead of being held for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                         QStringConverter::Flag::Stateless);
        return {decoder.decode(bytes.sliced(kUtf8Bom.size())), TextEncoding::Utf8};
    }
    if (startsWith(bytes, kUtf16LEBom))
        return {decodeUtf16(bytes.sliced(kUtf16LEBom.size()), false), TextEncoding::Utf16LE};
    if (startsWith(bytes, kUtf16BEBom))
        return {decodeUtf16(bytes.sliced(kUtf16BEBom.size()), true), TextEncoding::Utf16BE};
    return {decodeWindows1252(bytes), TextEncoding::Windows1252};
}

QByteArray encodeText(QStringView text, TextEncoding encoding) {
    QByteArray out;
    switch (encoding) {
    case TextEncoding::Windows1252:
        out.reserve(text.size());
        for (const QChar c : text) {
            const int byte = windows1252Byte(c.unicode());
            out.append(static_cast<char>(byte < 0 ? '?' : byte));
        }
        break;
    case TextEncoding::Utf8:
        out.append(kUtf8Bom);
        appendUtf8(out, text);
        break;
    case TextEncoding::Utf16LE:
        out.append(kUtf16LEBom);
        appendUtf16(out, text, false);
        break;
    case TextEncoding::Utf16BE:
        out.append(kUtf16BEBom);
        appendUtf16(out, text, true);
        break;
    }
    return out;
}

} // namespace sealbook
