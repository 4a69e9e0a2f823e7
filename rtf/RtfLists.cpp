// SPDX-License-Identifier: GPL-3.0-or-later
// Lists: their definitions and overrides, and the number or bullet each list paragraph gets.

#include "rtf/RtfParserState.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sealbook::rtf::detail {

namespace {

bool isBlank(const std::vector<Run>& runs) {
    for (const Run& run : runs)
        for (const char16_t c : run.text)
            if (c != u' ' && c != u'\t' && c != 0x00A0)
                return false;
    return true;
}

// Symbol and Wingdings bullets, as word processors write them, in Unicode.
char16_t bulletCharacter(char16_t c) {
    switch (c) {
    case 0x00B7:
    case 0xF0B7:
        return 0x2022;
    case 0xF0A7:
        return 0x25AA;
    case 0xF0D8:
        return 0x27A2;
    case 0xF076:
        return 0x2756;
    case 0xF0FC:
        return 0x2713;
    case 0xF06E:
        return 0x25A0;
    case 0xF06F:
        return 0x25A1;
    default:
        return c >= 0xF000 && c <= 0xF0FF ? char16_t(0x2022) : c;
    }
}

std::u16string romanNumber(int n, bool upper) {
    static constexpr std::array<std::pair<int, std::u16string_view>, 13> kParts = {{
        {1000, u"m"},
        {900, u"cm"},
        {500, u"d"},
        {400, u"cd"},
        {100, u"c"},
        {90, u"xc"},
        {50, u"l"},
        {40, u"xl"},
        {10, u"x"},
        {9, u"ix"},
        {5, u"v"},
        {4, u"iv"},
        {1, u"i"},
    }};
    std::u16string out;
    for (const auto& [value, digits] : kParts)
        for (; n >= value; n -= value)
            out += digits;
    if (upper)
        for (char16_t& c : out)
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

std::u16string decimalNumber(int n) {
    std::u16string out;
    const bool negative = n < 0;
    unsigned value = negative ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    do {
        out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    if (negative)
        out.insert(out.begin(), u'-');
    return out;
}

// A number as a list level writes it: a, b, ... z, aa, bb, ... for letters, as word processors do.
std::u16string formatNumber(int n, int format) {
    switch (format) {
    case 1:
    case 2:
        return n > 0 && n < 4000 ? romanNumber(n, format == 1) : decimalNumber(n);
    case 3:
    case 4: {
        if (n <= 0)
            return decimalNumber(n);
        const auto letter = static_cast<char16_t>((format == 3 ? u'A' : u'a') + (n - 1) % 26);
        return std::u16string(static_cast<std::size_t>((n - 1) / 26 % 10 + 1), letter);
    }
    case 22: {
        // Built in place: GCC 12 warns falsely (-Wrestrict) on u"0" + a string in Release.
        std::u16string digits = decimalNumber(n);
        if (n >= 0 && n < 10)
            digits.insert(digits.begin(), u'0');
        return digits;
    }
    case 23:
    case 255:
        return {};
    default:
        return decimalNumber(n);
    }
}

} // namespace

void Parser::listWord(Word word, Param p) {
    GroupState& s = state();
    const bool inListTable = s.dest == Dest::ListTable;
    ListLevel* level = inListTable && !m_lists.empty() && !m_lists.back().levels.empty() &&
                               m_lists.back().levels.size() <= kListLevels
                           ? &m_lists.back().levels.back()
                           : nullptr;
    switch (word) {
    case Word::List:
        if (inListTable)
            m_lists.emplace_back();
        break;
    case Word::ListLevel:
        // Levels past the ninth are read into a tenth that no paragraph uses.
        if (inListTable && !m_lists.empty() && m_lists.back().levels.size() <= kListLevels)
            m_lists.back().levels.emplace_back();
        break;
    case Word::LevelFormat:
        if (level)
            level->format = p.clamped(0, 255);
        break;
    case Word::LevelStartAt:
        if (level)
            level->startAt = p.clamped(0, 32767);
        break;
    case Word::LevelFollow:
        if (level)
            level->follow = p.value == 1 ? u' ' : p.value == 2 ? u'\0' : u'\t';
        break;
    case Word::LevelText:
        if (level) {
            s.dest = Dest::LevelText;
            m_levelText.clear();
        } else {
            s.dest = Dest::Skip;
        }
        break;
    case Word::ListId:
        if (inListTable && !m_lists.empty()) {
            m_lists.back().id = p.value;
            m_listIds[p.value] = m_lists.size() - 1;
        } else if (s.dest == Dest::ListOverrideTable)
            m_overrideListId = p.value;
        break;
    case Word::ListOverride:
        if (s.dest == Dest::ListOverrideTable)
            m_overrideListId = 0;
        break;
    case Word::ListOverrideIndex:
        if (s.dest == Dest::ListOverrideTable)
            m_overrides[p.value] = m_overrideListId;
        else
            s.paragraph.list = p.value;
        break;
    case Word::ListLevelIndex:
        s.paragraph.listLevel = p.clamped(0, kListLevels - 1);
        break;
    default:
        break;
    }
}

// Gives the paragraph its number: the one its writer put in \listtext when that shows anything,
// else the one its list's definition makes. Either way the list counts the paragraph.
void Parser::addListLabel(const ParagraphFormat& f) {
    std::u16string label = f.list != 0 ? listLabel(f.list, f.listLevel) : std::u16string();
    std::vector<Run> runs = std::move(m_listRuns);
    m_listRuns.clear();
    if (!isBlank(runs)) {
        // Bullets in a symbol font are bytes that only that font draws as bullets; in Unicode
        // they show in any font that has them.
        for (Run& run : runs) {
            const int font = run.format.font >= 0 ? run.format.font : m_defaultFont;
            if (font >= 0 && m_doc.fonts[static_cast<std::size_t>(font)].symbol)
                for (char16_t& c : run.text)
                    if (c > u' ' && c < 0x100)
                        c = bulletCharacter(static_cast<char16_t>(0xF000 | c));
        }
        m_paragraph.runs.insert(m_paragraph.runs.begin(), std::make_move_iterator(runs.begin()),
                                std::make_move_iterator(runs.end()));
        return;
    }
    if (label.empty())
        return;
    Run run;
    run.format = !runs.empty()               ? runs.front().format
                 : !m_paragraph.runs.empty() ? m_paragraph.runs.front().format
                                             : state().format;
    run.text = std::move(label);
    m_paragraph.runs.insert(m_paragraph.runs.begin(), std::move(run));
}

std::u16string Parser::listLabel(std::int64_t override, int levelIndex) {
    const auto found = m_overrides.find(override);
    if (found == m_overrides.end())
        return {};
    const auto id = m_listIds.find(found->second);
    if (id == m_listIds.end())
        return {};
    List* const list = &m_lists[id->second];
    const auto levelAt = [&](int i) {
        return static_cast<std::size_t>(i) < list->levels.size()
                   ? list->levels[static_cast<std::size_t>(i)]
                   : ListLevel{};
    };
    const auto at = static_cast<std::size_t>(levelIndex);
    list->numbers[at] = list->started[at] ? list->numbers[at] + 1 : levelAt(levelIndex).startAt;
    list->started[at] = true;
    for (std::size_t deeper = at + 1; deeper < kListLevels; ++deeper)
        list->started[deeper] = false;

    const ListLevel level = levelAt(levelIndex);
    const bool bullet = level.format == 23;
    std::u16string label;
    if (!level.hasText || level.text.empty()) {
        label = bullet ? u"\u2022" : formatNumber(list->numbers[at], level.format);
        if (!bullet && !label.empty())
            label.push_back(u'.');
    }
    // The first character of \leveltext is its length; the rest is the text, in which the
    // characters 0 to 8 stand for the numbers of those levels.
    const std::size_t length =
        level.text.empty() ? 0 : std::min<std::size_t>(level.text.front(), level.text.size() - 1);
    for (std::size_t i = 1; i <= length; ++i) {
        const char16_t c = level.text[i];
        if (c < kListLevels) {
            const int of = c;
            const int number = list->started[c] ? list->numbers[c] : levelAt(of).startAt;
            label += formatNumber(number, levelAt(of).format);
        } else {
            label.push_back(bullet ? bulletCharacter(c) : c);
        }
    }
    if (!label.empty() && level.follow != u'\0')
        label.push_back(level.follow);
    return label;
}

} // namespace sealbook::rtf::detail
