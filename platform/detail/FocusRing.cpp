#include "platform/detail/FocusRing.h"

#include <QPainter>
#include <QPen>

namespace sealbook::platform::detail {

QColor focusRingColor() {
    // 6:1 against the window's pale blue, 7:1 against white, 5:1 against the failed read's red.
    return QColor(0, 84, 166);
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(focusRingColor(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

} // namespace sealbook::platform::detail
