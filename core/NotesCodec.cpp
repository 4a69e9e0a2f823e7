#include "core/NotesCodec.h"

#include "core/NotesCodecKernels.h"

#include <QtEndian>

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

// Every coded code unit is x * 22 + 49 for x = c XOR k, so it is at least 49; a value below 28
// decodes to a negative quotient and ends its line, like a check value does.
constexpr std::int32_t kUnitFactor = 22;
constexpr std::int32_t kUnitBase = 49;

inline std::int32_t loadValue(const char* p) {
    return qFromLittleEndian<std::int32_t>(p);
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
        qsizetype copies = std::max<qsizetype>(1, (kMinimumLength + m_keyLength - 1) / m_keyLength);
        // An even period keeps every run of a long line starting at an odd position, so the
        // runs' check sums add up.
        if (copies * m_keyLength % 2 != 0)
            ++copies;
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

} // namespace

QString CodeKey;
std::int32_t KeyPos = 1;

std::int32_t LineCheckValue(QStringView line) {
    return CheckValueOf(BestKernels().checkSum(line.utf16(), line.size()));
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
        BestKernels().encodeLines(lines.constData() + first, last - first, key.units(),
                                  key.period(), piece.data());
        sink(QByteArrayView(piece.constData(), bytes));
        first = last;
    }
    if (!lines.isEmpty())
        KeyPos = keyPosAfter(lines.constLast().size(), key.keyLength());
}

QByteArray EncodeNotes(const QStringList& lines) {
    const KeyStream key;
    qsizetype valueCount = 0;
    for (const QString& line : lines)
        valueCount += line.size() + 1;
    QByteArray out(valueCount * 4, Qt::Uninitialized);
    BestKernels().encodeLines(lines.constData(), lines.size(), key.units(), key.period(),
                              out.data());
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
    const CodecKernels& kernels = BestKernels();
    const char* values = data.data();
    // Trailing bytes short of a whole value are never read.
    const qsizetype valueCount = data.size() / 4;

    bool verified = true;
    qsizetype next = 0;
    while (next < valueCount && verified) {
        // Find where the line ends before decoding it, so the line is allocated once.
        const qsizetype end = kernels.findLineEnd(values, next, valueCount);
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
        std::uint64_t sum = 0;
        for (qsizetype start = 0; start < continuing; start += key.period()) {
            const qsizetype run = std::min(key.period(), continuing - start);
            sum += kernels.decodeRun(values + 4 * (next + start), key.units(), out + start, run);
        }
        if (closingUnit) {
            const char16_t k = key.units()[continuing % key.period()];
            const auto unit = static_cast<char16_t>(static_cast<std::uint32_t>(terminator) ^ k);
            out[continuing] = unit;
            const int r = unit % CheckModulus;
            sum += continuing % 2 == 0 ? CheckTable[r] : r; // index 0 is position 1, odd
        }

        verified = terminator == CheckValueOf(sum);
        KeyPos = keyPosAfter(unitCount, key.keyLength());
        receiver(std::move(line));
        next = end < valueCount ? end + 1 : valueCount;
    }
    return verified;
}

} // namespace sealbook
