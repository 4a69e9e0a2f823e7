// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/WordSearch.h"

#include <algorithm>

namespace sealbook {

QString UpperAscii(QString text) {
    // Written without branches so that the compiler turns it into vector code: a 20 MB snapshot
    // is upper-cased at every "Trova".
    char16_t* unit = reinterpret_cast<char16_t*>(text.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = unit[i];
        const bool small = static_cast<char16_t>(c - u'a') < 26;
        unit[i] = static_cast<char16_t>(c - (small ? 0x20 : 0));
    }
    return text;
}

bool MatchAt(QStringView textUpper, QStringView wordUpper, std::int32_t position) {
    const qsizetype wordLen = wordUpper.size();
    if (wordLen <= 1)
        return true;
    // Comparing unit i of the word needs position + i <= the text's length; the bound for the
    // last unit covers all the others.
    if (position < 1 || position + wordLen > textUpper.size())
        return false;
    const qsizetype first = position - 1;
    return std::equal(wordUpper.begin() + 1, wordUpper.end(), textUpper.begin() + first + 1);
}

ScanResult scanForWord(QStringView textUpper, QStringView wordUpper, std::int32_t from) {
    const qsizetype textLen = textUpper.size();
    if (wordUpper.isEmpty())
        return {false, from};
    if (from >= textLen)
        return {false, from};
    // Below two units there is no start to try (the last unit never is one); a start before
    // the text must not reach outside it either.
    if (textLen < 2)
        return {false, static_cast<std::int32_t>(textLen)};

    // Candidate starts run from `from` to textLen - 1 (1-based): the last unit is never a start.
    const char16_t* text = textUpper.utf16();
    const char16_t first = wordUpper.front().unicode();
    const qsizetype last = textLen - 1; // 0-based end of the candidates
    const char16_t* const end = text + last;
    for (const char16_t* at = text + std::max<qsizetype>(from, 1) - 1;; ++at) {
        at = std::find(at, end, first);
        if (at == end)
            break;
        const auto position = static_cast<std::int32_t>(at - text + 1);
        if (MatchAt(textUpper, wordUpper, position))
            return {true, position};
    }
    return {false, static_cast<std::int32_t>(textLen)};
}

std::int32_t LineLocator::lineOf(std::int32_t position, std::int32_t lineCount,
                                 const LineLength& lengthOf) {
    if (lineCount <= 0) {
        reset();
        return 0;
    }
    if (m_line >= lineCount || m_start > position)
        reset();
    // Even line 0 starts beyond a negative position.
    if (m_start > position)
        return -1;
    while (m_line + 1 < lineCount) {
        if (m_next < 0)
            m_next = m_start + lengthOf(m_line) + 2;
        if (m_next > position)
            break;
        m_start = m_next;
        m_next = -1;
        ++m_line;
    }
    return m_line;
}

void LineLocator::reset() {
    m_line = 0;
    m_start = 0;
    m_next = -1;
}

} // namespace sealbook
