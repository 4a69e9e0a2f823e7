// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/detail/FocusRing.h"

#include "platform/Appearance.h"

#include <QPainter>
#include <QPen>

namespace sealbook::platform::detail {

QColor focusRingColor() {
    // A deep blue: 11:1 against the window's pale blue, 13:1 against white, 8:1 against the
    // failed read's red, and still 4.7:1 halfway down the gradient strip behind "Auto". A
    // stroke: light under a dark scheme, the desktop's text colour under high contrast.
    return schemeColor(QColor(0, 40, 120), QPalette::WindowText);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColor(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

template <class TextView> void ViewportFocusRing<TextView>::paintEvent(QPaintEvent* event) {
    TextView::paintEvent(event);
    if (!this->hasFocus())
        return;
    QPainter painter(this->viewport());
    drawFocusRing(painter, this->viewport()->rect(), 0);
}

template <class TextView> void ViewportFocusRing<TextView>::focusInEvent(QFocusEvent* event) {
    TextView::focusInEvent(event);
    this->viewport()->update();
}

template <class TextView> void ViewportFocusRing<TextView>::focusOutEvent(QFocusEvent* event) {
    TextView::focusOutEvent(event);
    this->viewport()->update();
}

template <class TextView> void ViewportFocusRing<TextView>::scrollContentsBy(int dx, int dy) {
    TextView::scrollContentsBy(dx, dy);
    if (this->hasFocus())
        this->viewport()->update();
}

template class ViewportFocusRing<QPlainTextEdit>;
template class ViewportFocusRing<QTextBrowser>;

} // namespace sealbook::platform::detail
