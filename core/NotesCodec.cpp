#include "core/NotesCodec.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace sealbook {

namespace {

// Drawn once from a seeded shuffle; frozen with the file format.
constexpr std::array<std::uint8_t, CheckModulus> kCheckTable = {
    158, 82,  140, 123, 108, 32,  25,  17,  121, 26,  162, 145, 164, 131, 168, 78,  39,  250,
    81,  120, 185, 245, 142, 111, 45,  13,  30,  98,  16,  231, 165, 149, 70,  195, 236, 172,
    3,   147, 243, 248, 160, 33,  217, 143, 68,  189, 8,   100, 62,  117, 99,  166, 1,   227,
    204, 139, 110, 50,  122, 156, 137, 43,  129, 49,  190, 150, 28,  65,  72,  75,  151, 20,
    212, 107, 219, 87,  188, 69,  157, 235, 226, 5,   124, 10,  35,  54,  130, 97,  44,  223,
    213, 52,  18,  41,  27,  229, 176, 203, 167, 215, 125, 206, 153, 163, 127, 48,  9,   180,
    88,  247, 42,  101, 114, 135, 249, 57,  90,  6,   115, 241, 128, 113, 194, 182, 79,  36,
    23,  47,  201, 126, 40,  56,  73,  148, 228, 242, 119, 234, 89,  80,  61,  22,  34,  196,
    116, 161, 67,  64,  19,  37,  141, 11,  187, 134, 202, 177, 200, 214, 237, 138, 238, 2,
    133, 208, 216, 74,  171, 220, 222, 144, 29,  15,  199, 112, 210, 184, 24,  92,  103, 132,
    178, 84,  218, 192, 170, 198, 205, 109, 244, 136, 55,  58,  96,  71,  239, 246, 146, 225,
    14,  181, 63,  105, 95,  169, 186, 175, 159, 118, 53,  102, 106, 211, 233, 224, 60,  0,
    83,  51,  7,   232, 46,  21,  154, 174, 76,  191, 91,  104, 12,  240, 31,  152, 230, 77,
    173, 179, 59,  4,   85,  94,  221, 193, 183, 93,  38,  207, 66,  86,  197, 209, 155};

constexpr bool isPermutationOfResidues(const std::array<std::uint8_t, CheckModulus>& table) {
    std::array<bool, CheckModulus> seen{};
    for (const std::uint8_t entry : table) {
        if (entry >= CheckModulus || seen[entry])
            return false;
        seen[entry] = true;
    }
    return true;
}

static_assert(CheckModulus > 0 && CheckModulus <= 256);
static_assert(CheckOffset > 0);
static_assert(isPermutationOfResidues(kCheckTable));

// Every coded code unit is x * 22 + 49 for x = c XOR k, so it is at least 49; a value below 28
// decodes to a negative quotient and ends its line, like a check value does.
constexpr std::int32_t kUnitFactor = 22;
constexpr std::int32_t kUnitBase = 49;
constexpr std::int32_t kFirstContinuingValue = 28;

inline std::int32_t loadValue(const char* p) {
    return qFromLittleEndian<std::int32_t>(p);
}

inline void storeValue(char* p, std::int32_t value) {
    qToLittleEndian<std::int32_t>(value, p);
}

// KeyPos after the last code unit of a line of n units: the next position, not yet wrapped.
inline std::int32_t keyPosAfter(qsizetype n, qsizetype keyLength) {
    return n == 0 ? 1 : static_cast<std::int32_t>((n - 1) % keyLength + 2);
}

inline const char16_t* unitsOf(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

const char16_t* requireKey() {
    if (CodeKey.isEmpty())
        throw std::invalid_argument("notes codec: CodeKey is empty");
    return unitsOf(CodeKey);
}

} // namespace

const std::array<std::uint8_t, CheckModulus> CheckTable = kCheckTable;

QString CodeKey;
std::int32_t KeyPos = 1;

std::int32_t LineCheckValue(QStringView line) {
    const char16_t* units = line.utf16();
    const qsizetype n = line.size();
    // 64 bits hold the sum of any line a QString can carry; the 32-bit sum of the original
    // formula wraps after a few million code units and could even turn the value positive.
    std::uint64_t sum = 0;
    qsizetype i = 0;
    for (; i + 1 < n; i += 2)
        sum += kCheckTable[units[i] % CheckModulus] + units[i + 1] % CheckModulus;
    if (i < n)
        sum += kCheckTable[units[i] % CheckModulus];

    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::uint64_t room = static_cast<std::uint64_t>(-(lowest + CheckOffset));
    if (sum > room)
        return static_cast<std::int32_t>(lowest);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(CheckOffset) -
                                     static_cast<std::int64_t>(sum));
}

QByteArray EncodeNotes(const QStringList& lines) {
    const char16_t* key = requireKey();
    const qsizetype keyLength = CodeKey.size();

    qsizetype valueCount = 0;
    for (const QString& line : lines)
        valueCount += line.size() + 1;
    QByteArray out(valueCount * 4, Qt::Uninitialized);
    char* dst = out.data();

    for (const QString& line : lines) {
        const char16_t* units = unitsOf(line);
        const qsizetype n = line.size();
        // Each line meets the password from its first unit again; walking it in password-long
        // runs keeps the wrap-around out of the inner loop.
        for (qsizetype start = 0; start < n; start += keyLength) {
            const qsizetype run = std::min(keyLength, n - start);
            const char16_t* from = units + start;
            for (qsizetype j = 0; j < run; ++j) {
                const std::uint32_t x = static_cast<std::uint16_t>(from[j] ^ key[j]);
                storeValue(dst + 4 * j, static_cast<std::int32_t>(x * kUnitFactor + kUnitBase));
            }
            dst += 4 * run;
        }
        storeValue(dst, LineCheckValue(line));
        dst += 4;
    }
    if (!lines.isEmpty())
        KeyPos = keyPosAfter(lines.constLast().size(), keyLength);
    return out;
}

std::int32_t ReadStoredValue(QByteArrayView data, qsizetype& byteOffset) {
    if (data.size() - byteOffset < 4)
        return EmptyLineValue;
    const std::int32_t value = loadValue(data.data() + byteOffset);
    byteOffset += 4;
    return value;
}

bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver) {
    const char16_t* key = requireKey();
    const qsizetype keyLength = CodeKey.size();
    const char* values = data.data();
    // Trailing bytes short of a whole value are never read.
    const qsizetype valueCount = data.size() / 4;

    bool verified = true;
    qsizetype next = 0;
    while (next < valueCount && verified) {
        // Find where the line ends before decoding it, so the line is allocated once.
        qsizetype end = next;
        while (end < valueCount && loadValue(values + 4 * end) >= kFirstContinuingValue)
            ++end;

        qsizetype unitCount = end - next;
        std::int32_t terminator = EmptyLineValue; // end of file inside a line
        if (end < valueCount) {
            const std::int32_t closing = loadValue(values + 4 * end);
            if (closing < 0) {
                terminator = closing;
            } else {
                // 0 to 27 decode to a code unit and end the line with their negative quotient.
                terminator = (closing - kUnitBase) / kUnitFactor;
                ++unitCount;
            }
            ++end;
        }

        QString line(unitCount, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(line.data());
        const char* from = values + 4 * next;
        for (qsizetype start = 0; start < unitCount; start += keyLength) {
            const qsizetype run = std::min(keyLength, unitCount - start);
            for (qsizetype j = 0; j < run; ++j) {
                const std::int32_t q = (loadValue(from + 4 * j) - kUnitBase) / kUnitFactor;
                out[start + j] = static_cast<char16_t>(static_cast<std::uint32_t>(q) ^ key[j]);
            }
            from += 4 * run;
        }

        verified = terminator == LineCheckValue(line);
        KeyPos = keyPosAfter(unitCount, keyLength);
        receiver(std::move(line));
        next = end;
    }
    return verified;
}

} // namespace sealbook
