// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

// The line merge: plain C++ over lists of lines, knowing nothing of files, Qt or passwords, so
// the window and the command-line tool share one set of rules and a table of cases tests them.
namespace sealbook::merge {

using Line = std::u16string_view;
using Lines = std::span<const Line>;

enum class Source { Base, Ours, Theirs };

// One stretch of the merged text, in order.
struct Chunk {
    bool conflict = false;
    // not a conflict: lines [begin, end) of source
    Source source = Source::Base;
    std::size_t begin = 0, end = 0;
    // a conflict: ours [oursBegin, oursEnd) and theirs [theirsBegin, theirsEnd)
    std::size_t oursBegin = 0, oursEnd = 0, theirsBegin = 0, theirsEnd = 0;
    // a conflict of a three-way merge: what base held there, [baseBegin, baseEnd)
    std::size_t baseBegin = 0, baseEnd = 0;
};

// How much difference work a merge may do before it gives up and calls the texts too different.
struct Budget {
    // Inserted plus deleted lines in one difference (base to ours, base to theirs, or ours to
    // theirs). Real edits between two syncs stay far below. Texts with too few lines in common
    // are found beyond it by counting, in one pass; others (the same lines reordered) when the
    // search gets there, within a fraction of a second.
    std::size_t maxEdits = 20000;
    // Steps of the difference search (diagonals tried plus lines compared) in one merge: the
    // bound on the work whatever the texts look like, so a merge always ends quickly.
    std::size_t maxSteps = std::size_t{400} << 20;
};

struct Result {
    std::vector<Chunk> chunks;
    std::size_t conflicts = 0; // conflict chunks
    bool overBudget = false;   // one whole-text conflict, because the texts are too different
};

// Three-way merge of two versions of a text made from a common base. Changes that do not overlap
// are combined, the same change on both sides is taken once, and one side left unchanged gives
// the other side exactly. Where both sides changed, changes are kept apart only by an unchanged
// base line that is unique (once in each of the three texts) and not blank: anything less could
// be matched against the wrong copy of a repeated line, so such changes become one conflict.
Result mergeThreeWay(Lines base, Lines ours, Lines theirs, Budget budget = {});

// Without a base nothing can tell which side changed: the common lines are kept and every
// difference is a conflict.
Result mergeTwoWay(Lines ours, Lines theirs, Budget budget = {});

// Whether a line counts as blank for the guard: empty, or only spaces and tabs and the like.
bool isBlank(Line line);

} // namespace sealbook::merge
