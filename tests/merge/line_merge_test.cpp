// SPDX-License-Identifier: GPL-3.0-or-later
// The line merge over lists of lines: what it combines, what it keeps for a decision, what it
// refuses to guess, and that its difference is a shortest one and its work bounded.

#include "merge/LineMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace sealbook::merge;

namespace {

using Text = std::vector<std::u16string>;

// The braces select the vector's range constructor, since iterators are not Lines, so each string
// becomes one Line and an empty text gives an empty vector.
std::vector<Line> views(const Text& text) {
    return {text.begin(), text.end()};
}

// The merged text with each conflict written out as "<<<", ours, "===", theirs, ">>>".
Text render(const Result& result, const Text& base, const Text& ours, const Text& theirs) {
    Text out;
    // Chunks are written in the order they come, so the result is right only if they are in text
    // order and none is missing. Their ranges are half-open, begin included and end not.
    for (const Chunk& c : result.chunks) {
        if (c.conflict) {
            out.push_back(u"<<<");
            // A side that deleted the lines has an empty range, so its markers follow each other
            // directly: "<<<", "===", then the other side's lines.
            out.insert(out.end(), ours.begin() + static_cast<std::ptrdiff_t>(c.oursBegin),
                       ours.begin() + static_cast<std::ptrdiff_t>(c.oursEnd));
            out.push_back(u"===");
            out.insert(out.end(), theirs.begin() + static_cast<std::ptrdiff_t>(c.theirsBegin),
                       theirs.begin() + static_cast<std::ptrdiff_t>(c.theirsEnd));
            out.push_back(u">>>");
            continue;
        }
        // The begin and end of a settled chunk count lines in the text its source names, so the
        // same numbers mean other lines in another text. Two-way callers pass an empty base, which
        // means their non-empty settled chunks must come from ours or theirs.
        const Text& from = c.source == Source::Base   ? base
                           : c.source == Source::Ours ? ours
                                                      : theirs;
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(c.begin),
                   from.begin() + static_cast<std::ptrdiff_t>(c.end));
    }
    return out;
}

// One side of every conflict: what the text is when the user keeps that side everywhere.
Text keepSide(const Result& result, const Text& base, const Text& ours, const Text& theirs,
              bool keepOurs) {
    Text out;
    for (const Chunk& c : result.chunks) {
        if (c.conflict) {
            // The conflict carries a separate range for each text, so the text and both of its
            // bounds have to be switched together.
            const Text& from = keepOurs ? ours : theirs;
            out.insert(
                out.end(),
                from.begin() + static_cast<std::ptrdiff_t>(keepOurs ? c.oursBegin : c.theirsBegin),
                from.begin() + static_cast<std::ptrdiff_t>(keepOurs ? c.oursEnd : c.theirsEnd));
            continue;
        }
        const Text& from = c.source == Source::Base   ? base
                           : c.source == Source::Ours ? ours
                                                      : theirs;
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(c.begin),
                   from.begin() + static_cast<std::ptrdiff_t>(c.end));
    }
    return out;
}

// Turns a text into one string that GoogleTest can print on failure. The bar closes each line
// instead of separating lines, so an empty text gives "" and a text of one empty line gives "|".
// Units from 0x80 up become '?'.
std::string narrow(const Text& text) {
    std::string out;
    for (const auto& line : text) {
        for (char16_t c : line)
            out += c < 0x80 ? static_cast<char>(c) : '?';
        out += '|';
    }
    return out;
}

// The merged text is in the form render() writes, conflict markers included, so a row fixes where
// a conflict begins and ends and not just that there is one.
struct ThreeWayCase {
    const char* name;
    Text base, ours, theirs;
    Text merged;
    std::size_t conflicts;
};

void PrintTo(const ThreeWayCase& c, std::ostream* os) {
    *os << c.name;
}

class ThreeWay : public testing::TestWithParam<ThreeWayCase> {};

TEST_P(ThreeWay, MergesAsTheRulesSay) {
    const ThreeWayCase& c = GetParam();
    const auto base = views(c.base), ours = views(c.ours), theirs = views(c.theirs);
    const Result result = mergeThreeWay(base, ours, theirs);
    // The rendering checks content and order, while the next two checks compare the result's own
    // counter and the chunks marked as conflicts with the same number, so the two cannot drift
    // apart.
    EXPECT_EQ(narrow(render(result, c.base, c.ours, c.theirs)), narrow(c.merged));
    EXPECT_EQ(result.conflicts, c.conflicts);
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(result.chunks.begin(), result.chunks.end(),
                                                     [](const Chunk& k) { return k.conflict; })),
              c.conflicts);
    // Going over budget also ends in a conflict, so without this check that fallback could pass
    // for an ordinary one.
    EXPECT_FALSE(result.overBudget);
}

// Each of the seven lines occurs once and none is blank, so an unchanged line between two edits
// can hold them apart. A repeated or blank line added here would change what the rows using it
// test.
const Text kBase{u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreeWay,
    testing::Values(
        ThreeWayCase{
            "NonOverlappingEditsAreCombined",
            kBase,
            {u"Spesa", u"latte intero", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione martedi", u"fine"},
            {u"Spesa", u"latte intero", u"pane", u"uova", u"Lavoro", u"riunione martedi", u"fine"},
            0},
        ThreeWayCase{
            "OverlappingEditsKeepBothVersions",
            kBase,
            {u"Spesa", u"latte", u"pane nero", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"pane bianco", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"<<<", u"pane nero", u"===", u"pane bianco", u">>>", u"uova",
             u"Lavoro", u"riunione lunedi", u"fine"},
            1},
        ThreeWayCase{
            "AdjacentEditsWithNothingBetweenAreAConflict",
            kBase,
            {u"Spesa", u"latte", u"pane nero", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"pane", u"uova sode", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"<<<", u"pane nero", u"uova", u"===", u"pane", u"uova sode",
             u">>>", u"Lavoro", u"riunione lunedi", u"fine"},
            1},
        ThreeWayCase{"DeletionAgainstEditIsAConflict",
                     kBase,
                     {u"Spesa", u"latte", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
                     {u"Spesa", u"latte", u"pane integrale", u"uova", u"Lavoro", u"riunione lunedi",
                      u"fine"},
                     {u"Spesa", u"latte", u"<<<", u"===", u"pane integrale", u">>>", u"uova",
                      u"Lavoro", u"riunione lunedi", u"fine"},
                     1},
        ThreeWayCase{
            "DeletionApartFromAnEditIsCombined",
            kBase,
            {u"Spesa", u"latte", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
            {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione martedi", u"fine"},
            {u"Spesa", u"latte", u"uova", u"Lavoro", u"riunione martedi", u"fine"},
            0},
        ThreeWayCase{"EditsAtTheStartAndTheEnd",
                     kBase,
                     {u"SPESA", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
                     {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine.",
                      u"poscritto"},
                     {u"SPESA", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine.",
                      u"poscritto"},
                     0},
        ThreeWayCase{"DifferentInsertionsAtTheStartAreAConflict",
                     kBase,
                     {u"nota A", u"Spesa", u"latte", u"pane", u"uova", u"Lavoro",
                      u"riunione lunedi", u"fine"},
                     {u"nota B", u"Spesa", u"latte", u"pane", u"uova", u"Lavoro",
                      u"riunione lunedi", u"fine"},
                     {u"<<<", u"nota A", u"===", u"nota B", u">>>", u"Spesa", u"latte", u"pane",
                      u"uova", u"Lavoro", u"riunione lunedi", u"fine"},
                     1},
        ThreeWayCase{"TheSameChangeOnBothSidesIsTakenOnce",
                     kBase,
                     {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine",
                      u"nuova riga"},
                     {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine",
                      u"nuova riga"},
                     {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine",
                      u"nuova riga"},
                     0},
        ThreeWayCase{"TheSameChangeOnceBesideAnotherEdit",
                     kBase,
                     {u"Spesa", u"latte", u"pane", u"uova", u"Lavoro", u"riunione lunedi", u"fine",
                      u"nuova riga"},
                     {u"Spesa", u"latte scremato", u"pane", u"uova", u"Lavoro", u"riunione lunedi",
                      u"fine", u"nuova riga"},
                     {u"Spesa", u"latte scremato", u"pane", u"uova", u"Lavoro", u"riunione lunedi",
                      u"fine", u"nuova riga"},
                     0},
        // Only "-" lines lie between the two edits: either could have been made beside another
        // "-", so nothing is combined without the user.
        ThreeWayCase{"EditsSeparatedOnlyByRepeatedLinesAreAConflict",
                     {u"titolo", u"-", u"uno", u"-", u"due", u"-", u"fine"},
                     {u"titolo", u"-", u"UNO", u"-", u"due", u"-", u"fine"},
                     {u"titolo", u"-", u"uno", u"-", u"DUE", u"-", u"fine"},
                     {u"titolo", u"-", u"<<<", u"UNO", u"-", u"due", u"===", u"uno", u"-", u"DUE",
                      u">>>", u"-", u"fine"},
                     1},
        ThreeWayCase{"EditsSeparatedOnlyByBlankLinesAreAConflict",
                     {u"titolo", u"uno", u"", u" ", u"due", u"fine"},
                     {u"titolo", u"UNO", u"", u" ", u"due", u"fine"},
                     {u"titolo", u"uno", u"", u" ", u"DUE", u"fine"},
                     {u"titolo", u"<<<", u"UNO", u"", u" ", u"due", u"===", u"uno", u"", u" ",
                      u"DUE", u">>>", u"fine"},
                     1},
        // The line between is unique in base but was copied elsewhere on one side: no anchor.
        ThreeWayCase{"ALineCopiedOnOneSideIsNoAnchor",
                     {u"a", u"b", u"centro", u"c", u"d"},
                     {u"a", u"B", u"centro", u"c", u"d", u"centro"},
                     {u"a", u"b", u"centro", u"C", u"d"},
                     {u"a", u"<<<", u"B", u"centro", u"c", u"===", u"b", u"centro", u"C", u">>>",
                      u"d", u"centro"},
                     1},
        ThreeWayCase{"EmptyBaseWithBothSidesWritingIsAConflict",
                     {},
                     {u"da casa"},
                     {u"dal lavoro"},
                     {u"<<<", u"da casa", u"===", u"dal lavoro", u">>>"},
                     1},
        ThreeWayCase{"EmptyBaseWithOneSideWritingTakesIt",
                     {},
                     {},
                     {u"dal lavoro", u""},
                     {u"dal lavoro", u""},
                     0},
        ThreeWayCase{"OursUnchangedGivesTheirsExactly",
                     {u"-", u"-", u"x"},
                     {u"-", u"-", u"x"},
                     {u"-", u"y", u"-"},
                     {u"-", u"y", u"-"},
                     0},
        ThreeWayCase{"TheirsUnchangedGivesOursExactly",
                     {u"-", u"-", u"x"},
                     {u"", u"-", u"-", u"x", u""},
                     {u"-", u"-", u"x"},
                     {u"", u"-", u"-", u"x", u""},
                     0},
        ThreeWayCase{"BothSidesEverythingDeletedIsEmpty", kBase, {}, {}, {}, 0},
        // Splitting the text into lines, and so what a line end is, is the caller's: a line that
        // kept its carriage return is another line.
        ThreeWayCase{"ACarriageReturnLeftInALineMakesItAnotherLine",
                     {u"uno", u"due", u"tre"},
                     {u"uno\r", u"due\r", u"tre\r"},
                     {u"uno", u"DUE", u"tre"},
                     {u"<<<", u"uno\r", u"due\r", u"tre\r", u"===", u"uno", u"DUE", u"tre", u">>>"},
                     1}),
    [](const testing::TestParamInfo<ThreeWayCase>& info) { return std::string(info.param.name); });

// Without a base every difference is a decision for the user; what both hold stays outside.
TEST(TwoWay, EveryDifferenceIsAConflictAndCommonLinesStay) {
    const Text ours{u"Spesa", u"latte", u"pane", u"uova", u"fine"};
    const Text theirs{u"Spesa", u"latte intero", u"pane", u"uova", u"fine", u"poscritto"};
    const auto o = views(ours), t = views(theirs);
    const Result result = mergeTwoWay(o, t);
    // There is no base, so an empty one is passed. "latte" against "latte intero" is the first
    // conflict; the added "poscritto" is the second, with nothing on our side, because without a
    // base an addition cannot be told from a deletion on the other side.
    EXPECT_EQ(narrow(render(result, {}, ours, theirs)),
              narrow({u"Spesa", u"<<<", u"latte", u"===", u"latte intero", u">>>", u"pane", u"uova",
                      u"fine", u"<<<", u"===", u"poscritto", u">>>"}));
    EXPECT_EQ(result.conflicts, 2U);
    EXPECT_FALSE(result.overBudget);

    // Merging a text with itself has to give no conflict at all. Ours is passed for both sides of
    // render() because either may be named as the source.
    const Result same = mergeTwoWay(o, o);
    EXPECT_EQ(same.conflicts, 0U);
    EXPECT_EQ(narrow(render(same, {}, ours, ours)), narrow(ours));
}

// Random texts over a few distinct lines, so repeats abound: the lines kept outside conflicts
// are a longest common subsequence (the difference is a shortest one), and keeping either side
// of every conflict gives that side back exactly.
TEST(TwoWay, FindsAShortestDifferenceAndLosesNothing) {
    // The fixed seed makes a failing round repeatable. The distributions are not specified exactly
    // by the C++ standard, so another standard library may draw other texts from it.
    std::mt19937 random(20261218);
    for (int round = 0; round < 400; ++round) {
        const auto make = [&random] {
            // From 0 to 14 lines, so empty texts on one side or on both are drawn too.
            Text text(std::uniform_int_distribution<int>(0, 14)(random));
            for (auto& line : text)
                line = std::u16string(
                    1,
                    static_cast<char16_t>(u'a' + std::uniform_int_distribution<int>(0, 3)(random)));
            return text;
        };
        const Text ours = make(), theirs = make();
        const auto o = views(ours), t = views(theirs);
        const Result result = mergeTwoWay(o, t);
        // These two checks show that no line is lost, doubled or moved, whichever side is kept.
        // They would also pass if everything were one big conflict, which is why the count of kept
        // lines follows.
        ASSERT_EQ(narrow(keepSide(result, {}, ours, theirs, true)), narrow(ours));
        ASSERT_EQ(narrow(keepSide(result, {}, ours, theirs, false)), narrow(theirs));

        // Entry [i][j] is the length of the longest common subsequence of ours from line i on and
        // theirs from line j on. The extra row and column stay 0 and stand for an exhausted text.
        std::vector<std::vector<std::size_t>> lcs(ours.size() + 1,
                                                  std::vector<std::size_t>(theirs.size() + 1));
        // Filled from the end because an entry needs those after it. For ours "a", "b" and theirs
        // "b", [1][0] is 1 from the equal lines, then [0][0] takes the larger of [1][0] = 1 and
        // [0][1] = 0. Testing before decrementing lets the unsigned index reach 0 without
        // wrapping.
        for (std::size_t i = ours.size(); i-- > 0;)
            for (std::size_t j = theirs.size(); j-- > 0;)
                lcs[i][j] = ours[i] == theirs[j] ? lcs[i + 1][j + 1] + 1
                                                 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        std::size_t kept = 0;
        for (const Chunk& c : result.chunks)
            if (!c.conflict)
                kept += c.end - c.begin;
        // Settled lines of a two-way merge are common to both texts, so they cannot outnumber the
        // longest common subsequence. Fewer would mean that the difference is longer than it has
        // to be.
        ASSERT_EQ(kept, lcs[0][0]) << narrow(ours) << " / " << narrow(theirs);
    }
}

// Random edits on both sides of random texts with many repeats: whatever the merge decides,
// keeping our side of every conflict never loses a line of ours when theirs is unchanged, and a
// merge without conflicts holds every change of both sides when they are far apart.
TEST(ThreeWayRandom, OneSideUnchangedAndFarApartEditsAlwaysMergeExactly) {
    std::mt19937 random(4242);
    for (int round = 0; round < 300; ++round) {
        Text base;
        const int n = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < n; ++i)
            base.push_back(std::u16string(
                1, static_cast<char16_t>(u'a' + std::uniform_int_distribution<int>(0, 2)(random))));
        Text ours = base;
        for (int e = 0; e < 3; ++e) {
            // The upper bound is included, so an insertion can also land after the last line, and
            // it is read anew each time as the text grows.
            const auto at = std::uniform_int_distribution<std::size_t>(0, ours.size())(random);
            ours.insert(ours.begin() + static_cast<std::ptrdiff_t>(at), u"new");
        }
        const auto b = views(base), o = views(ours);
        // Theirs is the base itself, so ours has to come back whole. The base has just three
        // distinct letters, often without a unique line, which shows that a change on one side
        // needs no anchor.
        const Result oneSided = mergeThreeWay(b, o, b);
        ASSERT_EQ(oneSided.conflicts, 0U);
        ASSERT_EQ(narrow(render(oneSided, base, ours, base)), narrow(ours));

        // A unique line on each side of a fixed middle line keeps edits at the two ends apart.
        Text framed = base;
        // With at most three letters in up to 30 lines, this may be the only unique line, and it
        // is what holds the two edits apart. For an empty base it is the whole text: left is "left
        // edit", "MIDDLE" and right is "MIDDLE", "right edit".
        framed.insert(framed.begin() + static_cast<std::ptrdiff_t>(framed.size() / 2), u"MIDDLE");
        Text left = framed, right = framed;
        left.insert(left.begin(), u"left edit");
        right.push_back(u"right edit");
        Text expected = framed;
        expected.insert(expected.begin(), u"left edit");
        expected.push_back(u"right edit");
        const auto f = views(framed), l = views(left), r = views(right);
        const Result both = mergeThreeWay(f, l, r);
        ASSERT_EQ(both.conflicts, 0U) << narrow(framed);
        ASSERT_EQ(narrow(render(both, framed, left, right)), narrow(expected));
    }
}

// A text of 200,000 lines with a few edits on each side, far apart, merges line-exact.
TEST(ThreeWayLarge, AFewEditsInALargeTextMergeExactly) {
    Text base;
    for (int i = 0; i < 200000; ++i) {
        const std::string number = std::to_string(i);
        // std::to_string gives plain ASCII digits, so widening them one by one to char16_t is
        // correct. The number makes every line unique.
        base.push_back(u"riga " + std::u16string(number.begin(), number.end()));
    }
    Text ours = base, theirs = base, expected = base;
    for (const std::size_t at : {1000U, 90000U, 150000U}) {
        ours[at] = u"nostra modifica";
        expected[at] = u"nostra modifica";
    }
    for (const std::size_t at : {5000U, 120000U}) {
        theirs[at] = u"loro modifica";
        expected[at] = u"loro modifica";
    }
    // Done after the replacements and beyond them all, so the indexes used above still name the
    // same lines in theirs and in expected.
    theirs.erase(theirs.begin() + 170000, theirs.begin() + 170010);
    expected.erase(expected.begin() + 170000, expected.begin() + 170010);
    ours.insert(ours.begin() + 199990, u"aggiunta");
    // Ten lines before this place are already gone from expected, so the line that ours inserts at
    // 199990 belongs at 199980 there.
    expected.insert(expected.begin() + 199990 - 10, u"aggiunta");
    const auto b = views(base), o = views(ours), t = views(theirs);
    const Result result = mergeThreeWay(b, o, t);
    EXPECT_FALSE(result.overBudget);
    EXPECT_EQ(result.conflicts, 0U);
    // Compares the vectors directly in a boolean check, so a failure does not print two texts of
    // 200,000 lines.
    EXPECT_TRUE(render(result, base, ours, theirs) == expected);
}

// Beyond the budget the merge stops searching and hands back both texts whole, as one conflict.
struct BudgetCase {
    const char* name;
    // The fields are the edit limit and then the step limit, as the rows below fill them.
    Budget budget;
    bool over;
};

class OverBudget : public testing::TestWithParam<BudgetCase> {};

TEST_P(OverBudget, UnrelatedTextsBecomeOneWholeConflict) {
    // The three texts share no line, since the prefixes differ. The right outcome is therefore one
    // whole conflict with or without enough budget, and the flag is what tells the rows apart.
    Text base, ours, theirs;
    for (int i = 0; i < 3000; ++i) {
        // The last unit runs from 0x100 to 0xCB7, below the surrogate range, so each line ends in
        // one distinct valid character.
        base.push_back(u"base " + std::u16string(1, static_cast<char16_t>(0x100 + i)));
        ours.push_back(u"nostra " + std::u16string(1, static_cast<char16_t>(0x100 + i)));
        theirs.push_back(u"loro " + std::u16string(1, static_cast<char16_t>(0x100 + i)));
    }
    const auto b = views(base), o = views(ours), t = views(theirs);
    for (const bool threeWay : {true, false}) {
        SCOPED_TRACE(threeWay ? "three-way" : "two-way");
        const Result result = threeWay ? mergeThreeWay(b, o, t, GetParam().budget)
                                       : mergeTwoWay(o, t, GetParam().budget);
        EXPECT_EQ(result.overBudget, GetParam().over);
        EXPECT_EQ(result.conflicts, 1U);
        // An assertion that stops the test, because the next checks index the first chunk.
        ASSERT_EQ(result.chunks.size(), 1U);
        EXPECT_EQ(result.chunks[0].oursEnd, ours.size());
        EXPECT_EQ(result.chunks[0].theirsEnd, theirs.size());
    }
}

// A row lowers one limit and takes the other from a default Budget, so each limit is shown to stop
// the search alone. Turning one text of 3000 lines into the other drops 3000 lines and adds 3000,
// far beyond 1000 edits.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverBudget,
    testing::Values(BudgetCase{"WithinTheDefaultBudgetTheyAreOneOrdinaryConflict", Budget{}, false},
                    BudgetCase{"FewerEditsAllowed", Budget{1000, Budget{}.maxSteps}, true},
                    BudgetCase{"FewerStepsAllowed", Budget{Budget{}.maxEdits, 100000}, true}),
    [](const testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

// A text much longer on one side is over the edit budget before any search.
TEST(OverBudgetLengths, ALengthGapBeyondTheBudgetNeedsNoSearch) {
    Text base{u"a"}, ours{u"a"}, theirs;
    for (int i = 0; i < 50; ++i)
        theirs.push_back(u"riga " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    const auto b = views(base), o = views(ours), t = views(theirs);
    // One line against fifty needs at least 49 insertions, which the lengths alone tell, and the
    // limit is 10.
    EXPECT_TRUE(mergeTwoWay(o, t, Budget{10, 10}).overBudget);
    // The same gap lies between base and theirs, yet the merge stays within the budget: ours
    // equals the base, so theirs can be taken as it is.
    EXPECT_FALSE(mergeThreeWay(b, o, t, Budget{10, 10}).overBudget) << "ours is unchanged";
}

TEST(Blank, SpacesTabsAndEmptyAreBlankTextIsNot) {
    EXPECT_TRUE(isBlank(u""));
    // The no-break space and the ideographic space count as blank as well. Blank lines cannot hold
    // two edits apart: in the row about blank lines "" and " " occur once each, so uniqueness
    // alone would have let them.
    EXPECT_TRUE(isBlank(u" \t\u00A0\u3000"));
    EXPECT_FALSE(isBlank(u" . "));
    EXPECT_FALSE(isBlank(u"-"));
}

// The same lines in another order pass the count of lines in common, so only the search itself
// can find them beyond the budget, and it stops there.
TEST(OverBudgetSearch, ReorderedLinesStopTheSearchAtTheEditBudget) {
    Text ours, theirs;
    for (int i = 0; i < 3000; ++i)
        ours.push_back(u"riga " + std::u16string(1, static_cast<char16_t>(0x100 + i)));
    // Reversing distinct lines leaves a longest common subsequence of one line, so the shortest
    // difference has 2999 deletions and 2999 insertions, 5998 in all, though the two texts hold
    // exactly the same lines.
    theirs.assign(ours.rbegin(), ours.rend());
    const auto o = views(ours), t = views(theirs);
    // Lowers the edit limit alone, so the stop cannot come from the step limit that the default
    // run below also has.
    const Result over = mergeTwoWay(o, t, Budget{1000, Budget{}.maxSteps});
    EXPECT_TRUE(over.overBudget);
    EXPECT_EQ(over.conflicts, 1U);
    const Result within = mergeTwoWay(o, t);
    EXPECT_FALSE(within.overBudget);
    EXPECT_EQ(narrow(keepSide(within, {}, ours, theirs, false)), narrow(theirs));
}

} // namespace
