// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Graphics.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/detail/Dispatch.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace sealbook::platform {

// Draws an image and a two-colour gradient, and turns a left-button release inside either control
// into a call of its click handler. The setters only store state and ask for a repaint. Sizes are
// read afresh at each paint, so a resize needs no bookkeeping.
Picture::Picture(QWidget* parent) : QWidget(parent) {}

void Picture::click() {
    dispatch(m_onClick);
}

void Picture::setPicture(const QPixmap& picture) {
    m_picture = picture;
    update();
}

void Picture::setCenter(bool on) {
    m_center = on;
    update();
}

void Picture::setStretch(bool on) {
    m_stretch = on;
    update();
}

QRect Picture::pictureRect() const {
    if (m_picture.isNull())
        return {};
    if (m_stretch)
        return rect();
    // Device-independent, to match widget coordinates: 200 x 100 pixels at a device pixel ratio of
    // 2 give 100 x 50.
    const QSize size = m_picture.deviceIndependentSize().toSize();
    if (!m_center)
        return QRect(QPoint(0, 0), size);
    // An image larger than the control gets a negative offset and is cut on both sides: 160 wide
    // in 100 gives x = -30.
    return QRect((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                 size.height());
}

void Picture::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_stretch);
    painter.drawPixmap(pictureRect(), m_picture);
}

void Picture::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Qt sends the release to the control that got the press, even with the pointer outside, so a
    // press dragged off the control is dropped here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detail::dispatchFromQt(m_onClick);
}

void Picture::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    detail::dispatchFromQt(m_onEnter);
}

void Picture::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    detail::dispatchFromQt(m_onLeave);
}

Gradient::Gradient(QWidget* parent, const QColor& top, const QColor& bottom)
    : QWidget(parent), m_top(top), m_bottom(bottom) {
    // paintEvent covers the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    lower(); // behind the controls of its parent
    setAlign(this, Align::Client);
}

void Gradient::setColors(const QColor& top, const QColor& bottom) {
    m_top = top;
    m_bottom = bottom;
    update();
}

void Gradient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // At least 1, so that the gradient's two ends stay apart at height 0.
    QLinearGradient gradient(0, 0, 0, qMax(1, height()));
    gradient.setColorAt(0, schemeColor(m_top, QPalette::Window));
    gradient.setColorAt(1, schemeColor(m_bottom, QPalette::Window));
    painter.fillRect(rect(), gradient);
}

void Gradient::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detail::dispatchFromQt(m_onClick);
}

} // namespace sealbook::platform
