#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sealbook::platform::detail {

// The keyboard focus ring the controls draw themselves: deep blue, 2 pixels wide, at least 3:1
// against the faces and backgrounds it is drawn on (the styles' own rings are faint).
QColor focusRingColor();
// Draws the ring just inside rect.
void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius = 2);

} // namespace sealbook::platform::detail
