// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace sealbook {
struct CodecKernels;
struct StrongParameters;
} // namespace sealbook

// sealbook-notes' decode and encode, piece by piece in bounded memory, apart from the command so
// they can be tested and fuzzed against the whole-file conversions of NotesText.
namespace sealbook::notes_stream {

// Fills buffer with up to capacity bytes; 0 at the end of the input. Throws on a read error.
using ReadFn = std::function<qsizetype(char* buffer, qsizetype capacity)>;
using WriteFn = std::function<void(QByteArrayView bytes)>;

struct Options {
    qsizetype readBytes = qsizetype{256} << 10;  // one read
    qsizetype writeBytes = qsizetype{256} << 10; // output gathered before it is written
    const CodecKernels* kernels = nullptr;       // the fastest set when null
};

struct DecodeOutcome {
    bool verified = false;
    qsizetype replaced = 0; // lone surrogates written as U+FFFD
};

// Hands over the next piece of the input, which stays valid until the next call; an empty piece
// at the end. Throws on a read error.
using PieceFn = std::function<QByteArrayView()>;

// Decodes a notes file with CodeKey. With write, the decoded lines go to it as UTF-8, each
// followed by "\n", a lone surrogate as U+FFFD; without, the lines are only checked. Decoding
// stops at the first line that fails its check; whatever was written must then be thrown away.
DecodeOutcome decodeToUtf8(const ReadFn& read, const WriteFn* write, const Options& options = {});
// The same for input that is already in memory (a mapped file), without copying it.
DecodeOutcome decodeToUtf8(const PieceFn& next, const WriteFn* write, const Options& options = {});

// Where strict UTF-8 is first broken: the offset of the byte and its 1-based line.
struct Utf8Error {
    qsizetype offset = 0;
    qsizetype line = 0;
};

// Reads UTF-8 text. With write, codes its lines with CodeKey into the bytes of a notes file and
// hands them to it; without, only checks the text. Lines end at "\n", a "\r" before it is
// dropped and a final line break starts no line. Returns the first byte that breaks strict
// UTF-8, if any; whatever was written must then be thrown away.
std::optional<Utf8Error> encodeFromUtf8(const ReadFn& read, const WriteFn* write,
                                        const Options& options = {});

// Decodes a strong notes file with the password. Text goes to write (when given) as soon as its
// chunk is authenticated, never before: on a wrong password or damage, what was written is the
// authenticated beginning of the text at most. False then. Throws StrongHeaderError when the
// header is refused.
bool decodeStrong(const PieceFn& next, QStringView password, const WriteFn* write);

// encodeFromUtf8 for the strong coding: the same strict UTF-8 and the same lines (each then
// stored followed by "\n"), coded into a strong file handed to write, with the parameters given.
std::optional<Utf8Error> encodeStrongFromUtf8(const ReadFn& read, QStringView password,
                                              const StrongParameters& parameters,
                                              const WriteFn& write, const Options& options = {});

} // namespace sealbook::notes_stream
