// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QKeySequence>
#include <QLabel>
#include <QPointer>

#include <functional>

class QShortcut;

namespace sealbook::platform {

// A plain-text label (no rich text, no mnemonics); transparent, so it shows its parent's
// background. Caption: setText/text.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent, const QString& caption = {});
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    bool hasOnClick() const { return bool(m_onClick); }
    // Runs the click handler as a click does.
    void click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

    std::function<void()> m_onClick;
};

// A label that acts as a link: Tahoma 11 pixels, navy, underlined, hand cursor. It takes no
// focus, so it leaves the tab order alone; assistive technology sees a link with a press action,
// and a shortcut key gives the keyboard its way to the link while the link is shown.
class LinkLabel final : public Label {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent, const QString& caption = {});
    // The key that clicks the link while it is visible and enabled in the active window.
    void setShortcutKey(const QKeySequence& key);
    QKeySequence shortcutKey() const { return m_key; }
    // The control the link brings up: the shortcut key (and a screen reader's press) clicks the
    // link and then puts the focus into it, when it can take it, as a label's mnemonic does. A
    // mouse click leaves the focus where it is. (Not Qt's buddy, which would make the link the
    // control's label for assistive technology.)
    void setShortcutTarget(QWidget* control) { m_target = control; }
    // What the shortcut key does.
    void pressFromKeyboard();

private:
    QKeySequence m_key;
    QShortcut* m_shortcut = nullptr;
    QPointer<QWidget> m_target;
};

} // namespace sealbook::platform
