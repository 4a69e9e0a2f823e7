// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Panel.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/detail/Dispatch.h"

#include <QMouseEvent>

namespace sealbook::platform {

// Provides a coloured, bevelled container, a captioned box and a bar that resizes the control set
// on it. A drag runs from press through moves to release: the press stores the pointer and the
// height, each move turns the pointer's travel into a step for dragBy, and the release reports a
// changed height. dragBy holds the limits, so calls from the program obey them too.
Panel::Panel(QWidget* parent) : QFrame(parent) {
    setBevel(true);
}

void Panel::setColor(const QColor& color) {
    setDesignColor(this, QPalette::Window, color);
    // A child widget paints its Window colour only with this on.
    setAutoFillBackground(true);
}

QColor Panel::color() const {
    return designColor(this, QPalette::Window);
}

void Panel::setBevel(bool raised) {
    if (raised) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
    } else {
        setFrameStyle(QFrame::NoFrame);
    }
    // The bevel takes a pixel on each side, so the room for the children changes.
    relayout(this);
}

GroupBox::GroupBox(QWidget* parent, const QString& caption) : QGroupBox(caption, parent) {}

Splitter::Splitter(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SizeVerCursor);
    resize(width(), 6);
}

void Splitter::dragBy(int dy) {
    if (!m_control)
        return;
    const QWidget* container = m_control->parentWidget();
    // The space above the bar that stays for the other controls.
    const int room = container ? container->contentsRect().height() : 0;
    int others = 0;
    if (container)
        for (const QObject* child : container->children()) {
            const auto* widget = qobject_cast<const QWidget*>(child);
            // Only shown controls aligned to the top or bottom take height from the resized one;
            // the others are not counted.
            if (widget && widget != m_control && isShown(widget) &&
                alignOf(widget) != Align::None && alignOf(widget) != Align::Client &&
                alignOf(widget) != Align::Left && alignOf(widget) != Align::Right)
                others += widget->height();
        }
    // With room 400 and others 26, the height may go up to 344; the outer qMax keeps the upper
    // bound from falling below the lower one.
    const int maxHeight = qMax(kMinSize, room - others - kMinSize);
    const int height = qBound(kMinSize, m_control->height() - dy, maxHeight);
    if (height == m_control->height())
        return;
    m_control->resize(m_control->width(), height);
    relayout(m_control->parentWidget());
}

void Splitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_control) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_startY = qRound(event->globalPosition().y());
    m_startHeight = m_control->height();
}

void Splitter::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || !m_control)
        return;
    // Measured from the press, not the last move, so a pointer that ran past a limit does not
    // shift the bar on its return. Pressed at 500 with height 100, a pointer at 480 wants 120.
    const int wanted = m_startHeight - (qRound(event->globalPosition().y()) - m_startY);
    dragBy(m_control->height() - wanted);
}

void Splitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // A drag that ends at its starting height reports nothing.
    if (m_control && m_control->height() != m_startHeight)
        detail::dispatchFromQt(m_onMoved);
}

} // namespace sealbook::platform
