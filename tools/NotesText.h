// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The text conversions of sealbook-notes, apart from the command so they can be fuzzed.
namespace sealbook::notes_text {

// Strict UTF-8 to UTF-16: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
// Returns the offset of the first byte that breaks the rules when there is one.
std::optional<qsizetype> decodeUtf8(QByteArrayView bytes, QString& text);

// Lines end at "\n", a "\r" before it is dropped, and a final line break starts no line.
QStringList splitLines(const QString& text);

// The lines as UTF-8, each followed by "\n"; a lone surrogate, which UTF-8 cannot carry, becomes
// U+FFFD and is counted in replaced.
QByteArray joinLinesUtf8(const QStringList& lines, qsizetype& replaced);

} // namespace sealbook::notes_text
