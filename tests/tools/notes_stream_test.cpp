// SPDX-License-Identifier: GPL-3.0-or-later
// The piecewise decode and encode of sealbook-notes held against the whole-file path (the core
// decoder and encoder with the text conversions of NotesText) on the same bytes, read in pieces
// of every awkward size, with every set of codec kernels this processor runs.

#include "core/NotesCodec.h"
#include "core/NotesCodecKernels.h"
#include "core/TextEncoding.h"
#include "tools/NotesStream.h"
#include "tools/NotesText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace sealbook;
using namespace sealbook::notes_stream;
using namespace sealbook::notes_text;

namespace {

// Hands the bytes out in pieces whose sizes cycle through `sizes`, never more than asked for.
class PieceReader {
public:
    // sizes must hold at least one entry, since the call operator takes a remainder by its length,
    // and no entry may be zero, or a call would return 0 with bytes still left.
    PieceReader(const QByteArray& bytes, std::vector<qsizetype> sizes)
        : m_bytes(bytes), m_sizes(std::move(sizes)) {}
    // The smallest of three limits wins: the next size in the cycle, the room in the buffer and
    // the bytes left. With sizes {3}, seven bytes come out as 3, 3, 1 and then 0 on each further
    // call, because the offset stops at the end.
    qsizetype operator()(char* buffer, qsizetype capacity) {
        const qsizetype want = m_sizes[m_next++ % m_sizes.size()];
        const qsizetype got = std::min({want, capacity, m_bytes.size() - m_offset});
        std::copy_n(m_bytes.constData() + m_offset, got, buffer);
        m_offset += got;
        return got;
    }

private:
    QByteArray m_bytes;
    std::vector<qsizetype> m_sizes;
    // Counts calls and is not itself an index; the remainder taken at its use wraps it round the
    // sizes.
    size_t m_next = 0;
    qsizetype m_offset = 0;
};

// One way to cut the same bytes: readBytes and writeBytes go to the stream through Options, pieces
// to the PieceReader. A piece larger than the buffer offered is trimmed to it, so both limits
// shape what a read returns.
struct Cut {
    const char* name;
    qsizetype readBytes;
    std::vector<qsizetype> pieces;
    qsizetype writeBytes;
};

// Piece sizes that cut stored values, surrogate pairs, UTF-8 sequences and "\r\n" everywhere.
const std::vector<Cut> kCuts = {
    {"OneByte", 1, {1}, 1},
    {"ThreeBytes", 3, {3}, 5},
    {"FiveBytes", 5, {5}, 3},
    {"Mixed", 64, {1, 7, 2, 64, 3, 13, 4, 5, 33}, 17},
    {"Wide", 4096, {4096, 1, 4095, 6}, 1000},
    {"Default", qsizetype{256} << 10, {qsizetype{256} << 10}, qsizetype{256} << 10},
};

// The outcome of either decode path. out and replaced are compared only where verified is true;
// after a failed check just the verdict has to agree.
struct Expected {
    bool verified = false;
    QByteArray out;
    qsizetype replaced = 0;
};

// The whole-file decode a stream must match: every line decoded, then written as UTF-8 line
// by line.
Expected wholeFileDecode(const QByteArray& file) {
    Expected expected;
    // The callback puts '\n' after each line, the last one included, so out ends in a break
    // whenever a line was delivered. The stream has to end its output the same way.
    expected.verified = DecodeNotes(file, [&](QString&& line) {
        expected.replaced += appendUtf8(expected.out, line);
        expected.out.append('\n');
    });
    return expected;
}

// Without output the stream gets a null writer and out stays empty, so only the verdict of such a
// run is worth comparing.
Expected streamDecode(const QByteArray& file, const Cut& cut, const CodecKernels& kernels,
                      bool withOutput = true) {
    Expected got;
    PieceReader reader(file, cut.pieces);
    // std::ref passes the reader itself and not a copy, so the place reached is kept in this one
    // object, which has to outlive the decode call.
    const ReadFn read = std::ref(reader);
    const WriteFn write = [&](QByteArrayView bytes) { got.out.append(bytes); };
    const DecodeOutcome outcome = decodeToUtf8(read, withOutput ? &write : nullptr,
                                               Options{cut.readBytes, cut.writeBytes, &kernels});
    got.verified = outcome.verified;
    got.replaced = outcome.replaced;
    return got;
}

// The outcome of either encode path. An empty badOffset means the text was valid; badLine then
// stays 0, while for invalid text it counts from 1.
struct EncodeExpected {
    std::optional<qsizetype> badOffset;
    qsizetype badLine = 0;
    QByteArray file;
};

// The whole-text encode a stream must match: checked and converted at once, split into lines,
// coded.
EncodeExpected wholeTextEncode(const QByteArray& text) {
    EncodeExpected expected;
    QString decoded;
    expected.badOffset = decodeUtf8(text, decoded);
    if (expected.badOffset)
        expected.badLine = text.left(*expected.badOffset).count('\n') + 1;
    else
        expected.file = EncodeNotes(splitLines(decoded));
    return expected;
}

EncodeExpected streamEncode(const QByteArray& text, const Cut& cut, const CodecKernels& kernels,
                            bool withOutput = true) {
    EncodeExpected got;
    PieceReader reader(text, cut.pieces);
    const ReadFn read = std::ref(reader);
    const WriteFn write = [&](QByteArrayView bytes) { got.file.append(bytes); };
    const auto bad = encodeFromUtf8(read, withOutput ? &write : nullptr,
                                    Options{cut.readBytes, cut.writeBytes, &kernels});
    // Pieces may already have been written when the bad sequence turns up. Clearing them makes the
    // result equal to that of the whole-text path, which encodes nothing for invalid text.
    if (bad) {
        got.badOffset = bad->offset;
        got.badLine = bad->line;
        got.file.clear(); // thrown away by the caller
    }
    return got;
}

// Lines of code units that stress the conversion: pairs, lone halves at both ends of a line,
// ASCII runs longer than a vector, "\r" inside a line, and lines longer than the key period.
QStringList surrogateHeavyLines(std::mt19937& random, int count) {
    // kind gives each of the five special cases one draw in ten and plain ASCII the other half.
    // bmp ends at 0xD7FF, just below the surrogates, and half is added to 0xD800 or 0xDC00 to stay
    // inside one surrogate range. No range yields '\n', so a line never splits in two.
    std::uniform_int_distribution<int> kind(0, 9), length(0, 40), ascii(0x20, 0x7E),
        bmp(0x80, 0xD7FF), half(0, 0x3FF);
    QStringList lines;
    for (int l = 0; l < count; ++l) {
        QString line;
        // The fourth line takes 9000 draws, more than the 5000 characters of the longest password
        // used here. It exists only when count is above 3; a caller asking for fewer lines would
        // lose the long one.
        const int n = l == 3 ? 9000 : length(random);
        for (int i = 0; i < n; ++i) {
            switch (kind(random)) {
            case 0:
                // Lone only as drawn: when the next draw is a low half, the two join into a valid
                // pair, so replacements cannot be counted from the draws.
                line.append(QChar(static_cast<char16_t>(0xD800 + half(random)))); // lone high
                break;
            case 1:
                line.append(QChar(static_cast<char16_t>(0xDC00 + half(random)))); // lone low
                break;
            case 2:
                // Offsets 0x3D and 0x200, for example, give 0xD83D 0xDE00, the pair for U+1F600.
                line.append(QChar(static_cast<char16_t>(0xD800 + half(random))));
                line.append(QChar(static_cast<char16_t>(0xDC00 + half(random))));
                break;
            case 3:
                line.append(QChar(static_cast<char16_t>(bmp(random))));
                break;
            case 4:
                line.append(QLatin1Char('\r'));
                break;
            default:
                line.append(QChar(static_cast<char16_t>(ascii(random))));
            }
        }
        lines.append(line);
    }
    // This line and the empty one after it come on top of count, so asking for 60 lines returns
    // 62.
    lines.append(QString(QChar(char16_t(0xD83D)))); // a line that is one high half
    lines.append(QString());
    return lines;
}

class StreamTest : public ::testing::TestWithParam<const CodecKernels*> {
protected:
    // CodeKey is shared state that both paths depend on, and some tests change it. Setting it
    // before each test keeps one test's password from reaching the next.
    void SetUp() override { CodeKey = QStringLiteral("parola"); }
    const CodecKernels& kernels() const { return *GetParam(); }

    // Every cut of the file decodes exactly as the whole file does.
    void expectSameDecode(const QByteArray& file, const char* what) {
        // Computed once, under the CodeKey in force now; the key must stay the same until the last
        // cut has been compared.
        const Expected expected = wholeFileDecode(file);
        for (const Cut& cut : kCuts) {
            SCOPED_TRACE(std::string(what) + ", pieces " + cut.name);
            const Expected got = streamDecode(file, cut, kernels());
            // A failed ASSERT leaves only this helper: the remaining cuts are skipped, but the
            // calling test goes on to its next file.
            ASSERT_EQ(got.verified, expected.verified);
            // The same bytes again with no writer: checking alone has to reach the same verdict as
            // decoding.
            EXPECT_EQ(streamDecode(file, cut, kernels(), false).verified, expected.verified);
            if (expected.verified) {
                ASSERT_EQ(got.out, expected.out);
                EXPECT_EQ(got.replaced, expected.replaced);
            }
        }
    }

    // Each cut runs with and without a writer. The place of the error must agree in both, but the
    // bytes are compared only with a writer, since without one the file stays empty even for valid
    // text.
    void expectSameEncode(const QByteArray& text, const char* what) {
        const EncodeExpected expected = wholeTextEncode(text);
        for (const Cut& cut : kCuts) {
            SCOPED_TRACE(std::string(what) + ", pieces " + cut.name);
            for (const bool withOutput : {true, false}) {
                const EncodeExpected got = streamEncode(text, cut, kernels(), withOutput);
                ASSERT_EQ(got.badOffset, expected.badOffset);
                EXPECT_EQ(got.badLine, expected.badLine);
                if (withOutput) {
                    ASSERT_EQ(got.file, expected.file);
                }
            }
        }
    }

    // GoogleTest builds a new fixture for each test, so the fixed seed restarts the sequence every
    // time: the inputs depend neither on the tests run before nor on the kernels under test.
    std::mt19937 m_random{20261215};
};

} // namespace

namespace sealbook {
// GoogleTest looks PrintTo up through the namespace of the printed type, which is why this stands
// outside the unnamed namespace. Without it a failure would show a bare pointer.
void PrintTo(const CodecKernels* kernels, std::ostream* os) {
    *os << kernels->name;
}
} // namespace sealbook

// --- Decode -----------------------------------------------------------------------------------

TEST_P(StreamTest, GoodFilesDecodeAsAWhole) {
    for (const QString& password :
         {QStringLiteral("k"), QStringLiteral("parola"), QString(5000, QChar(u'\u00e8'))}) {
        // Has to come before EncodeNotes, so that the file is written and read under the same
        // password.
        CodeKey = password;
        const QStringList lines = surrogateHeavyLines(m_random, 60);
        expectSameDecode(EncodeNotes(lines), "surrogate-heavy lines");
    }
    expectSameDecode(QByteArray(), "empty file");
    // The loop has left the 5000-character password in place.
    CodeKey = QStringLiteral("parola");
    expectSameDecode(EncodeNotes({QString(), QString(), QString()}), "empty lines");
}

TEST_P(StreamTest, TruncatedFilesDecodeAsAWhole) {
    const QByteArray file = EncodeNotes(surrogateHeavyLines(m_random, 6));
    // Every length up to 300 is tried, so cuts fall inside four-byte values as well as between
    // them. No verdict is written down here; the stream just has to agree with the whole-file
    // path.
    for (qsizetype size = 0; size <= std::min<qsizetype>(file.size(), 300); ++size)
        expectSameDecode(file.left(size), "truncated");
    // Cut inside the line longer than the key period, and one to three bytes short of the end.
    for (const qsizetype size :
         {file.size() / 2, file.size() - 3, file.size() - 2, file.size() - 1})
        expectSameDecode(file.left(size), "truncated far in");
}

TEST_P(StreamTest, DamagedFilesDecodeAsAWhole) {
    const QByteArray good = EncodeNotes(surrogateHeavyLines(m_random, 30));
    std::uniform_int_distribution<qsizetype> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), value(-30, 60);
    for (int round = 0; round < 40; ++round) {
        // A fresh copy each round, so damage does not pile up. Even rounds change one byte, odd
        // rounds a whole four-byte value.
        QByteArray damaged = good;
        if (round % 2 == 0) {
            // The drawn byte can equal the one already there; the file is then still good and its
            // full output is compared.
            damaged[at(m_random)] = static_cast<char>(byte(m_random));
        } else {
            // A value the writer never produces: 0 to 48 or a stray negative one.
            const qsizetype i = at(m_random) / 4 * 4;
            // Dividing and multiplying by 4 rounds the position down to the start of a value: 10
            // becomes 8, and bytes 8 to 11 are replaced.
            const int v = value(m_random);
            // Lowest byte first: 50 is stored as 32 00 00 00 in hex and -1 as FF FF FF FF. The
            // cast to unsigned makes the shift bring in zero bits for negative values too.
            for (int b = 0; b < 4; ++b)
                damaged[i + b] = static_cast<char>(static_cast<unsigned>(v) >> (8 * b));
        }
        expectSameDecode(damaged, "damaged");
    }
    // Nothing but values the writer cannot produce, which pass their checks by chance at times.
    QByteArray odd;
    // 63 values from -3 to 59, 252 bytes in all.
    for (int v = -3; v < 60; ++v)
        for (int b = 0; b < 4; ++b)
            odd.append(static_cast<char>(static_cast<unsigned>(v) >> (8 * b)));
    expectSameDecode(odd, "odd values");
}

TEST_P(StreamTest, WrongPasswordFailsAsAWhole) {
    const QByteArray file = EncodeNotes(surrogateHeavyLines(m_random, 10));
    // Changed only after the file was encoded under the password from SetUp.
    CodeKey = QStringLiteral("sbagliata");
    expectSameDecode(file, "wrong password");
    // Comparing the paths would also succeed if both accepted the file, so the refusal itself is
    // checked here.
    EXPECT_FALSE(wholeFileDecode(file).verified);
}

// --- Encode -----------------------------------------------------------------------------------

TEST_P(StreamTest, TextEncodesAsAWhole) {
    const std::vector<std::pair<const char*, QByteArray>> texts = {
        {"empty", ""},
        {"one line without break", "riga"},
        {"final break", "riga\n"},
        {"only breaks", "\n\n\r\n"},
        {"crlf and lone cr", "a\r\nb\rc\r\r\nd\r"},
        {"cr at the very end", "ultima\r"},
        {"multibyte", "perch\xC3\xA9 \xE2\x82\xAC 1.250 \xF0\x9F\x98\x80 citt\xC3\xA0\n"},
        {"long ascii", QByteArray(20000, 'x') + "\n" + QByteArray(33, 'y')},
    };
    for (const auto& [name, text] : texts)
        expectSameEncode(text, name);

    // Random text from the same pieces, long enough to cross every read size.
    const std::vector<QByteArray> pieces = {"a",
                                            "bcdefghijklmnopqrstu",
                                            "\xC3\xA8",
                                            "\xE2\x82\xAC",
                                            "\xF0\x9F\x98\x80",
                                            "\n",
                                            "\r\n",
                                            "\r",
                                            " ",
                                            "\xC2\x80"};
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    QByteArray text;
    // Only whole sequences are appended, so the text stays valid UTF-8, and the last piece can
    // carry it at most 19 bytes past 30000. A "\r" drawn just before a "\n" forms one more CRLF.
    while (text.size() < 30000)
        text.append(pieces[pick(m_random)]);
    expectSameEncode(text, "random text");
}

TEST_P(StreamTest, InvalidUtf8IsFoundWhereTheWholeTextFindsIt) {
    const std::vector<QByteArray> bad = {"\x80",
                                         "\xC0\xAF",
                                         "\xE0\x80\xAF",
                                         "\xED\xA0\x80",
                                         "\xF4\x90\x80\x80",
                                         "\xE2\x82",
                                         "\xFF",
                                         "\xE9\n",
                                         "\xF0\x9F\x98\n",
                                         "\xC3"
                                         "A",
                                         "\xC3\xC3\xA8",
                                         "\xC3\n"};
    std::uniform_int_distribution<qsizetype> prefix(0, 40);
    for (const QByteArray& sequence : bad) {
        for (int round = 0; round < 6; ++round) {
            // Somewhere in multibyte text with line breaks, and at the very end.
            QByteArray text;
            const qsizetype before = prefix(m_random);
            for (qsizetype i = 0; i < before; ++i)
                text.append(i % 7 == 0 ? QByteArray("\n") : QByteArray("\xC3\xA8"));
            text.append(sequence);
            // With text behind it, a cut sequence such as "\xE2\x82" is broken by the next byte;
            // in the odd rounds it is broken by the end of the input.
            if (round % 2 == 0)
                text.append("coda\n");
            expectSameEncode(text, "invalid");
            // Makes sure the text really is invalid; otherwise two paths that both accepted it
            // would go unnoticed.
            ASSERT_TRUE(wholeTextEncode(text).badOffset.has_value());
        }
    }
}

TEST_P(StreamTest, EncodedTextDecodesBack) {
    QByteArray text;
    for (int i = 0; i < 500; ++i)
        text.append("riga " + QByteArray::number(i) + " citt\xC3\xA0 \xF0\x9F\x98\x80\r\n");
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.name);
        const EncodeExpected encoded = streamEncode(text, cut, kernels());
        ASSERT_FALSE(encoded.badOffset);
        const Expected decoded = streamDecode(encoded.file, cut, kernels());
        ASSERT_TRUE(decoded.verified);
        // replace works in place, so it gets a copy: text is needed unchanged for the next cut.
        // The breaks come back as "\n" because decoding ends each line that way, whatever break
        // the text had.
        EXPECT_EQ(decoded.out, QByteArray(text).replace("\r\n", "\n"));
    }
}

// Runs each test once for each set of kernels. The kernel name becomes part of the test name, so
// it has to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, StreamTest, ::testing::ValuesIn(availableKernels()),
                         [](const auto& info) { return std::string(info.param->name); });
