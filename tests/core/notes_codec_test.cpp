// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace sealbook;

namespace {

// Checks the notes codec from single stored values up to whole files, both as written by the
// encoder and damaged. The helpers turn files into 32-bit values and back and restate the format
// in plain arithmetic, so that the codec's results can be compared with a slow but simple
// reckoning. The password is no argument of the codec: encodeWith and decodeWith put it into the
// shared CodeKey before each call, and a test that calls the codec directly has to set it first.
// Rows cover check values, stored values, odd files and passwords; the last test compares the
// decoder with plainDecode on many damaged files.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();

// Reads four bytes per value, least significant first, so 31 00 00 00 in hex gives 49. The
// division drops a tail of one to three bytes.
std::vector<std::int32_t> valuesOf(const QByteArray& file) {
    std::vector<std::int32_t> values(static_cast<size_t>(file.size() / 4));
    for (size_t i = 0; i < values.size(); ++i) {
        // Through plain char, which may be signed, a byte such as 0xFF would widen to 0xFFFFFFFF
        // and overwrite the other three bytes of the value.
        const auto* p = reinterpret_cast<const unsigned char*>(file.constData()) + 4 * i;
        values[i] =
            static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                      std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
    }
    return values;
}

// The inverse of valuesOf. Going through unsigned gives negative check values their two's
// complement bytes, so -1 becomes four 0xFF bytes.
QByteArray fileOf(const std::vector<std::int32_t>& values) {
    QByteArray file;
    for (const std::int32_t value : values) {
        const auto u = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8)
            file.append(static_cast<char>((u >> shift) & 0xFF));
    }
    return file;
}

// The stored value of code unit c meeting key unit k, as the file format defines it.
std::int32_t coded(char16_t c, char16_t k) {
    // Results run from 49 to 65535 * 22 + 49 = 1441819, so a coded unit is never negative and
    // cannot be taken for the check value that ends a line. For example 'x' meeting 'a' gives 25 *
    // 22 + 49 = 599.
    return static_cast<std::int32_t>(static_cast<std::uint16_t>(c ^ k)) * 22 + 49;
}

// The check sum S of a line straight from its definition, in 64 bits.
std::int64_t checkSum(QStringView line) {
    std::int64_t sum = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int r = line[i].unicode() % CheckModulus;
        // Even positions add the bare residue: U+00FF in second place adds 255 mod 251 = 4. In
        // first place the same unit would add CheckTable[4].
        sum += (i % 2 == 0) ? CheckTable[r] : r; // index 0 is position 1, an odd position
    }
    return sum;
}

// CodeKey keeps this password after the call, until something else assigns it.
QByteArray encodeWith(const QString& password, const QStringList& lines) {
    CodeKey = password;
    return EncodeNotes(lines);
}

// The lines include the one whose check failed, so a false result still comes with at least one
// line.
struct Decoded {
    QStringList lines;
    bool verified = false;
};

Decoded decodeWith(const QString& password, const QByteArray& file) {
    CodeKey = password;
    Decoded result;
    result.verified = DecodeNotes(file, [&](QString&& line) { result.lines.append(line); });
    return result;
}

// A line whose check sum is exactly `sum`: pairs worth 500 (the largest a pair can add), then one
// pair that adds the rest.
QString lineWithSum(std::int64_t sum) {
    // Odd positions count through CheckTable, so the unit that adds the most there is the one
    // whose table entry is 250, found by searching the table backwards from value to residue.
    const auto largestTableEntry = static_cast<int>(
        std::find(CheckTable.begin(), CheckTable.end(), CheckModulus - 1) - CheckTable.begin());
    // Adding the modulus leaves the residue as it is and lifts the unit to 251 or more, clear of
    // control characters such as the line feed.
    const auto big = static_cast<char16_t>(CheckModulus + largestTableEntry);
    const auto bigEven = static_cast<char16_t>(CheckModulus + CheckModulus - 1);
    const std::int64_t perPair = 2 * (CheckModulus - 1);

    // For a sum of 1260 this gives two full pairs worth 1000 and a rest of 260, which the last
    // pair splits into 250 and 10. A sum of 0 gives an empty line.
    const std::int64_t pairs = sum / perPair;
    const std::int64_t rest = sum % perPair;
    QString line;
    line.reserve(2 * pairs + 2);
    for (std::int64_t i = 0; i < pairs; ++i) {
        line.append(QChar(big));
        line.append(QChar(bigEven));
    }
    if (rest > 0) {
        // The rest is at most 499, so after the odd position takes up to 250, no more than 249
        // remains for the even one, which a single residue can hold. The full pairs before it keep
        // this unit at an odd position.
        const std::int64_t odd = std::min<std::int64_t>(rest, CheckModulus - 1);
        const auto oddResidue = static_cast<int>(
            std::find(CheckTable.begin(), CheckTable.end(), odd) - CheckTable.begin());
        line.append(QChar(static_cast<char16_t>(CheckModulus + oddResidue)));
        line.append(QChar(static_cast<char16_t>(CheckModulus + (rest - odd))));
    }
    return line;
}

} // namespace

// --- Line check value -------------------------------------------------------------------------

struct CheckRow {
    const char* name;
    QString line;
};
// Failure messages show the row's name instead of the raw bytes of the struct.
void PrintTo(const CheckRow& row, std::ostream* os) {
    *os << row.name;
}

class LineCheckValueTest : public ::testing::TestWithParam<CheckRow> {};

TEST_P(LineCheckValueTest, IsTheFormulasValueWheneverItFitsIn32Bits) {
    const QString& line = GetParam().line;
    const std::int64_t sum = checkSum(line);
    // Worked out in 64 bits so that a value below the 32-bit range shows as such instead of
    // wrapping round to a positive number.
    const std::int64_t formula = -std::int64_t(CheckOffset) - sum;
    const std::int32_t value = LineCheckValue(line);

    // The sign is what tells a check value from a coded unit, so it must hold for saturated sums
    // as well.
    EXPECT_LT(value, 0);
    if (formula >= kLowest)
        EXPECT_EQ(value, formula) << "sum " << sum;
    else
        EXPECT_EQ(value, kLowest) << "a sum beyond 32 bits saturates, sum " << sum;
}

// In UnitsAboveTheModulus the second and fourth units add their residues 24 and 232 directly,
// while the first and third look up CheckTable at 4 and 184. The last three rows straddle the
// clamp: at the limit the formula gives exactly -2147483648, one more would need -2147483649 and
// saturates to the same value.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineCheckValueTest,
    ::testing::Values(
        CheckRow{"Empty", QString()}, CheckRow{"OneUnit", QStringLiteral("A")},
        CheckRow{"OddAndEvenPositions", QStringLiteral("Abcde")},
        CheckRow{"UnitsAboveTheModulus", QString::fromUtf16(u"\u00FF\uFFFF\u4E2D\u00E8")},
        CheckRow{"SurrogatePair", QString::fromUtf16(u"a\U0001F600b")},
        // The largest sum whose value still fits: exactly the smallest 32-bit value.
        CheckRow{"SumAtTheLimit", lineWithSum((std::int64_t(1) << 31) - CheckOffset)},
        CheckRow{"SumOneBelowTheLimit", lineWithSum((std::int64_t(1) << 31) - CheckOffset - 1)},
        CheckRow{"SumOneAboveTheLimit", lineWithSum((std::int64_t(1) << 31) - CheckOffset + 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineCheckValue, EmptyLineGivesTheEmptyLineValue) {
    // With no units the sum is 0 and only the offset remains. The constant has to agree, because
    // reading past the last whole value yields the same number.
    EXPECT_EQ(LineCheckValue(QString()), -CheckOffset);
    EXPECT_EQ(kEmptyLineValue, -CheckOffset);
}

// A 32-bit sum wraps for a line like this one (S is about 2.5 billion); the check value must
// stay negative so that the reader still takes it for the end of the line.
TEST(LineCheckValue, TenMillionUnitLineRoundTrips) {
    // 2.5 billion divides evenly into 5,000,000 pairs of 500, so no rest pair is added and the
    // line has exactly ten million units.
    const QString line = lineWithSum(std::int64_t(500) * 5'000'000);
    ASSERT_EQ(line.size(), 10'000'000);
    ASSERT_GT(checkSum(line), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(LineCheckValue(line), kLowest);

    // The neighbours show that the long line ends where it should: with a check value that was not
    // negative, the reader would run on into "after".
    const QStringList lines{QStringLiteral("before"), line, QStringLiteral("after")};
    const QByteArray file = encodeWith(QStringLiteral("pw"), lines);
    const Decoded decoded = decodeWith(QStringLiteral("pw"), file);
    EXPECT_TRUE(decoded.verified);
    ASSERT_EQ(decoded.lines.size(), 3);
    // A plain comparison instead of EXPECT_EQ keeps a failure from printing ten million units.
    EXPECT_TRUE(decoded.lines == lines);
}

// --- Encoding ---------------------------------------------------------------------------------

TEST(EncodeNotes, StoresEachUnitAsItsXorTimes22Plus49ThenTheCheckValue) {
    const char16_t k = u'K';
    // Each unit is the key XORed with a chosen number, so coding it brings that number back: 0, 3,
    // 40 and 65535, stored as 49, 3 * 22 + 49 = 115, 40 * 22 + 49 = 929 and 1441819.
    const QString line = QString::fromUtf16(u"") + QChar(k) + QChar(char16_t(k ^ 3)) +
                         QChar(char16_t(k ^ 40)) + QChar(char16_t(k ^ 0xFFFF));
    const auto values = valuesOf(encodeWith(QString(QChar(k)), {line}));
    const std::vector<std::int32_t> expected{49, 115, 929, 65535 * 22 + 49, LineCheckValue(line)};
    EXPECT_EQ(values, expected);
}

TEST(EncodeNotes, NoLinesGiveAnEmptyFileAndAnEmptyLineOnlyItsCheckValue) {
    EXPECT_TRUE(encodeWith(QStringLiteral("pw"), {}).isEmpty());
    // An empty line still takes four bytes, which keeps a file of no lines distinct from a file of
    // one empty line.
    const auto values = valuesOf(encodeWith(QStringLiteral("pw"), {QString(), QString()}));
    EXPECT_EQ(values, (std::vector<std::int32_t>{-CheckOffset, -CheckOffset}));
}

TEST(EncodeNotes, LineLongerThanThePasswordMeetsItsFirstUnitAgain) {
    const QString password = QStringLiteral("ab");
    const auto values = valuesOf(encodeWith(password, {QStringLiteral("xyzwv")}));
    // Five units and one check value. The size must be certain before the comparison below, which
    // reads as many elements from values as expected has.
    ASSERT_EQ(values.size(), 6u);
    const std::vector<std::int32_t> expected{coded(u'x', u'a'), coded(u'y', u'b'),
                                             coded(u'z', u'a'), coded(u'w', u'b'),
                                             coded(u'v', u'a')};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), values.begin()));
}

TEST(EncodeNotes, EveryLineRestartsTheKeySoEqualLinesGiveEqualRuns) {
    const auto values = valuesOf(encodeWith(QStringLiteral("key"), {"abcd", "abcd"}));
    ASSERT_EQ(values.size(), 10u);
    // Each run is four units and a check value. If the key ran on instead, the second line would
    // start at position 4 of "key", which is 'e', and its values would differ.
    EXPECT_TRUE(std::equal(values.begin(), values.begin() + 5, values.begin() + 5));
}

TEST(EncodeNotes, SurrogatePairIsCodedAsTwoIndependentUnits) {
    const QString pair = QString::fromUtf16(u"\U0001F600");
    ASSERT_EQ(pair.size(), 2);
    const auto values = valuesOf(encodeWith(QStringLiteral("pq"), {pair}));
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], coded(pair[0].unicode(), u'p'));
    EXPECT_EQ(values[1], coded(pair[1].unicode(), u'q'));
}

// The key unit depends only on the position modulo the password's length: position 4, counted from
// 0, meets 'b' both as 4 mod 3 = 1 in "abc" and as index 4 in "abcabc".
TEST(EncodeNotes, PasswordWrittenTwiceGivesTheSameFile) {
    const QStringList lines{"short", "a line much longer than either password", ""};
    const QByteArray once = encodeWith(QStringLiteral("abc"), lines);
    const QByteArray twice = encodeWith(QStringLiteral("abcabc"), lines);
    EXPECT_EQ(once, twice);
    const Decoded decoded = decodeWith(QStringLiteral("abcabc"), once);
    EXPECT_TRUE(decoded.verified);
    EXPECT_EQ(decoded.lines, lines);
}

TEST(EncodeNotes, PiecesHandedOverMakeTheSameFileAsCodingLineByLine) {
    // Several megabytes of lines of every size, one far longer than a piece, so lines meet the
    // piece boundaries in every way.
    QStringList lines;
    // Lengths cycle through 0 to 96, so line ends keep falling at different offsets, and empty
    // lines occur among them.
    for (int i = 0; i < 8'000; ++i)
        lines.append(QString(i % 97, QChar(u'a' + i % 26)));
    lines.insert(2'345, QString(700'000, QChar(u'\u00e8')));
    CodeKey = QStringLiteral("pezzi");
    // Joining files of single lines gives the file of all of them only because each line restarts
    // the key and ends with its own check value.
    QByteArray lineByLine;
    for (const QString& line : lines)
        lineByLine.append(EncodeNotes(QStringList{line}));

    QByteArray joined;
    int pieces = 0;
    // The bytes are copied during the callback, so nothing here relies on the view staying valid
    // afterwards. The pieces must come in file order.
    EncodeNotes(lines, [&](QByteArrayView piece) {
        joined.append(piece);
        ++pieces;
    });
    EXPECT_EQ(joined, lineByLine);
    EXPECT_GT(pieces, 2) << "big notes are handed over in pieces, not as one copy";
    EXPECT_EQ(EncodeNotes(lines), lineByLine);
}

TEST(Codec, EmptyPasswordIsRefused) {
    CodeKey.clear();
    EXPECT_THROW(EncodeNotes({"x"}), std::invalid_argument);
    // Empty data alone would decode as verified with no lines, so the throw shows that the
    // password is checked even when there is nothing to read.
    EXPECT_THROW(DecodeNotes(QByteArrayView(), [](QString&&) {}), std::invalid_argument);
}

// --- Reading stored values --------------------------------------------------------------------

struct StoredValueRow {
    const char* name;
    QByteArray data;
    qsizetype offset;
    std::int32_t expected;
    // Moves on by four after a whole value and stays put when fewer than four bytes are left.
    qsizetype expectedOffset;
};
void PrintTo(const StoredValueRow& row, std::ostream* os) {
    *os << row.name;
}

class ReadStoredValueTest : public ::testing::TestWithParam<StoredValueRow> {};

TEST_P(ReadStoredValueTest, ReadsAWholeValueOrGivesTheEmptyLineValue) {
    const StoredValueRow& row = GetParam();
    qsizetype offset = row.offset;
    EXPECT_EQ(ReadStoredValue(row.data, offset), row.expected);
    EXPECT_EQ(offset, row.expectedOffset);
}

// The lengths are passed explicitly because a zero byte would otherwise end the literal. In
// SecondValue, reading starts at byte 4, where 31 hex is 49.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadStoredValueTest,
    ::testing::Values(
        StoredValueRow{"LeastSignificantByteFirst", QByteArray("\x01\x02\x03\x04", 4), 0,
                       0x04030201, 4},
        StoredValueRow{"Negative", QByteArray("\xFF\xFF\xFF\xFF", 4), 0, -1, 4},
        StoredValueRow{"SecondValue", QByteArray("\x01\x00\x00\x00\x31\x00\x00\x00", 8), 4, 49, 8},
        StoredValueRow{"EmptyFile", QByteArray(), 0, -CheckOffset, 0},
        StoredValueRow{"AtTheEnd", QByteArray("\x01\x00\x00\x00", 4), 4, -CheckOffset, 4},
        StoredValueRow{"OneByteLeft", QByteArray("\x01\x00\x00\x00\x07", 5), 4, -CheckOffset, 4},
        StoredValueRow{"TwoBytesLeft", QByteArray("\x07\x07", 2), 0, -CheckOffset, 0},
        StoredValueRow{"ThreeBytesLeft", QByteArray("\x07\x07\x07", 3), 0, -CheckOffset, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Decoding files -------------------------------------------------------------------------

namespace {
// A password of one unit meets every position, so an expected unit can be written as the quotient
// XORed with this key.
const char16_t kKey = u'K';
const char16_t kZeroSumUnit = [] {
    // A unit at position 1 whose table entry is 0: its one-unit line has check sum 0.
    const auto residue = std::find(CheckTable.begin(), CheckTable.end(), 0) - CheckTable.begin();
    return static_cast<char16_t>(CheckModulus + residue);
}();
// Takes raw code units without any conversion, so lone surrogates and values such as 0xFFFE can
// stand in an expected line.
QString unitLine(std::initializer_list<char16_t> units) {
    QString line;
    for (const char16_t unit : units)
        line.append(QChar(unit));
    return line;
}
} // namespace

struct DecodeRow {
    const char* name;
    std::vector<std::int32_t> values;
    // At most three bytes in the rows below, too few to form another stored value.
    QByteArray trailing;
    QStringList expectedLines;
    bool expectedVerified;
};
void PrintTo(const DecodeRow& row, std::ostream* os) {
    *os << row.name;
}

class DecodeNotesTest : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeNotesTest, HandsOverLinesUpToTheFirstFailedCheck) {
    const DecodeRow& row = GetParam();
    const Decoded decoded = decodeWith(QString(QChar(kKey)), fileOf(row.values) + row.trailing);
    EXPECT_EQ(decoded.lines, row.expectedLines);
    EXPECT_EQ(decoded.verified, row.expectedVerified);
}

// A unit is decoded as (v - 49) / 22, truncated toward zero: 0 gives -49 / 22 = -2, 5 gives -44 /
// 22 = -2, 6 gives -43 / 22 = -1, 27 gives -22 / 22 = -1 and 28 gives -21 / 22 = 0. Where the file
// ends inside a line, the reader supplies -CheckOffset, the check value of sum 0, so such a line
// passes only if its units add up to nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeNotesTest,
    ::testing::Values(
        DecodeRow{"EmptyFile", {}, {}, {}, true},
        DecodeRow{
            "EmptyLinesOnly", {-CheckOffset, -CheckOffset, -CheckOffset}, {}, {"", "", ""}, true},
        DecodeRow{"OneLine",
                  {coded(u'h', kKey), coded(u'i', kKey), LineCheckValue(u"hi")},
                  {},
                  {"hi"},
                  true},
        // 28 to 48 decode like 49 (quotient 0, the key unit itself) and do not end the line.
        DecodeRow{"ValuesFrom28To48DecodeLike49",
                  {28, 48, 49, LineCheckValue(unitLine({kKey, kKey, kKey}))},
                  {},
                  {unitLine({kKey, kKey, kKey})},
                  true},
        // 0 to 5 give the quotient -2 and 6 to 27 give -1: the unit is appended and the
        // quotient closes the line as its check value, which fails; nothing after is read.
        DecodeRow{"Value0EndsTheLineWithMinus2",
                  {0, -CheckOffset},
                  {},
                  {unitLine({char16_t(0xFFFE ^ kKey)})},
                  false},
        DecodeRow{"Value5EndsTheLineWithMinus2",
                  {coded(u'a', kKey), 5, -CheckOffset},
                  {},
                  {unitLine({u'a', char16_t(0xFFFE ^ kKey)})},
                  false},
        DecodeRow{
            "Value6EndsTheLineWithMinus1", {6}, {}, {unitLine({char16_t(0xFFFF ^ kKey)})}, false},
        DecodeRow{"Value27EndsTheLineWithMinus1",
                  {27, -CheckOffset},
                  {},
                  {unitLine({char16_t(0xFFFF ^ kKey)})},
                  false},
        DecodeRow{"WrongCheckValueStopsReading",
                  {-CheckOffset, coded(u'x', kKey), LineCheckValue(u"x") - 1, -CheckOffset},
                  {},
                  {"", "x"},
                  false},
        DecodeRow{"EndOfFileInsideALineFailsItsCheck", {coded(u'x', kKey)}, {}, {"x"}, false},
        DecodeRow{"EndOfFileInsideALineWhoseSumIsZeroPasses",
                  {coded(kZeroSumUnit, kKey)},
                  {},
                  {unitLine({kZeroSumUnit})},
                  true},
        DecodeRow{"OneTrailingByteIgnored", {-CheckOffset}, QByteArray(1, '\x07'), {""}, true},
        DecodeRow{"TwoTrailingBytesIgnored", {-CheckOffset}, QByteArray(2, '\x07'), {""}, true},
        DecodeRow{"ThreeTrailingBytesIgnored", {-CheckOffset}, QByteArray(3, '\x07'), {""}, true},
        DecodeRow{"TrailingBytesInsideALineAreNoValue",
                  {coded(u'x', kKey)},
                  QByteArray(3, '\x07'),
                  {"x"},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Whole notes ------------------------------------------------------------------------------

// Longer than the runs the codec works in, with every unit different from its neighbours.
QString variedLine(qsizetype n) {
    QString line(n, Qt::Uninitialized);
    // Units run from 0x20 to 0xFF1F in steps of 7919 that wrap at 0xFF00: 32, 7951 and so on. Lone
    // surrogates may occur, which the codec has to treat as ordinary units.
    for (qsizetype i = 0; i < n; ++i)
        line[i] = QChar(static_cast<char16_t>(0x20 + (i * 7919) % 0xFF00));
    return line;
}

// The file the format defines, written the plain way: one value per unit, then the check value
// from the sum's definition.
QByteArray definedFile(const QString& password, const QStringList& lines) {
    std::vector<std::int32_t> values;
    for (const QString& line : lines) {
        for (qsizetype i = 0; i < line.size(); ++i)
            values.push_back(coded(line[i].unicode(), password[i % password.size()].unicode()));
        const std::int64_t value = -std::int64_t(CheckOffset) - checkSum(line);
        // Clamped before narrowing: a value of -2147483649 would otherwise wrap to 2147483647 and
        // no longer end the line.
        values.push_back(static_cast<std::int32_t>(std::max<std::int64_t>(value, kLowest)));
    }
    return fileOf(values);
}

struct RoundTripRow {
    const char* name;
    QString password;
};
void PrintTo(const RoundTripRow& row, std::ostream* os) {
    *os << row.name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(RoundTripTest, EncodingWritesTheDefinedFileAndDecodingGivesTheLinesBack) {
    const QStringList lines{
        "",
        "Appunti",
        QString::fromUtf16(u"Perché più così \u00A0 \u20AC 100"),
        QString::fromUtf16(u"\U0001F600 \U0001D11E"),
        QString::fromUtf16(u"lone \xD800 and \xDC00 surrogates, \uFFFF, \u0000 inside"),
        variedLine(9000),
        "",
        QString::fromUtf16(u"\t\r CR kept as a unit"),
    };
    const QByteArray file = encodeWith(GetParam().password, lines);
    // Encoder and decoder could share a mistake and still undo each other, so the bytes are
    // compared with the defined file as well.
    EXPECT_EQ(file, definedFile(GetParam().password, lines));
    const Decoded decoded = decodeWith(GetParam().password, file);
    EXPECT_TRUE(decoded.verified);
    EXPECT_EQ(decoded.lines, lines);
}

// The passwords differ in length, from one unit to thirteen, so long lines wrap the key at
// different places. The surrogate pair counts as two key units, and U+FFFF flips every bit of the
// unit it meets.
INSTANTIATE_TEST_SUITE_P(
    Passwords, RoundTripTest,
    ::testing::Values(RoundTripRow{"OneUnit", "z"}, RoundTripRow{"Ascii", "correct horse"},
                      // Eleven units: long lines are coded in runs of
                      // whole passwords, an odd count of units here.
                      RoundTripRow{"ElevenUnits", "undici lett"},
                      RoundTripRow{"WithSurrogatePair", QString::fromUtf16(u"p\U0001F511w")},
                      RoundTripRow{"AllBitsSet", QString::fromUtf16(u"\uFFFF\u8000")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeNotes, WrongPasswordStopsAtTheFirstFailingLineAfterHandingItOver) {
    const QStringList lines{"", "", "conto in banca 1234", "seconda riga", "terza"};
    const QByteArray file = encodeWith(QStringLiteral("giusta"), lines);
    const Decoded decoded = decodeWith(QStringLiteral("sbagliata"), file);
    EXPECT_FALSE(decoded.verified);
    ASSERT_EQ(decoded.lines.size(), 3) << "two empty lines pass, the third fails and ends reading";
    EXPECT_EQ(decoded.lines[0], "");
    EXPECT_EQ(decoded.lines[1], "");
    // The garbled line is still handed over. Its first unit 'c' was stored with 'g' as 4 * 22 + 49
    // = 137, and the quotient 4 XORed with 's' gives 'w'.
    EXPECT_NE(decoded.lines[2], lines[2]);
}

TEST(DecodeNotes, EmptyLinesReadWithAnyPassword) {
    // Empty lines hold no units, so the key never enters the file, and a verified result here says
    // nothing about the password.
    const QByteArray file = encodeWith(QStringLiteral("one"), {"", "", ""});
    const Decoded decoded = decodeWith(QStringLiteral("another"), file);
    EXPECT_TRUE(decoded.verified);
    EXPECT_EQ(decoded.lines, (QStringList{"", "", ""}));
}

TEST(DecodeNotes, FileCutInsideALineFailsThatLine) {
    const QStringList lines{"prima riga", "seconda riga"};
    QByteArray file = encodeWith(QStringLiteral("pw"), lines);
    file.chop(4 * 3); // the check value and the last two units of the second line
    const Decoded decoded = decodeWith(QStringLiteral("pw"), file);
    // At the cut the reader gets -CheckOffset as the line's end, which does not match the sum of
    // the units that remain.
    EXPECT_FALSE(decoded.verified);
    EXPECT_EQ(decoded.lines, (QStringList{"prima riga", "seconda ri"}));
}

// --- Against the plain algorithm --------------------------------------------------------------

namespace {

// The decoding algorithm as the format states it, one stored value at a time: the key position
// wrapped before each unit, the quotient truncated toward zero, the check over the line's units.
Decoded plainDecode(const QString& password, const QByteArray& file) {
    Decoded result;
    // Starts true so that an empty file, or one of fewer than four bytes, counts as verified
    // without entering the loop.
    result.verified = true;
    qsizetype offset = 0;
    while (file.size() - offset >= 4 && result.verified) {
        QString line;
        qsizetype keyPos = 1;
        std::int32_t terminator = 0;
        for (;;) {
            const std::int32_t v = ReadStoredValue(file, offset);
            // This also ends the loop at the end of the file, where ReadStoredValue gives the
            // negative empty-line value without moving the offset.
            if (v < 0) {
                terminator = v;
                break;
            }
            const std::int32_t q = (v - 49) / 22;
            if (keyPos > password.size())
                keyPos = 1;
            // A negative quotient goes in by its low 16 bits, so -2 acts as 0xFFFE.
            line.append(QChar(static_cast<char16_t>(static_cast<std::uint32_t>(q) ^
                                                    password[keyPos - 1].unicode())));
            ++keyPos;
            // Tested only after the unit was appended, so the line and its check sum include that
            // unit.
            if (q < 0) {
                terminator = q;
                break;
            }
        }
        const std::int64_t check = -std::int64_t(CheckOffset) - checkSum(line);
        result.verified = terminator == std::max<std::int64_t>(check, kLowest);
        // Appended whatever the check said; the outer condition then stops before the next line.
        result.lines.append(line);
    }
    return result;
}

} // namespace

// Damaged files, cut files and files of values the writer never produces decode exactly as the
// plain algorithm decodes them: the same lines, up to the same failed check.
TEST(DecodeNotes, AnyFileDecodesAsThePlainAlgorithmDecodesIt) {
    // The fixed seed repeats the same damage on each run with the same standard library, so a
    // failing round can be reproduced by its name.
    std::mt19937 random(20260105);
    const QString password = QStringLiteral("chiave");
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(variedLine(i * 13 % 50));
    lines.append(variedLine(9000)); // longer than the runs the codec works in
    const QByteArray good = encodeWith(password, lines);

    std::vector<std::pair<std::string, QByteArray>> files = {{"good", good}};
    std::uniform_int_distribution<qsizetype> at(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), value(-30, 60);
    for (int round = 0; round < 60; ++round) {
        QByteArray damaged = good;
        if (round % 3 == 0) {
            damaged[at(random)] = static_cast<char>(byte(random));
        } else if (round % 3 == 1) {
            // The new length can fall inside a value, leaving one to three stray bytes.
            damaged.truncate(at(random));
        } else {
            // A value the writer never produces: 0 to 48 or a stray negative one.
            const qsizetype i = at(random) / 4 * 4;
            // The index was rounded down to a multiple of 4, so the four bytes replaced below are
            // one whole value, and since the file's size is a multiple of 4 they stay inside it.
            const auto v = static_cast<std::uint32_t>(value(random));
            for (int b = 0; b < 4; ++b)
                damaged[i + b] = static_cast<char>(v >> (8 * b));
        }
        files.emplace_back("damaged " + std::to_string(round), damaged);
    }
    std::vector<std::int32_t> odd;
    for (int v = -3; v < 60; ++v)
        odd.push_back(v);
    files.emplace_back("odd values", fileOf(odd));

    // Big enough that the whole-file decoder works through it in pieces, with lines that run
    // across the cuts, damaged and cut right there.
    QStringList many;
    // 300 lines of 700 to 999 units with their check values make 1,020,600 bytes, so both cuts
    // below, at 262,144 and 524,288, lie well inside the file.
    for (int i = 0; i < 300; ++i)
        many.append(variedLine(700 + i));
    const QByteArray big = encodeWith(password, many);
    files.emplace_back("big", big);
    // These offsets have to match the codec's piece size; if that changes, the cuts no longer fall
    // on the ends of pieces.
    for (const qsizetype cut : {qsizetype{1} << 18, qsizetype{2} << 18}) {
        // Six bytes past the cut are one whole value and two stray bytes in the next piece.
        files.emplace_back("big, cut at a piece's end " + std::to_string(cut), big.left(cut + 6));
        // The last value before the cut ends its line in three ways, by quotient -2, by quotient
        // -1 and as a negative value, while 40 gives quotient 0 and lets the line run on into the
        // next piece.
        for (const int v : {0, 27, 40, -5}) {
            QByteArray damaged = big;
            for (int b = 0; b < 4; ++b)
                damaged[cut - 4 + b] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * b));
            files.emplace_back("big, " + std::to_string(v) + " ending a piece", damaged);
        }
    }

    for (const auto& [name, file] : files) {
        // Adds the file's name to the failures below, which do not stop the loop, so the remaining
        // files are still compared.
        SCOPED_TRACE(name);
        const Decoded expected = plainDecode(password, file);
        const Decoded got = decodeWith(password, file);
        EXPECT_EQ(got.verified, expected.verified);
        EXPECT_EQ(got.lines, expected.lines);
    }
}
