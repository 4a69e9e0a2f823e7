// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesCodecKernels.h"

#include "core/NotesCodec.h"

#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define SEALBOOK_X86_KERNELS 1
// GCC 12 takes the deliberately undefined pass-through operands inside the AVX-512 intrinsics
// for uninitialised variables once they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#include <immintrin.h>
#define AVX512_KERNEL __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define SEALBOOK_X86_KERNELS 0
#endif

namespace sealbook {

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

namespace {

inline const char16_t* unitsOf(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

// --- Portable ---------------------------------------------------------------------------------

// The loops are written once and built twice: for the baseline instruction set (the portable
// set) and, inlined into functions built for AVX2, as the AVX2 set, where the compiler gives
// them twice the vector width.
#define LOOP [[gnu::always_inline]] inline

// For a unit at an odd position the check adds CheckTable[r] instead of r itself. The sum of r
// over all units vectorises; this table adds the difference for the odd positions, indexed by
// the unit itself so that no division is needed there.
struct OddPositionDelta {
    std::array<std::int16_t, 65536> delta{};
    constexpr OddPositionDelta() {
        for (int c = 0; c < 65536; ++c)
            delta[c] = static_cast<std::int16_t>(CheckTable[c % CheckModulus] - c % CheckModulus);
    }
};
constexpr OddPositionDelta kOddDelta;

LOOP std::uint32_t residueSum(const char16_t* units, qsizetype n) {
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += static_cast<std::uint16_t>(units[i] % CheckModulus);
    return sum;
}

LOOP std::uint64_t checkSumLoop(const char16_t* units, qsizetype n) {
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

LOOP void encodeUnitsLoop(const char16_t* __restrict units, const char16_t* __restrict key,
                          char* __restrict out, qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const std::uint32_t x = static_cast<std::uint16_t>(units[j] ^ key[j]);
        storeValue(out + 4 * j, static_cast<std::int32_t>(x * kUnitFactor + kUnitBase));
    }
}

LOOP void encodeLinesLoop(const QString* lines, qsizetype count, const char16_t* key,
                          qsizetype period, char* out) {
    for (const QString* line = lines; line != lines + count; ++line) {
        const char16_t* units = unitsOf(*line);
        const qsizetype n = line->size();
        for (qsizetype start = 0; start < n; start += period) {
            const qsizetype run = std::min(period, n - start);
            encodeUnitsLoop(units + start, key, out, run);
            out += 4 * run;
        }
        storeValue(out, checkValueOf(checkSumLoop(units, n)));
        out += 4;
    }
}

LOOP qsizetype findLineEndLoop(const char* values, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < count; ++i) {
        if (loadValue(values + 4 * i) < kFirstContinuingValue)
            return i;
    }
    return count;
}

LOOP void decodeUnitsLoop(const char* __restrict values, const char16_t* __restrict key,
                          char16_t* __restrict out, qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const auto v = static_cast<std::uint32_t>(loadValue(values + 4 * j));
        const std::uint32_t above = v < kUnitBase ? 0 : v - kUnitBase; // 28 to 48 give 0
        out[j] = static_cast<char16_t>(above / kUnitFactor ^ key[j]);
    }
}

// One set of kernels from the loops, each function built with the given attributes (which
// cannot stand in parentheses).
// NOLINTBEGIN(bugprone-macro-parentheses)
#define CODEC_KERNELS_FROM_LOOPS(Suffix, ATTRIBUTES)                                               \
    ATTRIBUTES std::uint64_t checkSum##Suffix(const char16_t* units, qsizetype n) {                \
        return checkSumLoop(units, n);                                                             \
    }                                                                                              \
    ATTRIBUTES void encodeLines##Suffix(const QString* lines, qsizetype count,                     \
                                        const char16_t* key, qsizetype period, char* out) {        \
        encodeLinesLoop(lines, count, key, period, out);                                           \
    }                                                                                              \
    ATTRIBUTES void encodeRun##Suffix(const char16_t* units, const char16_t* key, char* out,       \
                                      qsizetype n) {                                               \
        encodeUnitsLoop(units, key, out, n);                                                       \
    }                                                                                              \
    ATTRIBUTES std::uint64_t decodeRun##Suffix(const char* values, const char16_t* key,            \
                                               char16_t* out, qsizetype n) {                       \
        decodeUnitsLoop(values, key, out, n);                                                      \
        return checkSumLoop(out, n);                                                               \
    }
// NOLINTEND(bugprone-macro-parentheses)

CODEC_KERNELS_FROM_LOOPS(Portable, )

qsizetype findLineEndPortable(const char* values, qsizetype from, qsizetype count) {
    return findLineEndLoop(values, from, count);
}

constexpr CodecKernels kPortable{"portable",        checkSumPortable,    encodeLinesPortable,
                                 encodeRunPortable, findLineEndPortable, decodeRunPortable};

// --- Division by constants, for both vector sets -----------------------------------------------

#if SEALBOOK_X86_KERNELS

// c / 251 for every 16-bit c is (c * 33421) >> 23, the high half of the product shifted by 7.
constexpr std::uint16_t kDiv251Magic = 33421;
constexpr int kDiv251Shift = 7;
// x / 22 for every 32-bit x is (x * 0xBA2E8BA3) >> 36.
constexpr std::uint64_t kDiv22Magic = 0xBA2E8BA3;
constexpr int kDiv22Shift = 36;

constexpr bool divisionMagicHolds() {
    for (std::uint32_t c = 0; c < 65536; ++c) {
        if ((c * kDiv251Magic) >> (16 + kDiv251Shift) != c / CheckModulus)
            return false;
    }
    return true;
}
static_assert(CheckModulus == 251 && divisionMagicHolds());
// Too many 32-bit values to try them all here: a magic m = ceil(2^s / d) divides every x below
// 2^32 exactly when m * d - 2^s <= 2^(s - 32).
static_assert(kUnitFactor == 22 && kDiv22Magic * kUnitFactor >= (std::uint64_t{1} << kDiv22Shift) &&
              kDiv22Magic * kUnitFactor - (std::uint64_t{1} << kDiv22Shift) <=
                  (std::uint64_t{1} << (kDiv22Shift - 32)));

#endif

// --- AVX2 -------------------------------------------------------------------------------------

#if SEALBOOK_X86_KERNELS

#define AVX2_KERNEL __attribute__((target("avx2,bmi,bmi2,popcnt")))

// The check table widened to 32 bits for the gathers, padded to 256 entries.
struct WideTable {
    alignas(32) std::array<std::int32_t, 256> entries{};
    constexpr WideTable() {
        for (int r = 0; r < CheckModulus; ++r)
            entries[r] = CheckTable[r];
    }
};
constexpr WideTable kWideTable;

// c mod 251 for 16 units at once: c less 251 times the quotient of the division magic.
AVX2_KERNEL inline __m256i residuesAvx2(__m256i c) {
    const __m256i q = _mm256_srli_epi16(
        _mm256_mulhi_epu16(c, _mm256_set1_epi16(static_cast<short>(kDiv251Magic))), kDiv251Shift);
    return _mm256_sub_epi16(c, _mm256_mullo_epi16(q, _mm256_set1_epi16(CheckModulus)));
}

// The check sum of n units from an odd position: 16 units a step, the table entries of the odd
// positions (the low half of every 32-bit lane) gathered eight at a time.
AVX2_KERNEL std::uint64_t checkSumAvx2(const char16_t* units, qsizetype n) {
    std::uint64_t sum = 0;
    const __m256i lowHalves = _mm256_set1_epi32(0xFFFF);
    qsizetype i = 0;
    while (i + 16 <= n) {
        // Each step adds at most 2 * 255 to a lane: 2^20 steps stay far from overflow.
        const qsizetype blockEnd = std::min(n, i + (qsizetype{1} << 24)) - 15;
        __m256i total = _mm256_setzero_si256();
        for (; i < blockEnd; i += 16) {
            const __m256i r =
                residuesAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + i)));
            const __m256i looked = _mm256_i32gather_epi32(kWideTable.entries.data(),
                                                          _mm256_and_si256(r, lowHalves), 4);
            total = _mm256_add_epi32(total, _mm256_add_epi32(looked, _mm256_srli_epi32(r, 16)));
        }
        alignas(32) std::uint32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
        for (const std::uint32_t lane : lanes)
            sum += lane;
    }
    for (; i < n; ++i) {
        const int r = units[i] % CheckModulus;
        sum += i % 2 == 0 ? CheckTable[r] : r;
    }
    return sum;
}

AVX2_KERNEL void encodeRunAvx2(const char16_t* units, const char16_t* key, char* out, qsizetype n) {
    const __m256i factor = _mm256_set1_epi32(kUnitFactor);
    const __m256i base = _mm256_set1_epi32(kUnitBase);
    qsizetype j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m128i x =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + j)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + j)));
        const __m256i coded =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtepu16_epi32(x), factor), base);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), coded);
    }
    encodeUnitsLoop(units + j, key + j, out + 4 * j, n - j);
}

AVX2_KERNEL void encodeLinesAvx2(const QString* lines, qsizetype count, const char16_t* key,
                                 qsizetype period, char* out) {
    for (const QString* line = lines; line != lines + count; ++line) {
        const char16_t* units = unitsOf(*line);
        const qsizetype n = line->size();
        for (qsizetype start = 0; start < n; start += period) {
            const qsizetype run = std::min(period, n - start);
            encodeRunAvx2(units + start, key, out, run);
            out += 4 * run;
        }
        storeValue(out, checkValueOf(checkSumAvx2(units, n)));
        out += 4;
    }
}

// 8 units from their stored values (all 28 or more): (v - 49) / 22 through the division magic.
AVX2_KERNEL inline __m256i quotientsAvx2(__m256i v) {
    const __m256i base = _mm256_set1_epi32(kUnitBase);
    const __m256i magic = _mm256_set1_epi64x(static_cast<long long>(kDiv22Magic));
    const __m256i above = _mm256_sub_epi32(_mm256_max_epu32(v, base), base); // 28 to 48 give 0
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(above, magic), kDiv22Shift);
    const __m256i odd = _mm256_slli_epi64(
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(above, 32), magic), kDiv22Shift), 32);
    // Only the low 16 bits count (values the writer never produces give more), and packing
    // would saturate them.
    return _mm256_and_si256(_mm256_or_si256(even, odd), _mm256_set1_epi32(0xFFFF));
}

AVX2_KERNEL std::uint64_t decodeRunAvx2(const char* values, const char16_t* key, char16_t* out,
                                        qsizetype n) {
    qsizetype j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i low =
            quotientsAvx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 4 * j)));
        const __m256i high = quotientsAvx2(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 4 * j + 32)));
        // Packing works within 128-bit halves; the permute puts the units back in order.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(out + j),
            _mm256_xor_si256(packed,
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + j))));
    }
    decodeUnitsLoop(values + 4 * j, key + j, out + j, n - j);
    return checkSumAvx2(out, n);
}

// The compiler does not vectorise a search that stops early: eight values a step, by hand.
AVX2_KERNEL qsizetype findLineEndAvx2(const char* values, qsizetype from, qsizetype count) {
    const __m256i limit = _mm256_set1_epi32(kFirstContinuingValue);
    qsizetype i = from;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + 4 * i));
        const int ends = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(limit, v)));
        if (ends != 0)
            return i + std::countr_zero(static_cast<unsigned>(ends));
    }
    return findLineEndLoop(values, i, count);
}

constexpr CodecKernels kAvx2{"avx2",        checkSumAvx2,    encodeLinesAvx2,
                             encodeRunAvx2, findLineEndAvx2, decodeRunAvx2};

bool avx2Runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}

#endif

// --- AVX-512 (with the byte permutes of VBMI) -------------------------------------------------

#if SEALBOOK_X86_KERNELS

// The check table padded to 256 entries, for four 64-byte registers.
struct PaddedTable {
    alignas(64) std::array<std::uint8_t, 256> bytes{};
    constexpr PaddedTable() {
        for (int r = 0; r < CheckModulus; ++r)
            bytes[r] = CheckTable[r];
    }
};
constexpr PaddedTable kPaddedTable;

AVX512_KERNEL inline __m512i loadUnits(const char16_t* p) {
    return _mm512_loadu_si512(p);
}

AVX512_KERNEL inline __m512i joinHalves(__m256i low, __m256i high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The check table in four registers and the constants of the residue, loaded once per run.
struct CheckRegisters {
    __m512i t0, t1, t2, t3, magic, modulus;
};

AVX512_KERNEL inline CheckRegisters loadCheckRegisters() {
    return {_mm512_load_si512(kPaddedTable.bytes.data()),
            _mm512_load_si512(kPaddedTable.bytes.data() + 64),
            _mm512_load_si512(kPaddedTable.bytes.data() + 128),
            _mm512_load_si512(kPaddedTable.bytes.data() + 192),
            _mm512_set1_epi16(static_cast<short>(kDiv251Magic)),
            _mm512_set1_epi16(CheckModulus)};
}

// The residues mod 251 of 32 units, as bytes.
AVX512_KERNEL inline __m256i residues(const CheckRegisters& k, __m512i c) {
    const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(c, k.magic), kDiv251Shift);
    return _mm512_cvtepi16_epi8(_mm512_sub_epi16(c, _mm512_mullo_epi16(q, k.modulus)));
}

// The check terms of 64 units starting at an odd position (the first 32 units, then the next
// 32), of which only the live ones count, summed into eight 64-bit lanes.
AVX512_KERNEL inline __m512i checkTerms(const CheckRegisters& k, __m512i first, __m512i next,
                                        __mmask64 live = ~0ULL) {
    // Byte j stands for unit j; the even indexes are the odd positions, which use the table.
    constexpr __mmask64 oddPositions = 0x5555555555555555ULL;
    const __m512i r = joinHalves(residues(k, first), residues(k, next));
    const __m512i low = _mm512_permutex2var_epi8(k.t0, r, k.t1);
    const __m512i high = _mm512_permutex2var_epi8(k.t2, r, k.t3);
    const __m512i looked = _mm512_mask_blend_epi8(_mm512_movepi8_mask(r), low, high);
    const __m512i terms =
        _mm512_maskz_mov_epi8(live, _mm512_mask_blend_epi8(oddPositions, r, looked));
    return _mm512_sad_epu8(terms, _mm512_setzero_si512());
}

// Masks for the last rest (< 64) units of a run: all 64, each half of 32 and each quarter of 16.
struct TailMasks {
    __mmask64 all;
    __mmask32 half[2];
    __mmask16 quarter[4];
};

inline TailMasks tailMasks(qsizetype rest) {
    const __mmask64 all = rest >= 64 ? ~0ULL : (1ULL << rest) - 1;
    return {all,
            {static_cast<__mmask32>(all), static_cast<__mmask32>(all >> 32)},
            {static_cast<__mmask16>(all), static_cast<__mmask16>(all >> 16),
             static_cast<__mmask16>(all >> 32), static_cast<__mmask16>(all >> 48)}};
}

AVX512_KERNEL inline std::uint64_t checkSumWith(const CheckRegisters& k, const char16_t* units,
                                                qsizetype n) {
    __m512i total = _mm512_setzero_si512();
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64)
        total =
            _mm512_add_epi64(total, checkTerms(k, loadUnits(units + i), loadUnits(units + i + 32)));
    if (i < n) {
        // Masked loads read nothing beyond the line; the missing units add nothing.
        const TailMasks m = tailMasks(n - i);
        total = _mm512_add_epi64(
            total, checkTerms(k, _mm512_maskz_loadu_epi16(m.half[0], units + i),
                              _mm512_maskz_loadu_epi16(m.half[1], units + i + 32), m.all));
    }
    return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
}

AVX512_KERNEL std::uint64_t checkSumAvx512(const char16_t* units, qsizetype n) {
    return checkSumWith(loadCheckRegisters(), units, n);
}

// Coded values of 16 units given as x = unit XOR key.
AVX512_KERNEL inline __m512i codedValues(__m256i x) {
    return _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_cvtepu16_epi32(x), _mm512_set1_epi32(kUnitFactor)),
        _mm512_set1_epi32(kUnitBase));
}

AVX512_KERNEL inline void encodeUnitsAvx512(const char16_t* units, const char16_t* key, char* out,
                                            qsizetype n) {
    qsizetype j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i x =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(units + j)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + j)));
        _mm512_storeu_si512(out + 4 * j, codedValues(x));
    }
    if (const qsizetype rest = n - j; rest > 0) {
        const auto live = static_cast<__mmask16>((1U << rest) - 1);
        const __m256i x = _mm256_xor_si256(_mm256_maskz_loadu_epi16(live, units + j),
                                           _mm256_maskz_loadu_epi16(live, key + j));
        _mm512_mask_storeu_epi32(out + 4 * j, live, codedValues(x));
    }
}

// The whole loop over the lines runs here, so the check table stays in its registers from one
// line to the next. Coding and checking in one pass measured slower than two.
AVX512_KERNEL void encodeLinesAvx512(const QString* lines, qsizetype count, const char16_t* key,
                                     qsizetype period, char* out) {
    const CheckRegisters k = loadCheckRegisters();
    for (const QString* line = lines; line != lines + count; ++line) {
        const char16_t* units = unitsOf(*line);
        const qsizetype n = line->size();
        for (qsizetype start = 0; start < n; start += period) {
            const qsizetype run = std::min(period, n - start);
            encodeUnitsAvx512(units + start, key, out, run);
            out += 4 * run;
        }
        storeValue(out, checkValueOf(checkSumWith(k, units, n)));
        out += 4;
    }
}

AVX512_KERNEL qsizetype findLineEndAvx512(const char* values, qsizetype from, qsizetype count) {
    const __m512i limit = _mm512_set1_epi32(kFirstContinuingValue);
    qsizetype i = from;
    for (; i + 16 <= count; i += 16) {
        const __mmask16 ends = _mm512_cmplt_epi32_mask(_mm512_loadu_si512(values + 4 * i), limit);
        if (ends != 0)
            return i + std::countr_zero(static_cast<unsigned>(ends));
    }
    if (const qsizetype rest = count - i; rest > 0) {
        const auto live = static_cast<__mmask16>((1U << rest) - 1);
        const __mmask16 ends = _mm512_mask_cmplt_epi32_mask(
            live, _mm512_maskz_loadu_epi32(live, values + 4 * i), limit);
        if (ends != 0)
            return i + std::countr_zero(static_cast<unsigned>(ends));
    }
    return count;
}

// 16 units from their stored values (all 28 or more) and key units.
AVX512_KERNEL inline __m256i decodedUnits(__m512i v, __m256i key) {
    const __m512i base = _mm512_set1_epi32(kUnitBase);
    const __m512i magic = _mm512_set1_epi64(static_cast<long long>(kDiv22Magic));
    // 28 to 48 give 0, like the truncating division does.
    const __m512i above = _mm512_sub_epi32(_mm512_max_epu32(v, base), base);
    const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(above, magic), kDiv22Shift);
    const __m512i odd = _mm512_slli_epi64(
        _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(above, 32), magic), kDiv22Shift), 32);
    return _mm256_xor_si256(_mm512_cvtepi32_epi16(_mm512_or_si512(even, odd)), key);
}

// Decodes 64 values; with masks only the live ones are read and written.
AVX512_KERNEL inline __m512i decodeBlock(const CheckRegisters& k, const char* values,
                                         const char16_t* key, char16_t* out, const TailMasks* m) {
    __m256i units[4];
    for (int q = 0; q < 4; ++q) {
        const char* v = values + 64 * q;
        const char16_t* kq = key + 16 * q;
        units[q] = m ? decodedUnits(_mm512_maskz_loadu_epi32(m->quarter[q], v),
                                    _mm256_maskz_loadu_epi16(m->quarter[q], kq))
                     : decodedUnits(_mm512_loadu_si512(v),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kq)));
        if (!m || m->quarter[q] == 0xFFFF)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16 * q), units[q]);
        else if (m->quarter[q] != 0)
            _mm256_mask_storeu_epi16(out + 16 * q, m->quarter[q], units[q]);
    }
    const __m512i first = joinHalves(units[0], units[1]);
    const __m512i next = joinHalves(units[2], units[3]);
    return m ? checkTerms(k, first, next, m->all) : checkTerms(k, first, next);
}

AVX512_KERNEL std::uint64_t decodeRunAvx512(const char* values, const char16_t* key, char16_t* out,
                                            qsizetype n) {
    const CheckRegisters k = loadCheckRegisters();
    __m512i total = _mm512_setzero_si512();
    qsizetype j = 0;
    for (; j + 64 <= n; j += 64)
        total = _mm512_add_epi64(total, decodeBlock(k, values + 4 * j, key + j, out + j, nullptr));
    if (j < n) {
        const TailMasks m = tailMasks(n - j);
        total = _mm512_add_epi64(total, decodeBlock(k, values + 4 * j, key + j, out + j, &m));
    }
    return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
}

AVX512_KERNEL void encodeRunAvx512(const char16_t* units, const char16_t* key, char* out,
                                   qsizetype n) {
    encodeUnitsAvx512(units, key, out, n);
}

constexpr CodecKernels kAvx512{"avx512",        checkSumAvx512,    encodeLinesAvx512,
                               encodeRunAvx512, findLineEndAvx512, decodeRunAvx512};

bool avx512Runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

#endif

} // namespace

const CodecKernels& portableKernels() {
    return kPortable;
}

QList<const CodecKernels*> availableKernels() {
    QList<const CodecKernels*> kernels{&kPortable};
#if SEALBOOK_X86_KERNELS
    if (avx2Runs())
        kernels.append(&kAvx2);
    if (avx512Runs())
        kernels.append(&kAvx512);
#endif
    return kernels;
}

const CodecKernels& bestKernels() {
    static const CodecKernels& best = *availableKernels().constLast();
    return best;
}

} // namespace sealbook
