#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>

namespace sealbook {

// The line check. Fixed forever: changing any of these makes every existing notes file
// unreadable (the golden notes files in the tests hold them in place).
inline constexpr int CheckModulus = 251;
inline constexpr std::int32_t CheckOffset = 1009;
// A permutation of the residues 0 .. CheckModulus - 1.
extern const std::array<std::uint8_t, CheckModulus> CheckTable;

// The value that closes an empty line, and that the reader takes at end of file.
inline constexpr std::int32_t EmptyLineValue = -CheckOffset;

// The key schedule: the password in use and the 1-based position of the next key unit.
// The store sets CodeKey before every read and save; it is never empty while coding.
extern QString CodeKey;
extern std::int32_t KeyPos;

// Always negative. Equals -CheckOffset - S for the line's check sum S whenever that value fits
// in 32 bits; longer lines saturate at the smallest 32-bit value instead of wrapping.
std::int32_t LineCheckValue(QStringView line);

// Codes the lines with CodeKey into the whole content of a notes file.
// Throws std::invalid_argument when CodeKey is empty.
QByteArray EncodeNotes(const QStringList& lines);

// Reads the stored value at byteOffset (advancing it by 4), or returns the empty-line value and
// leaves byteOffset alone when no whole value is left.
std::int32_t ReadStoredValue(QByteArrayView data, qsizetype& byteOffset);

// Decodes a whole notes file with CodeKey, handing each line to the receiver in order; true when
// every line passed its check. Stops after handing over the first line that fails.
// Throws std::invalid_argument when CodeKey is empty.
using LineReceiver = std::function<void(QString&& line)>;
bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver);

} // namespace sealbook
