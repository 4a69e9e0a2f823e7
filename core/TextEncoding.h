// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace sealbook {

// The encodings a plain-text file of the program may use. Only Windows-1252 goes without a
// byte-order mark; the others are recognised by theirs.
enum class TextEncoding { Windows1252, Utf8, Utf16LE, Utf16BE };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Windows1252;
};

// Picks the encoding by the byte-order mark (UTF-8, UTF-16 LE, UTF-16 BE), else Windows-1252,
// and decodes the rest. Never fails: damaged input gives U+FFFD where it is damaged.
DecodedText decodeText(QByteArrayView bytes);

// The encoding's byte-order mark (none for Windows-1252) followed by the text. Windows-1252 is
// not asked for here unless fitsWindows1252(text) holds; other characters would be lost.
QByteArray encodeText(QStringView text, TextEncoding encoding);

// Every byte decodes to one character and re-encodes to the same byte: the five bytes the code
// page leaves undefined (81, 8D, 8F, 90, 9D) stand for the control characters of the same value.
QString decodeWindows1252(QByteArrayView bytes);

// UTF-16 to UTF-8 appended to out. A lone surrogate, which UTF-8 cannot carry, becomes U+FFFD;
// returns how many did.
qsizetype appendUtf8(QByteArray& out, QStringView text);

// True when every code unit of the text has a Windows-1252 byte.
bool fitsWindows1252(QStringView text);

} // namespace sealbook
