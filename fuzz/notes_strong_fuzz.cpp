// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a strong notes file: the header reader refuses what it must with a reason and
// never crashes; the chunk reader, fed the same bytes whole or cut into pieces, reaches the same
// verdict and hands on the same text, never more text than the file holds, and nothing at all
// when the file is refused.
#include "core/NotesStrong.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The password of the seed corpus (the known-answer file of the tests).
const QString kPassword = QStringLiteral("Passw\u00F6rd \U0001F511");

struct Outcome {
    bool verified = false;
    bool refused = false;
    QByteArray text;
};

Outcome decodeInPieces(QByteArrayView file, std::size_t piece) {
    using namespace sealbook;
    Outcome outcome;
    const StrongDecoder::Sink sink = [&outcome](QByteArrayView text) { outcome.text.append(text); };
    try {
        StrongDecoder decoder(kPassword);
        bool going = true;
        for (qsizetype at = 0; going && at < file.size(); at += static_cast<qsizetype>(piece))
            going = decoder.feed(file.sliced(at, std::min<qsizetype>(static_cast<qsizetype>(piece),
                                                                     file.size() - at)),
                                 sink);
        outcome.verified = going && decoder.finish(sink);
    } catch (const StrongHeaderError&) {
        outcome.refused = true;
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook;
    const QByteArrayView file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (file.size() >= StrongHeaderBytes && notesCodingOf(file) == NotesCoding::Strong) {
        try {
            const StrongHeader header = parseStrongHeader(file);
            // Within the ceilings, but the stretching is kept cheap here so the fuzzer spends its
            // time on the readers: the ceilings themselves are checked before this point.
            if (header.parameters.memoryKiB > 64 || header.parameters.passes > 2)
                return 0;
        } catch (const StrongHeaderError& error) {
            if (*error.what() == '\0')
                std::abort(); // a refusal always gives its reason
            return 0;
        }
    }
    const Outcome whole = decodeInPieces(file, file.isEmpty() ? 1 : file.size());
    const Outcome pieces = decodeInPieces(file, 1 + size % 37);
    if (whole.verified != pieces.verified || whole.refused != pieces.refused ||
        whole.text != pieces.text)
        std::abort();
    if (whole.text.size() > file.size() || (whole.refused && !whole.text.isEmpty()))
        std::abort();
    return 0;
}
