#include "core/NotesCodec.h"

#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

// The inner loops are built a second time for AVX2 and picked at load time where the processor
// has it: twice the vector width of the baseline instruction set.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif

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

// For a unit at an odd position the check adds CheckTable[r] instead of r itself. The sum of r
// over all units runs vectorised; this table adds the difference for the odd positions, indexed
// by the unit itself so no division is needed there.
struct OddPositionDelta {
    std::array<std::int16_t, 65536> delta{};
    constexpr OddPositionDelta() {
        for (int c = 0; c < 65536; ++c)
            delta[c] = static_cast<std::int16_t>(kCheckTable[c % CheckModulus] - c % CheckModulus);
    }
};
constexpr OddPositionDelta kOddDelta;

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

// The password repeated to a whole number of copies at least a few thousand units long. Every
// line starts at the password's first unit, so a line's units and their key units run side by
// side in one plain loop without a wrap-around inside it.
class KeyStream final {
public:
    KeyStream() {
        if (CodeKey.isEmpty())
            throw std::invalid_argument("notes codec: CodeKey is empty");
        m_keyLength = CodeKey.size();
        const qsizetype copies =
            std::max<qsizetype>(1, (kMinimumLength + m_keyLength - 1) / m_keyLength);
        m_units.reserve(static_cast<size_t>(copies * m_keyLength));
        for (qsizetype i = 0; i < copies; ++i)
            m_units.insert(m_units.end(), unitsOf(CodeKey), unitsOf(CodeKey) + m_keyLength);
    }
    const char16_t* units() const { return m_units.data(); }
    qsizetype period() const { return static_cast<qsizetype>(m_units.size()); }
    qsizetype keyLength() const { return m_keyLength; }

private:
    static constexpr qsizetype kMinimumLength = 4096;
    std::vector<char16_t> m_units;
    qsizetype m_keyLength = 0;
};

VECTOR_CLONES void encodeUnits(const char16_t* __restrict units, const char16_t* __restrict key,
                               char* __restrict out, qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const std::uint32_t x = static_cast<std::uint16_t>(units[j] ^ key[j]);
        storeValue(out + 4 * j, static_cast<std::int32_t>(x * kUnitFactor + kUnitBase));
    }
}

// Only for values of 28 and up: they decode to a quotient of 0 or more and do not end the line.
VECTOR_CLONES void decodeUnits(const char* __restrict values, const char16_t* __restrict key,
                               char16_t* __restrict out, qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const auto v = static_cast<std::uint32_t>(loadValue(values + 4 * j));
        const std::uint32_t above = v < kUnitBase ? 0 : v - kUnitBase; // 28 to 48 give 0
        out[j] = static_cast<char16_t>(above / kUnitFactor ^ key[j]);
    }
}

// Index of the first value below 28 at or after `from`, or `count`.
qsizetype findLineEnd(const char* values, qsizetype from, qsizetype count) {
    qsizetype i = from;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Eight values per step; the compare mask gives the exact index of the end.
    const __m128i limit = _mm_set1_epi32(kFirstContinuingValue);
    for (; i + 8 <= count; i += 8) {
        const char* p = values + 4 * i;
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(low, limit))) |
                         _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(high, limit))) << 4;
        if (mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask));
    }
#endif
    for (; i < count; ++i) {
        if (loadValue(values + 4 * i) < kFirstContinuingValue)
            return i;
    }
    return count;
}

// The sum of every unit's residue; n is small enough for 32 bits.
VECTOR_CLONES std::uint32_t residueSum(const char16_t* units, qsizetype n) {
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += static_cast<std::uint16_t>(units[i] % CheckModulus);
    return sum;
}

std::uint64_t checkSum(const char16_t* units, qsizetype n) {
    std::uint64_t sum = 0;
    // Blocks short enough that 32-bit partial sums cannot overflow.
    constexpr qsizetype block = 1 << 16;
    for (qsizetype start = 0; start < n; start += block) {
        const char16_t* u = units + start;
        const qsizetype m = std::min(block, n - start);
        // The odd positions are the even indexes (every block starts at an even index).
        std::int32_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        qsizetype i = 0;
        for (; i + 7 < m; i += 8) {
            d0 += kOddDelta.delta[u[i]];
            d1 += kOddDelta.delta[u[i + 2]];
            d2 += kOddDelta.delta[u[i + 4]];
            d3 += kOddDelta.delta[u[i + 6]];
        }
        for (; i < m; i += 2)
            d0 += kOddDelta.delta[u[i]];
        sum += static_cast<std::uint64_t>(static_cast<std::int64_t>(residueSum(u, m)) + d0 + d1 +
                                          d2 + d3);
    }
    return sum;
}

std::int32_t checkValueOf(std::uint64_t sum) {
    // The sum is kept in 64 bits: the 32-bit sum of the original formula wraps after a few
    // million code units and could even turn the value positive, which the reader would take
    // for a code unit. Beyond 32 bits the value saturates, still negative.
    constexpr std::int64_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr auto room = static_cast<std::uint64_t>(-(lowest + CheckOffset));
    if (sum > room)
        return static_cast<std::int32_t>(lowest);
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(CheckOffset) -
                                     static_cast<std::int64_t>(sum));
}

} // namespace

const std::array<std::uint8_t, CheckModulus> CheckTable = kCheckTable;

QString CodeKey;
std::int32_t KeyPos = 1;

std::int32_t LineCheckValue(QStringView line) {
    return checkValueOf(checkSum(line.utf16(), line.size()));
}

QByteArray EncodeNotes(const QStringList& lines) {
    const KeyStream key;

    qsizetype valueCount = 0;
    for (const QString& line : lines)
        valueCount += line.size() + 1;
    QByteArray out(valueCount * 4, Qt::Uninitialized);
    char* dst = out.data();

    for (const QString& line : lines) {
        const char16_t* units = unitsOf(line);
        const qsizetype n = line.size();
        for (qsizetype start = 0; start < n; start += key.period()) {
            const qsizetype run = std::min(key.period(), n - start);
            encodeUnits(units + start, key.units(), dst, run);
            dst += 4 * run;
        }
        storeValue(dst, checkValueOf(checkSum(units, n)));
        dst += 4;
    }
    if (!lines.isEmpty())
        KeyPos = keyPosAfter(lines.constLast().size(), key.keyLength());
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
    const KeyStream key;
    const char* values = data.data();
    // Trailing bytes short of a whole value are never read.
    const qsizetype valueCount = data.size() / 4;

    bool verified = true;
    qsizetype next = 0;
    while (next < valueCount && verified) {
        // Find where the line ends before decoding it, so the line is allocated once.
        const qsizetype end = findLineEnd(values, next, valueCount);
        const qsizetype continuing = end - next;

        std::int32_t terminator = EmptyLineValue; // end of file inside a line
        bool closingUnit = false;
        if (end < valueCount) {
            terminator = loadValue(values + 4 * end);
            // 0 to 27 decode to a code unit and end the line with their negative quotient.
            if (terminator >= 0) {
                terminator = (terminator - kUnitBase) / kUnitFactor;
                closingUnit = true;
            }
        }

        const qsizetype unitCount = continuing + (closingUnit ? 1 : 0);
        QString line(unitCount, Qt::Uninitialized);
        auto* out = reinterpret_cast<char16_t*>(line.data());
        for (qsizetype start = 0; start < continuing; start += key.period()) {
            const qsizetype run = std::min(key.period(), continuing - start);
            decodeUnits(values + 4 * (next + start), key.units(), out + start, run);
        }
        if (closingUnit) {
            const char16_t k = key.units()[continuing % key.period()];
            out[continuing] = static_cast<char16_t>(static_cast<std::uint32_t>(terminator) ^ k);
        }

        verified = terminator == checkValueOf(checkSum(out, unitCount));
        KeyPos = keyPosAfter(unitCount, key.keyLength());
        receiver(std::move(line));
        next = end < valueCount ? end + 1 : valueCount;
    }
    return verified;
}

} // namespace sealbook
