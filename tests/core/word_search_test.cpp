// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/WordSearch.h"
#include "tests/core/WordSearchCases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

using namespace sealbook;
using sealbook::testing::Selection;
using sealbook::testing::WordSearchCase;

namespace sealbook::testing {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WordSearchCase. A failing row is then reported by its name.
void PrintTo(const WordSearchCase& row, std::ostream* out) {
    *out << row.name;
}

// When the vector comparison in FindsTheOccurrencesInOrder fails, GoogleTest prints the elements
// through this operator, so a mismatch reads as (start, length) pairs.
std::ostream& operator<<(std::ostream& out, const Selection& selection) {
    return out << '(' << selection.start << ", " << selection.length << ')';
}

} // namespace sealbook::testing

namespace {

QString qs(std::u16string_view text) {
    // Passing the length means the view needs no terminating zero, and a zero unit inside it does
    // not cut the text short.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The commands as the main window runs them over the scan: the set-up puts the position one
// word before the first unit, and every command first steps over the previous occurrence.
struct Session {
    // Has to be declared before position: members are initialised in declaration order, and the
    // starting position is computed from this word's length.
    QString wordUpper;
    QString textUpper;
    std::int32_t position = 0;
    // Starts here are 0-based while position is 1-based, hence the "position - 1" in findNext().
    std::vector<Selection> selections;
    bool nextEnabled = true;

    Session(std::u16string_view word, std::u16string_view text)
        : wordUpper(UpperAscii(qs(word))), textUpper(UpperAscii(qs(text))),
          position(1 - static_cast<std::int32_t>(wordUpper.size())) {}

    void findNext() {
        const auto wordLen = static_cast<std::int32_t>(wordUpper.size());
        // With "BC" over "ABCABC\r\n" the position begins at -1, so the first step lands on 1 and
        // the scan stops at 2, giving selection (1, 2). The next step goes to 4 and finds 5,
        // giving (4, 2). Stepping by the whole word keeps occurrences from overlapping.
        position += wordLen;
        const ScanResult result = scanForWord(textUpper, wordUpper, position);
        // Stored even after a failed scan, so a further command starts from the stopping place
        // plus one word, beyond the text, and again finds nothing.
        position = result.position;
        if (result.found)
            selections.push_back({position - 1, wordLen});
        nextEnabled = result.found;
    }
};

} // namespace

class WordSearchTable : public ::testing::TestWithParam<WordSearchCase> {};

TEST_P(WordSearchTable, FindsTheOccurrencesInOrder) {
    const WordSearchCase& row = GetParam();
    Session session(row.word, row.text);
    for (int command = 0; command < row.commands; ++command)
        session.findNext();
    EXPECT_EQ(session.selections, row.selections);
    EXPECT_EQ(session.nextEnabled, row.nextEnabled);
}

// The prefix is empty, so a test is called by suite, test and row name alone. GoogleTest needs
// those row names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, WordSearchTable,
                         ::testing::ValuesIn(sealbook::testing::wordSearchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WordSearch, UnsuccessfulScanStopsAtTheTextLength) {
    const QString text = UpperAscii(QStringLiteral("abcabc\r\n"));
    EXPECT_EQ(scanForWord(text, u"ZZ", 1).position, text.size());
    // Already at or past the end: the scan does not move.
    EXPECT_EQ(scanForWord(text, u"ZZ", 12).position, 12);
    // Starting at 3 steps over the "BC" at position 2, so the answer is the second one, at 5.
    const ScanResult second = scanForWord(text, u"BC", 3);
    EXPECT_TRUE(second.found);
    EXPECT_EQ(second.position, 5);
}

// A start before the text (a snapshot emptied since, a position gone negative) reads nothing
// outside it: the candidates begin at 1, and a text too short for any stops at its length.
TEST(WordSearch, StartBeforeTheTextStaysInside) {
    struct Row {
        std::u16string_view text;
        std::u16string_view word;
        std::int32_t from;
        ScanResult expected;
    };
    // The text "A" is one unit long and leaves no candidate, so the scan reports its length, 1,
    // without a find. The minimum integer is included because subtracting anything from it would
    // overflow.
    const Row rows[] = {
        {u"", u"A", -5, {false, 0}},
        {u"", u"A", std::numeric_limits<std::int32_t>::min(), {false, 0}},
        {u"", u"A", 0, {false, 0}},
        {u"A", u"A", -3, {false, 1}},
        {u"AB\r\n", u"A", -3, {true, 1}},
        {u"XAB\r\n", u"AB", std::numeric_limits<std::int32_t>::min(), {true, 2}},
    };
    // A null text (an editor never filled) has no storage at all.
    EXPECT_EQ(scanForWord(QStringView(), u"A", -5).position, 0);
    EXPECT_EQ(scanForWord(QString(), u"A", -5).position, 0);
    for (const Row& row : rows) {
        const QString text = QString::fromUtf16(row.text.data(), qsizetype(row.text.size()));
        const ScanResult result = scanForWord(text, row.word, row.from);
        EXPECT_EQ(result.found, row.expected.found) << text.toStdString() << " from " << row.from;
        EXPECT_EQ(result.position, row.expected.position)
            << text.toStdString() << " from " << row.from;
    }
}

TEST(UpperAscii, FoldsOnlyTheBasicSmallLetters) {
    // The units next to both letter ranges (` and {, @ and [) catch a range that is off by one.
    // The accented, fullwidth, Greek, Cyrillic and surrogate-pair letters have to come through
    // unchanged.
    const QString in = QString::fromUtf16(u"`az{@AZ[\u00E0\u00C0\u00DF\u00FF\uFF41\u03B1\u0430"
                                          u"\U0001D41A\r\n\0x");
    const QString expected =
        QString::fromUtf16(u"`AZ{@AZ[\u00E0\u00C0\u00DF\u00FF\uFF41\u03B1\u0430"
                           u"\U0001D41A\r\n\0X");
    const QString out = UpperAscii(in);
    // Positions found in the folded text are used as selections, so folding must keep one unit per
    // unit. A full Unicode upper-casing would turn U+00DF into two letters and shift what follows.
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out, expected);
}

TEST(UpperAscii, LeavesTheCallersStringAlone) {
    const QString text = QStringLiteral("casa");
    EXPECT_EQ(UpperAscii(text), QStringLiteral("CASA"));
    // QString copies share their storage until one is written to, so folding in place without
    // detaching would show up here.
    EXPECT_EQ(text, QStringLiteral("casa"));
}

struct MatchRow {
    const char* name;
    std::u16string_view text;
    std::u16string_view word;
    std::int32_t position;
    bool match;
};

class MatchAtTable : public ::testing::TestWithParam<MatchRow> {};

TEST_P(MatchAtTable, ComparesTheRestOfTheWord) {
    const MatchRow& row = GetParam();
    EXPECT_EQ(MatchAt(qs(row.text), qs(row.word), row.position), row.match);
}

// Positions are 1-based. "ABC" at 3 in "XXABC" ends on unit 5, the last one, and is expected to
// fail, while at 2 in "XABCX" it ends on unit 4 and matches. The one-unit row matches even on the
// last unit.
INSTANTIATE_TEST_SUITE_P(
    , MatchAtTable,
    ::testing::Values(MatchRow{"Whole", u"XABCX", u"ABC", 2, true},
                      MatchRow{"DiffersInLastUnit", u"XABDX", u"ABC", 2, false},
                      MatchRow{"EndsOnLastUnit", u"XXABC", u"ABC", 3, false},
                      MatchRow{"EndsJustBeforeLastUnit", u"XABCX", u"ABC", 2, true},
                      MatchRow{"RunsPastTheEnd", u"XXXAB", u"ABC", 4, false},
                      MatchRow{"OneUnitAlwaysMatches", u"A", u"A", 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The line of a position as the editor's lines give it: walking from line 0, the last line whose
// start (0-based, two units per break) is not beyond the position.
std::int32_t lineFromTheTop(std::int32_t position, const std::vector<qsizetype>& lengths) {
    qint64 start = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        if (start > position)
            return static_cast<std::int32_t>(i) - 1;
        start += lengths[i] + 2;
    }
    return lengths.empty() ? 0 : static_cast<std::int32_t>(lengths.size()) - 1;
}

struct LineRow {
    const char* name;
    std::vector<qsizetype> lengths;
    std::vector<std::int32_t> positions; // asked in this order of one locator
    std::vector<std::int32_t> lines;
};

class LineLocatorTable : public ::testing::TestWithParam<LineRow> {};

TEST_P(LineLocatorTable, AgreesWithAWalkFromTheTop) {
    const LineRow& row = GetParam();
    LineLocator locator;
    const auto lengthOf = [&](std::int32_t line) {
        // at() throws for a line outside the row, so a locator that asks for one, or for any line
        // of an empty text, fails the test.
        return row.lengths.at(static_cast<std::size_t>(line));
    };
    std::vector<std::int32_t> lines;
    for (std::int32_t position : row.positions) {
        lines.push_back(
            locator.lineOf(position, static_cast<std::int32_t>(row.lengths.size()), lengthOf));
        EXPECT_EQ(lines.back(), lineFromTheTop(position, row.lengths)) << "position " << position;
    }
    EXPECT_EQ(lines, row.lines);
}

// Lines "ab", "", "cde": starts 0, 4, 6; text "ab\r\n\r\ncde\r\n".
INSTANTIATE_TEST_SUITE_P(
    , LineLocatorTable,
    ::testing::Values(
        LineRow{"Forward", {2, 0, 3}, {1, 2, 3, 4, 5, 6, 7, 9, 11}, {0, 0, 0, 1, 1, 2, 2, 2, 2}},
        LineRow{"BackwardsStartsOver", {2, 0, 3}, {7, 1, 5, 3}, {2, 0, 1, 0}},
        LineRow{"PastTheEndIsTheLastLine", {2, 0, 3}, {100, 200}, {2, 2}},
        LineRow{"NoLines", {}, {1, 5}, {0, 0}},
        LineRow{"BeforeTheFirstLine", {2, 0, 3}, {5, -1}, {1, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineLocator, AForwardRunReadsEveryLineOnce) {
    const std::vector<qsizetype> lengths(5000, 8); // lines start every 10 units
    LineLocator locator;
    int reads = 0;
    const auto lengthOf = [&](std::int32_t line) {
        ++reads;
        return lengths[static_cast<std::size_t>(line)];
    };
    for (std::int32_t position = 1; position < 50000; position += 10)
        ASSERT_EQ(locator.lineOf(position, 5000, lengthOf), (position - 1) / 10);
    // Every line read once; starting from line 0 at every question would read 12.5 million.
    EXPECT_LE(reads, 5000);
}

TEST(LineLocator, ResetForgetsLinesThatChanged) {
    std::vector<qsizetype> lengths{2, 0, 3};
    LineLocator locator;
    const auto lengthOf = [&](std::int32_t line) {
        return lengths[static_cast<std::size_t>(line)];
    };
    EXPECT_EQ(locator.lineOf(7, 3, lengthOf), 2);
    lengths = {20, 0, 3};
    locator.reset();
    EXPECT_EQ(locator.lineOf(7, 3, lengthOf), 0);
    EXPECT_EQ(locator.lineOf(25, 3, lengthOf), 2);
}
