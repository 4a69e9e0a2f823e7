// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Memo.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/detail/Dispatch.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sealbook::platform {

namespace {

const QString kBreak = QStringLiteral("\r\n");

// The document's own text keeps every code unit (toPlainText() would turn U+00A0 into a
// space); its block separators become CR LF.
QString withCrLf(const QString& text) {
    const qsizetype breaks = text.count(QChar::ParagraphSeparator);
    if (breaks == 0)
        return text;
    // One pass into a string of the final size: notes can be tens of megabytes.
    QString result(text.size() + breaks, Qt::Uninitialized);
    QChar* out = result.data();
    for (const QChar c : text) {
        if (c == QChar::ParagraphSeparator) {
            *out++ = QLatin1Char('\r');
            *out++ = QLatin1Char('\n');
        } else {
            *out++ = c;
        }
    }
    return result;
}

QString withLf(QString text) {
    if (!text.contains(QLatin1Char('\r')))
        return text; // the common case, found by a fast scan
    text.replace(kBreak, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

Memo::Memo(QWidget* parent) : ViewportFocusRing(parent), m_lengthDocument(document()) {
    setTabChangesFocus(true);
    // Lets the last line be scrolled to the top, as the line-scroll request of the classic
    // editor does; the caret is still brought into view by the least scroll (showCaretFrom).
    setCenterOnScroll(true);
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        m_lengthIndex = -1;
        m_lengthBlock = {};
        if (removed || added)
            m_textChanged = true;
    });
    // Scrolling the last line to the top makes Qt give the scroll bar a line for every line of
    // the text, so a text that fits in the view still had room to scroll and its handle sat
    // short of the groove's end. The range is the text's own, widened only while the view
    // really is beyond it.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { fitScrollRange(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { fitScrollRange(); });
    connect(bar, &QScrollBar::sliderReleased, this, [this] { fitScrollRange(); });
}

void Memo::fitScrollRange() {
    QScrollBar* bar = verticalScrollBar();
    if (m_fittingRange || bar->isSliderDown())
        return; // never shrink the groove under the user's drag
    const int lines = document()->lineCount();
    const int fullRange = qMax(0, lines - 1);
    const int textRange = qMax(0, lines - fullyVisibleLines(1));
    const int wanted = qMin(fullRange, qMax(textRange, bar->value()));
    if (bar->maximum() == wanted && bar->minimum() == 0)
        return;
    m_fittingRange = true;
    bar->setRange(0, wanted);
    m_fittingRange = false;
}

QStringList Memo::lines() const {
    QStringList result;
    const int count = lineCount();
    result.reserve(count);
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
        result.append(block.text());
    return result;
}

int Memo::lineCount() const {
    const QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString Memo::line(int index) const {
    if (index < 0 || index >= lineCount())
        return {};
    return document()->findBlockByNumber(index).text();
}

int Memo::lineLength(int index) const {
    if (index < 0)
        return 0;
    const QTextDocument* doc = document();
    // The block count also catches lines added or removed by a change whose signal is still to
    // come (inside an edit block).
    const bool remembered =
        m_lengthIndex >= 0 && doc == m_lengthDocument && doc->blockCount() == m_lengthBlockCount;
    QTextBlock block;
    if (remembered && index == m_lengthIndex)
        block = m_lengthBlock;
    else if (remembered && index == m_lengthIndex + 1)
        block = m_lengthBlock.next();
    else
        block = doc->findBlockByNumber(index);
    if (!block.isValid())
        return 0;
    m_lengthBlock = block;
    m_lengthIndex = index;
    m_lengthBlockCount = doc->blockCount();
    // A block's length counts its separator. The empty block after a final break, which is no
    // line, has length 1 and so gives 0 without asking for the line count, which would walk
    // the document's tree once more.
    return block.length() - 1;
}

void Memo::setLines(const QStringList& lines) {
    if (lines.isEmpty()) {
        clear();
        return;
    }
    QString text = lines.join(QLatin1Char('\n'));
    text.append(QLatin1Char('\n'));
    setPlainText(withLf(std::move(text)));
}

void Memo::appendLine(const QString& line) {
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    const bool endsWithBreak = doc->lastBlock().length() <= 1;
    QString insert = endsWithBreak ? line : QLatin1Char('\n') + line;
    insert.append(QLatin1Char('\n'));
    cursor.insertText(withLf(std::move(insert)));
}

QString Memo::text() const {
    return withCrLf(document()->toRawText());
}

void Memo::setText(const QString& text) {
    setPlainText(withLf(text));
}

int Memo::offsetFromPosition(int position) const {
    const QTextDocument* doc = document();
    position = qBound(0, position, doc->characterCount() - 1);
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid())
        block = doc->lastBlock();
    // Every break before this block counts twice.
    return position + block.blockNumber();
}

int Memo::positionFromOffset(int offset) const {
    const QTextDocument* doc = document();
    if (offset <= 0)
        return 0;
    // The last block whose start, in CR LF offsets (position + number), is not after offset.
    int low = 0;
    int high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (doc->findBlockByNumber(middle).position() + middle <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(low);
    const int intoBlock = offset - (block.position() + low);
    // Inside a line break, or past the end: the end of the line.
    return block.position() + qMin(intoBlock, block.length() - 1);
}

int Memo::selStart() const {
    return offsetFromPosition(textCursor().selectionStart());
}

int Memo::selLength() const {
    const QTextCursor cursor = textCursor();
    return offsetFromPosition(cursor.selectionEnd()) - offsetFromPosition(cursor.selectionStart());
}

QString Memo::selText() const {
    return withCrLf(textCursor().selectedText());
}

void Memo::jumpToLine(int layoutLine) {
    // QPlainTextEdit scrolls its pixels by walking every block between the old and the new top
    // line, laying each one out: with the viewport's updates off it only sets the new top line.
    QWidget* view = viewport();
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    QScrollBar* bar = verticalScrollBar();
    if (layoutLine > bar->maximum()) {
        // Beyond the text's end, as far as Qt lets the last line go.
        m_fittingRange = true;
        bar->setMaximum(qMin(layoutLine, qMax(0, document()->lineCount() - 1)));
        m_fittingRange = false;
    }
    bar->setValue(layoutLine);
    view->setUpdatesEnabled(updates);
    view->update();
}

int Memo::layoutLineOf(const QTextCursor& cursor) const {
    const QTextBlock block = cursor.block();
    // Lays out this block only, so the line inside a wrapped block is known.
    document()->documentLayout()->blockBoundingRect(block);
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine textLine = layout->lineForTextPosition(cursor.positionInBlock());
        if (textLine.isValid())
            line += textLine.lineNumber();
    }
    return line;
}

int Memo::fullyVisibleLines(int firstLine) const {
    // Whole lines from firstLine down; the document's margin shows above line 0 only.
    qreal height = fontMetrics().lineSpacing();
    const QTextBlock block = document()->firstBlock();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
        height = layout->lineAt(0).height();
    const qreal top = firstLine == 0 ? document()->documentMargin() : 0;
    const int lines = int((viewport()->height() - top - 1) / qMax<qreal>(1, height));
    return qMax(1, lines);
}

void Memo::placeCursor(const QTextCursor& cursor, int firstLine) {
    // Brings the caret's line into view first, so that Qt finds it visible and does not walk
    // the document; then shows firstLine.
    QScrollBar* horizontal = horizontalScrollBar();
    const int caretLine = layoutLineOf(cursor);
    const int now = verticalScrollBar()->value();
    if (caretLine < now || caretLine >= now + fullyVisibleLines(now))
        jumpToLine(caretLine);
    const int h = horizontal->value();
    setTextCursor(cursor);
    if (firstLine < 0) {
        // keep the sideways position Qt chose to show the caret
        return;
    }
    horizontal->setValue(h);
    if (verticalScrollBar()->value() != firstLine)
        jumpToLine(firstLine);
}

void Memo::setSelStart(int start) {
    const int first = verticalScrollBar()->value();
    QTextCursor cursor(document());
    cursor.setPosition(positionFromOffset(start));
    placeCursor(cursor, first);
}

void Memo::setSelLength(int length) {
    const int start = selStart();
    // Counted wide: the largest lengths would run past the largest int.
    const qint64 wanted = qint64(start) + length;
    const int end = int(std::clamp<qint64>(wanted, 0, std::numeric_limits<int>::max()));
    QTextCursor cursor(document());
    cursor.setPosition(positionFromOffset(start));
    cursor.setPosition(positionFromOffset(end), QTextCursor::KeepAnchor);
    const int first = verticalScrollBar()->value();
    placeCursor(cursor, -1);
    jumpToLine(firstLineShowing(layoutLineOf(cursor), first));
}

int Memo::firstLineShowing(int line, int first) const {
    // The least scroll from first that shows line.
    if (line < first)
        return line;
    if (line >= first + fullyVisibleLines(first))
        return qMax(0, line - fullyVisibleLines(1) + 1);
    return first;
}

void Memo::showCaretFrom(int firstLine) {
    // Qt centres the caret's line when centerOnScroll is on; scroll only as far as needed.
    jumpToLine(firstLineShowing(layoutLineOf(textCursor()), firstLine));
}

int Memo::firstVisibleLine() const {
    return firstVisibleBlock().blockNumber();
}

void Memo::scrollLines(int count) {
    const QTextDocument* doc = document();
    const long long wanted = static_cast<long long>(firstVisibleLine()) + count;
    const int target = int(std::clamp<long long>(wanted, 0, doc->blockCount() - 1));
    jumpToLine(doc->findBlockByNumber(target).firstLineNumber());
}

void Memo::setWordWrap(bool on) {
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool Memo::wordWrap() const {
    return lineWrapMode() != QPlainTextEdit::NoWrap;
}

void Memo::setScrollBars(ScrollBars bars) {
    const bool horizontal = bars == ScrollBars::Horizontal || bars == ScrollBars::Both;
    const bool vertical = bars == ScrollBars::Vertical || bars == ScrollBars::Both;
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void Memo::setBorder(bool on) {
    setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

void Memo::setColor(const QColor& color) {
    setDesignColor(this, QPalette::Base, color);
}

QColor Memo::color() const {
    return designColor(this, QPalette::Base);
}

void Memo::setFontSize(int points) {
    m_fontSize = points;
    m_fontSizeSet = true;
    QFont f = font();
    f.setPixelSize(qMax(1, pixelsFromPoints(points)));
    setFont(f);
}

int Memo::fontSize() const {
    if (m_fontSizeSet)
        return m_fontSize;
    const QFont f = font();
    if (f.pixelSize() > 0)
        return int(std::lround(f.pixelSize() * 72.0 / 96.0));
    return f.pointSize();
}

void Memo::keyPressEvent(QKeyEvent* event) {
    const int first = verticalScrollBar()->value();
    const int key = event->key();
    m_textChanged = false;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (event->modifiers() & Qt::ShiftModifier)) {
        // Shift+Enter would insert U+2028, which the text keeps as a character: a line
        // break is what the user means.
        QKeyEvent plain(event->type(), key, event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    if (key != Qt::Key_PageUp && key != Qt::Key_PageDown && verticalScrollBar()->value() != first)
        showCaretFrom(first);
    if (m_textChanged) {
        m_textChanged = false;
        detail::dispatchFromQt(m_onTextEdited);
    }
}

void Memo::inputMethodEvent(QInputMethodEvent* event) {
    m_textChanged = false;
    QPlainTextEdit::inputMethodEvent(event);
    if (m_textChanged) {
        m_textChanged = false;
        detail::dispatchFromQt(m_onTextEdited);
    }
}

void Memo::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton &&
        viewport()->rect().contains(event->position().toPoint()))
        detail::dispatchFromQt(m_onClick);
}

} // namespace sealbook::platform
