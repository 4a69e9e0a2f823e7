// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMenu;

namespace sealbook::platform {

class Form;

// The captions with an underlined letter each (an ampersand before it, a literal one doubled),
// unique among them and outside taken (lower case letters): the first letter of a word where
// one is free, else any other free letter or digit of the caption; none when all are taken.
// The desktops give every menu such letters, so the keyboard reaches each entry and item.
QStringList withMnemonics(const QStringList& captions, const QString& taken = {});

// A menu command. The menu shows its shortcut, and assistive technology reads it as the item's
// key binding (the name stays the caption), but the form dispatches the key itself, before the
// focused control sees it, while the item or its entry is hidden; only a disabled item, or an
// item under a disabled entry, ignores its shortcut. The QAction carries the key in a context
// that Qt never matches, so Qt never runs it. Visible is QAction's; Enabled is this class's own
// flag (setEnabledFlag/isEnabledFlag), since QAction reports every hidden action as disabled, so
// a MenuItem offers neither QAction's setEnabled nor its isEnabled.
class MenuItem final : public QAction {
    Q_OBJECT
public:
    MenuItem(const QString& caption, QObject* parent);

    // The caption without its underlined letter: the item's name. text() is what the menu
    // shows, the letter its menu chose marked in it.
    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }
    void setShortcutKey(const QKeySequence& key);
    QKeySequence shortcutKey() const { return m_key; }

    void setEnabledFlag(bool enabled);
    bool isEnabledFlag() const { return m_enabled; }
    void setEnabled(bool) = delete;
    bool isEnabled() const = delete;

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // Runs the handler as a click on the item does.
    void click();

private:
    friend class MenuEntry;
    void setShownCaption(const QString& shown);
    void updateText();

    bool m_enabled = true;
    QString m_caption;
    QString m_shown;
    QKeySequence m_key;
    std::function<void()> m_onClick;
};

// A top-level entry of the main menu: its caption (blanks kept) is this class's own, shown as
// this action's text with the underlined letter the menu bar chose; Visible is the action's
// (setVisible); Enabled is this class's own flag, as for MenuItem.
class MenuEntry final : public QAction {
    Q_OBJECT
public:
    MenuEntry(const QString& caption, QObject* parent);
    ~MenuEntry() override;

    void setCaption(const QString& caption);
    QString caption() const { return m_caption; }

    void setEnabledFlag(bool enabled);
    bool isEnabledFlag() const { return m_enabled; }
    void setEnabled(bool) = delete;
    bool isEnabled() const = delete;

    MenuItem* addItem(const QString& caption, const QKeySequence& shortcut = {},
                      const QIcon& icon = {});
    void addSeparator();
    QList<MenuItem*> items() const { return m_items; }
    QMenu* dropDown() const { return m_menu; }

private:
    friend class MenuItem;
    friend class MainMenu;
    void assignMnemonics();

    bool m_enabled = true;
    QString m_caption;
    QPointer<QMenu> m_menu;
    QList<MenuItem*> m_items;
};

// The main menu of a form, shown above its client area. As on every desktop, F10 and a lone
// Alt put the keyboard on the menu bar (the first entry lit, Enter or Down opens it), and
// Alt with an entry's underlined letter opens that entry. The entries' letters leave out those
// of the form's own Alt shortcuts.
class MainMenu final : public QMenuBar {
    Q_OBJECT
public:
    explicit MainMenu(Form* form);
    ~MainMenu() override;

    MenuEntry* addEntry(const QString& caption);
    QList<MenuEntry*> entries() const { return m_entries; }

    // The item that key runs: enabled, under an enabled entry, hidden or not. Null if none.
    MenuItem* itemForShortcut(const QKeyCombination& key) const;

    // What F10 does: the keyboard goes to the menu bar, or leaves it when it is there.
    void toggleKeyboardNavigation();

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class MenuEntry;
    void assignMnemonics();

    QList<MenuEntry*> m_entries;
};

} // namespace sealbook::platform
