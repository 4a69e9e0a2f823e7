// SPDX-License-Identifier: GPL-3.0-or-later

#include "tools/NotesStream.h"

#include "core/NotesCodec.h"
#include "core/NotesCodecKernels.h"
#include "core/NotesStrong.h"
#include "core/Secrets.h"
#include "text/Utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define SEALBOOK_WIDE_UTF8 1
#include <immintrin.h>
#endif

namespace sealbook::notes_stream {

namespace {

const CodecKernels& kernelsOf(const Options& options) {
    return options.kernels ? *options.kernels : bestKernels();
}

// The length of the run of ASCII units at u (at most 16), with those units written to out as
// bytes; out takes 16 bytes whatever the length.
inline int asciiPrefix16(const char16_t* u, char* out) {
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
    // The packing saturates as signed numbers, so which units are ASCII is asked apart.
    const __m128i above = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(low, above), zero),
                                          _mm_cmpeq_epi16(_mm_and_si128(next, above), zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, next));
    const unsigned high = ~static_cast<unsigned>(_mm_movemask_epi8(ascii)) & 0xFFFF;
    return high == 0 ? 16 : __builtin_ctz(high);
#else
    int k = 0;
    while (k < 16 && u[k] < 0x80) {
        out[k] = static_cast<char>(u[k]);
        ++k;
    }
    return k;
#endif
}

// The length of the run of ASCII bytes at p (at most 16), with those bytes written to out as
// units; out takes 16 units whatever the length.
inline int asciiPrefix16(const unsigned char* p, char16_t* out) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    return high == 0 ? 16 : __builtin_ctz(high);
#else
    int k = 0;
    while (k < 16 && p[k] < 0x80) {
        out[k] = p[k];
        ++k;
    }
    return k;
#endif
}

// --- UTF-16 to UTF-8 --------------------------------------------------------------------------

#if SEALBOOK_WIDE_UTF8
#define WIDE_UTF8 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt")))

// Notes are mostly letters below U+0800, one or two bytes of UTF-8 each: 32 units at a time,
// each made two bytes and the unneeded second bytes squeezed out. Stops before the first unit
// of three or four bytes. out takes 64 bytes a step; returns the units converted.
// One step of twoByteUnits: the units of v under `present` up to the first one of three or
// four bytes. Returns that unit's index in v, or 32 when there is none.
WIDE_UTF8 inline int twoByteStep(__m512i v, __mmask32 present, char*& out) {
    const __mmask32 wide = _mm512_cmpge_epu16_mask(v, _mm512_set1_epi16(0x800)) & present;
    const __mmask32 live = wide == 0 ? present : (__mmask32{1} << std::countr_zero(wide)) - 1;
    const __mmask32 ascii = _mm512_cmplt_epu16_mask(v, _mm512_set1_epi16(0x80));
    // Lead byte 110xxxxx first in memory, then 10xxxxxx.
    const __m512i lead = _mm512_or_si512(_mm512_srli_epi16(v, 6), _mm512_set1_epi16(0xC0));
    const __m512i next =
        _mm512_or_si512(_mm512_and_si512(v, _mm512_set1_epi16(0x3F)), _mm512_set1_epi16(0x80));
    const __m512i pairs = _mm512_or_si512(lead, _mm512_slli_epi16(next, 8));
    const __m512i words = _mm512_mask_blend_epi16(ascii, pairs, v);
    const std::uint64_t firsts = _pdep_u64(live, 0x5555555555555555ULL);
    const std::uint64_t seconds = _pdep_u64(live & ~ascii, 0xAAAAAAAAAAAAAAAAULL);
    const __mmask64 keep = firsts | seconds;
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, words));
    out += std::popcount(keep);
    return wide == 0 ? 32 : std::countr_zero(wide);
}

WIDE_UTF8 qsizetype twoByteUnits(const char16_t* u, qsizetype n, char*& out) {
    qsizetype i = 0;
    while (i + 32 <= n) {
        const int done = twoByteStep(_mm512_loadu_si512(u + i), ~__mmask32{0}, out);
        i += done;
        if (done < 32)
            return i;
    }
    // The rest of a line, read through a mask: nothing beyond it is touched.
    if (i < n) {
        const auto rest = static_cast<__mmask32>((std::uint64_t{1} << (n - i)) - 1);
        i += std::min<qsizetype>(twoByteStep(_mm512_maskz_loadu_epi16(rest, u + i), rest, out),
                                 n - i);
    }
    return i;
}

// Text is mostly ASCII and letters of two bytes: 32 bytes at a time, each sequence's bytes
// paired into a 16-bit word, the words of the sequences' first bytes squeezed together and
// turned into units. Stops at anything else (three or four bytes, a broken sequence, a
// sequence cut by the end), which the caller handles byte by byte. out takes 32 units a step.
WIDE_UTF8 void twoByteSequences(const unsigned char* p, std::size_t n, std::size_t& i,
                                char16_t* out, std::size_t& o) {
    const __m256i top2 = _mm256_set1_epi8(static_cast<char>(0xC0));
    while (i < n) {
        const std::size_t avail = n - i;
        const auto inRange =
            avail >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((std::uint64_t{1} << avail) - 1);
        const auto nextInRange =
            avail >= 33 ? ~__mmask32{0}
                        : static_cast<__mmask32>((std::uint64_t{1} << (avail - 1)) - 1);
        const __m256i b = _mm256_maskz_loadu_epi8(inRange, p + i);
        const __m256i c = _mm256_maskz_loadu_epi8(nextInRange, p + i + 1);
        const __mmask32 ascii =
            _mm256_mask_cmplt_epu8_mask(inRange, b, _mm256_set1_epi8(static_cast<char>(0x80)));
        const __mmask32 cont = _mm256_mask_cmpeq_epi8_mask(
            inRange, _mm256_and_si256(b, top2), _mm256_set1_epi8(static_cast<char>(0x80)));
        const __mmask32 lead =
            _mm256_mask_cmpge_epu8_mask(inRange, b, _mm256_set1_epi8(static_cast<char>(0xC2))) &
            _mm256_cmple_epu8_mask(b, _mm256_set1_epi8(static_cast<char>(0xDF)));
        const __mmask32 other = inRange & ~(ascii | cont | lead);
        std::size_t m = other != 0 ? static_cast<std::size_t>(std::countr_zero(other))
                                   : std::min<std::size_t>(avail, 32);
        // A lead whose second byte lies beyond what is looked at is left for the next step.
        if (m > 0 && (lead >> (m - 1) & 1) != 0)
            --m;
        const auto limit = static_cast<__mmask32>((std::uint64_t{1} << m) - 1);
        // Every second byte follows a lead and every lead has its second byte in view.
        if (m == 0 || (cont & limit) != ((lead << 1) & limit) || (lead >> (m - 1) & 1) != 0)
            return;
        const __mmask32 starts = (ascii | lead) & limit;
        const __m512i words =
            _mm512_or_si512(_mm512_cvtepu8_epi16(b), _mm512_slli_epi16(_mm512_cvtepu8_epi16(c), 8));
        const __m512i w = _mm512_maskz_compress_epi16(starts, words);
        const __m512i low = _mm512_and_si512(w, _mm512_set1_epi16(0xFF));
        const __m512i two =
            _mm512_or_si512(_mm512_slli_epi16(_mm512_and_si512(w, _mm512_set1_epi16(0x1F)), 6),
                            _mm512_and_si512(_mm512_srli_epi16(w, 8), _mm512_set1_epi16(0x3F)));
        const __mmask32 isTwo = _mm512_cmpge_epu16_mask(low, _mm512_set1_epi16(0x80));
        _mm512_storeu_si512(out + o, _mm512_mask_blend_epi16(isTwo, low, two));
        o += static_cast<std::size_t>(std::popcount(starts));
        i += m;
        if (m < 32 && m < avail)
            return;
    }
}

bool wideUtf8Runs() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("bmi2");
}
#endif

// Runs of ASCII, 16 units at a time; the encoder goes on with whatever ends them.
void fastUnits(const char16_t* u, std::size_t n, std::size_t& i, char* out, std::size_t& o) {
    while (i + 16 <= n) {
        const int k = asciiPrefix16(u + i, out + o);
        i += static_cast<std::size_t>(k);
        o += static_cast<std::size_t>(k);
        if (k < 16)
            break;
    }
}

#if SEALBOOK_WIDE_UTF8
// Letters of two bytes join the runs of ASCII.
WIDE_UTF8 void wideFastUnits(const char16_t* u, std::size_t n, std::size_t& i, char* out,
                             std::size_t& o) {
    char* at = out + o;
    i += static_cast<std::size_t>(twoByteUnits(u + i, static_cast<qsizetype>(n - i), at));
    o = static_cast<std::size_t>(at - out);
    fastUnits(u, n, i, out, o);
}
#endif

utf8::FastEncode fastestUnits() {
#if SEALBOOK_WIDE_UTF8
    if (wideUtf8Runs())
        return wideFastUnits;
#endif
    return fastUnits;
}

// Writes decoded lines as UTF-8 through a reused buffer. A high surrogate that ends one run of
// units waits for the next run of the same line, which may hold its low half.
class Utf8Writer final : public NotesDecoder::Sink {
public:
    Utf8Writer(const WriteFn& write, qsizetype flushBytes)
        : m_write(write), m_flushBytes(std::max<qsizetype>(flushBytes, 1)),
          m_buffer(static_cast<size_t>(m_flushBytes + kSlack + kGuard)) {}

    void units(const char16_t* u, qsizetype n) override {
        qsizetype i = 0;
        if (m_high != 0) {
            const bool paired = n > 0 && QChar::isLowSurrogate(u[0]);
            const char16_t held[2] = {m_high, paired ? u[0] : u'\0'};
            put(held, paired ? 2 : 1);
            i = paired ? 1 : 0;
            m_high = 0;
        }
        while (i < n) {
            // Room for every unit of the piece at 3 bytes, the most one unit takes, and for
            // two units, so that a pair always fits.
            const qsizetype room =
                (static_cast<qsizetype>(m_buffer.size()) - kGuard - m_used) / 3 - 2;
            if (room < 2 || m_used >= m_flushBytes) {
                flush();
                continue;
            }
            const qsizetype end = std::min(n, i + room);
            i += convert(u + i, end - i, true);
            // What is left is a high surrogate that ended the piece: at the end of the run it
            // waits for the next run, else it opens the next piece.
            if (i < end && end == n) {
                m_high = u[i];
                i = n;
            }
        }
    }

    void lineEnd(bool passed) override {
        if (!passed)
            return; // the caller throws the output away
        if (m_high != 0) {
            put(&m_high, 1);
            m_high = 0;
        }
        m_buffer[static_cast<size_t>(m_used++)] = '\n';
        if (m_used >= m_flushBytes)
            flush();
    }

    void flush() {
        if (m_used > 0)
            m_write(QByteArrayView(m_buffer.data(), m_used));
        m_used = 0;
    }

    qsizetype replaced() const { return m_replaced; }

private:
    static constexpr qsizetype kSlack = 64;
    // Vector stores write whole registers beyond the bytes that count.
    static constexpr qsizetype kGuard = 64;

    // Converts n units into the buffer, which has room for them; returns how many it took.
    qsizetype convert(const char16_t* u, qsizetype n, bool more) {
        static const utf8::FastEncode fast = fastestUnits();
        const utf8::Encoded e =
            utf8::encode(u, static_cast<std::size_t>(n), m_buffer.data() + m_used, more, fast);
        m_used += static_cast<qsizetype>(e.produced);
        m_replaced += static_cast<qsizetype>(e.replaced);
        return static_cast<qsizetype>(e.consumed);
    }

    // A held high surrogate, with its low half when it has one.
    void put(const char16_t* u, qsizetype n) {
        if (m_used + 3 * n > static_cast<qsizetype>(m_buffer.size()) - kGuard)
            flush();
        convert(u, n, false);
    }

    const WriteFn& m_write;
    qsizetype m_flushBytes;
    WipedVector<char> m_buffer; // decoded text
    qsizetype m_used = 0;
    char16_t m_high = 0;
    qsizetype m_replaced = 0;
};

class CheckOnly final : public NotesDecoder::Sink {
public:
    void units(const char16_t*, qsizetype) override {}
    void lineEnd(bool) override {}
};

// --- UTF-8 to UTF-16 --------------------------------------------------------------------------

// Runs of ASCII, 16 bytes at a time; the strict decoder goes on with whatever ends them.
void fastUtf8(const unsigned char* p, std::size_t n, std::size_t& i, char16_t* out,
              std::size_t& o) {
    while (i + 16 <= n) {
        const int k = asciiPrefix16(p + i, out + o);
        i += static_cast<std::size_t>(k);
        o += static_cast<std::size_t>(k);
        if (k < 16)
            break;
    }
}

#if SEALBOOK_WIDE_UTF8
// Letters of two bytes join the runs of ASCII.
WIDE_UTF8 void wideFastUtf8(const unsigned char* p, std::size_t n, std::size_t& i, char16_t* out,
                            std::size_t& o) {
    twoByteSequences(p, n, i, out, o);
    fastUtf8(p, n, i, out, o);
}
#endif

utf8::FastDecode fastestUtf8() {
#if SEALBOOK_WIDE_UTF8
    if (wideUtf8Runs())
        return wideFastUtf8;
#endif
    return fastUtf8;
}

struct Converted {
    qsizetype consumed = 0;
    qsizetype produced = 0;
    std::optional<qsizetype> invalidAt;
};

// Strict UTF-8 to UTF-16 with the fast paths this processor runs. A sequence cut short by the end
// of the bytes is left unconsumed when more bytes follow. out takes n units and 32 more.
Converted convertUtf8(const unsigned char* p, qsizetype n, bool more, char16_t* out) {
    static const utf8::FastDecode fast = fastestUtf8();
    const utf8::Decoded d = utf8::decode(p, static_cast<std::size_t>(n), out, more, fast);
    Converted c{static_cast<qsizetype>(d.consumed), static_cast<qsizetype>(d.produced), {}};
    if (d.invalidAt)
        c.invalidAt = static_cast<qsizetype>(*d.invalidAt);
    return c;
}

// Codes the lines of the text into notes-file bytes through a reused buffer. A "\r" that ends
// one piece waits: when the next piece begins the line break it is dropped with it.
class LineCoder final {
public:
    LineCoder(const CodecKernels& kernels, const WriteFn& write, qsizetype flushBytes,
              qsizetype largestRun)
        : m_encoder(kernels), m_write(write), m_flushBytes(std::max<qsizetype>(flushBytes, 1)),
          m_buffer(static_cast<size_t>(std::max(m_flushBytes, 4 * (largestRun + 2)) + 8)) {}

    // The units of the open line up to a line break (atBreak) or to the end of a piece.
    void units(const char16_t* u, qsizetype n, bool atBreak) {
        if (n == 0) {
            if (atBreak)
                m_pendingReturn = false; // "\r\n": a plain break
            return;
        }
        if (m_pendingReturn) {
            static constexpr char16_t kReturn = u'\r';
            code(&kReturn, 1);
            m_pendingReturn = false;
        }
        if (u[n - 1] == u'\r') {
            --n;
            m_pendingReturn = !atBreak;
        }
        code(u, n);
        m_lineOpen = true;
    }

    void endLine() {
        room(4);
        m_encoder.endLine(m_buffer.data() + m_used);
        m_used += 4;
        m_lineOpen = false;
        if (m_used >= m_flushBytes)
            flush();
    }

    // End of the text: a "\r" still waiting belongs to the last line, which a final line break
    // did not close.
    void finish() {
        if (m_pendingReturn) {
            static constexpr char16_t kReturn = u'\r';
            code(&kReturn, 1);
            m_pendingReturn = false;
            m_lineOpen = true;
        }
        if (m_lineOpen)
            endLine();
        flush();
    }

private:
    void code(const char16_t* u, qsizetype n) {
        if (n == 0)
            return;
        room(4 * n);
        m_encoder.units(u, n, m_buffer.data() + m_used);
        m_used += 4 * n;
        if (m_used >= m_flushBytes)
            flush();
    }

    void room(qsizetype bytes) {
        if (m_used + bytes > static_cast<qsizetype>(m_buffer.size()))
            flush();
    }

    void flush() {
        if (m_used > 0)
            m_write(QByteArrayView(m_buffer.data(), m_used));
        m_used = 0;
    }

    NotesEncoder m_encoder;
    const WriteFn& m_write;
    qsizetype m_flushBytes;
    std::vector<char> m_buffer;
    qsizetype m_used = 0;
    bool m_pendingReturn = false;
    bool m_lineOpen = false;
};

} // namespace

DecodeOutcome decodeToUtf8(const PieceFn& next, const WriteFn* write, const Options& options) {
    NotesDecoder decoder(kernelsOf(options));
    CheckOnly checkOnly;
    std::optional<Utf8Writer> writer;
    if (write)
        writer.emplace(*write, options.writeBytes);
    NotesDecoder::Sink& sink = writer ? static_cast<NotesDecoder::Sink&>(*writer) : checkOnly;

    for (;;) {
        const QByteArrayView piece = next();
        if (piece.isEmpty() || !decoder.feed(piece, sink))
            break;
    }
    DecodeOutcome outcome;
    outcome.verified = decoder.finish(sink);
    if (writer) {
        if (outcome.verified)
            writer->flush();
        outcome.replaced = writer->replaced();
    }
    return outcome;
}

DecodeOutcome decodeToUtf8(const ReadFn& read, const WriteFn* write, const Options& options) {
    std::vector<char> buffer(static_cast<size_t>(std::max<qsizetype>(options.readBytes, 1)));
    const PieceFn next = [&] {
        return QByteArrayView(buffer.data(),
                              read(buffer.data(), static_cast<qsizetype>(buffer.size())));
    };
    return decodeToUtf8(next, write, options);
}

std::optional<Utf8Error> encodeFromUtf8(const ReadFn& read, const WriteFn* write,
                                        const Options& options) {
    const qsizetype chunk = std::max<qsizetype>(options.readBytes, 1);
    // A sequence cut by the end of one read is kept in front of the next: 3 bytes at most.
    constexpr qsizetype kCarry = 4;
    WipedVector<char> input(static_cast<size_t>(chunk + kCarry));
    // Vector stores write up to 32 units beyond the last one that counts.
    WipedVector<char16_t> units(static_cast<size_t>(chunk + kCarry + 32));
    std::optional<LineCoder> coder;
    if (write)
        coder.emplace(kernelsOf(options), *write, options.writeBytes, chunk + kCarry);

    qsizetype carried = 0;
    qsizetype base = 0;     // offset of input[0] in the whole text
    qsizetype newlines = 0; // line breaks before input[0]
    const auto* p = reinterpret_cast<const unsigned char*>(input.data());
    auto breaksIn = [&](qsizetype from, qsizetype to) {
        return static_cast<qsizetype>(std::count(p + from, p + to, '\n'));
    };
    for (;;) {
        const qsizetype got = read(input.data() + carried, chunk);
        const bool more = got > 0;
        const qsizetype n = carried + got;
        qsizetype consumed = 0;
        if (!coder) {
            const Converted c = convertUtf8(p, n, more, units.data());
            if (c.invalidAt)
                return Utf8Error{base + *c.invalidAt, newlines + breaksIn(0, *c.invalidAt) + 1};
            consumed = c.consumed;
            newlines += breaksIn(0, consumed);
        } else {
            qsizetype start = 0;
            for (;;) {
                const auto* found = static_cast<const unsigned char*>(
                    std::memchr(p + start, '\n', static_cast<size_t>(n - start)));
                const qsizetype end = found ? found - p : n;
                const Converted c =
                    convertUtf8(p + start, end - start, !found && more, units.data());
                if (c.invalidAt)
                    return Utf8Error{base + start + *c.invalidAt, newlines + 1};
                coder->units(units.data(), c.produced, found != nullptr);
                if (!found) {
                    consumed = start + c.consumed;
                    break;
                }
                coder->endLine();
                ++newlines;
                start = end + 1;
            }
        }
        carried = n - consumed;
        std::memmove(input.data(), input.data() + consumed, static_cast<size_t>(carried));
        base += consumed;
        if (!more)
            break;
    }
    if (coder)
        coder->finish();
    return std::nullopt;
}

bool decodeStrong(const PieceFn& next, QStringView password, const WriteFn* write) {
    StrongDecoder decoder(password);
    const StrongDecoder::Sink sink = [write](QByteArrayView text) {
        if (write)
            (*write)(text);
    };
    for (;;) {
        const QByteArrayView piece = next();
        if (piece.isEmpty())
            return decoder.finish(sink);
        if (!decoder.feed(piece, sink))
            return false;
    }
}

std::optional<Utf8Error> encodeStrongFromUtf8(const ReadFn& read, QStringView password,
                                              const StrongParameters& parameters,
                                              const WriteFn& write, const Options& options) {
    const qsizetype chunk = std::max<qsizetype>(options.readBytes, 1);
    constexpr qsizetype kCarry = 4; // a sequence cut by the end of one read: 3 bytes at most
    WipedVector<char> input(static_cast<size_t>(chunk + kCarry));
    WipedVector<char16_t> units(static_cast<size_t>(chunk + kCarry + 32));
    StrongEncoder encoder(password, parameters, write);
    qsizetype carried = 0;
    qsizetype base = 0;
    qsizetype newlines = 0;
    bool pendingReturn = false; // a "\r" that ended the last piece: dropped if "\n" follows
    bool lineOpen = false;      // text since the last line break
    const auto* p = reinterpret_cast<const unsigned char*>(input.data());
    for (;;) {
        const qsizetype got = read(input.data() + carried, chunk);
        const bool more = got > 0;
        const qsizetype n = carried + got;
        const Converted c = convertUtf8(p, n, more, units.data());
        if (c.invalidAt) {
            const auto breaks = std::count(p, p + *c.invalidAt, '\n');
            return Utf8Error{base + *c.invalidAt, newlines + static_cast<qsizetype>(breaks) + 1};
        }
        // Valid text, written as lines that each end with "\n", a "\r" before one dropped.
        qsizetype start = 0;
        while (start < c.consumed) {
            const auto* found = static_cast<const unsigned char*>(
                std::memchr(p + start, '\n', static_cast<size_t>(c.consumed - start)));
            const qsizetype end = found ? found - p : c.consumed;
            if (pendingReturn && !(found && end == start))
                encoder.write("\r");
            pendingReturn = false;
            qsizetype textEnd = end;
            if (textEnd > start && p[textEnd - 1] == '\r') {
                --textEnd; // dropped before "\n", or held until the next piece tells
                pendingReturn = !found;
            }
            encoder.write(QByteArrayView(input.data() + start, textEnd - start));
            if (found) {
                encoder.write("\n");
                ++newlines;
                lineOpen = false;
                start = end + 1;
            } else {
                lineOpen = lineOpen || end > start;
                start = end;
            }
        }
        carried = n - c.consumed;
        std::memmove(input.data(), input.data() + c.consumed, static_cast<size_t>(carried));
        base += c.consumed;
        if (!more)
            break;
    }
    if (pendingReturn)
        encoder.write("\r");
    // A final line break starts no line; a last line without one is ended as every other.
    if (lineOpen || pendingReturn)
        encoder.write("\n");
    encoder.finish();
    return std::nullopt;
}

} // namespace sealbook::notes_stream
