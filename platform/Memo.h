// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/detail/FocusRing.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>

#include <functional>

namespace sealbook::platform {

// The multi-line plain-text editor. Its text is seen as lines separated by CR LF: a final line
// break starts no line, and every offset is 0-based and counts a line break as two units.
// Every UTF-16 code unit of a line round-trips exactly, except U+2029, U+FDD0 and U+FDD1, which
// the document always takes as line breaks.
class Memo final : public detail::ViewportFocusRing<QPlainTextEdit> {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent);

    // The lines: "a\r\nb" and "a\r\nb\r\n" both hold two; the empty text holds none.
    QStringList lines() const;
    int lineCount() const;
    QString line(int index) const; // empty when out of range
    // The length of line(index) in code units, without copying the line; 0 when out of range.
    // Reading the lines one after the other walks the document once.
    int lineLength(int index) const;
    // Replaces the text by these lines, each followed by a line break, in one operation.
    void setLines(const QStringList& lines);
    // Adds a line at the end, followed by a line break (a break first when the text does not
    // end with one).
    void appendLine(const QString& line);

    // The text with CR LF breaks; setText takes CR LF, LF or CR breaks.
    QString text() const;
    void setText(const QString& text);

    // Selection in CR LF offsets. setSelStart places an empty selection without scrolling;
    // setSelLength extends it from selStart (the caret at its end) and scrolls the caret into
    // view. Offsets beyond the text are limited to it.
    int selStart() const;
    void setSelStart(int start);
    int selLength() const;
    void setSelLength(int length);
    QString selText() const;
    // CR LF offset <-> position in the document (one unit per break).
    int offsetFromPosition(int position) const;
    int positionFromOffset(int offset) const;

    // The index of the first visible line; scrolls by lines (positive: down), never sideways.
    // The last line can be scrolled to the top. These count the editor's own lines, which
    // include the empty line after a final break.
    int firstVisibleLine() const;
    void scrollLines(int count);

    void setWordWrap(bool on);
    bool wordWrap() const;
    enum class ScrollBars { None, Horizontal, Vertical, Both };
    void setScrollBars(ScrollBars bars);
    void setBorder(bool on);
    void setColor(const QColor& color);
    QColor color() const;
    // Font size in points (pixels at 96 dpi behind the scenes).
    void setFontSize(int points);
    int fontSize() const;

    // OnClick: a mouse click in the editor. OnTextEdited: a key of the user changed the text.
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    void setOnTextEdited(std::function<void()> handler) { m_onTextEdited = std::move(handler); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void showCaretFrom(int firstLine);
    void jumpToLine(int layoutLine);
    int layoutLineOf(const QTextCursor& cursor) const;
    int fullyVisibleLines(int firstLine) const;
    int firstLineShowing(int line, int first) const;
    void placeCursor(const QTextCursor& cursor, int firstLine);
    void fitScrollRange();

    bool m_fontSizeSet = false; // else the inherited font's size
    int m_fontSize = 8;
    bool m_textChanged = false;
    bool m_fittingRange = false;
    // lineLength's last block: the next line's block is its neighbour, where looking a block up
    // by its number descends the document's whole tree. Forgotten at every change of the text.
    mutable QTextBlock m_lengthBlock;
    mutable int m_lengthIndex = -1;
    mutable int m_lengthBlockCount = 0;
    const QTextDocument* m_lengthDocument; // the document whose changes are watched
    std::function<void()> m_onClick;
    std::function<void()> m_onTextEdited;
};

} // namespace sealbook::platform
