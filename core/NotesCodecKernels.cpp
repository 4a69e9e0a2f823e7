#include "core/NotesCodecKernels.h"

#include "core/NotesCodec.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>

#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__)
#define SEALBOOK_X86_KERNELS 1
// GCC 12 takes the deliberately undefined pass-through operands inside the AVX-512 intrinsics
// for uninitialised variables once they are inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
// The portable loops are built a second time for AVX2 and picked at load time where the
// processor has it: twice the vector width of the baseline instruction set.
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define AVX512_KERNEL __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))
#else
#define SEALBOOK_X86_KERNELS 0
#define VECTOR_CLONES
#endif

namespace sealbook {

namespace {

constexpr std::int32_t kUnitFactor = 22;
constexpr std::int32_t kUnitBase = 49;
constexpr std::int32_t kFirstContinuingValue = 28;

inline std::int32_t loadValue(const char* p) {
    return qFromLittleEndian<std::int32_t>(p);
}

inline void storeValue(char* p, std::int32_t value) {
    qToLittleEndian<std::int32_t>(value, p);
}

// --- Portable ---------------------------------------------------------------------------------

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

VECTOR_CLONES std::uint32_t residueSum(const char16_t* units, qsizetype n) {
    std::uint32_t sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += static_cast<std::uint16_t>(units[i] % CheckModulus);
    return sum;
}

std::uint64_t checkSumPortable(const char16_t* units, qsizetype n) {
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

VECTOR_CLONES void encodeRunPortable(const char16_t* __restrict units,
                                     const char16_t* __restrict key, char* __restrict out,
                                     qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const std::uint32_t x = static_cast<std::uint16_t>(units[j] ^ key[j]);
        storeValue(out + 4 * j, static_cast<std::int32_t>(x * kUnitFactor + kUnitBase));
    }
}

qsizetype findLineEndPortable(const char* values, qsizetype from, qsizetype count) {
    for (qsizetype i = from; i < count; ++i) {
        if (loadValue(values + 4 * i) < kFirstContinuingValue)
            return i;
    }
    return count;
}

VECTOR_CLONES void decodeRunPortable(const char* __restrict values, const char16_t* __restrict key,
                                     char16_t* __restrict out, qsizetype n) {
    for (qsizetype j = 0; j < n; ++j) {
        const auto v = static_cast<std::uint32_t>(loadValue(values + 4 * j));
        const std::uint32_t above = v < kUnitBase ? 0 : v - kUnitBase; // 28 to 48 give 0
        out[j] = static_cast<char16_t>(above / kUnitFactor ^ key[j]);
    }
}

constexpr CodecKernels kPortable{"portable", checkSumPortable, encodeRunPortable,
                                 findLineEndPortable, decodeRunPortable};

// --- AVX-512 (with the byte permutes of VBMI) -------------------------------------------------

#if SEALBOOK_X86_KERNELS

AVX512_KERNEL inline __m256i load256(const char16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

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

// The residues mod 251 of 32 units, as bytes.
AVX512_KERNEL inline __m256i residuesAvx512(__m512i c, __m512i magic, __m512i modulus) {
    const __m512i q = _mm512_srli_epi16(_mm512_mulhi_epu16(c, magic), kDiv251Shift);
    return _mm512_cvtepi16_epi8(_mm512_sub_epi16(c, _mm512_mullo_epi16(q, modulus)));
}

AVX512_KERNEL std::uint64_t checkSumAvx512(const char16_t* units, qsizetype n) {
    const __m512i t0 = _mm512_load_si512(kPaddedTable.bytes.data());
    const __m512i t1 = _mm512_load_si512(kPaddedTable.bytes.data() + 64);
    const __m512i t2 = _mm512_load_si512(kPaddedTable.bytes.data() + 128);
    const __m512i t3 = _mm512_load_si512(kPaddedTable.bytes.data() + 192);
    const __m512i magic = _mm512_set1_epi16(static_cast<short>(kDiv251Magic));
    const __m512i modulus = _mm512_set1_epi16(CheckModulus);
    const __m512i zero = _mm512_setzero_si512();
    // Byte j stands for unit j; the even indexes are the odd positions, which use the table.
    constexpr __mmask64 oddPositions = 0x5555555555555555ULL;

    auto termsOf = [&](__m512i r) AVX512_KERNEL {
        const __m512i low = _mm512_permutex2var_epi8(t0, r, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, r, t3);
        const __m512i looked = _mm512_mask_blend_epi8(_mm512_movepi8_mask(r), low, high);
        return _mm512_mask_blend_epi8(oddPositions, r, looked);
    };

    __m512i total = zero;
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i r = joinHalves(residuesAvx512(loadUnits(units + i), magic, modulus),
                                     residuesAvx512(loadUnits(units + i + 32), magic, modulus));
        total = _mm512_add_epi64(total, _mm512_sad_epu8(termsOf(r), zero));
    }
    if (const qsizetype rest = n - i; rest > 0) {
        // Masked loads read nothing beyond the line; the missing units add nothing.
        const __mmask64 live = ~0ULL >> (64 - rest);
        const auto lowHalf = static_cast<__mmask32>(live);
        const auto highHalf = static_cast<__mmask32>(live >> 32);
        const __m512i r = joinHalves(
            residuesAvx512(_mm512_maskz_loadu_epi16(lowHalf, units + i), magic, modulus),
            residuesAvx512(_mm512_maskz_loadu_epi16(highHalf, units + i + 32), magic, modulus));
        total =
            _mm512_add_epi64(total, _mm512_sad_epu8(_mm512_maskz_mov_epi8(live, termsOf(r)), zero));
    }
    return static_cast<std::uint64_t>(_mm512_reduce_add_epi64(total));
}

AVX512_KERNEL void encodeRunAvx512(const char16_t* units, const char16_t* key, char* out,
                                   qsizetype n) {
    const __m512i factor = _mm512_set1_epi32(kUnitFactor);
    const __m512i base = _mm512_set1_epi32(kUnitBase);
    auto stored = [&](__m256i x) AVX512_KERNEL {
        return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_cvtepu16_epi32(x), factor), base);
    };
    qsizetype j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m256i x = _mm256_xor_si256(load256(units + j), load256(key + j));
        _mm512_storeu_si512(out + 4 * j, stored(x));
    }
    if (const qsizetype rest = n - j; rest > 0) {
        const auto live = static_cast<__mmask16>((1U << rest) - 1);
        const __m256i x = _mm256_xor_si256(_mm256_maskz_loadu_epi16(live, units + j),
                                           _mm256_maskz_loadu_epi16(live, key + j));
        _mm512_mask_storeu_epi32(out + 4 * j, live, stored(x));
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

AVX512_KERNEL void decodeRunAvx512(const char* values, const char16_t* key, char16_t* out,
                                   qsizetype n) {
    const __m512i base = _mm512_set1_epi32(kUnitBase);
    const __m512i magic = _mm512_set1_epi64(static_cast<long long>(kDiv22Magic));
    auto decoded = [&](__m512i v, __m256i k) AVX512_KERNEL {
        // 28 to 48 give 0, like the truncating division does.
        const __m512i above = _mm512_sub_epi32(_mm512_max_epu32(v, base), base);
        const __m512i even = _mm512_srli_epi64(_mm512_mul_epu32(above, magic), kDiv22Shift);
        const __m512i odd = _mm512_slli_epi64(
            _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(above, 32), magic), kDiv22Shift),
            32);
        return _mm256_xor_si256(_mm512_cvtepi32_epi16(_mm512_or_si512(even, odd)), k);
    };
    qsizetype j = 0;
    for (; j + 16 <= n; j += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j),
                            decoded(_mm512_loadu_si512(values + 4 * j), load256(key + j)));
    }
    if (const qsizetype rest = n - j; rest > 0) {
        const auto live = static_cast<__mmask16>((1U << rest) - 1);
        _mm256_mask_storeu_epi16(out + j, live,
                                 decoded(_mm512_maskz_loadu_epi32(live, values + 4 * j),
                                         _mm256_maskz_loadu_epi16(live, key + j)));
    }
}

constexpr CodecKernels kAvx512{"avx512", checkSumAvx512, encodeRunAvx512, findLineEndAvx512,
                               decodeRunAvx512};

bool avx512Runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

#endif

} // namespace

const CodecKernels& PortableKernels() {
    return kPortable;
}

QList<const CodecKernels*> AvailableKernels() {
    QList<const CodecKernels*> kernels{&kPortable};
#if SEALBOOK_X86_KERNELS
    if (avx512Runs())
        kernels.append(&kAvx512);
#endif
    return kernels;
}

const CodecKernels& BestKernels() {
    static const CodecKernels& best = *AvailableKernels().constLast();
    return best;
}

} // namespace sealbook
