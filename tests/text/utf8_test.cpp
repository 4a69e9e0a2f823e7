// SPDX-License-Identifier: GPL-3.0-or-later
// The one UTF-8 decoder of the program: held against Qt's own decoder over every short sequence,
// and its refusals pinned to the byte where each one starts.

#include "text/Utf8.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace sealbook;

namespace {

struct Result {
    std::u16string units;
    std::size_t consumed = 0;
    std::optional<std::size_t> invalidAt;
};

Result decode(std::string_view bytes, bool more = false, utf8::FastDecode fast = nullptr) {
    std::u16string out(bytes.size() + 32, u'\0');
    const utf8::Decoded d = utf8::decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), out.data(), more, fast);
    out.resize(d.produced);
    return {out, d.consumed, d.invalidAt};
}

// A stand-in for the vector fast paths: takes plain ASCII, four bytes at most a call, so the
// strict decoder has to go on after it again and again.
void asciiFastPath(const unsigned char* p, std::size_t n, std::size_t& i, char16_t* out,
                   std::size_t& o) {
    for (int k = 0; k < 4 && i < n && p[i] < 0x80; ++k)
        out[o++] = p[i++];
}

} // namespace

// Every sequence of one and two bytes, every three-byte one that starts with a lead of three
// bytes, and four-byte ones with every second byte: accepted exactly when Qt's decoder finds
// nothing wrong, and then turned into the same units.
TEST(Utf8Decode, AcceptsAndDecodesExactlyWhatQtsDecoderFindsValid) {
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
            if (a >= 0xE0 && a <= 0xEF)
                for (int c = 0; c < 256; ++c)
                    inputs.push_back(
                        {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
            if (a >= 0xF0 && a <= 0xF7)
                for (const int c : {0x7F, 0x80, 0xBF, 0xC0})
                    for (const int d : {0x7F, 0x80, 0x9F, 0xBF, 0xC0})
                        inputs.push_back({static_cast<char>(a), static_cast<char>(b),
                                          static_cast<char>(c), static_cast<char>(d)});
        }
    }
    std::size_t accepted = 0;
    for (const std::string& input : inputs) {
        QStringDecoder qt(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
        const QString expected = qt.decode(QByteArray::fromStdString(input));
        const Result got = decode(input);
        const bool valid = !qt.hasError();
        ASSERT_EQ(!got.invalidAt.has_value(), valid)
            << "bytes " << QByteArray::fromStdString(input).toHex(' ').toStdString();
        if (valid) {
            ++accepted;
            ASSERT_EQ(got.units, expected.toStdU16String())
                << "bytes " << QByteArray::fromStdString(input).toHex(' ').toStdString();
            ASSERT_EQ(got.consumed, input.size());
        }
    }
    EXPECT_GT(accepted, 60'000u) << "the valid sequences were among the inputs";
}

struct RefusalRow {
    const char* name;
    std::string bytes;
    bool more;
    std::optional<std::size_t> invalidAt;
    std::size_t consumed; // the bytes decoded before it stopped
};
void PrintTo(const RefusalRow& row, std::ostream* os) {
    *os << row.name;
}

class Utf8Refusal : public testing::TestWithParam<RefusalRow> {};

TEST_P(Utf8Refusal, StopsAtTheSequenceThatBreaksTheRules) {
    const RefusalRow& row = GetParam();
    for (const utf8::FastDecode fast : {utf8::FastDecode{}, utf8::FastDecode{asciiFastPath}}) {
        SCOPED_TRACE(fast ? "with a fast path" : "alone");
        const Result got = decode(row.bytes, row.more, fast);
        EXPECT_EQ(got.invalidAt, row.invalidAt);
        EXPECT_EQ(got.consumed, row.consumed);
        // What came before the stop is in the output, and nothing of what follows.
        EXPECT_EQ(got.units, decode(row.bytes.substr(0, row.consumed)).units);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , Utf8Refusal,
    testing::Values(
        RefusalRow{"StrayContinuationByte", "abcdef\x80", false, 6, 6},
        RefusalRow{"OverlongTwoBytes", "a\xC0\xAF", false, 1, 1},
        RefusalRow{"OverlongTwoBytesC1", "\xC1\xBF", false, 0, 0},
        RefusalRow{"OverlongThreeBytes", "xyzzy\xE0\x9F\xBF", false, 5, 5},
        RefusalRow{"EncodedSurrogate", "\xC3\xA8\xED\xA0\x80", false, 2, 2},
        RefusalRow{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", false, 0, 0},
        RefusalRow{"AboveTheLastCodePoint", "ok \xF4\x90\x80\x80", false, 3, 3},
        RefusalRow{"LeadF5", "\xF5\x80\x80\x80", false, 0, 0},
        RefusalRow{"LeadFF", "\xE2\x82\xAC\xFF", false, 3, 3},
        RefusalRow{"LeadWithoutItsContinuation",
                   "caff\xC3"
                   "e",
                   false, 4, 4},
        RefusalRow{"ThirdByteNoContinuation", "\xE2\x82\x41", false, 0, 0},
        RefusalRow{"FourthByteNoContinuation", "\xF0\x9F\x98\xC3", false, 0, 0},
        RefusalRow{"CutAtTheEnd", "ok\xF0\x9F\x98", false, 2, 2},
        RefusalRow{"CutAtTheEndWithMoreToCome", "ok\xF0\x9F\x98", true, std::nullopt, 2},
        RefusalRow{"CutLeadAloneWithMoreToCome", "abcdefghi\xE2", true, std::nullopt, 9},
        // A byte that cannot go on the sequence is wrong whatever comes later.
        RefusalRow{"BrokenBeforeTheEndWithMoreToCome", "\xE0\x80", true, 0, 0},
        RefusalRow{"WholeWithMoreToCome", "citt\xC3\xA0 \xF0\x9F\x98\x80", true, std::nullopt, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8Decode, SupplementaryCharactersBecomeSurrogatePairs) {
    const Result got = decode("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    ASSERT_FALSE(got.invalidAt);
    EXPECT_EQ(got.units, (std::u16string{0xD83D, 0xDE00, 0xDBFF, 0xDFFF}));
}

// --- UTF-16 to UTF-8 --------------------------------------------------------------------------

namespace {

struct EncodeResult {
    std::string bytes;
    std::size_t consumed = 0;
    std::size_t replaced = 0;
};

EncodeResult encode(std::u16string_view units, bool more = false, utf8::FastEncode fast = nullptr) {
    std::string out(3 * units.size() + 32, '\0');
    const utf8::Encoded e = utf8::encode(units.data(), units.size(), out.data(), more, fast);
    out.resize(e.produced);
    return {out, e.consumed, e.replaced};
}

void asciiUnitsFastPath(const char16_t* u, std::size_t n, std::size_t& i, char* out,
                        std::size_t& o) {
    for (int k = 0; k < 4 && i < n && u[i] < 0x80; ++k)
        out[o++] = static_cast<char>(u[i++]);
}

} // namespace

// Every unit that is not a surrogate and every surrogate pair whose halves are at the edges of
// their ranges: the bytes Qt writes for the same text.
TEST(Utf8Encode, WritesWhatQtWritesForValidText) {
    std::vector<std::u16string> inputs;
    for (char32_t c = 0; c < 0x10000; ++c)
        if (c < 0xD800 || c > 0xDFFF)
            inputs.push_back(std::u16string(1, static_cast<char16_t>(c)));
    for (const char16_t high : {0xD800, 0xD801, 0xD83D, 0xDBFE, 0xDBFF})
        for (char16_t low = 0xDC00; low <= 0xDFFF; ++low)
            inputs.push_back({high, low});
    for (std::u16string input : inputs) {
        // Qt drops a byte-order mark that opens the text; one that follows a letter is text.
        input.insert(input.begin(), u'x');
        const QByteArray expected =
            QString::fromUtf16(input.data(), static_cast<qsizetype>(input.size())).toUtf8();
        const EncodeResult got = encode(input);
        ASSERT_EQ(got.bytes, expected.toStdString())
            << "units " << std::hex << static_cast<unsigned>(input[1]);
        ASSERT_EQ(got.consumed, input.size());
        ASSERT_EQ(got.replaced, 0u);
    }
}

struct EncodeRow {
    const char* name;
    std::u16string units;
    bool more;
    std::string bytes;
    std::size_t consumed;
    std::size_t replaced;
};
void PrintTo(const EncodeRow& row, std::ostream* os) {
    *os << row.name;
}

class Utf8Lone : public testing::TestWithParam<EncodeRow> {};

TEST_P(Utf8Lone, SurrogateWithoutItsOtherHalfBecomesTheReplacementCharacter) {
    const EncodeRow& row = GetParam();
    for (const utf8::FastEncode fast : {utf8::FastEncode{}, utf8::FastEncode{asciiUnitsFastPath}}) {
        SCOPED_TRACE(fast ? "with a fast path" : "alone");
        const EncodeResult got = encode(row.units, row.more, fast);
        EXPECT_EQ(got.bytes, row.bytes);
        EXPECT_EQ(got.consumed, row.consumed);
        EXPECT_EQ(got.replaced, row.replaced);
    }
}

INSTANTIATE_TEST_SUITE_P(
    , Utf8Lone,
    testing::Values(
        EncodeRow{"LoneHighAtTheEnd", u"abcdefgh\xD83D", false, "abcdefgh\xEF\xBF\xBD", 9, 1},
        EncodeRow{"HighAtTheEndWithMoreToCome", u"abcdefgh\xD83D", true, "abcdefgh", 8, 0},
        EncodeRow{"HighBeforeAnOtherUnit", u"\xD83Dx", true, "\xEF\xBF\xBDx", 2, 1},
        EncodeRow{"LoneLow", u"ab\xDE00", false, "ab\xEF\xBF\xBD", 3, 1},
        EncodeRow{"HalvesInTheWrongOrder", u"\xDE00\xD83D", false, "\xEF\xBF\xBD\xEF\xBF\xBD", 2,
                  2},
        EncodeRow{"TwoHighsThenALow", u"\xD83D\xD83D\xDE00", false, "\xEF\xBF\xBD\xF0\x9F\x98\x80",
                  3, 1},
        EncodeRow{"PairWithMoreToCome", u"\xD83D\xDE00", true, "\xF0\x9F\x98\x80", 2, 0}),
    [](const auto& info) { return std::string(info.param.name); });
