// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesCodec.h"

#include "core/NotesCodecKernels.h"
#include "core/Secrets.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace sealbook {

namespace {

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
static_assert(isPermutationOfResidues(CheckTable));

inline const char16_t* unitsOf(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

// The password repeated to a whole number of copies at least a few thousand units long. Every
// line starts at the password's first unit, so a line's units and their key units run side by
// side in one plain loop without a wrap-around inside it. Hundreds of copies of the password:
// wiped when freed.
WipedVector<char16_t> repeatedKey() {
    if (CodeKey.isEmpty())
        throw std::invalid_argument("notes codec: CodeKey is empty");
    constexpr qsizetype kMinimumLength = 4096;
    const qsizetype keyLength = CodeKey.size();
    qsizetype copies = std::max<qsizetype>(1, (kMinimumLength + keyLength - 1) / keyLength);
    // An even period keeps every run of a long line starting at an odd position, so the runs'
    // check sums add up.
    if (copies * keyLength % 2 != 0)
        ++copies;
    WipedVector<char16_t> units;
    units.reserve(static_cast<size_t>(copies * keyLength));
    for (qsizetype i = 0; i < copies; ++i)
        units.insert(units.end(), unitsOf(CodeKey), unitsOf(CodeKey) + keyLength);
    return units;
}

class KeyStream final {
public:
    KeyStream() : m_units(repeatedKey()) {}
    const char16_t* units() const { return m_units.data(); }
    qsizetype period() const { return static_cast<qsizetype>(m_units.size()); }

private:
    WipedVector<char16_t> m_units;
};

// The check term of the unit at 0-based index i of its line.
inline std::uint64_t checkTerm(char16_t unit, qsizetype i) {
    const int r = unit % CheckModulus;
    return i % 2 == 0 ? CheckTable[r] : r; // index 0 is position 1, odd
}

// Gathers the runs of each decoded line into one string for the receiver of DecodeNotes.
class LineCollector final : public NotesDecoder::Sink {
public:
    explicit LineCollector(const LineReceiver& receiver) : m_receiver(receiver) {}

    char16_t* lineMemory(qsizetype n) override {
        m_line = QString(n, Qt::Uninitialized);
        return reinterpret_cast<char16_t*>(m_line.data());
    }
    // A line cut by the end of a piece comes in runs.
    void units(const char16_t* units, qsizetype n) override {
        m_line.append(reinterpret_cast<const QChar*>(units), n);
    }
    void lineEnd(bool) override {
        m_receiver(std::move(m_line));
        m_line = QString();
    }

private:
    const LineReceiver& m_receiver;
    QString m_line;
};

} // namespace

QString CodeKey;
// The last password used stays in memory until the end, and no longer.
static const WipedOnExit<QString> wipeCodeKeyAtExit(CodeKey);

void resetCodecState() {
    wipe(CodeKey);
}

std::int32_t LineCheckValue(QStringView line) {
    return checkValueOf(bestKernels().checkSum(line.utf16(), line.size()));
}

void EncodeNotes(const QStringList& lines, const NotesSink& sink) {
    const KeyStream key;
    // Coded in pieces of about a megabyte through one reused buffer: big notes never need a
    // second copy of the whole file in memory, whose fresh pages cost more than the coding.
    constexpr qsizetype kPieceBytes = qsizetype{1} << 20;
    QByteArray piece;
    qsizetype first = 0;
    while (first < lines.size()) {
        qsizetype last = first;
        qsizetype bytes = 0;
        do {
            bytes += (lines[last].size() + 1) * 4;
            ++last;
        } while (last < lines.size() && bytes + (lines[last].size() + 1) * 4 <= kPieceBytes);
        piece.resize(bytes);
        bestKernels().encodeLines(lines.constData() + first, last - first, key.units(),
                                  key.period(), piece.data());
        sink(QByteArrayView(piece.constData(), bytes));
        first = last;
    }
}

QByteArray EncodeNotes(const QStringList& lines) {
    return EncodeNotes(lines, bestKernels());
}

QByteArray EncodeNotes(const QStringList& lines, const CodecKernels& kernels) {
    const KeyStream key;
    qsizetype valueCount = 0;
    for (const QString& line : lines)
        valueCount += line.size() + 1;
    QByteArray out(valueCount * 4, Qt::Uninitialized);
    kernels.encodeLines(lines.constData(), lines.size(), key.units(), key.period(), out.data());
    return out;
}

std::int32_t ReadStoredValue(QByteArrayView data, qsizetype& byteOffset) {
    if (data.size() - byteOffset < 4)
        return kEmptyLineValue;
    const std::int32_t value = loadValue(data.data() + byteOffset);
    byteOffset += 4;
    return value;
}

bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver) {
    return DecodeNotes(data, receiver, bestKernels());
}

bool DecodeNotes(QByteArrayView data, const LineReceiver& receiver, const CodecKernels& kernels) {
    NotesDecoder decoder(kernels);
    LineCollector lines(receiver);
    // In pieces, so the decoder's buffer stays small whatever the size of the file.
    constexpr qsizetype kPieceBytes = qsizetype{1} << 18;
    for (qsizetype offset = 0; offset < data.size(); offset += kPieceBytes) {
        if (!decoder.feed(data.sliced(offset, std::min(kPieceBytes, data.size() - offset)), lines))
            return false;
    }
    return decoder.finish(lines);
}

// --- Streams ----------------------------------------------------------------------------------

NotesDecoder::NotesDecoder() : NotesDecoder(bestKernels()) {}

NotesDecoder::NotesDecoder(const CodecKernels& kernels)
    : m_kernels(&kernels), m_key(repeatedKey()) {}

bool NotesDecoder::feed(QByteArrayView piece, Sink& sink) {
    if (m_failed)
        return false;
    const char* bytes = piece.data();
    qsizetype size = piece.size();
    if (m_units.size() < static_cast<size_t>(size / 4 + 2))
        m_units.resize(static_cast<size_t>(size / 4 + 2));
    if (m_partialCount > 0) {
        // A value cut by the previous piece's end is finished first, on its own.
        const qsizetype take = std::min<qsizetype>(4 - m_partialCount, size);
        std::copy_n(bytes, take, m_partial + m_partialCount);
        m_partialCount += static_cast<int>(take);
        bytes += take;
        size -= take;
        if (m_partialCount < 4)
            return true;
        m_partialCount = 0;
        decodeValues(m_partial, 1, sink);
        if (m_failed)
            return false;
    }
    const qsizetype count = size / 4;
    decodeValues(bytes, count, sink);
    if (m_failed)
        return false;
    m_partialCount = static_cast<int>(size - 4 * count);
    std::copy_n(bytes + 4 * count, m_partialCount, m_partial);
    return true;
}

bool NotesDecoder::finish(Sink& sink) {
    if (m_failed)
        return false;
    // A line is open once one of its values was read; end of file closes it like an empty line.
    if (m_position > 0)
        closeLine(kEmptyLineValue, sink);
    m_partialCount = 0;
    return !m_failed;
}

// The steps of every line, inline in decodeValues below: a whole file decoded through the stream
// runs them for each of its lines.
inline void NotesDecoder::continueLine(const char* values, qsizetype count) {
    qsizetype j = 0;
    // The kernels' check sums start at an odd position: a run that goes on from an even one
    // takes its first unit on its own.
    if (count > 0 && m_position % 2 != 0) {
        decodeOne(loadValue(values));
        j = 1;
    }
    const auto period = static_cast<qsizetype>(m_key.size());
    while (j < count) {
        // Most runs start a line: no division for them.
        const qsizetype offset = m_position == 0 ? 0 : m_position % period;
        const qsizetype run = std::min(count - j, period - offset);
        m_sum += m_kernels->decodeRun(values + 4 * j, m_key.data() + offset, m_out + m_fill, run);
        m_fill += run;
        m_position += run;
        j += run;
    }
}

// The unit of a stored value of 0 or more, appended to the open line. The division truncates
// toward zero: 28 to 48 give 0 and go on with the line, 0 to 27 give -2 or -1.
inline std::int32_t NotesDecoder::decodeOne(std::int32_t value) {
    const std::int32_t quotient = (value - kUnitBase) / kUnitFactor;
    const auto unit = static_cast<char16_t>(static_cast<std::uint32_t>(quotient) ^
                                            m_key[static_cast<size_t>(m_position) % m_key.size()]);
    m_sum += checkTerm(unit, m_position);
    m_out[m_fill++] = unit;
    ++m_position;
    return quotient;
}

inline void NotesDecoder::closeLine(std::int32_t value, Sink& sink) {
    // 0 to 27 decode to a unit and end the line with their negative quotient.
    const std::int32_t terminator = value < 0 ? value : decodeOne(value);
    const bool passed = terminator == checkValueOf(m_sum);
    if (m_fill > 0 && m_out == m_units.data())
        sink.units(m_out, m_fill);
    m_out = m_units.data();
    m_fill = 0;
    m_position = 0;
    m_sum = 0;
    m_failed = !passed;
    sink.lineEnd(passed);
}

void NotesDecoder::decodeValues(const char* values, qsizetype count, Sink& sink) {
    m_out = m_units.data();
    m_fill = 0;
    qsizetype next = 0;
    while (next < count) {
        const qsizetype end = m_kernels->findLineEnd(values, next, count);
        if (m_position == 0 && end < count) {
            // The whole line is in view: the sink may take it straight into its own memory.
            const qsizetype n = end - next + (loadValue(values + 4 * end) >= 0 ? 1 : 0);
            if (char16_t* memory = sink.lineMemory(n))
                m_out = memory;
        }
        continueLine(values + 4 * next, end - next);
        if (end == count)
            break;
        closeLine(loadValue(values + 4 * end), sink);
        if (m_failed)
            return;
        next = end + 1;
    }
    if (m_fill > 0) {
        sink.units(m_out, m_fill);
        m_fill = 0;
    }
}

NotesEncoder::NotesEncoder() : NotesEncoder(bestKernels()) {}

NotesEncoder::NotesEncoder(const CodecKernels& kernels)
    : m_kernels(&kernels), m_key(repeatedKey()) {}

void NotesEncoder::units(const char16_t* units, qsizetype n, char* out) {
    const auto period = static_cast<qsizetype>(m_key.size());
    qsizetype j = 0;
    if (n > 0 && m_position % 2 != 0) {
        const std::uint32_t x =
            static_cast<std::uint16_t>(units[0] ^ m_key[static_cast<size_t>(m_position % period)]);
        storeValue(out, static_cast<std::int32_t>(x * kUnitFactor + kUnitBase));
        m_sum += checkTerm(units[0], m_position);
        ++m_position;
        j = 1;
    }
    while (j < n) {
        const qsizetype offset = m_position % period;
        const qsizetype run = std::min(n - j, period - offset);
        m_kernels->encodeRun(units + j, m_key.data() + offset, out + 4 * j, run);
        m_sum += m_kernels->checkSum(units + j, run);
        m_position += run;
        j += run;
    }
}

void NotesEncoder::endLine(char* out) {
    storeValue(out, checkValueOf(m_sum));
    m_position = 0;
    m_sum = 0;
}

} // namespace sealbook
