#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace sealbook {

// Fixed forever: changing any of these makes every existing notes file unreadable.
inline constexpr int CheckModulus = 0; // set by the codec's implementation
inline constexpr std::int32_t CheckOffset = 0;

// The key schedule: the password in use and the 1-based position of the next key unit.
extern QString CodeKey;
extern std::int32_t KeyPos;

std::int32_t LineCheckValue(QStringView line);

// Codes the lines with CodeKey into the whole content of a notes file.
QByteArray EncodeNotes(const QStringList& lines);

// Reads the stored value at byteOffset (advancing it), or the empty-line value at end of file.
std::int32_t ReadStoredValue(QByteArrayView data, qsizetype& byteOffset);

// Decodes a whole notes file with CodeKey, handing each line to the receiver in order; true when
// every line passed its check. Stops after the first line that fails.
using LineReceiver = std::function<void(QString&& line)>;
bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver);

} // namespace sealbook
