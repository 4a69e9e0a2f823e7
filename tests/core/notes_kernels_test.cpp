// SPDX-License-Identifier: GPL-3.0-or-later
// Every set of codec inner loops this processor runs, held against the definitions of the file
// format, on lengths around every vector width and on values the writer never produces.

#include "core/NotesCodec.h"
#include "core/NotesCodecKernels.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace sealbook;

namespace sealbook {
// Stands in the namespace of CodecKernels because GoogleTest finds it by argument-dependent
// lookup. Failures then show the name of the set instead of an address.
void PrintTo(const CodecKernels* kernels, std::ostream* os) {
    *os << kernels->name;
}
} // namespace sealbook

namespace {

// Length 0 checks that empty input is accepted, and 131075 is 2 * 65536 + 3, which leaves a short
// tail after two large blocks.
const std::vector<qsizetype> kLengths = {0,   1,   2,    3,     7,     8,     15,    16, 17,
                                         31,  32,  33,   47,    63,    64,    65,    95, 127,
                                         128, 129, 1000, 65535, 65536, 65537, 131075};

// Flavour 0 draws from all 16-bit values, 1 from printable ASCII, and other numbers from the edge
// values. The generator is passed by reference, so successive calls give different units.
std::vector<char16_t> randomUnits(std::mt19937& random, qsizetype n, int flavour) {
    std::vector<char16_t> units(static_cast<size_t>(n));
    std::uniform_int_distribution<int> any(0, 0xFFFF), ascii(0x20, 0x7E), edge(0, 5);
    const char16_t edges[] = {0, 250, 251, 252, 0xFFFE, 0xFFFF};
    for (char16_t& unit : units) {
        switch (flavour) {
        case 0:
            unit = static_cast<char16_t>(any(random));
            break;
        case 1:
            unit = static_cast<char16_t>(ascii(random));
            break;
        default:
            unit = edges[edge(random)];
        }
    }
    return units;
}

// The slow reference that the kernels are compared with, one unit at a time. Odd positions add the
// table entry for the remainder, even positions the remainder itself: units {0, 1} give
// CheckTable[0] + 1.
std::uint64_t definedCheckSum(const std::vector<char16_t>& units) {
    std::uint64_t sum = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        const int r = units[i] % CheckModulus;
        sum += (i % 2 == 0) ? CheckTable[r] : r; // index 0 is position 1, an odd position
    }
    return sum;
}

// Builds the little-endian value byte by byte, so neither alignment nor the byte order of the host
// matters. Bytes 31 00 00 00 (hex) give 49, and four bytes FF give -1.
std::int32_t valueAt(const std::vector<char>& bytes, size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                     std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

// The inverse of valueAt: 258 is stored as the bytes 02 01 00 00.
void putValue(std::vector<char>& bytes, size_t i, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (int b = 0; b < 4; ++b)
        bytes[4 * i + static_cast<size_t>(b)] = static_cast<char>(u >> (8 * b) & 0xFF);
}

class KernelTest : public ::testing::TestWithParam<const CodecKernels*> {
protected:
    const CodecKernels& kernels() const { return *GetParam(); }
    // A fixture is made for each test and kernel set, so with this fixed seed all sets get the
    // same data and a failure can be repeated.
    std::mt19937 m_random{20240611};
};

} // namespace

TEST_P(KernelTest, CheckSumFollowsTheDefinition) {
    for (const qsizetype n : kLengths) {
        for (int flavour = 0; flavour < 3; ++flavour) {
            const auto units = randomUnits(m_random, n, flavour);
            EXPECT_EQ(kernels().checkSum(units.data(), n), definedCheckSum(units))
                << "length " << n << ", flavour " << flavour;
        }
    }
}

TEST_P(KernelTest, EncodeLinesWritesEachUnitThenTheLinesCheckValue) {
    // Short periods make the lines run through many runs; the long one is what the codec uses.
    const QString password = QStringLiteral("k\u00E8y");
    // The password has three units, so the periods are 6, 12 and 4098.
    for (const qsizetype copies : {qsizetype(2), qsizetype(4), qsizetype(1366)}) {
        const qsizetype period = copies * password.size();
        std::vector<char16_t> key;
        for (qsizetype i = 0; i < period; ++i)
            key.push_back(password[i % password.size()].unicode());

        QStringList lines;
        std::vector<std::int32_t> expected;
        for (const qsizetype n : kLengths) {
            // Lengths above 1000 are left out here, which keeps the lists of lines and values
            // small.
            if (n > 5000)
                continue;
            const auto units = randomUnits(m_random, n, int(n % 3));
            lines.append(QString(reinterpret_cast<const QChar*>(units.data()), n));
            // The key starts again at its first unit for each line. Unit 'a' (97) under key 'k'
            // (107) gives 10 after the XOR, stored as 10 * 22 + 49 = 269.
            for (qsizetype j = 0; j < n; ++j)
                expected.push_back(
                    static_cast<std::uint16_t>(units[size_t(j)] ^ key[size_t(j % period)]) * 22 +
                    49);
            // The check value is negative, which is what marks the end of a line. An empty line
            // has the sum 0 and stores just -CheckOffset.
            expected.push_back(static_cast<std::int32_t>(-std::int64_t(CheckOffset) -
                                                         std::int64_t(definedCheckSum(units))));
        }

        // One value of room behind the end shows a write beyond it.
        std::vector<char> out(4 * (expected.size() + 1), '\x5A');
        kernels().encodeLines(lines.constData(), lines.size(), key.data(), period, out.data());
        for (size_t v = 0; v < expected.size(); ++v)
            ASSERT_EQ(valueAt(out, v), expected[v]) << "period " << period << ", value " << v;
        EXPECT_EQ(valueAt(out, expected.size()), 0x5A5A5A5A) << "period " << period;
    }
}

TEST_P(KernelTest, DecodeRunDividesWithTruncationXorsTheKeyAndSumsTheCheck) {
    // 28 is the lowest value that still belongs to a line: (28 - 49) / 22 truncates to 0, while 27
    // would give -1. A kernel that rounds down instead would go wrong for 28 to 48.
    std::uniform_int_distribution<std::int32_t> stored(28,
                                                       std::numeric_limits<std::int32_t>::max());
    std::uniform_int_distribution<std::int32_t> written(49, 65535 * 22 + 49);
    const std::int32_t edges[] = {
        28, 29, 48, 49, 50, 70, 71, 72, 65535 * 22 + 49, std::numeric_limits<std::int32_t>::max()};
    for (const qsizetype n : kLengths) {
        std::vector<char> values(static_cast<size_t>(4 * n));
        for (qsizetype j = 0; j < n; ++j) {
            // Each fifth value comes from the edges in turn, so index 0 takes 28, index 5 takes
            // 29, and index 50 starts over with 28.
            const std::int32_t v = j % 5 == 0   ? edges[size_t(j / 5) % std::size(edges)]
                                   : j % 2 == 0 ? stored(m_random)
                                                : written(m_random);
            putValue(values, size_t(j), v);
        }
        const auto key = randomUnits(m_random, n, 0);
        // One marker unit on either side of the output shows a write before or behind the run.
        std::vector<char16_t> out(static_cast<size_t>(n + 2), u'\x5A5A');
        const std::uint64_t sum = kernels().decodeRun(values.data(), key.data(), out.data() + 1, n);
        std::vector<char16_t> expected(static_cast<size_t>(n));
        for (qsizetype j = 0; j < n; ++j) {
            // Only the low 16 bits of the quotient survive the cast below. The largest value,
            // 2147483647, gives 97612890, which leaves 29786 to be XORed with the key.
            const std::int32_t q = (valueAt(values, size_t(j)) - 49) / 22;
            expected[size_t(j)] =
                static_cast<char16_t>(static_cast<std::uint32_t>(q) ^ key[size_t(j)]);
            ASSERT_EQ(out[size_t(j + 1)], expected[size_t(j)]) << "length " << n << " at " << j;
        }
        EXPECT_EQ(sum, definedCheckSum(expected))
            << "the check sum of the decoded units, length " << n;
        EXPECT_EQ(out.front(), u'\x5A5A');
        EXPECT_EQ(out.back(), u'\x5A5A') << "length " << n;
    }
}

TEST_P(KernelTest, FindLineEndFindsTheFirstValueBelow28) {
    std::uniform_int_distribution<std::int32_t> continuing(
        28, std::numeric_limits<std::int32_t>::max());
    // 27 lies just below the limit, and -CheckOffset is what an empty line stores.
    const std::int32_t enders[] = {27, 0, -1, -CheckOffset,
                                   std::numeric_limits<std::int32_t>::min()};
    for (const qsizetype count : kLengths) {
        if (count > 1000)
            continue;
        std::vector<char> values(static_cast<size_t>(4 * count));
        for (qsizetype i = 0; i < count; ++i)
            putValue(values, size_t(i), continuing(m_random));
        EXPECT_EQ(kernels().findLineEnd(values.data(), 0, count), count) << "no end, " << count;

        // The step grows with the position, giving 0, 1, 2, 3, 5, 7, 10, 14 and so on: dense at
        // the start, where vector code changes over, and sparse later.
        for (qsizetype end = 0; end < count; end += 1 + end / 3) {
            // A second end further on is found only from beyond the first.
            const qsizetype second = std::min(count - 1, end + 1 + end % 37);
            putValue(values, size_t(second), enders[size_t(second + 1) % std::size(enders)]);
            putValue(values, size_t(end), enders[size_t(end) % std::size(enders)]);
            // The search includes its starting index, so starting at end itself must also return
            // end.
            for (const qsizetype from : {qsizetype(0), end / 2, end}) {
                EXPECT_EQ(kernels().findLineEnd(values.data(), from, count), end)
                    << "count " << count << ", end " << end << ", from " << from;
            }
            if (second > end) {
                EXPECT_EQ(kernels().findLineEnd(values.data(), end + 1, count), second)
                    << "count " << count << ", end " << end;
            }
            // Both places get continuing values again; an end left behind would be found first in
            // a later round.
            putValue(values, size_t(end), continuing(m_random));
            putValue(values, size_t(second), continuing(m_random));
        }
    }
}

// GoogleTest builds the test names from these, so a kernel name may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(OnThisProcessor, KernelTest, ::testing::ValuesIn(availableKernels()),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(Kernels, TheBestSetIsOneThatRunsHere) {
    const QList<const CodecKernels*> available = availableKernels();
    ASSERT_FALSE(available.isEmpty());
    // Sets are compared by address, so portableKernels() and bestKernels() have to return the same
    // objects that the list points to.
    EXPECT_EQ(available.front(), &portableKernels());
    EXPECT_TRUE(available.contains(&bestKernels()));
}
