// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/NotesCodec.h"
#include "core/Secrets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

// The strong coding of a notes file: a short header, a key stretched from the password with
// Argon2id, and the text as UTF-8 in libsodium's secretstream (XChaCha20-Poly1305) chunks. Every
// byte is authenticated, so a wrong password, a changed byte, a cut or reordered file are all
// refused alike. Only libsodium's primitives, called as its documentation says; docs/ describes
// the format byte by byte.
namespace sealbook {

// How a notes file is coded. Classic is the program's original coding and the default.
enum class NotesCoding { Classic, Strong };

// The first bytes of a strong file. Read as the first stored value of a classic file they give
// 0x54534253, far above the largest value a classic writer stores for a code unit
// (65535 * 22 + 49) and not negative like a check value: no classic file begins so.
inline constexpr std::array<char, 8> StrongMagic = {'S', 'B', 'S', 'T', 'R', 'O', 'N', 'G'};
inline constexpr std::uint8_t StrongVersion = 1;
inline constexpr qsizetype StrongSaltBytes = 16;   // crypto_pwhash_SALTBYTES
inline constexpr qsizetype StrongStreamBytes = 24; // crypto_secretstream_..._HEADERBYTES
inline constexpr qsizetype StrongTagBytes = 17;    // crypto_secretstream_..._ABYTES
// magic, version, salt size, passes, memory, chunk size, salt, stream header.
inline constexpr qsizetype StrongHeaderBytes = 8 + 1 + 1 + 4 + 4 + 4 + 16 + 24;

// The key stretching's cost and the chunk size, as a header stores them.
struct StrongParameters {
    std::uint32_t passes = 3;               // Argon2id iterations (opslimit)
    std::uint32_t memoryKiB = 128u * 1024u; // Argon2id memory in KiB (memlimit / 1024)
    std::uint32_t chunkBytes = 64u * 1024u; // text bytes per chunk; the last one may be shorter
};

// What a header may ask for, checked before any work is done, so a planted file can neither
// make the program allocate gigabytes nor spin for minutes. Passes times memory bounds the
// stretching's time: 2 GiB of it take about three seconds on the machines measured.
inline constexpr std::uint32_t StrongMaxMemoryKiB = 1024u * 1024u; // 1 GiB
inline constexpr std::uint32_t StrongMinMemoryKiB = 8;             // libsodium's least
inline constexpr std::uint32_t StrongMaxPasses = 32;
inline constexpr std::uint64_t StrongMaxWorkKiB = std::uint64_t{2} * 1024u * 1024u; // 2 GiB
inline constexpr std::uint32_t StrongMaxChunkBytes = 1u << 20;

// The parameters of every strong file written from now on. The defaults were chosen by
// measurement (docs/notes-formats.md); tests write small ones to keep the stretching quick,
// which readers accept like any others within the ceilings.
extern StrongParameters StrongSaveParameters;

// Strong when the bytes begin with the strong magic; anything else is read as classic.
NotesCoding notesCodingOf(QByteArrayView firstBytes);

// A strong header that cannot be used: an unknown version, a wrong salt size, or parameters
// beyond the ceilings. what() gives the reason in plain words.
class StrongHeaderError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct StrongHeader {
    std::uint8_t version = StrongVersion;
    StrongParameters parameters;
    std::array<unsigned char, StrongSaltBytes> salt{};
    std::array<unsigned char, StrongStreamBytes> stream{};
};

// Reads and checks a header from the first StrongHeaderBytes bytes. Throws StrongHeaderError
// with the reason; nothing is allocated or derived before every check passed.
StrongHeader parseStrongHeader(QByteArrayView bytes);
// Throws StrongHeaderError when the parameters are beyond the ceilings.
void checkStrongParameters(const StrongParameters& parameters);

// The Argon2id key of a password and header: 32 bytes of guarded memory.
GuardedBytes strongKey(QStringView password, const StrongHeader& header);

// Codes text handed over in pieces into a strong file, in bounded memory (one chunk). The header
// is handed to the sink when the encoder is made, with a fresh random salt and stream header.
class StrongEncoder final {
public:
    using Sink = std::function<void(QByteArrayView bytes)>;
    StrongEncoder(QStringView password, const StrongParameters& parameters, Sink sink);
    ~StrongEncoder();
    StrongEncoder(const StrongEncoder&) = delete;
    StrongEncoder& operator=(const StrongEncoder&) = delete;

    // More of the text's UTF-8 bytes.
    void write(QByteArrayView text);
    // The last chunk, marked final: a file without it is refused as cut.
    void finish();

private:
    struct State;
    std::unique_ptr<State> m;
};

// Decodes a strong file handed over in pieces of any size, in bounded memory (one chunk), and
// hands on only text that was authenticated: never a byte of a chunk that failed.
class StrongDecoder final {
public:
    using Sink = std::function<void(QByteArrayView text)>;
    explicit StrongDecoder(QStringView password);
    ~StrongDecoder();
    StrongDecoder(const StrongDecoder&) = delete;
    StrongDecoder& operator=(const StrongDecoder&) = delete;

    // Takes the next piece. False once the file is found wrong (wrong password or damage):
    // nothing after that is handed on. Throws StrongHeaderError when the header is refused.
    bool feed(QByteArrayView piece, const Sink& sink);
    // End of file: true when the final chunk came and nothing followed it.
    bool finish(const Sink& sink);

private:
    struct State;
    std::unique_ptr<State> m;
};

// The whole notes as the store codes them: each line as UTF-8 followed by "\n" (a lone
// surrogate, which UTF-8 cannot carry, as U+FFFD), in chunks handed to the sink.
void encodeStrongNotes(const QStringList& lines, QStringView password,
                       const StrongParameters& parameters, const NotesSink& sink);
// Decodes a whole strong file; the receiver gets the lines only once every chunk was
// authenticated, so nothing of a damaged file is handed over. False for a wrong password or
// any damage. Throws StrongHeaderError when the header is refused.
bool decodeStrongNotes(QByteArrayView data, QStringView password, const LineReceiver& receiver);

} // namespace sealbook
