// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Menu.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/detail/Dispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

namespace sealbook::platform {

namespace {

QList<MainMenu*>& menus() {
    static QList<MainMenu*> list;
    return list;
}

// The form handles its menu shortcuts before any control sees the key. Qt's own shortcuts
// would not do: a hidden QAction loses its shortcut, and a focused text editor claims Ctrl+X
// through ShortcutOverride before any window shortcut runs.
class ShortcutFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        MenuItem* item = itemFor(widget->window(), static_cast<QKeyEvent*>(event));
        if (!item)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Claim the key, so it arrives as a key press and no Qt shortcut takes it.
            event->accept();
            return true;
        }
        detail::dispatchFromQt([item] { item->click(); });
        return true;
    }

private:
    static MenuItem* itemFor(const QWidget* window, const QKeyEvent* event) {
        if (event->key() == 0 || event->key() == Qt::Key_unknown)
            return nullptr;
        for (const MainMenu* menu : menus()) {
            if (menu->window() != window)
                continue;
            if (!window->isEnabled())
                return nullptr;
            const QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != window)
                return nullptr;
            const QKeyCombination key(event->modifiers() & ~Qt::KeypadModifier,
                                      Qt::Key(event->key()));
            return menu->itemForShortcut(key);
        }
        return nullptr;
    }
};

void ensureShortcutFilter() {
    static ShortcutFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ShortcutFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

MenuItem::MenuItem(const QString& caption, QObject* parent) : QAction(parent), m_caption(caption) {
    updateText();
    connect(this, &QAction::triggered, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void MenuItem::setCaption(const QString& caption) {
    m_caption = caption;
    updateText();
}

void MenuItem::setShortcutKey(const QKeySequence& key) {
    m_key = key;
    updateText();
}

void MenuItem::setEnabledFlag(bool enabled) {
    m_enabled = enabled;
    QAction::setEnabled(enabled);
}

void MenuItem::click() {
    dispatch(m_onClick);
}

void MenuItem::updateText() {
    setText(m_caption);
    // Shown in the menu's shortcut column and told to assistive technology as the key binding.
    // A widget context on a menu item's action matches only while the menu bar itself has the
    // focus, and then the form's filter has claimed the key before Qt looks for a shortcut.
    setShortcutContext(Qt::WidgetShortcut);
    setShortcut(m_key);
}

MenuEntry::MenuEntry(const QString& caption, QObject* parent)
    : QAction(caption, parent), m_menu(new QMenu(qobject_cast<QWidget*>(parent))) {
    m_menu->setTitle(caption);
    setMenu(m_menu.data());
    connect(this, &QAction::changed, this, [this] {
        if (m_menu && m_menu->title() != text())
            m_menu->setTitle(text());
    });
}

MenuEntry::~MenuEntry() {
    delete m_menu.data();
}

void MenuEntry::setEnabledFlag(bool enabled) {
    m_enabled = enabled;
    QAction::setEnabled(enabled);
}

MenuItem* MenuEntry::addItem(const QString& caption, const QKeySequence& shortcut,
                             const QIcon& icon) {
    auto* item = new MenuItem(caption, this);
    item->setShortcutKey(shortcut);
    if (!icon.isNull())
        item->setIcon(icon);
    m_menu->addAction(item);
    m_items.append(item);
    return item;
}

void MenuEntry::addSeparator() {
    m_menu->addSeparator();
}

MainMenu::MainMenu(Form* form) : QMenuBar(form ? form : nullptr) {
    setNativeMenuBar(false);
    menus().append(this);
    ensureShortcutFilter();
    if (form)
        form->setMainMenu(this);
}

MainMenu::~MainMenu() {
    menus().removeAll(this);
    if (auto* form = qobject_cast<Form*>(parentWidget()); form && form->mainMenu() == this)
        form->setMainMenu(nullptr);
}

MenuEntry* MainMenu::addEntry(const QString& caption) {
    auto* entry = new MenuEntry(caption, this);
    addAction(entry);
    m_entries.append(entry);
    return entry;
}

MenuItem* MainMenu::itemForShortcut(const QKeyCombination& key) const {
    for (const MenuEntry* entry : m_entries) {
        if (!entry->isEnabledFlag())
            continue;
        for (MenuItem* item : entry->items()) {
            const QKeySequence shortcut = item->shortcutKey();
            if (item->isEnabledFlag() && shortcut.count() == 1 && shortcut[0] == key)
                return item;
        }
    }
    return nullptr;
}

} // namespace sealbook::platform
