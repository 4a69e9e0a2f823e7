// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesStrong.h"

#include "text/Utf8.h"

#include <QString>

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace sealbook {

// Encrypts and decrypts notes as a header followed by authenticated chunks, under a key stretched
// from the password. Encoding sends the header to a sink first, then gathers text in a one-chunk
// buffer that is encrypted whenever it fills; finish() must come last, as it writes the
// final-tagged chunk. Decoding runs the same path backwards: it collects the header, checks it,
// derives the key, then opens chunks in order. Both sides keep the cipher stream in guarded memory
// and feed the raw header into the first chunk's authentication. The whole-notes functions wrap
// these two and convert between lines and newline-separated UTF-8.
static_assert(StrongSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(StrongStreamBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(StrongTagBytes == crypto_secretstream_xchacha20poly1305_ABYTES);

StrongParameters StrongSaveParameters;

namespace {

constexpr std::size_t KeyBytes = crypto_secretstream_xchacha20poly1305_KEYBYTES;
using StreamState = crypto_secretstream_xchacha20poly1305_state;

// Goes through unsigned char so that a byte of 0x80 or more is not sign-extended. The bytes 00 00
// 02 00 give 2 << 16 = 131072, whatever the machine's own byte order.
std::uint32_t readLittle32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
}

void appendLittle32(QByteArray& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

// The order here must match the fixed offsets parseStrongHeader reads. The result is
// StrongHeaderBytes long, 62, and the same bytes are later authenticated with the first chunk.
QByteArray headerBytes(const StrongHeader& header) {
    QByteArray out(StrongMagic.data(), static_cast<qsizetype>(StrongMagic.size()));
    out.append(static_cast<char>(header.version));
    out.append(static_cast<char>(StrongSaltBytes));
    appendLittle32(out, header.parameters.passes);
    appendLittle32(out, header.parameters.memoryKiB);
    appendLittle32(out, header.parameters.chunkBytes);
    out.append(reinterpret_cast<const char*>(header.salt.data()), StrongSaltBytes);
    out.append(reinterpret_cast<const char*>(header.stream.data()), StrongStreamBytes);
    return out;
}

// The stream's state holds a key derived from the password's: guarded memory too.
class GuardedStream final {
public:
    GuardedStream() : m_memory(sizeof(StreamState)) {}
    StreamState* get() { return reinterpret_cast<StreamState*>(m_memory.data()); }

private:
    GuardedBytes m_memory;
};

} // namespace

// Fewer than eight bytes, an empty file included, cannot hold the magic and so count as classic.
NotesCoding notesCodingOf(QByteArrayView firstBytes) {
    const auto magic = QByteArrayView(StrongMagic.data(), qsizetype(StrongMagic.size()));
    return firstBytes.startsWith(magic) ? NotesCoding::Strong : NotesCoding::Classic;
}

// Runs on both sides: before an encoder writes anything and on each header read, so the writer
// cannot produce parameters its own reader would refuse.
void checkStrongParameters(const StrongParameters& p) {
    const auto fail = [](const std::string& reason) { throw StrongHeaderError(reason); };
    if (p.memoryKiB > StrongMaxMemoryKiB)
        fail("the key stretching asks for " + std::to_string(p.memoryKiB / 1024) +
             " MiB of memory, beyond the ceiling of " + std::to_string(StrongMaxMemoryKiB / 1024) +
             " MiB");
    if (p.memoryKiB < StrongMinMemoryKiB)
        fail("the key stretching asks for " + std::to_string(p.memoryKiB) +
             " KiB of memory, below libsodium's least of 8 KiB");
    if (p.passes < 1 || p.passes > StrongMaxPasses)
        fail("the key stretching asks for " + std::to_string(p.passes) + " passes; from 1 to " +
             std::to_string(StrongMaxPasses) + " are accepted");
    // The separate limits would together still allow 32 passes over 1 GiB. The product narrows
    // that: 1 GiB may have at most 2 passes, and 32 passes at most 64 MiB. The default, 3 passes
    // over 128 MiB, comes to 384 MiB.
    if (std::uint64_t{p.passes} * p.memoryKiB > StrongMaxWorkKiB)
        fail("the key stretching asks for " + std::to_string(p.passes) + " passes over " +
             std::to_string(p.memoryKiB / 1024) + " MiB, beyond the ceiling of " +
             std::to_string(StrongMaxWorkKiB / 1024) + " MiB in all");
    // Zero must be refused: the encoder's write loop would take no bytes in each round and never
    // end.
    if (p.chunkBytes < 1 || p.chunkBytes > StrongMaxChunkBytes)
        fail("chunks of " + std::to_string(p.chunkBytes) + " bytes; from 1 to " +
             std::to_string(StrongMaxChunkBytes) + " are accepted");
}

StrongHeader parseStrongHeader(QByteArrayView bytes) {
    // The length is checked before any field is touched, which keeps all the fixed offsets below
    // inside the bytes given.
    if (bytes.size() < StrongHeaderBytes || notesCodingOf(bytes) != NotesCoding::Strong)
        throw StrongHeaderError("the strong header is cut short");
    const char* p = bytes.data() + StrongMagic.size();
    StrongHeader header;
    header.version = static_cast<std::uint8_t>(p[0]);
    if (header.version != StrongVersion)
        throw StrongHeaderError("unknown format version " + std::to_string(header.version) +
                                " (this program reads version " + std::to_string(StrongVersion) +
                                ")");
    const auto saltSize = static_cast<std::uint8_t>(p[1]);
    if (saltSize != StrongSaltBytes)
        throw StrongHeaderError("a salt of " + std::to_string(saltSize) + " bytes; it must have " +
                                std::to_string(StrongSaltBytes));
    // Offsets count from the end of the magic: version at 0, salt size at 1, the three numbers at
    // 2, 6 and 10, the salt at 14 and the stream header at 30.
    header.parameters.passes = readLittle32(p + 2);
    header.parameters.memoryKiB = readLittle32(p + 6);
    header.parameters.chunkBytes = readLittle32(p + 10);
    checkStrongParameters(header.parameters);
    std::memcpy(header.salt.data(), p + 14, StrongSaltBytes);
    std::memcpy(header.stream.data(), p + 14 + StrongSaltBytes, StrongStreamBytes);
    return header;
}

namespace {

GuardedBytes keyFrom(const GuardedBytes& password, const StrongHeader& header) {
    checkStrongParameters(header.parameters); // never stretch beyond the ceilings
    GuardedBytes key(KeyBytes);
    // The algorithm is named outright instead of taking the library's default. The header stores
    // no algorithm, so another choice here would give another key and leave existing files
    // unreadable.
    if (::crypto_pwhash(key.data(), KeyBytes, reinterpret_cast<const char*>(password.data()),
                        password.size(), header.salt.data(), header.parameters.passes,
                        std::size_t{header.parameters.memoryKiB} * 1024u,
                        crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::bad_alloc(); // libsodium's only failure with parameters in range
    return key;
}

} // namespace

// Ends in the same keyFrom the decoder uses, on the same guarded UTF-8 form of the password, so
// writer and reader arrive at the same key.
GuardedBytes strongKey(QStringView password, const StrongHeader& header) {
    initSodium();
    return keyFrom(guardedUtf8(password), header);
}

// ---- Encoder ----

struct StrongEncoder::State {
    GuardedStream stream;
    Sink sink;
    QByteArray header; // authenticated with the first chunk
    bool first = true;
    bool finished = false;
    std::size_t chunkBytes = 0;
    WipedVector<unsigned char> plain;
    // Bytes of plain waiting to be encrypted. A full buffer is pushed at once, so between calls
    // this stays below chunkBytes.
    std::size_t fill = 0;
    std::vector<unsigned char> cipher;

    // Encrypts the first fill bytes of plain into fill + StrongTagBytes bytes and empties the
    // buffer. The sink sees a view of cipher, which the next push overwrites, so it must use or
    // copy the bytes before it returns.
    void push(unsigned char tag) {
        unsigned long long written = 0;
        // Only the first chunk carries the header as additional data. A changed header byte that
        // still parses therefore makes that chunk fail to open.
        const auto* ad =
            first ? reinterpret_cast<const unsigned char*>(header.constData()) : nullptr;
        const auto adBytes = first ? static_cast<unsigned long long>(header.size()) : 0u;
        ::crypto_secretstream_xchacha20poly1305_push(stream.get(), cipher.data(), &written,
                                                     plain.data(), fill, ad, adBytes, tag);
        first = false;
        fill = 0;
        sink(QByteArrayView(reinterpret_cast<const char*>(cipher.data()),
                            static_cast<qsizetype>(written)));
    }
};

// The order matters: the salt must be drawn before the key is derived from it, and init_push fills
// in the stream header, so the header can be serialised only afterwards. The sink is first called
// on the last line; refused parameters or a failed stretching leave it without a byte.
StrongEncoder::StrongEncoder(QStringView password, const StrongParameters& parameters, Sink sink)
    : m(std::make_unique<State>()) {
    checkStrongParameters(parameters);
    StrongHeader header;
    header.parameters = parameters;
    ::randombytes_buf(header.salt.data(), header.salt.size());
    const GuardedBytes key = strongKey(password, header);
    ::crypto_secretstream_xchacha20poly1305_init_push(m->stream.get(), header.stream.data(),
                                                      key.data());
    m->header = headerBytes(header);
    m->sink = std::move(sink);
    m->chunkBytes = parameters.chunkBytes;
    m->plain.resize(m->chunkBytes);
    m->cipher.resize(m->chunkBytes + StrongTagBytes);
    m->sink(m->header);
}

StrongEncoder::~StrongEncoder() = default;

// Text need not arrive in chunk-sized pieces. With 65536-byte chunks, a first piece of 100000
// bytes sends one full chunk and leaves 34464 bytes in the buffer.
void StrongEncoder::write(QByteArrayView text) {
    if (m->finished)
        throw std::logic_error("strong encoder: write after finish");
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    auto left = static_cast<std::size_t>(text.size());
    while (left > 0) {
        const std::size_t take = std::min(left, m->chunkBytes - m->fill);
        std::memcpy(m->plain.data() + m->fill, bytes, take);
        m->fill += take;
        bytes += take;
        left -= take;
        if (m->fill == m->chunkBytes)
            m->push(0); // crypto_secretstream_xchacha20poly1305_TAG_MESSAGE
    }
}

// Pushes a final chunk even when the buffer is empty: text of exactly 65536 bytes becomes one full
// chunk plus a final one of 17 bytes, and no text at all gives a 79-byte file. A second call after
// success does nothing.
void StrongEncoder::finish() {
    if (m->finished)
        return;
    m->push(crypto_secretstream_xchacha20poly1305_TAG_FINAL);
    m->finished = true;
}

// ---- Decoder ----

struct StrongDecoder::State {
    GuardedBytes password; // until the header has given the key
    // The header exactly as read. It is kept after parsing because the first chunk is
    // authenticated against these bytes.
    QByteArray header;
    GuardedStream stream;
    bool ready = false;
    // Stays set once set: feed then takes nothing more and finish returns false.
    bool failed = false;
    bool done = false;
    bool first = true;
    std::vector<unsigned char> cipher;
    std::size_t fill = 0;
    WipedVector<unsigned char> plain;

    explicit State(QStringView text) : password(guardedUtf8(text)) {}

    // Called once, when the header is complete. A refused header leaves through StrongHeaderError
    // before any stretching.
    void start() {
        const StrongHeader parsed = parseStrongHeader(header);
        GuardedBytes key = keyFrom(password, parsed);
        // The key is all that is needed from here on, so the password is let go before any text is
        // decoded.
        password = GuardedBytes(0);
        // A wrong password is not noticed here; it shows when the first chunk fails its
        // authentication.
        if (::crypto_secretstream_xchacha20poly1305_init_pull(stream.get(), parsed.stream.data(),
                                                              key.data()) != 0) {
            failed = true;
            return;
        }
        // The size of cipher then serves feed as the length of a full encrypted chunk, 65553 bytes
        // for 65536 of text.
        cipher.resize(parsed.parameters.chunkBytes + StrongTagBytes);
        plain.resize(parsed.parameters.chunkBytes);
        ready = true;
    }

    // One whole chunk, or the last, shorter one: from the buffer, or straight from the input when
    // it holds the chunk whole, which spares a copy of every byte of a large file.
    void pull(const Sink& sink) { pull(cipher.data(), fill, sink); }
    void pull(const unsigned char* chunk, std::size_t size, const Sink& sink) {
        unsigned long long got = 0;
        unsigned char tag = 0;
        const auto* ad =
            first ? reinterpret_cast<const unsigned char*>(header.constData()) : nullptr;
        const auto adBytes = first ? static_cast<unsigned long long>(header.size()) : 0u;
        // A remainder shorter than the 17 bytes of overhead fails here too. The stream's other
        // tags, push and rekey, are refused even when authentic, since the encoder writes neither.
        if (::crypto_secretstream_xchacha20poly1305_pull(stream.get(), plain.data(), &got, &tag,
                                                         chunk, size, ad, adBytes) != 0 ||
            (tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE &&
             tag != crypto_secretstream_xchacha20poly1305_TAG_FINAL)) {
            failed = true;
            return;
        }
        first = false;
        fill = 0;
        if (got > 0)
            sink(QByteArrayView(reinterpret_cast<const char*>(plain.data()),
                                static_cast<qsizetype>(got)));
        // The text is wiped as soon as the sink returns, so a sink that wants to keep it must copy
        // it.
        wipe(plain.data(), static_cast<std::size_t>(got));
        done = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
    }
};

StrongDecoder::StrongDecoder(QStringView password) : m(std::make_unique<State>(password)) {}

StrongDecoder::~StrongDecoder() = default;

// Goes through three stages as bytes arrive: header, chunks, then nothing more allowed. After the
// header, 200000 bytes with 65553-byte chunks open three chunks straight from the input and leave
// 3341 bytes buffered for the next piece or for finish.
bool StrongDecoder::feed(QByteArrayView piece, const Sink& sink) {
    while (!piece.isEmpty() && !m->failed) {
        if (m->done) {
            m->failed = true; // bytes after the final chunk: not what was written
            break;
        }
        if (!m->ready) {
            // Takes no more than the header still lacks, so the first chunk's bytes stay in piece.
            // In pieces of 10 bytes, the seventh gives 2 to the header and 8 to the chunk.
            const qsizetype take = std::min(piece.size(), StrongHeaderBytes - m->header.size());
            m->header.append(piece.first(take));
            piece = piece.sliced(take);
            if (m->header.size() == StrongHeaderBytes)
                m->start();
            continue;
        }
        // The shortcut needs an empty buffer: otherwise the current chunk began in an earlier
        // piece, and reading from here would start in its middle.
        if (m->fill == 0 && static_cast<std::size_t>(piece.size()) >= m->cipher.size()) {
            m->pull(reinterpret_cast<const unsigned char*>(piece.data()), m->cipher.size(), sink);
            piece = piece.sliced(static_cast<qsizetype>(m->cipher.size()));
            continue;
        }
        const std::size_t take =
            std::min(static_cast<std::size_t>(piece.size()), m->cipher.size() - m->fill);
        std::memcpy(m->cipher.data() + m->fill, piece.data(), take);
        m->fill += take;
        piece = piece.sliced(static_cast<qsizetype>(take));
        if (m->fill == m->cipher.size())
            m->pull(sink);
    }
    return !m->failed;
}

// Opens what is left in the buffer as the short last chunk. Input that ended inside the header
// never became ready and is refused.
bool StrongDecoder::finish(const Sink& sink) {
    if (m->failed || !m->ready)
        return false;
    // A file cut at a chunk boundary ends without its final chunk.
    if (!m->done && m->fill > 0)
        m->pull(sink);
    return !m->failed && m->done;
}

// ---- Whole notes ----

void encodeStrongNotes(const QStringList& lines, QStringView password,
                       const StrongParameters& parameters, const NotesSink& sink) {
    StrongEncoder encoder(password, parameters, sink);
    // Each line through one reused buffer that is wiped when let go: the text is private.
    WipedVector<char> utf8;
    for (const QString& line : lines) {
        const auto units = static_cast<std::size_t>(line.size());
        // One UTF-16 unit needs at most 3 bytes of UTF-8, as a surrogate pair takes 4 for its two
        // units; the extra byte is for the newline. A line of 100 units thus asks for 301 bytes.
        // The buffer only grows.
        if (utf8.size() < units * 3 + 1)
            utf8.resize(units * 3 + 1);
        const utf8::Encoded encoded =
            utf8::encode(reinterpret_cast<const char16_t*>(line.utf16()), units, utf8.data());
        utf8[encoded.produced] = '\n';
        encoder.write(QByteArrayView(utf8.data(), static_cast<qsizetype>(encoded.produced + 1)));
    }
    encoder.finish();
}

bool decodeStrongNotes(QByteArrayView data, QStringView password, const LineReceiver& receiver) {
    StrongDecoder decoder(password);
    WipedVector<char> text;
    // Copies each chunk's text, because the decoder wipes its own buffer after the call.
    const StrongDecoder::Sink gather = [&text](QByteArrayView plain) {
        text.insert(text.end(), plain.begin(), plain.end());
    };
    if (!decoder.feed(data, gather) || !decoder.finish(gather))
        return false;
    // No UTF-8 sequence yields more units than it has bytes, so the text's size is enough; the
    // extra unit keeps the buffer non-empty for an empty text.
    WipedVector<char16_t> units(text.size() + 1);
    const utf8::Decoded decoded = utf8::decode(reinterpret_cast<const unsigned char*>(text.data()),
                                               text.size(), units.data());
    // Authenticated but not what the writer makes: refused like any damage.
    if (decoded.invalidAt)
        return false;
    QStringList lines;
    qsizetype start = 0;
    const auto count = static_cast<qsizetype>(decoded.produced);
    for (qsizetype i = 0; i < count; ++i) {
        if (units[static_cast<std::size_t>(i)] == u'\n') {
            lines.append(QString(reinterpret_cast<const QChar*>(units.data() + start), i - start));
            start = i + 1;
        }
    }
    // Takes a last line that lacks its newline. "a\n" gives one line, not a second empty one,
    // while "a\n\nb" gives "a", an empty line and "b".
    if (start < count)
        lines.append(QString(reinterpret_cast<const QChar*>(units.data() + start), count - start));
    for (QString& line : lines)
        receiver(std::move(line));
    return true;
}

} // namespace sealbook
