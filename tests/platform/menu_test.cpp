// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Form.h"
#include "platform/Memo.h"
#include "platform/Menu.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QMenu>
#include <QTest>

using namespace sealbook::platform;

namespace {

// A shown form with a focused notes editor and a menu like the main window's.
struct MenuForm {
    Form form;
    MainMenu* menu = new MainMenu(&form);
    MenuEntry* file = menu->addEntry(QStringLiteral(" File "));
    MenuItem* read = file->addItem(QStringLiteral("Leggi"), QKeySequence(Qt::Key_F2));
    MenuItem* exit = file->addItem(QStringLiteral("Esci"), QKeySequence(Qt::CTRL | Qt::Key_X));
    MenuEntry* view = menu->addEntry(QStringLiteral("Visualizza"));
    MenuItem* zoom = view->addItem(QStringLiteral("zoom +"), QKeySequence(Qt::Key_F6));
    Memo* memo = new Memo(form.client());
    int reads = 0;
    int exits = 0;
    int zooms = 0;

    MenuForm() {
        form.setClientSize(400, 300);
        memo->setGeometry(0, 0, 400, 300);
        read->setOnClick([this] { ++reads; });
        exit->setOnClick([this] { ++exits; });
        zoom->setOnClick([this] { ++zooms; });
        form.show();
        form.activateWindow();
        memo->setFocus();
    }
};

} // namespace

class MenuTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void menuShowsTheShortcutButQtDoesNotOwnIt();
    void ctrlXInTheEditorRunsTheItemAndDoesNotCut();
    void shortcutWorksWhileHidden_data();
    void shortcutWorksWhileHidden();
    void disabledItemOrEntryIgnoresItsShortcut_data();
    void disabledItemOrEntryIgnoresItsShortcut();
    void keysInAModalWindowDoNotReachTheMainForm();
    void menuClickRunsTheHandler();
};

void MenuTest::menuShowsTheShortcutButQtDoesNotOwnIt() {
    MenuForm f;
    // The caption is the name; the key is shown in the shortcut column and is the key binding.
    QCOMPARE(f.read->text(), QStringLiteral("Leggi"));
    QCOMPARE(f.read->caption(), QStringLiteral("Leggi"));
    QCOMPARE(f.read->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(f.exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    // A context Qt never matches for a menu item: the form's dispatch stays the only one (the
    // key tests below count exactly one run per key).
    QCOMPARE(f.read->shortcutContext(), Qt::WidgetShortcut);
    QCOMPARE(f.file->text(), QStringLiteral(" File "));
    QCOMPARE(f.file->dropDown()->title(), QStringLiteral(" File "));
}

void MenuTest::ctrlXInTheEditorRunsTheItemAndDoesNotCut() {
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.memo->setText(QStringLiteral("appunti segreti"));
    f.memo->setSelStart(0);
    f.memo->setSelLength(7);
    QTRY_VERIFY(f.memo->hasFocus());
    QTest::keyClick(f.memo, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(f.exits, 1);
    QCOMPARE(f.memo->text(), QStringLiteral("appunti segreti"));
    // Ordinary typing still reaches the editor.
    QTest::keyClick(f.memo, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(f.memo, QStringLiteral("!"));
    QCOMPARE(f.memo->text(), QStringLiteral("appunti segreti!"));
}

void MenuTest::shortcutWorksWhileHidden_data() {
    QTest::addColumn<bool>("hideItem");
    QTest::addColumn<bool>("hideEntry");
    QTest::newRow("visible") << false << false;
    QTest::newRow("item hidden") << true << false;
    QTest::newRow("entry hidden") << false << true;
    QTest::newRow("both hidden") << true << true;
}

void MenuTest::shortcutWorksWhileHidden() {
    QFETCH(bool, hideItem);
    QFETCH(bool, hideEntry);
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.zoom->setVisible(!hideItem);
    f.view->setVisible(!hideEntry);
    QTRY_VERIFY(f.memo->hasFocus());
    QTest::keyClick(f.memo, Qt::Key_F6);
    QCOMPARE(f.zooms, 1);
    // The hidden item keeps its own enabled flag (QAction calls every hidden action disabled).
    QVERIFY(f.zoom->isEnabledFlag());
}

void MenuTest::disabledItemOrEntryIgnoresItsShortcut_data() {
    QTest::addColumn<bool>("disableItem");
    QTest::addColumn<bool>("disableEntry");
    QTest::addColumn<bool>("hide");
    QTest::newRow("item disabled") << true << false << false;
    QTest::newRow("entry disabled") << false << true << false;
    QTest::newRow("item disabled and hidden") << true << false << true;
}

void MenuTest::disabledItemOrEntryIgnoresItsShortcut() {
    QFETCH(bool, disableItem);
    QFETCH(bool, disableEntry);
    QFETCH(bool, hide);
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.read->setEnabledFlag(!disableItem);
    f.file->setEnabledFlag(!disableEntry);
    f.read->setVisible(!hide);
    QTRY_VERIFY(f.memo->hasFocus());
    QTest::keyClick(f.memo, Qt::Key_F2);
    QCOMPARE(f.reads, 0);
    f.read->setEnabledFlag(true);
    f.file->setEnabledFlag(true);
    QTest::keyClick(f.memo, Qt::Key_F2);
    QCOMPARE(f.reads, 1);
}

void MenuTest::keysInAModalWindowDoNotReachTheMainForm() {
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    Form dialog;
    Memo field(dialog.client());
    field.setGeometry(0, 0, 100, 50);
    bool pressed = false;
    Timer timer(&dialog);
    timer.setInterval(10);
    timer.setOnTimer([&] {
        if (pressed || !dialog.isVisible())
            return;
        pressed = true;
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_F2);
        QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
        dialog.close();
    });
    QCOMPARE(dialog.showModal(), ModalResult::Cancel);
    QVERIFY(pressed);
    QCOMPARE(f.reads, 0);
    QCOMPARE(f.exits, 0);
}

void MenuTest::menuClickRunsTheHandler() {
    MenuForm f;
    f.read->setVisible(false);
    f.read->trigger(); // a click in the drop-down
    QCOMPARE(f.reads, 1);
    f.read->click();
    QCOMPARE(f.reads, 2);
}

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
