// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Labels.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/detail/Dispatch.h"

#include <QMouseEvent>
#include <QShortcut>

namespace sealbook::platform {

// Text labels whose click handler runs on a left-button release inside them, and a link that a
// shortcut key can press as well. Mouse, key and click() all end in the same m_onClick. Only the
// key goes on to move the focus.
Label::Label(QWidget* parent, const QString& caption) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setText(caption);
}

void Label::click() {
    dispatch(m_onClick);
}

void Label::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        detail::dispatchFromQt(m_onClick);
}

LinkLabel::LinkLabel(QWidget* parent, const QString& caption) : Label(parent, caption) {
    QFont font = fontFromPixels(QStringLiteral("Tahoma"), 11);
    font.setUnderline(true);
    setFont(font);
    setDesignColor(this, QPalette::WindowText, QColor(0, 0, 128)); // navy
    setCursor(Qt::PointingHandCursor);
}

void LinkLabel::setShortcutKey(const QKeySequence& key) {
    m_key = key;
    // Made once and reused, so activated is connected a single time.
    if (!m_shortcut) {
        // Owned by the link: Qt lets it act only while the link is visible and enabled.
        m_shortcut = new QShortcut(this);
        m_shortcut->setContext(Qt::WindowShortcut);
        connect(m_shortcut, &QShortcut::activated, this, &LinkLabel::pressFromKeyboard);
    }
    m_shortcut->setKey(key);
}

// The target is checked only after the handler has run, since the handler may show, enable or
// destroy it; m_target turns null by itself when the control is gone.
void LinkLabel::pressFromKeyboard() {
    if (!detail::dispatchFromQt(m_onClick))
        return;
    if (m_target && m_target->isVisible() && m_target->isEnabled())
        m_target->setFocus(Qt::ShortcutFocusReason);
}

} // namespace sealbook::platform
