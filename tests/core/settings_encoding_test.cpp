// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sealbook;

namespace {

// Takes the length from the view instead of looking for a terminating NUL, so UTF-16 samples such
// as "C\0\xE0\0" keep the zero bytes inside them.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Gives one element per UTF-16 code unit, so a lone surrogate or a kept U+FEFF is compared as its
// own number and an emoji counts as two.
std::vector<char16_t> units(const QString& text) {
    return {text.utf16(), text.utf16() + text.size()};
}

} // namespace

// Rows print as their names in failure messages (found by argument-dependent lookup, so here).
template <class Row>
requires requires(const Row& row) {
    // Limits the template to types with a name member; without the constraint it would also
    // compete for types that have none and fail to compile there.
    row.name;
}
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Also proves that the mapping is one to one: if two bytes decoded to the same character, at most
// one of them could come back as itself.
TEST(Windows1252, EveryByteDecodesAndEncodesToItself) {
    QByteArray all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int byte = 0; byte < 256; ++byte)
        all.append(static_cast<char>(byte));
    const QString text = decodeWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_TRUE(fitsWindows1252(text));
    // Compared with the input as it is, since this encoding is written without a mark in front.
    EXPECT_EQ(encodeText(text, TextEncoding::Windows1252), all);
}

struct CodePageRow {
    const char* name;
    // Unsigned, because a brace-initialised plain char would reject values from 0x80 up where char
    // is signed. The test casts it when it builds the one-byte input.
    unsigned char byte;
    char16_t unit;
};

class kWindows1252Table : public testing::TestWithParam<CodePageRow> {};

// Checks the table in the decoding direction against fixed code points, which the round trip above
// cannot do: a decoder and encoder with the same wrong pair would still agree with each other.
TEST_P(kWindows1252Table, ByteStandsForItsCharacter) {
    const CodePageRow& row = GetParam();
    const QString text = decodeWindows1252(QByteArray(1, static_cast<char>(row.byte)));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0].unicode(), row.unit);
}

// The prefix is left empty, so tests are named after suite and row alone, and row names must be
// unique and made of letters, digits or underscores. The five bytes without an assigned character
// (81, 8D, 8F, 90, 9D) decode to the control of the same number; from A0 up, byte and code point
// are equal again.
INSTANTIATE_TEST_SUITE_P(
    , kWindows1252Table,
    testing::Values(
        CodePageRow{"Ascii", 0x41, u'A'}, CodePageRow{"Euro", 0x80, 0x20AC},
        CodePageRow{"Undefined81", 0x81, 0x0081}, CodePageRow{"LowQuote", 0x82, 0x201A},
        CodePageRow{"Ellipsis", 0x85, 0x2026}, CodePageRow{"Undefined8D", 0x8D, 0x008D},
        CodePageRow{"Undefined8F", 0x8F, 0x008F}, CodePageRow{"Undefined90", 0x90, 0x0090},
        CodePageRow{"RightQuote", 0x92, 0x2019}, CodePageRow{"TradeMark", 0x99, 0x2122},
        CodePageRow{"Undefined9D", 0x9D, 0x009D}, CodePageRow{"YDiaeresis", 0x9F, 0x0178},
        CodePageRow{"NoBreakSpace", 0xA0, 0x00A0}, CodePageRow{"Pound", 0xA3, 0x00A3},
        CodePageRow{"AGrave", 0xE0, 0x00E0}, CodePageRow{"YDiaeresisSmall", 0xFF, 0x00FF}),
    [](const auto& info) { return std::string(info.param.name); });

struct FitRow {
    const char* name;
    QString text;
    bool fits;
};

// A text fits when each of its characters is one that some byte decodes to, so the answer tells
// whether encoding to the code page loses anything.
class Windows1252Fit : public testing::TestWithParam<FitRow> {};

TEST_P(Windows1252Fit, TellsWhatTheCodePageCanHold) {
    EXPECT_EQ(fitsWindows1252(GetParam().text), GetParam().fits);
}

// One character outside the page is enough for false: in the Polish word the second and third
// letters have bytes, the first and last do not. The empty text has nothing that fails.
INSTANTIATE_TEST_SUITE_P(
    , Windows1252Fit,
    testing::Values(FitRow{"Empty", QString(), true},
                    FitRow{"ItalianAndEuro", QStringLiteral(u"Città €uro «ok»"), true},
                    FitRow{"UndefinedBytesControls", QString(QChar(0x0081)) + QChar(0x009D), true},
                    // U+0080 has no byte: 80 is the euro sign.
                    FitRow{"OtherC1Control", QString(QChar(0x0080)), false},
                    FitRow{"Greek", QStringLiteral(u"Προσωπικά"), false},
                    FitRow{"LatinExtendedA", QStringLiteral(u"Łódź"), false},
                    FitRow{"Emoji", QStringLiteral(u"\U0001F600"), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeRow {
    const char* name;
    // Written with the sv suffix, which counts the zero bytes; a plain C string would end at the
    // first one.
    std::string_view input;
    TextEncoding encoding;
    std::u16string expected;
};

class DecodeByMark : public testing::TestWithParam<DecodeRow> {};

// The encoding is recognised from the leading bytes alone, and input without a complete mark falls
// back to the code page, so there is no input that decodeText refuses.
TEST_P(DecodeByMark, PicksEncodingAndDropsOnlyTheMark) {
    const DecodeRow& row = GetParam();
    const DecodedText decoded = decodeText(bytes(row.input));
    EXPECT_EQ(decoded.encoding, row.encoding);
    EXPECT_EQ(units(decoded.text), std::vector<char16_t>(row.expected.begin(), row.expected.end()));
}

using namespace std::string_view_literals;

// Literals are split where a hex escape is followed by a letter that is also a hex digit: "\xBF"
// and "C" in one piece would be read as a single longer escape. In Utf16LE the pairs 43 00, E0 00,
// AC 20 give U+0043, U+00E0, U+20AC. A last byte without its partner gives one U+FFFD, and each
// byte of the UTF-8 form of a surrogate gives one of its own.
INSTANTIATE_TEST_SUITE_P(
    , DecodeByMark,
    testing::Values(
        DecodeRow{"EmptyIsCodePage", ""sv, TextEncoding::Windows1252, u""},
        DecodeRow{"NoMark", "Citt\xE0\x80"sv, TextEncoding::Windows1252, u"Città€"},
        DecodeRow{"Utf8Mark",
                  "\xEF\xBB\xBF"
                  "Citt\xC3\xA0"sv,
                  TextEncoding::Utf8, u"Città"},
        DecodeRow{"Utf8MarkOnly", "\xEF\xBB\xBF"sv, TextEncoding::Utf8, u""},
        // A second mark belongs to the text.
        DecodeRow{"Utf8SecondMarkKept",
                  "\xEF\xBB\xBF\xEF\xBB\xBF"
                  "a"sv,
                  TextEncoding::Utf8, u"\uFEFFa"},
        DecodeRow{"Utf8Invalid",
                  "\xEF\xBB\xBF"
                  "a\xFF"
                  "b\xC3"sv,
                  TextEncoding::Utf8, u"a\uFFFDb\uFFFD"},
        DecodeRow{"Utf8EncodedSurrogate", "\xEF\xBB\xBF\xED\xA0\x80"sv, TextEncoding::Utf8,
                  u"\uFFFD\uFFFD\uFFFD"},
        DecodeRow{"Utf16LE",
                  "\xFF\xFE"
                  "C\0\xE0\0\xAC\x20"sv,
                  TextEncoding::Utf16LE, u"Cà€"},
        DecodeRow{"Utf16BE", "\xFE\xFF\0C\0\xE0\x20\xAC"sv, TextEncoding::Utf16BE, u"Cà€"},
        DecodeRow{"Utf16LEOddLength",
                  "\xFF\xFE"
                  "A\0B"sv,
                  TextEncoding::Utf16LE, u"A\uFFFD"},
        DecodeRow{"Utf16BEOddLength", "\xFE\xFF\0A\0"sv, TextEncoding::Utf16BE, u"A\uFFFD"},
        DecodeRow{"Utf16MarkOnly", "\xFF\xFE"sv, TextEncoding::Utf16LE, u""},
        // Lone surrogates in UTF-16 are kept as they are: the text round-trips exactly.
        DecodeRow{"Utf16LoneSurrogate",
                  "\xFF\xFE\x00\xD8"
                  "a\0"sv,
                  TextEncoding::Utf16LE,
                  u"\xD800"
                  u"a"},
        DecodeRow{"HalfUtf8MarkIsCodePage", "\xEF\xBB"sv, TextEncoding::Windows1252, u"ï»"},
        DecodeRow{"SingleFFIsCodePage", "\xFF"sv, TextEncoding::Windows1252, u"ÿ"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeRow {
    const char* name;
    std::u16string text;
    TextEncoding encoding;
    std::string_view expected;
};

class EncodeWithMark : public testing::TestWithParam<EncodeRow> {};

TEST_P(EncodeWithMark, WritesMarkThenText) {
    const EncodeRow& row = GetParam();
    // Copies the code units without checking them, so the rows with a lone surrogate reach
    // encodeText unchanged.
    const QString text = QString::fromStdU16String(row.text);
    EXPECT_EQ(encodeText(text, row.encoding), bytes(row.expected));
}

// U+1F600 is two units in the QString but must come out as one four-byte sequence, F0 9F 98 80,
// not as two encoded halves.
INSTANTIATE_TEST_SUITE_P(
    , EncodeWithMark,
    testing::Values(
        EncodeRow{"CodePageHasNoMark", u"Città€", TextEncoding::Windows1252, "Citt\xE0\x80"sv},
        EncodeRow{"Utf8", u"Città", TextEncoding::Utf8,
                  "\xEF\xBB\xBF"
                  "Citt\xC3\xA0"sv},
        EncodeRow{"Utf8SurrogatePair", u"\U0001F600", TextEncoding::Utf8,
                  "\xEF\xBB\xBF\xF0\x9F\x98\x80"sv},
        // UTF-8 cannot carry a lone surrogate; the replacement character shows where it was.
        EncodeRow{"Utf8LoneSurrogate",
                  u"a\xDC00"
                  u"b",
                  TextEncoding::Utf8,
                  "\xEF\xBB\xBF"
                  "a\xEF\xBF\xBD"
                  "b"sv},
        EncodeRow{"Utf16LE", u"Cà€", TextEncoding::Utf16LE,
                  "\xFF\xFE"
                  "C\0\xE0\0\xAC\x20"sv},
        EncodeRow{"Utf16BE", u"Cà€", TextEncoding::Utf16BE, "\xFE\xFF\0C\0\xE0\x20\xAC"sv},
        EncodeRow{"Utf16LoneSurrogate", u"\xD800", TextEncoding::Utf16BE, "\xFE\xFF\xD8\x00"sv}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows1252 is left out because the Greek and the emoji have no byte there. The CR LF pairs show
// that neither direction touches line breaks.
TEST(decodeText, EveryEncodingRoundTripsText) {
    const QString text = QStringLiteral(u"Città €uro\r\nΠροσωπικά \U0001F600\r\n");
    for (const TextEncoding encoding :
         {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE}) {
        // The mark that encodeText writes is all that tells decodeText which encoding to use.
        const DecodedText decoded = decodeText(encodeText(text, encoding));
        EXPECT_EQ(decoded.encoding, encoding);
        EXPECT_EQ(decoded.text, text);
    }
}
