// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as three texts (base, ours, theirs, apart at each 0xFF; lines end at "\n"): the merge
// never crashes, its chunks stay within the texts and follow each other, and keeping one side of
// every conflict of a two-way merge gives that side back exactly, within the budget or beyond.
#include "merge/LineMerge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sealbook::merge;

namespace {

using Text = std::vector<std::u16string>;

// Always returns three texts, whatever the input. The bytes 61 0A 0A 62 FF 63 give "a", "", "b",
// then "c", then an empty text.
std::vector<Text> split(const std::uint8_t* data, std::size_t size) {
    std::vector<Text> texts(1);
    std::u16string line;
    bool open = false;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF || data[i] == '\n') {
            // A newline ends a line even when it is empty; 0xFF ends one only if it has
            // characters, so 0xFF right after a newline adds no empty line.
            if (open || data[i] == '\n')
                texts.back().push_back(line);
            line.clear();
            open = false;
            // Once the third text has begun, a further 0xFF merely ends a line in it.
            if (data[i] == 0xFF && texts.size() < 3)
                texts.emplace_back();
            continue;
        }
        line.push_back(static_cast<char16_t>(data[i]));
        open = true;
    }
    if (open)
        texts.back().push_back(line);
    texts.resize(3);
    return texts;
}

// Calls abort rather than assert, so the checks also hold in builds that define NDEBUG.
void require(bool condition) {
    if (!condition)
        std::abort();
}

// Chunks in order within their texts: every source's positions only move forward.
void checkChunks(const Result& result, std::size_t base, std::size_t ours, std::size_t theirs) {
    std::size_t conflicts = 0;
    std::size_t oursAt = 0, theirsAt = 0, baseAt = 0;
    for (const Chunk& c : result.chunks) {
        if (c.conflict) {
            ++conflicts;
            // Either side of a conflict may be empty, as when lines were only inserted, hence <=
            // here and < for plain chunks.
            require(c.oursBegin <= c.oursEnd && c.oursEnd <= ours && c.oursBegin >= oursAt);
            require(c.theirsBegin <= c.theirsEnd && c.theirsEnd <= theirs &&
                    c.theirsBegin >= theirsAt);
            require(c.baseBegin <= c.baseEnd && c.baseEnd <= base);
            oursAt = c.oursEnd;
            theirsAt = c.theirsEnd;
            continue;
        }
        require(c.begin < c.end);
        const std::size_t limit = c.source == Source::Base   ? base
                                  : c.source == Source::Ours ? ours
                                                             : theirs;
        require(c.end <= limit);
        // Each source keeps its own mark, because the indices of one text say nothing about
        // another's.
        std::size_t& at = c.source == Source::Base   ? baseAt
                          : c.source == Source::Ours ? oursAt
                                                     : theirsAt;
        require(c.begin >= at);
        at = c.end;
    }
    require(conflicts == result.conflicts);
    // Giving up yields one conflict that spans all the texts, with no partial result beside it.
    require(!result.overBudget || result.chunks.size() == 1);
}

// Expects ranges already checked and no Base chunk, which would be read from theirs. With ours a,
// b and theirs a, c, the chunks are ours [0, 1) and a conflict over [1, 2) on both sides; keeping
// theirs copies a from ours, then c.
Text keepSide(const Result& result, const Text& ours, const Text& theirs, bool keepOurs) {
    Text out;
    for (const Chunk& c : result.chunks) {
        const Text& from = c.conflict                 ? (keepOurs ? ours : theirs)
                           : c.source == Source::Ours ? ours
                                                      : theirs;
        const std::size_t begin = c.conflict ? (keepOurs ? c.oursBegin : c.theirsBegin) : c.begin;
        const std::size_t end = c.conflict ? (keepOurs ? c.oursEnd : c.theirsEnd) : c.end;
        out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
                   from.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<Text> texts = split(data, size);
    const Text& base = texts[0];
    const Text& ours = texts[1];
    const Text& theirs = texts[2];
    const std::vector<Line> b(base.begin(), base.end()), o(ours.begin(), ours.end()),
        t(theirs.begin(), theirs.end());
    // The default budget, and one so small that the give-up paths run too.
    for (const Budget budget : {Budget{}, Budget{4, 64}}) {
        const Result three = mergeThreeWay(b, o, t, budget);
        checkChunks(three, base.size(), ours.size(), theirs.size());
        const Result two = mergeTwoWay(o, t, budget);
        // A base size of 0 also rules out Base chunks, since begin < end <= 0 cannot hold.
        checkChunks(two, 0, ours.size(), theirs.size());
        for (const Chunk& c : two.chunks)
            require(c.conflict || c.source == Source::Ours);
        require(keepSide(two, ours, theirs, true) == ours);
        require(keepSide(two, ours, theirs, false) == theirs);
        // An unchanged ours must yield theirs without conflict even under the small budget: the
        // merge returns before any difference is computed.
        if (base == ours)
            require(three.conflicts == 0 && keepSide(three, ours, theirs, false) == theirs);
    }
    return 0;
}
