// SPDX-License-Identifier: GPL-3.0-or-later

#include "merge/LineMerge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <utility>

namespace sealbook::merge {

namespace {

using Id = std::uint32_t;
using Index = std::ptrdiff_t;

// Gives every distinct line a small number, so the difference compares numbers instead of text,
// and counts how often each line occurs in each text (up to two: the guard needs no more).
class Interner final {
public:
    // Room for every line to be different: pages of it that are never used cost no memory, and
    // nothing is copied as the table fills.
    explicit Interner(std::size_t totalLines) {
        std::size_t size = 16;
        while (size < totalLines + totalLines / 2)
            size *= 2;
        m_slots.assign(size, 0);
        m_lines.reserve(totalLines);
        m_hashes.reserve(totalLines);
        m_counts.reserve(totalLines);
    }

    std::vector<Id> intern(Lines lines, int text) {
        std::vector<Id> ids;
        ids.reserve(lines.size());
        for (const Line line : lines) {
            const Id id = internOne(line);
            std::uint8_t& count = m_counts[id][static_cast<std::size_t>(text)];
            count = static_cast<std::uint8_t>(std::min(count + 1, 2));
            ids.push_back(id);
        }
        return ids;
    }

    std::size_t distinct() const { return m_lines.size(); }

    // Once in each of the three texts.
    bool unique(Id id) const {
        const auto& c = m_counts[id];
        return c[0] == 1 && c[1] == 1 && c[2] == 1;
    }

private:
    Id internOne(Line line) {
        const std::size_t hash = std::hash<Line>{}(line);
        std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Id stored = m_slots[slot];
            if (stored == 0) {
                const Id id = static_cast<Id>(m_lines.size());
                m_lines.push_back(line);
                m_hashes.push_back(hash);
                m_counts.push_back({0, 0, 0});
                m_slots[slot] = id + 1;
                if (m_lines.size() * 3 > m_slots.size() * 2)
                    grow();
                return id;
            }
            if (m_hashes[stored - 1] == hash && m_lines[stored - 1] == line)
                return stored - 1;
        }
    }

    void grow() {
        std::vector<Id> slots(m_slots.size() * 2, 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t id = 0; id < m_lines.size(); ++id) {
            std::size_t slot = m_hashes[id] & mask;
            while (slots[slot] != 0)
                slot = (slot + 1) & mask;
            slots[slot] = static_cast<Id>(id + 1);
        }
        m_slots = std::move(slots);
    }

    std::vector<Id> m_slots; // id + 1, 0 for a free slot
    std::vector<Line> m_lines;
    std::vector<std::size_t> m_hashes;
    std::vector<std::array<std::uint8_t, 3>> m_counts;
};

// Lines [aBegin, aEnd) of the first text were replaced by lines [bBegin, bEnd) of the second.
struct Hunk {
    std::size_t aBegin, aEnd, bBegin, bEnd;
};

// Myers' difference in linear space (the middle snake, then both halves), O((N+M)·D) time.
// Marks the lines of a that were deleted and those of b that were inserted. Gives up, setting
// over, when the difference needs more edits or more steps than the budget allows.
class Differ final {
public:
    Differ(const std::vector<Id>& a, const std::vector<Id>& b, const Budget& budget,
           std::size_t& steps)
        : m_a(a.data()), m_b(b.data()), m_deleted(a.size(), 0), m_inserted(b.size(), 0),
          m_maxSteps(budget.maxSteps), m_steps(steps),
          m_maxHalf(static_cast<Index>(budget.maxEdits / 2 + 2)), m_maxEdits(budget.maxEdits) {}

    // The hunks, in order; empty and over set when beyond the budget.
    std::vector<Hunk> run(std::size_t distinctIds) {
        if (editsAtLeast(distinctIds) > m_maxEdits)
            over = true;
        else
            diff(0, static_cast<Index>(m_deleted.size()), 0, static_cast<Index>(m_inserted.size()));
        std::vector<Hunk> hunks;
        if (over)
            return hunks;
        const std::size_t n = m_deleted.size(), m = m_inserted.size();
        std::size_t i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && !m_deleted[i] && !m_inserted[j]) {
                ++i;
                ++j;
                continue;
            }
            const Hunk start{i, i, j, j};
            // Past one end, whatever is left of the other is all changed.
            while (i < n && (m_deleted[i] || j == m))
                ++i;
            while (j < m && (m_inserted[j] || i == n))
                ++j;
            hunks.push_back({start.aBegin, i, start.bBegin, j});
        }
        return hunks;
    }

    bool over = false;

private:
    // Every line that the two texts do not hold in common, counted with repeats, is an edit:
    // unrelated texts are found over the budget in one pass, without any search.
    std::size_t editsAtLeast(std::size_t distinctIds) const {
        std::vector<std::uint32_t> left(distinctIds, 0);
        for (std::size_t i = 0; i < m_deleted.size(); ++i)
            ++left[m_a[i]];
        std::size_t common = 0;
        for (std::size_t j = 0; j < m_inserted.size(); ++j)
            if (left[m_b[j]] > 0) {
                --left[m_b[j]];
                ++common;
            }
        return m_deleted.size() + m_inserted.size() - 2 * common;
    }

    bool spend(std::size_t work) {
        m_steps += work;
        if (m_steps > m_maxSteps)
            over = true;
        return !over;
    }

    void diff(Index a0, Index a1, Index b0, Index b1) {
        if (over)
            return;
        const Index start = a0;
        while (a0 < a1 && b0 < b1 && m_a[a0] == m_b[b0])
            ++a0, ++b0;
        while (a0 < a1 && b0 < b1 && m_a[a1 - 1] == m_b[b1 - 1])
            --a1, --b1;
        if (!spend(static_cast<std::size_t>(a0 - start) + 1))
            return;
        if (a0 == a1 || b0 == b1) {
            std::fill(m_deleted.begin() + a0, m_deleted.begin() + a1, 1);
            std::fill(m_inserted.begin() + b0, m_inserted.begin() + b1, 1);
            return;
        }
        // More lines on one side than the other takes at least that many edits.
        const Index lengthGap =
            (a1 - a0) > (b1 - b0) ? (a1 - a0) - (b1 - b0) : (b1 - b0) - (a1 - a0);
        if (static_cast<std::size_t>(lengthGap) > m_maxEdits) {
            over = true;
            return;
        }
        bisect(a0, a1, b0, b1);
    }

    // Finds where a shortest edit path crosses its middle, going forward from the start and
    // backward from the end at once, and splits the problem there.
    void bisect(Index a0, Index a1, Index b0, Index b1) {
        const Index n = a1 - a0, m = b1 - b0;
        const Index maxD = (n + m + 1) / 2;
        const Index limit = std::min(maxD, m_maxHalf);
        const Index offset = limit + 1;
        const Index length = 2 * limit + 3;
        std::vector<Index> forward(static_cast<std::size_t>(length), -1);
        std::vector<Index> backward(static_cast<std::size_t>(length), -1);
        forward[static_cast<std::size_t>(offset + 1)] = 0;
        backward[static_cast<std::size_t>(offset + 1)] = 0;
        const Index delta = n - m;
        // With an odd delta the paths meet while going forward, else while going backward.
        const bool front = (delta % 2) != 0;
        const Id* a = m_a + a0;
        const Id* b = m_b + b0;
        Index kForwardStart = 0, kForwardEnd = 0, kBackwardStart = 0, kBackwardEnd = 0;
        const auto at = [](std::vector<Index>& v, Index i) -> Index& {
            return v[static_cast<std::size_t>(i)];
        };
        for (Index d = 0; d < limit; ++d) {
            for (Index k = -d + kForwardStart; k <= d - kForwardEnd; k += 2) {
                const Index kOffset = offset + k;
                Index x =
                    (k == -d || (k != d && at(forward, kOffset - 1) < at(forward, kOffset + 1)))
                        ? at(forward, kOffset + 1)
                        : at(forward, kOffset - 1) + 1;
                Index y = x - k;
                const Index from = x;
                while (x < n && y < m && a[x] == b[y])
                    ++x, ++y;
                if (!spend(static_cast<std::size_t>(x - from) + 1))
                    return;
                at(forward, kOffset) = x;
                if (x > n) {
                    kForwardEnd += 2; // off the right edge
                } else if (y > m) {
                    kForwardStart += 2; // off the bottom edge
                } else if (front) {
                    const Index backOffset = offset + delta - k;
                    if (backOffset >= 0 && backOffset < length && at(backward, backOffset) != -1 &&
                        x >= n - at(backward, backOffset)) {
                        split(a0, a1, b0, b1, x, y);
                        return;
                    }
                }
            }
            for (Index k = -d + kBackwardStart; k <= d - kBackwardEnd; k += 2) {
                const Index kOffset = offset + k;
                Index x =
                    (k == -d || (k != d && at(backward, kOffset - 1) < at(backward, kOffset + 1)))
                        ? at(backward, kOffset + 1)
                        : at(backward, kOffset - 1) + 1;
                Index y = x - k;
                const Index from = x;
                while (x < n && y < m && a[n - x - 1] == b[m - y - 1])
                    ++x, ++y;
                if (!spend(static_cast<std::size_t>(x - from) + 1))
                    return;
                at(backward, kOffset) = x;
                if (x > n) {
                    kBackwardEnd += 2;
                } else if (y > m) {
                    kBackwardStart += 2;
                } else if (!front) {
                    const Index forwardOffset = offset + delta - k;
                    if (forwardOffset >= 0 && forwardOffset < length &&
                        at(forward, forwardOffset) != -1) {
                        const Index fx = at(forward, forwardOffset);
                        const Index fy = fx - (forwardOffset - offset);
                        if (fx >= n - x) {
                            split(a0, a1, b0, b1, fx, fy);
                            return;
                        }
                    }
                }
            }
        }
        if (limit < maxD) {
            over = true; // more edits than the budget allows
            return;
        }
        // Nothing in common.
        std::fill(m_deleted.begin() + a0, m_deleted.begin() + a1, 1);
        std::fill(m_inserted.begin() + b0, m_inserted.begin() + b1, 1);
    }

    void split(Index a0, Index a1, Index b0, Index b1, Index x, Index y) {
        diff(a0, a0 + x, b0, b0 + y);
        diff(a0 + x, a1, b0 + y, b1);
    }

    const Id* m_a;
    const Id* m_b;
    std::vector<char> m_deleted;
    std::vector<char> m_inserted;
    std::size_t m_maxSteps;
    std::size_t& m_steps;
    Index m_maxHalf;
    std::size_t m_maxEdits;
};

bool sameLines(Lines x, Lines y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
}

void addChunk(Result& result, Source source, std::size_t begin, std::size_t end) {
    if (begin == end)
        return;
    if (!result.chunks.empty()) {
        Chunk& last = result.chunks.back();
        if (!last.conflict && last.source == source && last.end == begin) {
            last.end = end;
            return;
        }
    }
    Chunk chunk;
    chunk.source = source;
    chunk.begin = begin;
    chunk.end = end;
    result.chunks.push_back(chunk);
}

Result whole(Source source, std::size_t size) {
    Result result;
    addChunk(result, source, 0, size);
    return result;
}

Result tooDifferent(std::size_t base, std::size_t ours, std::size_t theirs) {
    Result result;
    Chunk chunk;
    chunk.conflict = true;
    chunk.oursEnd = ours;
    chunk.theirsEnd = theirs;
    chunk.baseEnd = base;
    result.chunks.push_back(chunk);
    result.conflicts = 1;
    result.overBudget = true;
    return result;
}

void addConflict(Result& result, Chunk chunk) {
    chunk.conflict = true;
    result.chunks.push_back(chunk);
    ++result.conflicts;
}

} // namespace

bool isBlank(Line line) {
    return std::all_of(line.begin(), line.end(), [](char16_t c) {
        return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' ||
               c == u'\u00A0' || (c >= u'\u2000' && c <= u'\u200B') || c == u'\u3000' ||
               c == u'\uFEFF';
    });
}

Result mergeThreeWay(Lines base, Lines ours, Lines theirs, Budget budget) {
    // One side left as it was: the other side is the answer, whatever it did.
    if (sameLines(base, ours))
        return whole(Source::Theirs, theirs.size());
    if (sameLines(base, theirs) || sameLines(ours, theirs))
        return whole(Source::Ours, ours.size());

    Interner interner(base.size() + ours.size() + theirs.size());
    const std::vector<Id> baseIds = interner.intern(base, 0);
    const std::vector<Id> oursIds = interner.intern(ours, 1);
    const std::vector<Id> theirsIds = interner.intern(theirs, 2);

    std::size_t steps = 0;
    std::vector<Hunk> oursHunks, theirsHunks;
    {
        Differ differ(baseIds, oursIds, budget, steps);
        oursHunks = differ.run(interner.distinct());
        if (differ.over)
            return tooDifferent(base.size(), ours.size(), theirs.size());
    }
    {
        Differ differ(baseIds, theirsIds, budget, steps);
        theirsHunks = differ.run(interner.distinct());
        if (differ.over)
            return tooDifferent(base.size(), ours.size(), theirs.size());
    }

    // A base line that keeps two changes apart: unchanged on both sides (every line between two
    // groups is), once in each text, and not blank.
    const auto anchored = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (interner.unique(baseIds[i]) && !isBlank(base[i]))
                return true;
        return false;
    };

    Result result;
    std::size_t o = 0, t = 0;             // next hunk of each side
    Index oursDelta = 0, theirsDelta = 0; // side line minus base line, before the group
    std::size_t done = 0;                 // base lines already accounted for
    while (o < oursHunks.size() || t < theirsHunks.size()) {
        const auto nextIsOurs = [&] {
            return t == theirsHunks.size() ||
                   (o < oursHunks.size() && oursHunks[o].aBegin <= theirsHunks[t].aBegin);
        };
        std::size_t groupBegin = nextIsOurs() ? oursHunks[o].aBegin : theirsHunks[t].aBegin;
        std::size_t groupEnd = groupBegin;
        bool oursChanged = false, theirsChanged = false;
        Index oursAfter = oursDelta, theirsAfter = theirsDelta;
        bool first = true;
        while (o < oursHunks.size() || t < theirsHunks.size()) {
            const bool isOurs = nextIsOurs();
            const Hunk& h = isOurs ? oursHunks[o] : theirsHunks[t];
            if (!first && h.aBegin > groupEnd && anchored(groupEnd, h.aBegin))
                break;
            first = false;
            groupEnd = std::max(groupEnd, h.aEnd);
            const Index change =
                static_cast<Index>(h.bEnd - h.bBegin) - static_cast<Index>(h.aEnd - h.aBegin);
            if (isOurs) {
                oursChanged = true;
                oursAfter += change;
                ++o;
            } else {
                theirsChanged = true;
                theirsAfter += change;
                ++t;
            }
        }
        addChunk(result, Source::Base, done, groupBegin);
        const auto oursBegin = static_cast<std::size_t>(static_cast<Index>(groupBegin) + oursDelta);
        const auto oursEnd = static_cast<std::size_t>(static_cast<Index>(groupEnd) + oursAfter);
        const auto theirsBegin =
            static_cast<std::size_t>(static_cast<Index>(groupBegin) + theirsDelta);
        const auto theirsEnd = static_cast<std::size_t>(static_cast<Index>(groupEnd) + theirsAfter);
        // Only ours changed here, or both made the same change (taken once).
        const bool takeOurs =
            !theirsChanged ||
            (oursChanged && std::equal(oursIds.begin() + static_cast<Index>(oursBegin),
                                       oursIds.begin() + static_cast<Index>(oursEnd),
                                       theirsIds.begin() + static_cast<Index>(theirsBegin),
                                       theirsIds.begin() + static_cast<Index>(theirsEnd)));
        if (takeOurs) {
            addChunk(result, Source::Ours, oursBegin, oursEnd);
        } else if (!oursChanged) {
            addChunk(result, Source::Theirs, theirsBegin, theirsEnd);
        } else {
            Chunk chunk;
            chunk.oursBegin = oursBegin;
            chunk.oursEnd = oursEnd;
            chunk.theirsBegin = theirsBegin;
            chunk.theirsEnd = theirsEnd;
            chunk.baseBegin = groupBegin;
            chunk.baseEnd = groupEnd;
            addConflict(result, chunk);
        }
        done = groupEnd;
        oursDelta = oursAfter;
        theirsDelta = theirsAfter;
    }
    addChunk(result, Source::Base, done, base.size());
    return result;
}

Result mergeTwoWay(Lines ours, Lines theirs, Budget budget) {
    if (sameLines(ours, theirs))
        return whole(Source::Ours, ours.size());
    Interner interner(ours.size() + theirs.size());
    const std::vector<Id> oursIds = interner.intern(ours, 1);
    const std::vector<Id> theirsIds = interner.intern(theirs, 2);
    std::size_t steps = 0;
    Differ differ(oursIds, theirsIds, budget, steps);
    const std::vector<Hunk> hunks = differ.run(interner.distinct());
    if (differ.over)
        return tooDifferent(0, ours.size(), theirs.size());
    Result result;
    std::size_t done = 0;
    for (const Hunk& h : hunks) {
        addChunk(result, Source::Ours, done, h.aBegin);
        Chunk chunk;
        chunk.oursBegin = h.aBegin;
        chunk.oursEnd = h.aEnd;
        chunk.theirsBegin = h.bBegin;
        chunk.theirsEnd = h.bEnd;
        addConflict(result, chunk);
        done = h.aEnd;
    }
    addChunk(result, Source::Ours, done, ours.size());
    return result;
}

} // namespace sealbook::merge
