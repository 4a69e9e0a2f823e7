// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window's word search, over a snapshot of the notes taken at "Trova".

#include "core/WordSearch.h"
#include "windows/Vuvuzir.h"
#include "windows/hhLegStr.h"

#include <QPointer>

namespace sealbook {

QString SearchWord;
QString WordUpper;
std::int32_t WordLen = 0;
QString TextUpper;
std::int32_t TextLen = 0;
std::int32_t SearchPos = 0;

namespace {

// Where the previous occurrence's line was found, valid while the editor's text stays as it
// was: a run of "Successivo" then reads each line's length once instead of from the first line
// at every occurrence, which on long notes made a full run quadratic. Only the lengths are
// needed, and the editor gives them without copying the lines.
struct LineCursor {
    QPointer<platform::Memo> memo;
    LineLocator locator;
    // The editor's line count, read once for each state of its text: asking the editor walks
    // its document, and a run asks at every occurrence.
    std::int32_t lineCount = -1;

    void reset() {
        locator.reset();
        lineCount = -1;
    }
};

LineCursor& lineCursor() {
    static LineCursor cursor;
    return cursor;
}

} // namespace

void TForm1::SpeedButton1_TrovaClick() {
    if (!PromptText(SearchWord))
        return;
    PrepareSearch(PromptResult);
    FindNext();
}

void TForm1::SpeedButton2_SuccClick() {
    if (SearchWord.isEmpty())
        SpeedButton1_TrovaClick();
    else
        FindNext();
}

void TForm1::PrepareSearch(const QString& word) {
    WordUpper = UpperAscii(word);
    SearchWord = word;
    WordLen = static_cast<std::int32_t>(WordUpper.size());
    TextUpper = UpperAscii(Memo1->text());
    TextLen = static_cast<std::int32_t>(TextUpper.size());
    SearchPos = 1 - WordLen;
}

void TForm1::FindNext() {
    SearchPos += WordLen;
    // An empty word has no first unit to look for: it finds nothing, and since SearchWord is
    // then empty the next "Successivo" asks for a word again.
    const ScanResult result = scanForWord(TextUpper, WordUpper, SearchPos);
    SearchPos = result.position;
    if (!result.found) {
        SpeedButton2_Succ->setEnabled(false);
        rovasuccessivo1->setEnabledFlag(false);
        return;
    }
    ScrollToLine(LineOfPosition(SearchPos));
    Memo1->setSelStart(SearchPos - 1);
    Memo1->setSelLength(WordLen);
    SpeedButton2_Succ->setEnabled(true);
    rovasuccessivo1->setEnabledFlag(true);
}

std::int32_t TForm1::LineOfPosition(std::int32_t position) {
    LineCursor& cursor = lineCursor();
    if (cursor.memo != Memo1) {
        cursor.memo = Memo1;
        cursor.reset();
        // Any change of the text may move every line after it.
        connect(Memo1, &QPlainTextEdit::textChanged, Memo1, [] { lineCursor().reset(); });
    }
    if (cursor.lineCount < 0)
        cursor.lineCount = Memo1->lineCount();
    return cursor.locator.lineOf(position, cursor.lineCount,
                                 [this](std::int32_t line) { return Memo1->lineLength(line); });
}

void TForm1::ScrollToLine(std::int32_t line) {
    const int first = Memo1->firstVisibleLine();
    if (line != first)
        Memo1->scrollLines(line - first);
}

} // namespace sealbook
