// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

#include <cstdint>

namespace sealbook {

// The stored form of a coded code unit is x * 22 + 49 for x = c XOR k, so it is at least 49; a
// value below 28 decodes to a negative quotient and ends its line, like a check value does.
inline constexpr std::int32_t kUnitFactor = 22;
inline constexpr std::int32_t kUnitBase = 49;
inline constexpr std::int32_t kFirstContinuingValue = 28;

// A stored value: 4 bytes, least significant first.
inline std::int32_t loadValue(const char* p) {
    return qFromLittleEndian<std::int32_t>(p);
}
inline void storeValue(char* p, std::int32_t value) {
    qToLittleEndian<std::int32_t>(value, p);
}

// The inner loops of the notes codec. A portable set in plain C++ is the reference; sets that
// use wider vector instructions are picked once where the processor has them and must give
// exactly the portable results (the kernel tests compare them on every run).
// The check sums are those of runs that start at an odd position (the first unit of a line);
// runs that start further on must start at an even index for their sums to add up.
struct CodecKernels {
    const char* name;
    // The line check sum S over n code units (the sum before offset and sign).
    std::uint64_t (*checkSum)(const char16_t* units, qsizetype n);
    // Codes whole lines into out, each followed by its check value: every unit as
    // (unit XOR key unit) * 22 + 49, 4 bytes least significant first. Each line meets key[0]
    // first; lines longer than period (a whole number of passwords, even) are coded in runs.
    void (*encodeLines)(const QString* lines, qsizetype count, const char16_t* key,
                        qsizetype period, char* out);
    // Codes n units against key[0 .. n) into out, without a check value: the piece of a line
    // that a stream hands over.
    void (*encodeRun)(const char16_t* units, const char16_t* key, char* out, qsizetype n);
    // Index of the first stored value below 28 (one that ends a line) at or after `from`, or
    // `count` when there is none.
    qsizetype (*findLineEnd)(const char* values, qsizetype from, qsizetype count);
    // Decodes n stored values that are all 28 or more: (v - 49) / 22 truncated, XOR key[j];
    // returns the check sum of the decoded units.
    std::uint64_t (*decodeRun)(const char* values, const char16_t* key, char16_t* out, qsizetype n);
};

// The check value of a line from its check sum: -CheckOffset - sum, saturated at the smallest
// 32-bit value.
std::int32_t checkValueOf(std::uint64_t sum);

const CodecKernels& portableKernels();
// The fastest set this processor runs, chosen once.
const CodecKernels& bestKernels();
// Every set this processor runs, the portable one first.
QList<const CodecKernels*> availableKernels();

} // namespace sealbook
