// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "core/Secrets.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace sealbook {

// The line check. Fixed forever: changing any of these makes every existing notes file
// unreadable (the golden notes files in the tests hold them in place).
inline constexpr int CheckModulus = 251;
inline constexpr std::int32_t CheckOffset = 1009;
// A permutation of the residues 0 .. CheckModulus - 1, drawn once from a seeded shuffle.
inline constexpr std::array<std::uint8_t, CheckModulus> CheckTable = {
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

// The value that closes an empty line, and that the reader takes at end of file.
inline constexpr std::int32_t kEmptyLineValue = -CheckOffset;

// The password in use. The store sets it before every read and save; it is never empty while
// coding. Every line starts again at its first unit.
extern QString CodeKey;

// Back to the state at program start: no password.
void resetCodecState();

// Always negative. Equals -CheckOffset - S for the line's check sum S whenever that value fits
// in 32 bits; longer lines saturate at the smallest 32-bit value instead of wrapping.
std::int32_t LineCheckValue(QStringView line);

// Codes the lines with CodeKey into the whole content of a notes file.
// Throws std::invalid_argument when CodeKey is empty.
QByteArray EncodeNotes(const QStringList& lines);

// The same, handing the file's content over in pieces, in order.
using NotesSink = std::function<void(QByteArrayView piece)>;
void EncodeNotes(const QStringList& lines, const NotesSink& sink);

// Reads the stored value at byteOffset (advancing it by 4), or returns the empty-line value and
// leaves byteOffset alone when no whole value is left.
std::int32_t ReadStoredValue(QByteArrayView data, qsizetype& byteOffset);

// Decodes a whole notes file with CodeKey, handing each line to the receiver in order; true when
// every line passed its check. Stops after handing over the first line that fails.
// Throws std::invalid_argument when CodeKey is empty.
using LineReceiver = std::function<void(QString&& line)>;
bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver);

// The same two with a chosen set of inner loops instead of the fastest one, for the benchmark.
struct CodecKernels;
QByteArray EncodeNotes(const QStringList& lines, const CodecKernels& kernels);
bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver, const CodecKernels& kernels);

// Decodes a notes file handed over in pieces of any size, cut anywhere (even inside a stored
// value), in bounded memory, carrying the key position, the check sum and a partial value from
// one piece to the next. The one decoder of the notes format: DecodeNotes feeds it the whole
// file. Takes CodeKey when built; throws std::invalid_argument when it is empty.
class NotesDecoder final {
public:
    // Receives each line as one or more runs of code units, then its end with the verdict of
    // its check. The units are only valid during the call.
    class Sink {
    public:
        // Memory for a whole line of n units, offered before the line is decoded: the decoder
        // writes the line there instead of handing it to units(). Null to have it handed over.
        virtual char16_t* lineMemory([[maybe_unused]] qsizetype n) { return nullptr; }
        virtual void units(const char16_t* units, qsizetype n) = 0;
        virtual void lineEnd(bool passed) = 0;

    protected:
        ~Sink() = default;
    };

    NotesDecoder();
    explicit NotesDecoder(const CodecKernels& kernels);

    // Decodes the next piece. False once a line has failed its check: that line was handed
    // over, nothing after it is decoded, and further pieces are ignored.
    bool feed(QByteArrayView piece, Sink& sink);
    // End of file: a line left open is closed by the empty-line value, 1 to 3 trailing bytes
    // are ignored. True when every line passed.
    bool finish(Sink& sink);

private:
    void decodeValues(const char* values, qsizetype count, Sink& sink);
    void continueLine(const char* values, qsizetype count);
    std::int32_t decodeOne(std::int32_t value);
    void closeLine(std::int32_t value, Sink& sink);

    const CodecKernels* m_kernels;
    WipedVector<char16_t> m_key;   // the password repeated, an even number of units
    WipedVector<char16_t> m_units; // decoded text
    char16_t* m_out = nullptr;     // where the open line's units go: m_units or the sink's memory
    qsizetype m_fill = 0;
    qsizetype m_position = 0; // units of the open line decoded so far
    std::uint64_t m_sum = 0;
    char m_partial[4] = {};
    int m_partialCount = 0;
    bool m_failed = false;
};

// Codes lines handed over as runs of code units, cut anywhere: what EncodeNotes does with a
// list of lines, in bounded memory. Takes CodeKey when built; throws std::invalid_argument when
// it is empty.
class NotesEncoder final {
public:
    NotesEncoder();
    explicit NotesEncoder(const CodecKernels& kernels);

    // Codes n more units of the open line into out, which takes 4 * n bytes.
    void units(const char16_t* units, qsizetype n, char* out);
    // Closes the open line (possibly empty): its check value, 4 bytes, into out.
    void endLine(char* out);

private:
    const CodecKernels* m_kernels;
    WipedVector<char16_t> m_key;
    qsizetype m_position = 0;
    std::uint64_t m_sum = 0;
};

} // namespace sealbook
