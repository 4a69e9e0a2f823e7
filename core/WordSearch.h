// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>

namespace sealbook {

// The word search over a snapshot of the notes, free of any window so that it can be tested and
// timed on its own. Positions are 1-based and count UTF-16 code units; a line break of the
// snapshot is the two units CR LF, as the editor counts it.

// The small letters a to z become capitals; every other code unit (accented letters, other
// scripts) is kept, so "à" and "À" stay different. The result has the same length.
QString UpperAscii(QString text);

// Whether wordUpper occurs at position in textUpper, the code unit there being already known to
// equal the word's first one (a word of one unit therefore always matches). The occurrence must
// end before the last code unit of the text: that unit never takes part in a match.
bool MatchAt(QStringView textUpper, QStringView wordUpper, std::int32_t position);

struct ScanResult {
    bool found = false;
    // Found: where the occurrence starts. Otherwise where the scan stopped: the text's length,
    // or the start itself when that was already at or beyond it.
    std::int32_t position = 0;
};

// Looks for the next occurrence of wordUpper starting at position from or later. The last
// position of the text is never tried as a start. An empty word finds nothing and leaves the
// position where it was.
ScanResult scanForWord(QStringView textUpper, QStringView wordUpper, std::int32_t from);

// The line of a 1-based position: the last line whose 0-based start offset, counting each line
// break as two units, is not beyond the position; the last line when the position lies past the
// end, 0 when there are no lines. It remembers the line of its previous answer, so a run of
// forward questions over the same lines reads every line once instead of starting from line 0
// every time; a position before that line starts over. Call reset() when the lines change.
class LineLocator final {
public:
    using LineLength = std::function<qsizetype(std::int32_t line)>;

    std::int32_t lineOf(std::int32_t position, std::int32_t lineCount, const LineLength& lengthOf);
    void reset();

private:
    std::int32_t m_line = 0;
    qint64 m_start = 0; // 0-based offset where m_line starts
    qint64 m_next = -1; // where the line after it starts; -1 until read
};

} // namespace sealbook
