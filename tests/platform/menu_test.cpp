// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Form.h"
#include "platform/Memo.h"
#include "platform/Menu.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QMenu>
#include <QShortcut>
#include <QTest>

using namespace sealbook::platform;

namespace {

// A shown form with a focused notes editor and a menu like the main window's.
struct MenuForm {
    // The order of these members matters, as their initialisers run from top to bottom: menu needs
    // form, the entries need menu, and the items need their entry.
    Form form;
    MainMenu* menu = new MainMenu(&form);
    MenuEntry* file = menu->addEntry(QStringLiteral(" File "));
    MenuItem* read = file->addItem(QStringLiteral("Leggi"), QKeySequence(Qt::Key_F2));
    MenuItem* exit = file->addItem(QStringLiteral("Esci"), QKeySequence(Qt::CTRL | Qt::Key_X));
    MenuEntry* view = menu->addEntry(QStringLiteral("Visualizza"));
    MenuItem* zoom = view->addItem(QStringLiteral("zoom +"), QKeySequence(Qt::Key_F6));
    Memo* memo = new Memo(form.client());
    // Runs of the three handlers. The tests compare exact numbers, so a key handled twice fails as
    // surely as one not handled.
    int reads = 0;
    int exits = 0;
    int zooms = 0;

    MenuForm() {
        form.setClientSize(400, 300);
        memo->setGeometry(0, 0, 400, 300);
        // The handlers capture this, so a MenuForm must stay where it was made. A copy or a moved
        // object would leave them counting in the old one.
        read->setOnClick([this] { ++reads; });
        exit->setOnClick([this] { ++exits; });
        zoom->setOnClick([this] { ++zooms; });
        form.show();
        form.activateWindow();
        memo->setFocus();
    }
};

} // namespace

// Covers the two ways to reach a menu item by key: its shortcut, which the form dispatches itself,
// and the underlined letters of the menu bar and the open drop-down. The key tests first wait for
// an active window and a focused editor, because window systems grant both with some delay.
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

    void mnemonicsAreUniqueLetters_data();
    void mnemonicsAreUniqueLetters();
    void entriesLeaveTheFormsAltKeysAlone();
    void keyboardReachesTheMenuBar_data();
    void keyboardReachesTheMenuBar();
    void underlinedLetterRunsTheItemOfTheOpenMenu();
};

void MenuTest::menuShowsTheShortcutButQtDoesNotOwnIt() {
    MenuForm f;
    // The caption is the name; the menu shows it with its underlined letter; the key is shown
    // in the shortcut column and is the key binding.
    QCOMPARE(f.read->text(), QStringLiteral("&Leggi"));
    QCOMPARE(f.read->caption(), QStringLiteral("Leggi"));
    QCOMPARE(f.read->shortcut(), QKeySequence(Qt::Key_F2));
    QCOMPARE(f.exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    // A context Qt never matches for a menu item: the form's dispatch stays the only one (the
    // key tests below count exactly one run per key).
    QCOMPARE(f.read->shortcutContext(), Qt::WidgetShortcut);
    QCOMPARE(f.file->text(), QStringLiteral(" &File "));
    QCOMPARE(f.file->caption(), QStringLiteral(" File "));
    QCOMPARE(f.file->dropDown()->title(), QStringLiteral(" &File "));
    // A caption changed later keeps a letter of its own.
    f.exit->setCaption(QStringLiteral("Lascia"));
    QCOMPARE(f.exit->text(), QStringLiteral("L&ascia"));
    QCOMPARE(f.read->text(), QStringLiteral("&Leggi"));
}

// Ctrl+X is also the editor's own key for cutting. The item's shortcut has to win before the
// editor sees the key, and the key must not do both.
void MenuTest::ctrlXInTheEditorRunsTheItemAndDoesNotCut() {
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.memo->setText(QStringLiteral("appunti segreti"));
    f.memo->setSelStart(0);
    // Selects "appunti", so that a cut would show in the text.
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

// Hiding an item or its entry takes it out of sight but leaves its key working. The dispatch
// therefore has to go by the item's own flag: one that asked QAction::isEnabled() would skip
// hidden items.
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
    // Hiding alone does not stop a shortcut, so this row shows that the disabled flag still counts
    // for a hidden item.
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
    // With both flags back the same key runs the handler, even in the row where the item stays
    // hidden. This proves that the silence before came from the flags and not from a lost key or
    // focus.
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
    // showModal() does not return until the dialog is closed, so the keys have to be sent from
    // inside its event loop, and the timer does that. A tick that comes before the dialog is
    // visible does nothing and leaves the work to a later one.
    Timer timer(&dialog);
    timer.setInterval(10);
    timer.setOnTimer([&] {
        if (pressed || !dialog.isVisible())
            return;
        // Set before the keys are sent, so that a further tick cannot send them again.
        pressed = true;
        field.setFocus();
        QTest::keyClick(&field, Qt::Key_F2);
        QTest::keyClick(&field, Qt::Key_X, Qt::ControlModifier);
        dialog.close();
    });
    // Closing the dialog without choosing a result counts as Cancel.
    QCOMPARE(dialog.showModal(), ModalResult::Cancel);
    // Without this the zero counts below would also hold if no key had been sent.
    QVERIFY(pressed);
    QCOMPARE(f.reads, 0);
    QCOMPARE(f.exits, 0);
}

// Visibility does not matter for a direct run either: trigger() and click() each run the handler
// once although the item is hidden.
void MenuTest::menuClickRunsTheHandler() {
    MenuForm f;
    f.read->setVisible(false);
    f.read->trigger(); // a click in the drop-down
    QCOMPARE(f.reads, 1);
    f.read->click();
    QCOMPARE(f.reads, 2);
}

// Captions get their letters in list order, and a letter given away is not taken back. The first
// letters of the words are tried first, then the other letters; the letters in "taken" are out
// from the start.
void MenuTest::mnemonicsAreUniqueLetters_data() {
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("the main menu's entries, blanks kept")
        << QStringList{" File ", " Trova ", "Visualizza", " Utilit\u00E0 ", "Help"}
        << QStringLiteral("m")
        << QStringList{" &File ", " &Trova ", "&Visualizza", " &Utilit\u00E0 ", "&Help"};
    QTest::newRow("a later word's first letter before any other")
        << QStringList{"Trova", "Trova successivo"} << QString()
        << QStringList{"&Trova", "Trova &successivo"};
    // The z is gone and the minus sign cannot be a key, so the second caption falls back to its
    // first o.
    QTest::newRow("no free word start: the next free letter")
        << QStringList{"zoom +", "zoom -"} << QString() << QStringList{"&zoom +", "z&oom -"};
    QTest::newRow("letters compare without case")
        << QStringList{"File", "fine"} << QString() << QStringList{"&File", "f&ine"};
    QTest::newRow("a taken letter is left out")
        << QStringList{"Mostra"} << QStringLiteral("M") << QStringList{"M&ostra"};
    // Qt reads a single ampersand as the mark of the underlined letter, so one that belongs to the
    // caption is doubled.
    QTest::newRow("an ampersand stays one")
        << QStringList{"Copia & incolla"} << QString() << QStringList{"&Copia && incolla"};
    // The digit is accepted, so digits may serve as keys where no plain letter is free.
    QTest::newRow("accented letters and signs are no keys")
        << QStringList{"\u00E8 + 2"} << QString() << QStringList{"\u00E8 + &2"};
    // The first two captions use up a and b, so "b" is left without a mark.
    QTest::newRow("nothing free: no letter")
        << QStringList{"ab", "ba", "b"} << QString() << QStringList{"&ab", "&ba", "b"};
}

void MenuTest::mnemonicsAreUniqueLetters() {
    QFETCH(QStringList, captions);
    QFETCH(QString, taken);
    QFETCH(QStringList, shown);
    QCOMPARE(withMnemonics(captions, taken), shown);
}

// A shortcut on the form takes its Alt key away from the menu: with Alt+F in use " File " moves on
// to the i, while "Help" keeps its H. The shortcut is made after the entries, so letters settled
// once in addEntry() would miss it.
void MenuTest::entriesLeaveTheFormsAltKeysAlone() {
    Form form;
    MainMenu* menu = new MainMenu(&form);
    MenuEntry* file = menu->addEntry(QStringLiteral(" File "));
    MenuEntry* help = menu->addEntry(QStringLiteral("Help"));
    // Made after the menu, as a window's controls are.
    auto* link = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F), form.client());
    Q_UNUSED(link);
    form.show();
    QCOMPARE(file->text(), QStringLiteral(" F&ile "));
    QCOMPARE(help->text(), QStringLiteral("&Help"));
}

void MenuTest::keyboardReachesTheMenuBar_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("F10, then Enter") << QStringLiteral("f10");
    QTest::newRow("a lone Alt, then Enter") << QStringLiteral("alt");
    QTest::newRow("Alt with the entry's letter") << QStringLiteral("alt+f");
}

// F10 and a lone Alt work in two steps, first the menu bar and then Enter to open the entry. Alt
// with a letter opens the drop-down at once. All three must end with the drop-down of "File" open
// and no item run.
void MenuTest::keyboardReachesTheMenuBar() {
    QFETCH(QString, how);
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    QTRY_VERIFY(f.memo->hasFocus());
    QMenu* drop = f.file->dropDown();
    if (how == QLatin1String("alt+f")) {
        QTest::keyClick(f.memo, Qt::Key_F, Qt::AltModifier);
    } else {
        if (how == QLatin1String("f10")) {
            QTest::keyClick(f.memo, Qt::Key_F10);
        } else {
            // Pressed and released with no other key in between, which sets a lone Alt apart from
            // Alt used with a letter.
            QTest::keyPress(f.memo, Qt::Key_Alt, Qt::AltModifier);
            QTest::keyRelease(f.memo, Qt::Key_Alt, Qt::NoModifier);
        }
        // The first entry is lit and the menu bar has the keyboard; nothing is open yet.
        QTRY_VERIFY(f.menu->hasFocus());
        QCOMPARE(f.menu->activeAction(), f.file);
        QVERIFY(!drop->isVisible());
        QCOMPARE(f.reads, 0);
        // Goes to the menu bar and not to the editor, as the bar has the focus now.
        QTest::keyClick(f.menu, Qt::Key_Return);
    }
    QTRY_VERIFY(drop->isVisible());
    QCOMPARE(f.reads, 0);
    QCOMPARE(f.menu->activeAction(), f.file);
    // Closes the drop-down, so that no popup is left open when the form is destroyed.
    QTest::keyClick(drop, Qt::Key_Escape);
    QTRY_VERIFY(!drop->isVisible());
}

void MenuTest::underlinedLetterRunsTheItemOfTheOpenMenu() {
    MenuForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    QTRY_VERIFY(f.memo->hasFocus());
    QTest::keyClick(f.memo, Qt::Key_F, Qt::AltModifier);
    QMenu* drop = f.file->dropDown();
    QTRY_VERIFY(drop->isVisible());
    // Inside an open menu the letter works without Alt, and it is sent to the drop-down, which
    // takes the keys while it is open.
    QTest::keyClick(drop, Qt::Key_E); // "&Esci"
    QTRY_VERIFY(!drop->isVisible());
    QCOMPARE(f.exits, 1);
    QCOMPARE(f.reads, 0);
}

QTEST_MAIN(MenuTest)
#include "menu_test.moc"
