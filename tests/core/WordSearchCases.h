// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The word search cases that matter, as one table shared by the test of the scan alone and the
// test through the main window, so both answer to the same expectations.

#include <string_view>
#include <vector>

namespace sealbook::testing {

struct Selection {
    int start; // 0-based, a line break counted as two
    int length;
    bool operator==(const Selection&) const = default;
};

struct WordSearchCase {
    const char* name;
    std::u16string_view word;
    std::u16string_view text; // the editor's text, CR LF breaks
    int commands;             // "Trova" followed by commands - 1 times "Successivo"
    std::vector<Selection> selections;
    bool nextEnabled; // "Successivo" and its menu item after the last command
};

inline std::vector<WordSearchCase> wordSearchCases() {
    return {
        {"InsideALine", u"abc", u"xabcx\r\n", 1, {{1, 3}}, true},
        {"BasicLettersIgnoreCase",
         u"casa",
         u"Casa CASA cAsA\r\n",
         4,
         {{0, 4}, {5, 4}, {10, 4}},
         false},
        {"AccentedLettersKeepCase",
         u"citt\u00E0",
         u"Citt\u00E0 CITT\u00C0 citt\u00C0\r\n",
         2,
         {{0, 5}},
         false},
        {"NoOverlap", u"aa", u"aaaa\r\n", 3, {{0, 2}, {2, 2}}, false},
        {"WordOnLastUnitNotFound", u"xyz", u"abc\r\nxyz", 1, {}, false},
        {"WordBeforeFinalBreakFound", u"xyz", u"abc\r\nxyz\r\n", 1, {{5, 3}}, true},
        {"OneUnitEverywhereButLast", u"x", u"x\r\nax\r\nx", 3, {{0, 1}, {4, 1}}, false},
        {"OneUnitAloneIsLast", u"a", u"a", 1, {}, false},
        {"EmptyEditor", u"abc", u"", 1, {}, false},
        {"WordLongerThanText", u"abcdef", u"abc\r\n", 1, {}, false},
        {"EmptyWordFindsNothing", u"", u"abc\r\n", 1, {}, false},
        {"OccurrenceInLastLine", u"fine", u"uno\r\ndue\r\nla fine\r\n", 1, {{13, 4}}, true},
        {"AcrossLinesInOrder",
         u"Pane",
         u"pane\r\n\r\nlatte e PANE\r\npaNe\r\n",
         4,
         {{0, 4}, {16, 4}, {22, 4}},
         false},
        {"SurrogatePairsCountTwo",
         u"\U0001F600b",
         u"a\U0001F600\U0001F600B\r\n",
         1,
         {{3, 3}},
         true},
        {"BreakInsideWordNeverMatchesAcrossLines", u"ab", u"a\r\nb\r\n", 1, {}, false},
    };
}

} // namespace sealbook::testing
