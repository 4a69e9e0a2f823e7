// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QRectF>
#include <QTextBrowser>

class QPainter;

namespace sealbook::platform::detail {

// The keyboard focus ring the controls draw themselves: deep blue, 2 pixels wide, at least 3:1
// against the faces and backgrounds it is drawn on (the styles' own rings are faint).
QColor focusRingColor();
// Draws the ring just inside rect.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius = 2);

// A text view that draws the ring over its text area while it has the focus, so that focus shows
// by more than the caret. A change of focus, and scrolling, which carries the painted ring along
// with the text, draw it again where it belongs.
template <class TextView> class ViewportFocusRing : public TextView {
public:
    using TextView::TextView;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
};

// The views that wear it: the notes editor and the rich-text view.
extern template class ViewportFocusRing<QPlainTextEdit>;
extern template class ViewportFocusRing<QTextBrowser>;

} // namespace sealbook::platform::detail
