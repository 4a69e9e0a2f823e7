// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Memo.h"
#include "platform/TestSeams.h"

#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <limits>

using namespace sealbook::platform;

namespace {

// Built from bare UTF-16 code units, so a string may hold a lone surrogate or a NUL. Decoding the
// same text from UTF-8 could not give a lone surrogate, and a C string would end at the NUL.
QString units(std::initializer_list<char16_t> codes) {
    QString s;
    for (char16_t c : codes)
        s.append(QChar(c));
    return s;
}

// Numbers are padded with zeros to width. With count 100 and width 2 the lines run from "00" to
// "99", so a line and its CR LF take four units and line n starts at offset 4 * n. The scrolling
// tests below build their offsets on this. With the default width of 1 nothing is padded, and line
// lengths differ once the count passes ten.
QStringList numberedLines(int count, int width = 1) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0'));
    return lines;
}

// A shown editor about ten lines high, without word wrap, as the notes editor is.
struct ShownMemo {
    // Must stay above memo: members are initialised in the order of declaration, and the
    // initialiser of memo calls form.client().
    Form form;
    Memo* memo = new Memo(form.client());
    ShownMemo() {
        form.setClientSize(300, 200);
        // Without wrapping a line of text fills one row on screen, so the tests can compare
        // firstVisibleLine() with plain line numbers.
        memo->setWordWrap(false);
        memo->setScrollBars(Memo::ScrollBars::Both);
        memo->setGeometry(0, 0, 300, 200);
        form.show();
    }
};

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the test of the same name without that ending. Two units of measure run through the tests: the
// editor's own offsets, where a line break counts two (CR LF), and QTextDocument positions, where
// it counts one.
class MemoTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before a test function, once per data row, and cleanup after it, even
    // when the row failed. The fakes therefore start afresh for the next row.
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void linesOfText_data();
    void linesOfText();
    void lineLengths_data();
    void lineLengths();
    void lineLengthsFollowChanges();
    void everyCodeUnitRoundTrips_data();
    void everyCodeUnitRoundTrips();
    void plainTextExportWouldLoseNonBreakingSpaces();
    void offsetsCountALineBreakAsTwo_data();
    void offsetsCountALineBreakAsTwo();
    void offsetsToPositions_data();
    void offsetsToPositions();
    void selection_data();
    void selection();
    void selectionByTheUserReadsInCrLfUnits();
    void setLinesAndAppendLine_data();
    void setLinesAndAppendLine();
    void largeTextLoadsWhole();
    void scrollsByLinesWithoutSidewaysMove();
    void lastLineCanBeScrolledToTheTop();
    void scrollHandleShowsTheView();
    void setSelStartDoesNotScroll();
    void setSelLengthScrollsOnlyAsFarAsNeeded();
    void caretKeysScrollOnlyAsFarAsNeeded();
    void fontSizeInPoints();
    void clickAndUserEditHooks();
    void shiftEnterStartsANewLine();
    void appearance();
};

// The rows fix what counts as a line: a final break closes the last line and starts no new one.
// "a" and "a\r\n" thus have the same lines and differ in text() alone. Single LF and CR are taken
// as breaks too, and text() gives them back as CR LF.
void MemoTest::linesOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("crlfText");
    // Empty text has no lines at all, unlike a text holding just a break, which has one empty
    // line.
    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("one line") << "a" << QStringList{"a"} << "a";
    QTest::newRow("final break starts no line") << "a\r\n" << QStringList{"a"} << "a\r\n";
    QTest::newRow("two lines") << "a\r\nb" << QStringList{"a", "b"} << "a\r\nb";
    QTest::newRow("empty last line before the final break") << "a\r\n\r\n"
                                                            << QStringList{"a", ""} << "a\r\n\r\n";
    QTest::newRow("only a break") << "\r\n" << QStringList{""} << "\r\n";
    QTest::newRow("LF and CR breaks") << "a\nb\rc\n"
                                      << QStringList{"a", "b", "c"} << "a\r\nb\r\nc\r\n";
}

void MemoTest::linesOfText() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, crlfText);
    Form form;
    // Declared after the form, so it is destroyed before it. A Qt child that goes first takes
    // itself out of its parent; a parent that goes first would delete the child, which here is on
    // the stack. The other tests keep the same order.
    Memo memo(form.client());
    memo.setText(text);
    QCOMPARE(memo.lines(), lines);
    QCOMPARE(memo.lineCount(), lines.size());
    QCOMPARE(memo.text(), crlfText);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(memo.line(i), lines.at(i));
    // The first index past the end and a negative one both give an empty string. QString compares
    // null and empty as equal, so the check does not tell the two apart.
    QCOMPARE(memo.line(int(lines.size())), QString());
    QCOMPARE(memo.line(-1), QString());
}

// Lengths are in UTF-16 code units and leave out the break.
void MemoTest::lineLengths_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("empty text") << "" << QList<int>{};
    QTest::newRow("last line without break") << "abc\r\nde" << QList<int>{3, 2};
    QTest::newRow("final break starts no line") << "abc\r\n" << QList<int>{3};
    // The first two breaks close two empty lines, the third closes "x", and the last closes one
    // more empty line: four lines, not five.
    QTest::newRow("empty lines") << "\r\n\r\nx\r\n\r\n" << QList<int>{0, 0, 1, 0};
    // An emoji outside the basic plane takes two units, so x, the pair and y make 4 and the pair
    // alone makes 2.
    QTest::newRow("surrogate pairs count two units")
        << units({'x', 0xD83D, 0xDE00, 'y', '\r', '\n', 0xD83D, 0xDE00}) << QList<int>{4, 2};
    QTest::newRow("non-breaking space and tab") << units({'a', 0x00A0, '\t'}) << QList<int>{3};
    QTest::newRow("LF and CR breaks") << "ab\ncd\re" << QList<int>{2, 2, 1};
}

// Checks the lengths against the table and against line(). The order of the calls matters: reading
// forwards, twice over and then backwards would show up an answer that depends on which line was
// asked for before.
void MemoTest::lineLengths() {
    QFETCH(QString, text);
    QFETCH(QList<int>, lengths);
    Form form;
    Memo memo(form.client());
    memo.setText(text);
    QCOMPARE(memo.lineCount(), lengths.size());
    // In order (the search's way), each line twice, then backwards.
    for (int i = 0; i < lengths.size(); ++i) {
        QCOMPARE(memo.lineLength(i), lengths.at(i));
        // The second call for the same line must agree with the first and with the text that
        // line() returns.
        QCOMPARE(memo.lineLength(i), memo.line(i).size());
    }
    for (int i = int(lengths.size()) - 1; i >= 0; --i)
        QCOMPARE(memo.lineLength(i), lengths.at(i));
    // Out of range as line(): nothing.
    QCOMPARE(memo.lineLength(-1), 0);
    QCOMPARE(memo.lineLength(int(lengths.size())), 0);
    QCOMPARE(memo.lineLength(int(lengths.size()) + 5), 0);
}

// Goes through the ways the text can change (typing, a cursor on the document, setText, setLines,
// appendLine, clear) and reads lengths on both sides of a change. A length or line position kept
// from before would give a wrong number here.
void MemoTest::lineLengthsFollowChanges() {
    // The length of a line read just before a change is never the answer after it.
    Form form;
    Memo memo(form.client());
    memo.setText(QStringLiteral("abc\r\nde\r\nf"));
    QCOMPARE(memo.lineLength(0), 3);
    // Offset 5 is the start of the second line: three units for "abc" and two for the break.
    // Typing there turns "de" into "XYZde", five units long.
    QCOMPARE(memo.lineLength(1), 2);
    // The user types into the second line, then breaks the first one in two.
    memo.setSelStart(5);
    QTest::keyClicks(&memo, QStringLiteral("XYZ"));
    QCOMPARE(memo.lineLength(1), 5);
    QCOMPARE(memo.lineLength(2), 1);
    memo.setSelStart(1);
    QTest::keyClick(&memo, Qt::Key_Return);
    // The break after the "a" leaves the lines "a", "bc", "XYZde" and "f".
    QCOMPARE(memo.lineCount(), 4);
    QCOMPARE(memo.lineLength(0), 1);
    QCOMPARE(memo.lineLength(1), 2);
    QCOMPARE(memo.lineLength(2), 5);
    // Inside an edit block the document changes before it says so: a break in the first line
    // moves the third one down.
    QCOMPARE(memo.lineLength(2), 5);
    QTextCursor cursor(memo.document());
    // Position 1 is the end of "a". The new break there adds an empty second line, so "bc" moves
    // from index 1 to 2 and "XYZde" from 2 to 3. Both must be right before endEditBlock(), while
    // the document has not yet reported its change.
    cursor.setPosition(1);
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral("\n"));
    QCOMPARE(memo.lineLength(2), 2);
    QCOMPARE(memo.lineLength(3), 5);
    cursor.endEditBlock();
    QCOMPARE(memo.lineCount(), 5);
    // Replaced by as many lines, appended to and cleared by the program.
    memo.setText(QStringLiteral("a\r\nbcdef\r\n\r\nghij"));
    QCOMPARE(memo.lineLength(2), 0);
    QCOMPARE(memo.lineLength(3), 4);
    // This text has four lines like the one it replaces, so comparing line counts would not reveal
    // the change. The last line, read just before as "ghij" with 4 units, is now "n" with 1.
    memo.setText(QStringLiteral("abcdefg\r\nhi\r\nklm\r\nn"));
    QCOMPARE(memo.lineLength(3), 1);
    QCOMPARE(memo.lineLength(2), 3);
    memo.setLines({QStringLiteral("uno"), QString()});
    QCOMPARE(memo.lineLength(0), 3);
    QCOMPARE(memo.lineLength(1), 0);
    memo.appendLine(QStringLiteral("quattro"));
    QCOMPARE(memo.lineLength(2), 7);
    memo.clear();
    QCOMPARE(memo.lineLength(0), 0);
}

// Code units that a detour through another form of the text could alter or drop. A lone surrogate
// has no valid UTF-8, and Qt's plain-text export turns U+2028 into a line feed. Here U+2028 has to
// stay inside its line and must not split it.
void MemoTest::everyCodeUnitRoundTrips_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("non-breaking space") << units({'a', 0x00A0, 'b'});
    QTest::newRow("tab and soft hyphen") << units({'\t', 'x', 0x00AD});
    QTest::newRow("surrogate pair") << units({'x', 0xD83D, 0xDE00, 'y'});
    QTest::newRow("lone high surrogate") << units({'x', 0xD800, 'y'});
    QTest::newRow("lone low surrogate") << units({0xDC00});
    QTest::newRow("NUL") << units({'a', 0x0000, 'b'});
    QTest::newRow("line separator") << units({'a', 0x2028, 'b'});
    QTest::newRow("byte order mark") << units({0xFEFF, 'z'});
    QTest::newRow("private use") << units({0xE000, 0xF8FF});
}

// The line stands twice in the text, once before a break and once at the very end, so both places
// are checked. The same units must then come back by way of setLines() and selText().
void MemoTest::everyCodeUnitRoundTrips() {
    QFETCH(QString, line);
    Form form;
    Memo memo(form.client());
    const QString text = line + QStringLiteral("\r\n") + line;
    memo.setText(text);
    QCOMPARE(memo.text(), text);
    QCOMPARE(memo.lines(), (QStringList{line, line}));
    memo.setLines({line});
    QCOMPARE(memo.lines(), QStringList{line});
    memo.setSelStart(0);
    // The length is that of the two-line text, while the editor now holds one line and its break.
    // It therefore runs past the end and is cut there, and the selection takes in the final CR LF.
    memo.setSelLength(int(text.size()));
    QCOMPARE(memo.selText(), line + QStringLiteral("\r\n"));
}

void MemoTest::plainTextExportWouldLoseNonBreakingSpaces() {
    // Why the editor reads the document's raw text: Qt's plain-text export changes U+00A0.
    Form form;
    Memo memo(form.client());
    memo.setText(units({'a', 0x00A0, 'b'}));
    // Tests Qt itself, not the editor: the non-breaking space comes out as an ordinary one. text()
    // must not be built on this call.
    QCOMPARE(memo.toPlainText(), QStringLiteral("a b"));
    QCOMPARE(memo.text(), units({'a', 0x00A0, 'b'}));
}

// An offset is the document position plus the number of breaks before it. In the sample text the
// empty third line is at position 7 with two breaks before it, which gives offset 9. The end is at
// position 9 with three breaks before it, which gives 12.
void MemoTest::offsetsCountALineBreakAsTwo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("offset");
    const QString three = QStringLiteral("ab\r\ncde\r\n\r\nf");
    QTest::newRow("start") << three << 0 << 0;
    QTest::newRow("end of first line") << three << 2 << 2;
    QTest::newRow("start of second line") << three << 3 << 4;
    QTest::newRow("inside second line") << three << 5 << 6;
    QTest::newRow("empty third line") << three << 7 << 9;
    QTest::newRow("fourth line") << three << 8 << 11;
    QTest::newRow("end of text") << three << 9 << 12;
    QTest::newRow("after a final break") << QStringLiteral("x\r\n") << 2 << 3;
    // Position 99 is cut to the end of the text: x, CR, LF and y make 4.
    QTest::newRow("beyond the end") << QStringLiteral("x\r\ny") << 99 << 4;
}

// Runs the conversion there and back, so that the two methods are held to the same rule.
void MemoTest::offsetsCountALineBreakAsTwo() {
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, offset);
    Form form;
    Memo memo(form.client());
    memo.setText(text);
    QCOMPARE(memo.offsetFromPosition(position), offset);
    // The CR LF text itself agrees: the offset counts the code units before it.
    const int clamped = qMin(position, int(memo.document()->characterCount()) - 1);
    // characterCount() includes the paragraph end that a QTextDocument keeps after its last block,
    // hence one less for the last cursor position. For "x\r\ny" it is 4, and position 99 is
    // expected back as 3.
    QCOMPARE(memo.positionFromOffset(offset), clamped);
}

void MemoTest::offsetsToPositions_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("position");
    // "ab" CR LF "cde": offsets 0..2 are line one, 3 is between CR and LF, 4.. line two.
    QTest::newRow("negative") << -5 << 0;
    QTest::newRow("before CR") << 2 << 2;
    // No document position lies inside a break, so the offset goes back to the one before it.
    // Offsets 2 and 3 share position 2, and offset 3 does not survive a trip there and back.
    QTest::newRow("between CR and LF") << 3 << 2;
    QTest::newRow("after LF") << 4 << 3;
    QTest::newRow("end") << 7 << 6;
    QTest::newRow("beyond the end") << 100 << 6;
}

void MemoTest::offsetsToPositions() {
    QFETCH(int, offset);
    QFETCH(int, position);
    Form form;
    Memo memo(form.client());
    memo.setText(QStringLiteral("ab\r\ncde"));
    QCOMPARE(memo.positionFromOffset(offset), position);
}

// The sample lines start at offsets 0, 7 and 17, and the text ends at 23. The columns readStart
// and readLength hold what the editor reports after limiting the values it was given.
void MemoTest::selection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("readStart");
    QTest::addColumn<int>("readLength");
    QTest::addColumn<QString>("selected");
    const QString text = QStringLiteral("xabcx\r\nriga due\r\nfine\r\n");
    QTest::newRow("word in first line") << text << 1 << 3 << 1 << 3 << "abc";
    QTest::newRow("word in third line") << text << 17 << 4 << 17 << 4 << "fine";
    QTest::newRow("across a break") << text << 3 << 6 << 3 << 6 << "cx\r\nri";
    QTest::newRow("the whole text") << text << 0 << 23 << 0 << 23 << text;
    // From 17 just 6 units are left, "fine" and its break, so a length of 50 reads back as 6.
    QTest::newRow("beyond the end is limited") << text << 17 << 50 << 17 << 6 << "fine\r\n";
    QTest::newRow("empty selection") << text << 7 << 0 << 7 << 0 << "";
    QTest::newRow("start beyond the end") << text << 99 << 2 << 23 << 0 << "";
    // A length that would run past the largest offset is limited like any other.
    QTest::newRow("largest length")
        << text << 17 << std::numeric_limits<int>::max() << 17 << 6 << "fine\r\n";
    // A negative length selects backwards from the start. Here it is cut at the beginning of the
    // text, so the selection is 0 to 17 and selStart() moves to its lower end. Adding the values
    // as plain ints would be risky for the longest lengths, which is why both extremes are in the
    // table.
    QTest::newRow("smallest length")
        << text << 17 << std::numeric_limits<int>::min() << 0 << 17 << text.left(17);
}

void MemoTest::selection() {
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(int, readStart);
    QFETCH(int, readLength);
    QFETCH(QString, selected);
    Form form;
    Memo memo(form.client());
    memo.setText(text);
    // The start goes first: it leaves an empty selection at that offset, and setSelLength() then
    // extends from there.
    memo.setSelStart(start);
    QCOMPARE(memo.selLength(), 0);
    memo.setSelLength(length);
    QCOMPARE(memo.selStart(), readStart);
    QCOMPARE(memo.selLength(), readLength);
    QCOMPARE(memo.selText(), selected);
    // Offsets index text() directly, with no conversion by the caller.
    QCOMPARE(memo.text().mid(readStart, readLength), selected);
}

// A selection made through Qt's cursor, as with mouse or keyboard, is in document positions and
// has to be reported in offsets. This one is made backwards, anchor at 9 and caret at 2, and
// selStart() still gives the lower end. It spans 7 positions and two breaks, which makes 9 units.
void MemoTest::selectionByTheUserReadsInCrLfUnits() {
    Form form;
    Memo memo(form.client());
    memo.setText(QStringLiteral("uno\r\ndue\r\ntre"));
    QTextCursor cursor(memo.document());
    cursor.setPosition(9); // "t" of the third line
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    // A cursor made on the document is separate from the editor's own, so nothing is selected
    // until it is handed over.
    memo.setTextCursor(cursor);
    QCOMPARE(memo.selStart(), 2);
    QCOMPARE(memo.selLength(), 9);
    QCOMPARE(memo.selText(), QStringLiteral("o\r\ndue\r\nt"));
}

// appendLine() first closes a last line that has no break, then adds the new line with a break of
// its own. "x" and "x\r\n" therefore end up the same, and an empty editor gets no break in front.
void MemoTest::setLinesAndAppendLine_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("after");
    QTest::newRow("to an empty editor") << ""
                                        << "y"
                                        << "y\r\n";
    QTest::newRow("after a final break") << "x\r\n"
                                         << "y"
                                         << "x\r\ny\r\n";
    QTest::newRow("to a last line without break") << "x"
                                                  << "y"
                                                  << "x\r\ny\r\n";
    QTest::newRow("an empty line") << "x\r\n"
                                   << ""
                                   << "x\r\n\r\n";
}

void MemoTest::setLinesAndAppendLine() {
    QFETCH(QString, before);
    QFETCH(QString, appended);
    QFETCH(QString, after);
    Form form;
    Memo memo(form.client());
    memo.setText(before);
    memo.appendLine(appended);
    QCOMPARE(memo.text(), after);
    // setLines is the same as clearing and appending each line.
    Memo same(form.client());
    // lines() does not tell whether the text ended in a break. The comparison holds because
    // appendLine() has just left one there, and setLines() ends its last line with one too.
    same.setLines(memo.lines());
    QCOMPARE(same.text(), memo.text());
    same.setLines({});
    QCOMPARE(same.text(), QString());
    QCOMPARE(same.lineCount(), 0);
}

// Checks that a text of about 20 million units loads without loss, and that offsets are still
// exact at its far end, where an error of one unit per line would have added up to 99999.
void MemoTest::largeTextLoadsWhole() {
    ShownMemo shown;
    const QString filler(195, QLatin1Char('w'));
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + filler;
    shown.memo->setLines(lines);
    QCOMPARE(shown.memo->lineCount(), 100000);
    QCOMPARE(shown.memo->lines(), lines);
    // A line is five digits, a space and 195 fillers, 201 units. With its break it takes 203
    // offsets but 202 document positions, hence the two factors for the start of the last line.
    const int lastStart = 99999 * 203;
    QCOMPARE(shown.memo->offsetFromPosition(99999 * 202), lastStart);
    QCOMPARE(shown.memo->positionFromOffset(lastStart + 3), 99999 * 202 + 3);
    shown.memo->setSelStart(lastStart);
    shown.memo->setSelLength(5);
    QCOMPARE(shown.memo->selText(), QStringLiteral("99999"));
}

void MemoTest::scrollsByLinesWithoutSidewaysMove() {
    ShownMemo shown;
    QStringList lines = numberedLines(100);
    lines[0] = QString(400, QLatin1Char('m')); // wide enough to scroll sideways
    shown.memo->setLines(lines);
    // Scroll ranges depend on the laid-out size of the view, so the scrolling tests wait until the
    // window is on screen before they measure.
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    shown.memo->horizontalScrollBar()->setValue(30);
    QCOMPARE(shown.memo->firstVisibleLine(), 0);
    shown.memo->scrollLines(5);
    QCOMPARE(shown.memo->firstVisibleLine(), 5);
    shown.memo->scrollLines(-2);
    QCOMPARE(shown.memo->firstVisibleLine(), 3);
    shown.memo->scrollLines(-50);
    QCOMPARE(shown.memo->firstVisibleLine(), 0);
    // Scrolling by lines must leave the sideways position as it was, even though the wide first
    // line went out of view and came back.
    QCOMPARE(shown.memo->horizontalScrollBar()->value(), 30);
}

// A stock QPlainTextEdit stops scrolling once its last line is at the bottom of the view. This
// editor goes on until that line is at the top, so a caller can bring a chosen line to the top
// however near the end it is.
void MemoTest::lastLineCanBeScrolledToTheTop() {
    ShownMemo shown;
    shown.memo->setLines(numberedLines(30));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    shown.memo->scrollLines(29);
    QCOMPARE(shown.memo->firstVisibleLine(), 29);
    // The editor's own last line is the empty one after the final break.
    shown.memo->scrollLines(1000);
    // setLines() closed the thirtieth line with a break, so the document holds 31 blocks and the
    // last one has index 30.
    QCOMPARE(shown.memo->firstVisibleLine(), 30);
    // Even a text shorter than the editor.
    shown.memo->setText(QStringLiteral("0\r\n1\r\n2"));
    shown.memo->scrollLines(2);
    QCOMPARE(shown.memo->firstVisibleLine(), 2);
}

// The scroll bar's handle shows where the view is: the whole groove while the whole text is in
// view, at its end while the view is scrolled as far as the text goes or beyond.
void MemoTest::scrollHandleShowsTheView() {
    ShownMemo shown;
    Memo* memo = shown.memo;
    const QScrollBar* bar = memo->verticalScrollBar();
    memo->setText(QStringLiteral("0\r\n1\r\n2"));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    QCOMPARE(bar->value(), 0);
    // A range of zero makes the handle fill the groove.
    QCOMPARE(bar->maximum(), 0);
    memo->scrollLines(2);
    QCOMPARE(memo->firstVisibleLine(), 2);
    // The view has gone past the point where the range would normally end, so the handle is
    // compared with whatever maximum the bar has now. Scrolling back must bring the range to zero
    // again, as checked below.
    QCOMPARE(bar->value(), bar->maximum());
    memo->scrollLines(-2);
    QCOMPARE(memo->firstVisibleLine(), 0);
    QCOMPARE(bar->maximum(), 0);

    memo->setLines(numberedLines(100));
    // The page step serves as the number of lines in view. The bounds below make sure that it is a
    // sensible share of the 100 lines before the sums rely on it.
    const int inView = bar->pageStep();
    QVERIFY(inView > 5 && inView < 90);
    QCOMPARE(bar->value(), 0);
    // The 100 lines and the empty one after the final break make 101. With 12 lines in view the
    // maximum should be 89, and 88 or 90 passes as well.
    QVERIFY2(qAbs(bar->maximum() - (101 - inView)) <= 1,
             qPrintable(QString::number(bar->maximum())));
    memo->scrollLines(99);
    QCOMPARE(memo->firstVisibleLine(), 99);
    QCOMPARE(bar->value(), bar->maximum());
    // The range must return to its usual size once the view is back at the start.
    memo->scrollLines(-99);
    QVERIFY2(qAbs(bar->maximum() - (101 - inView)) <= 1,
             qPrintable(QString::number(bar->maximum())));
}

void MemoTest::setSelStartDoesNotScroll() {
    ShownMemo shown;
    shown.memo->setLines(numberedLines(100, 2));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    shown.memo->setSelStart(80 * 4);
    QCOMPARE(shown.memo->firstVisibleLine(), 0);
    QCOMPARE(shown.memo->selStart(), 320);
}

void MemoTest::setSelLengthScrollsOnlyAsFarAsNeeded() {
    ShownMemo shown;
    Memo* memo = shown.memo;
    memo->setLines(numberedLines(100, 2));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    // Below the view: the caret's line becomes the last whole line shown, not the middle one.
    memo->setSelStart(50 * 4);
    // Setting the length is the step that brings the caret into view; setSelStart() alone does not
    // scroll.
    memo->setSelLength(2);
    const int spacing = memo->fontMetrics().lineSpacing();
    const QRect caret = memo->cursorRect();
    QVERIFY(memo->firstVisibleLine() > 0);
    QVERIFY2(caret.top() >= 0 && caret.bottom() < memo->viewport()->height(), "caret shown");
    // cursorRect() is in viewport coordinates. One more line below the caret would reach or pass
    // the lower edge, so the caret is on the last line that fits.
    QVERIFY2(caret.bottom() + spacing >= memo->viewport()->height(), "caret on the last line");
    // Above the view: the caret's line becomes the first one.
    memo->setSelStart(10 * 4);
    memo->setSelLength(2);
    QCOMPARE(memo->firstVisibleLine(), 10);
    // The search's way: scroll the line to the top, then select in it.
    memo->scrollLines(70 - memo->firstVisibleLine());
    memo->setSelStart(70 * 4);
    memo->setSelLength(2);
    QCOMPARE(memo->firstVisibleLine(), 70);
    QCOMPARE(memo->selText(), QStringLiteral("70"));
}

// Allowing the last line to reach the top could bring with it Qt's way of centring the caret when
// it leaves the view. The loop rules that out by letting the first visible line advance by one at
// most per key press.
void MemoTest::caretKeysScrollOnlyAsFarAsNeeded() {
    // The last line can be scrolled to the top, yet the caret keys scroll line by line.
    ShownMemo shown;
    Memo* memo = shown.memo;
    memo->setLines(numberedLines(100, 2));
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    memo->setFocus();
    int previous = 0;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(memo, Qt::Key_Down);
        const int first = memo->firstVisibleLine();
        QVERIFY2(first - previous <= 1, qPrintable(QStringLiteral("jumped at line %1").arg(i)));
        previous = first;
    }
    // Without this the loop would also pass if the view had not moved at all.
    QVERIFY(previous > 0);
    const QRect caret = memo->cursorRect();
    QVERIFY(caret.bottom() < memo->viewport()->height());
    QVERIFY(caret.bottom() + memo->fontMetrics().lineSpacing() >= memo->viewport()->height());
}

// The sizes go by four pixels to three points: 12 points are 16 pixels, and the form's 11 pixels
// are 8.25 points, read back as 8. The editor starts with the form's font, and a new size keeps
// the family.
void MemoTest::fontSizeInPoints() {
    Form form;
    form.setFont(fontFromPixels(QStringLiteral("Tahoma"), 11));
    Memo memo(form.client());
    QCOMPARE(memo.fontSize(), 8);
    memo.setFontSize(12);
    QCOMPARE(memo.fontSize(), 12);
    QCOMPARE(memo.font().pixelSize(), 16);
    QCOMPARE(memo.font().family(), form.font().family());
    memo.setFontSize(-3); // any stored number reads back as given
    QCOMPARE(memo.fontSize(), -3);
}

// The edit hook is for changes made by the user: setText(), appendLine() and a caret key leave its
// count at zero, and one typed letter adds one. The click hook must not react to keys either.
void MemoTest::clickAndUserEditHooks() {
    ShownMemo shown;
    int clicks = 0;
    int edits = 0;
    shown.memo->setOnClick([&] { ++clicks; });
    shown.memo->setOnTextEdited([&] { ++edits; });
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    shown.memo->setText(QStringLiteral("abc"));
    shown.memo->appendLine(QStringLiteral("d"));
    QCOMPARE(edits, 0);
    // Sent to the viewport, since that is the widget which receives the mouse in a Qt scroll area.
    QTest::mouseClick(shown.memo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks, 1);
    shown.memo->setFocus();
    QTest::keyClick(shown.memo, Qt::Key_Right);
    QCOMPARE(edits, 0);
    QTest::keyClicks(shown.memo, QStringLiteral("z"));
    QCOMPARE(edits, 1);
    QCOMPARE(clicks, 1);
}

// Qt's text editors answer Shift+Enter with a U+2028 inside the same paragraph. Here it has to be
// a true line break; otherwise the text would hold one line with a separator in it, as U+2028 is
// kept as it is.
void MemoTest::shiftEnterStartsANewLine() {
    ShownMemo shown;
    QVERIFY(QTest::qWaitForWindowExposed(&shown.form));
    shown.memo->setFocus();
    QTest::keyClicks(shown.memo, QStringLiteral("a"));
    QTest::keyClick(shown.memo, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(shown.memo, QStringLiteral("b"));
    QCOMPARE(shown.memo->text(), QStringLiteral("a\r\nb"));
}

void MemoTest::appearance() {
    Form form;
    Memo memo(form.client());
    memo.setWordWrap(false);
    QVERIFY(!memo.wordWrap());
    QCOMPARE(memo.lineWrapMode(), QPlainTextEdit::NoWrap);
    memo.setWordWrap(true);
    QVERIFY(memo.wordWrap());
    memo.setBorder(false);
    QCOMPARE(memo.frameShape(), QFrame::NoFrame);
    memo.setScrollBars(Memo::ScrollBars::None);
    QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    memo.setScrollBars(Memo::ScrollBars::Both);
    QCOMPARE(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The lowest byte of the packed number is red, then green, then blue, so 0x00FFF0E1 reads as
    // red E1, green F0, blue FF.
    memo.setColor(colorFromPacked(0x00FFF0E1));
    QCOMPARE(memo.color(), QColor(0xE1, 0xF0, 0xFF));
}

// Makes main() with a QApplication, which widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MemoTest)
#include "memo_test.moc"
