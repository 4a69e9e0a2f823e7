// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Menu.h"

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/detail/Dispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QShortcut>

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
        auto* key = static_cast<QKeyEvent*>(event);
        MenuItem* item = itemFor(widget->window(), key);
        if (!item) {
            MainMenu* menu = type == QEvent::KeyPress ? menuForF10(widget->window(), key) : nullptr;
            if (!menu)
                return false;
            menu->toggleKeyboardNavigation();
            return true;
        }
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

    // F10 reaches the menu bar of the active window, unless a menu item claims the key.
    static MainMenu* menuForF10(const QWidget* window, const QKeyEvent* event) {
        if (event->key() != Qt::Key_F10 || (event->modifiers() & ~Qt::KeypadModifier) != 0)
            return nullptr;
        const QWidget* modal = QApplication::activeModalWidget();
        for (MainMenu* menu : menus())
            if (menu->window() == window && window->isEnabled() && (!modal || modal == window) &&
                menu->isVisible())
                return menu;
        return nullptr;
    }
};

// The desktops' keyboard way into the menu bar: a lone Alt, pressed and released, lights the
// first entry. Qt does it only where the style asks for it (the Windows styles).
class MenuBarStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation || hint == QStyle::SH_UnderlineShortcut)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

bool canBeMnemonic(QChar c) {
    // Letters and digits of the keyboard's plain layer: Alt with an accented letter is out of
    // reach on many layouts.
    return c.unicode() < 128 && c.isLetterOrNumber();
}

// The letters of the window's own Alt shortcuts, which the menu bar must not take.
QString altLettersOf(const QWidget* window) {
    QString letters;
    if (!window)
        return letters;
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        for (const QKeySequence& sequence : shortcut->keys()) {
            if (sequence.count() != 1 || sequence[0].keyboardModifiers() != Qt::AltModifier)
                continue;
            const int key = sequence[0].key();
            if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
                letters += QChar(key).toLower();
        }
    }
    return letters;
}

void ensureShortcutFilter() {
    static ShortcutFilter* filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new ShortcutFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace

QStringList withMnemonics(const QStringList& captions, const QString& taken) {
    QString used = taken.toLower();
    QStringList shown;
    shown.reserve(captions.size());
    for (const QString& caption : captions) {
        const auto isFree = [&](int i) {
            const QChar c = caption.at(i);
            return canBeMnemonic(c) && !used.contains(c.toLower());
        };
        int chosen = -1;
        for (int i = 0; i < caption.size() && chosen < 0; ++i)
            if ((i == 0 || !caption.at(i - 1).isLetterOrNumber()) && isFree(i))
                chosen = i;
        for (int i = 0; i < caption.size() && chosen < 0; ++i)
            if (isFree(i))
                chosen = i;
        QString text;
        text.reserve(caption.size() + 2);
        for (int i = 0; i < caption.size(); ++i) {
            if (i == chosen)
                text += QLatin1Char('&');
            text += caption.at(i);
            if (caption.at(i) == QLatin1Char('&'))
                text += QLatin1Char('&');
        }
        if (chosen >= 0)
            used += caption.at(chosen).toLower();
        shown.append(text);
    }
    return shown;
}

MenuItem::MenuItem(const QString& caption, QObject* parent) : QAction(parent), m_caption(caption) {
    updateText();
    connect(this, &QAction::triggered, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void MenuItem::setCaption(const QString& caption) {
    m_caption = caption;
    if (auto* entry = qobject_cast<MenuEntry*>(parent()))
        entry->assignMnemonics();
    else
        updateText();
}

void MenuItem::setShownCaption(const QString& shown) {
    m_shown = shown;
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
    setText(m_shown.isEmpty() ? m_caption : m_shown);
    // Shown in the menu's shortcut column and told to assistive technology as the key binding.
    // A widget context on a menu item's action matches only while the menu bar itself has the
    // focus, and then the form's filter has claimed the key before Qt looks for a shortcut.
    setShortcutContext(Qt::WidgetShortcut);
    setShortcut(m_key);
}

MenuEntry::MenuEntry(const QString& caption, QObject* parent)
    : QAction(caption, parent), m_caption(caption),
      m_menu(new QMenu(qobject_cast<QWidget*>(parent))) {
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

void MenuEntry::setCaption(const QString& caption) {
    m_caption = caption;
    if (auto* bar = qobject_cast<MainMenu*>(parent()))
        bar->assignMnemonics();
    else
        setText(caption);
}

void MenuEntry::assignMnemonics() {
    QStringList captions;
    for (const MenuItem* item : std::as_const(m_items))
        captions.append(item->caption());
    const QStringList shown = withMnemonics(captions);
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->setShownCaption(shown.at(i));
}

MenuItem* MenuEntry::addItem(const QString& caption, const QKeySequence& shortcut,
                             const QIcon& icon) {
    auto* item = new MenuItem(caption, this);
    item->setShortcutKey(shortcut);
    if (!icon.isNull())
        item->setIcon(icon);
    m_menu->addAction(item);
    m_items.append(item);
    assignMnemonics();
    return item;
}

void MenuEntry::addSeparator() {
    m_menu->addSeparator();
}

MainMenu::MainMenu(Form* form) : QMenuBar(form ? form : nullptr) {
    setNativeMenuBar(false);
    auto* style = new MenuBarStyle;
    style->setParent(this);
    setStyle(style);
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
    assignMnemonics();
    return entry;
}

void MainMenu::assignMnemonics() {
    QStringList captions;
    for (const MenuEntry* entry : std::as_const(m_entries))
        captions.append(entry->caption());
    const QStringList shown = withMnemonics(captions, altLettersOf(window()));
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i)->text() != shown.at(i))
            m_entries.at(i)->setText(shown.at(i));
}

void MainMenu::showEvent(QShowEvent* event) {
    // The form's own Alt shortcuts are all made by now.
    assignMnemonics();
    QMenuBar::showEvent(event);
}

void MainMenu::toggleKeyboardNavigation() {
    // Qt keeps the menu bar's keyboard state to itself and reaches it only by a lone Alt, which
    // it watches from the focused control up: F10 goes the same way. (A key event of a modifier
    // key reports that modifier flipped, so the press is built without Alt and the release
    // with it, as they arrive from the keyboard.)
    if (!isVisible())
        return;
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != window())
        target = window();
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    press.setAccepted(false);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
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
