// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Accessibility.h"
#include "platform/Buttons.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Memo.h"
#include "platform/Menu.h"
#include "platform/Panel.h"
#include "platform/TestSeams.h"
#include "platform/detail/FocusRing.h"
#include "platform/rtf/RichView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace sealbook::platform;

namespace {

// Returns Qt's accessibility interface for the object, the one assistive technology would be
// given. Qt keeps and owns it, so callers must not delete it. The tests use the result without a
// null check, so the object must be one that has an interface.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// A control without an action interface gives an empty list, so a test that an action is missing
// also works on a control that offers no actions at all.
QStringList actionsOf(QObject* object) {
    QAccessibleActionInterface* actions = accessible(object)->actionInterface();
    return actions ? actions->actionNames() : QStringList();
}

// Runs the press action through the accessibility interface, with no mouse or key event involved.
// There is no null check as in actionsOf(), so call it only on a control that has an action
// interface.
void press(QObject* object) {
    accessible(object)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then the three are
// weighted. The weights add up to 1, so black gives 0 and white gives 1. The lower branch covers
// the darkest values: 10 / 255 is about 0.039 and is divided by 12.92, while 11 / 255 is about
// 0.043 and takes the power.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The lighter colour always goes on top of the fraction, so the order of the arguments does not
// matter. The result runs from 1 for equal luminance to 21 for black on white, (1 + 0.05) / (0 +
// 0.05). The 0.05 also keeps the division from failing on black.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How many pixels of the control, as shown now, are the focus ring's colour.
int ringPixels(QWidget* control) {
    const QImage image = control->grab().toImage();
    // The alpha byte is masked off on both sides of the comparison, so only red, green and blue
    // count. The match is exact: a pixel blended with its background is not counted.
    const QRgb ring = detail::focusRingColor().rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (ring & 0xFFFFFF);
    return count;
}

// A shown, active form with a group of three items and controls before and after it.
struct GroupForm {
    // The form must stay the first member. The controls below are built on its client(), and
    // members are destroyed in reverse order, so the controls are gone before the form is.
    Form form;
    CheckBox before{form.client(), QStringLiteral("prima")};
    RadioGroup group{form.client(), QStringLiteral(" Gruppi ")};
    CheckBox after{form.client(), QStringLiteral("dopo")};
    QList<int> clicks; // the selection at each run of the click handler

    GroupForm() {
        form.setClientSize(400, 200);
        before.setGeometry(0, 0, 100, 20);
        group.setGeometry(0, 30, 400, 60);
        after.setGeometry(0, 100, 100, 20);
        group.setColumns(3);
        group.setItems({QStringLiteral("Uno"), QStringLiteral("Due"), QStringLiteral("Tre")});
        // The items must exist before one can be selected. The selection is set before the handler
        // is installed, so clicks starts empty whether or not setItemIndex() runs the handler.
        group.setItemIndex(0);
        // The handler reads the selection when it runs, so the value recorded also shows that the
        // group had already changed its index before calling it.
        group.setOnClick([this] { clicks << group.itemIndex(); });
        // setTabOrder() links one pair at a time, so the calls go in chain order: before, the
        // three items, after. button() needs the items set above.
        QWidget::setTabOrder(&before, group.button(0));
        QWidget::setTabOrder(group.button(0), group.button(1));
        QWidget::setTabOrder(group.button(1), group.button(2));
        QWidget::setTabOrder(group.button(2), &after);
        form.show();
        // This only asks the window system for activation. Tests that depend on keyboard focus
        // must still wait with qWaitForWindowActive().
        form.activateWindow();
    }
};

} // namespace

// QTest runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test, so it is in place before any interface is asked for.
    void initTestCase() { installAccessibility(); }
    // init() and cleanup() run round every test function and every data row, even when a check
    // fails, so each run gets its own installation of the fakes.
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void mainFormIsAFrameOthersAreDialogs();
    void radioItemsAreRadioButtons();
    void radioArrowKeysMoveTheSelectionAsAClick_data();
    void radioArrowKeysMoveTheSelectionAsAClick();
    void radioGroupIsOneTabStopAtTheSelection();
    void radioHandlerThatMovesTheFocusHasTheLastWord();
    void linkHasAPressActionAndItsKey();
    void linkKeyWorksOnlyWhileTheLinkIsShown();
    void valueLabelKeepsItsNameAndTellsTheValue();
    void picturesAreImagesOrLinks();
    void panelsArePanels();
    void menuItemNameIsTheCaptionAndTheKeyIsTheBinding();
    void noticeBecomesTheDescription();
    void richViewKeepsTabAndLeavesOnCtrlTab();
    void richViewCaretMovesAndSelectsWithTheKeyboard();
    void focusRingShowsWithContrast_data();
    void focusRingShowsWithContrast();
    void focusRingFollowsFocusAndScrolling_data();
    void focusRingFollowsFocusAndScrolling();
};

void AccessibilityTest::mainFormIsAFrameOthersAreDialogs() {
    Form main;
    Form::setMainForm(&main);
    Form dialog;
    QCOMPARE(accessible(&main)->role(), QAccessible::Border); // AT-SPI's "frame"
    QCOMPARE(accessible(&dialog)->role(), QAccessible::Dialog);
    main.setCaption(QStringLiteral("Programma"));
    QCOMPARE(accessible(&main)->text(QAccessible::Name), QStringLiteral("Programma"));
    QVERIFY(!accessible(&dialog)->state().modal);
    main.show();
    // The result is kept in a flag and checked after showModal() returns. A failing QVERIFY inside
    // the lambda would leave only the lambda, before close(), and the dialog would stay open.
    bool modalWhileShown = false;
    // Must be queued before showModal(), which does not return until the dialog is closed. The
    // timer fires in the dialog's own event loop, reads the state while it is modal and then
    // closes it. Without it the test would hang.
    QTimer::singleShot(0, &dialog, [&] {
        modalWhileShown = accessible(&dialog)->state().modal;
        dialog.close();
    });
    dialog.showModal();
    QVERIFY(modalWhileShown);
    QVERIFY(!accessible(&dialog)->state().modal);
    // The main form is set for the whole program, while main is a local of this test, so the
    // pointer is cleared before main is destroyed.
    Form::setMainForm(nullptr);
}

void AccessibilityTest::radioItemsAreRadioButtons() {
    GroupForm f;
    QAccessibleInterface* first = accessible(f.group.button(0));
    QAccessibleInterface* second = accessible(f.group.button(1));
    QCOMPARE(first->role(), QAccessible::RadioButton);
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Uno"));
    QVERIFY(first->state().checkable);
    QVERIFY(first->state().checked);
    QVERIFY(!second->state().checked);
    QVERIFY(actionsOf(f.group.button(1)).contains(QAccessibleActionInterface::pressAction()));
    // A press selects, as a click does; pressing the selected item changes nothing.
    press(f.group.button(1));
    QCOMPARE(f.group.itemIndex(), 1);
    QVERIFY(accessible(f.group.button(1))->state().checked);
    press(f.group.button(1));
    QCOMPARE(f.group.itemIndex(), 1);
    // Two presses but one entry: the first moved the selection from 0 to 1 and ran the handler,
    // the second found item 1 already selected and did not.
    QCOMPARE(f.clicks, QList<int>{1});
}

// Each row holds the item selected at first, the key and the item expected afterwards. The key is
// stored as an int and cast back to Qt::Key in the test. With three items, Right from 2 goes to 0
// and Left from 0 goes to 2.
void AccessibilityTest::radioArrowKeysMoveTheSelectionAsAClick_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("selected");
    QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("left") << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("up") << 1 << int(Qt::Key_Up) << 0;
    QTest::newRow("right from the last, round to the first") << 2 << int(Qt::Key_Right) << 0;
    QTest::newRow("left from the first, round to the last") << 0 << int(Qt::Key_Left) << 2;
}

void AccessibilityTest::radioArrowKeysMoveTheSelectionAsAClick() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, selected);
    GroupForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.group.setItemIndex(start);
    // Drops whatever setItemIndex() may have recorded, so that the list below holds only what the
    // key press caused.
    f.clicks.clear();
    f.group.button(start)->setFocus();
    QTRY_VERIFY(f.group.button(start)->hasFocus());
    QTest::keyClick(f.group.button(start), Qt::Key(key));
    QCOMPARE(f.group.itemIndex(), selected);
    // Comparing the whole list proves that the handler ran exactly once and already saw the new
    // selection.
    QCOMPARE(f.clicks, QList<int>{selected});
    QVERIFY(f.group.button(selected)->hasFocus());
    QVERIFY(f.group.button(selected)->isChecked());
    QVERIFY(!f.group.button(start)->isChecked());
}

// With item 1 selected, Tab from the control before the group skips item 0 and lands on item 1,
// the next Tab skips item 2 and leaves the group, and Shift+Tab comes back to item 1.
void AccessibilityTest::radioGroupIsOneTabStopAtTheSelection() {
    GroupForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.group.setItemIndex(1);
    f.before.setFocus();
    QTRY_VERIFY(f.before.hasFocus());
    QTest::keyClick(&f.before, Qt::Key_Tab);
    QVERIFY(f.group.button(1)->hasFocus());
    QTest::keyClick(f.group.button(1), Qt::Key_Tab);
    QVERIFY(f.after.hasFocus());
    QTest::keyClick(&f.after, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(f.group.button(1)->hasFocus());
    // The chain itself keeps every item, in order.
    QCOMPARE(f.group.button(0)->nextInFocusChain(), f.group.button(1));
    QCOMPARE(f.group.button(1)->nextInFocusChain(), f.group.button(2));
    // No selection: the first item is the stop.
    f.group.setItemIndex(-1);
    f.before.setFocus();
    QTest::keyClick(&f.before, Qt::Key_Tab);
    QVERIFY(f.group.button(0)->hasFocus());
}

// An arrow key both selects the next item and moves the focus to it. If the click handler sends
// the focus elsewhere, the group must not take it back afterwards: item 1 is selected, yet the
// focus stays on the control after the group.
void AccessibilityTest::radioHandlerThatMovesTheFocusHasTheLastWord() {
    GroupForm f;
    QVERIFY(QTest::qWaitForWindowActive(&f.form));
    f.group.setOnClick([&] { f.after.setFocus(); });
    f.group.button(0)->setFocus();
    QTRY_VERIFY(f.group.button(0)->hasFocus());
    QTest::keyClick(f.group.button(0), Qt::Key_Right);
    QCOMPARE(f.group.itemIndex(), 1);
    QVERIFY(f.after.hasFocus());
}

void AccessibilityTest::linkHasAPressActionAndItsKey() {
    Form form;
    LinkLabel link(form.client(), QStringLiteral("Mostra password"));
    link.setToolTip(QStringLiteral("Mostra la casella"));
    int clicks = 0;
    link.setOnClick([&] { ++clicks; });
    link.setShortcutKey(QKeySequence(Qt::ALT | Qt::Key_M));
    QAccessibleInterface* a = accessible(&link);
    QCOMPARE(a->role(), QAccessible::Link);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Mostra password"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Mostra la casella"));
    // The binding is expected in the platform's native spelling, so the expected text is made with
    // the same conversion instead of being written out.
    QCOMPARE(a->actionInterface()->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList{QKeySequence(Qt::ALT | Qt::Key_M).toString(QKeySequence::NativeText)});
    QCOMPARE(link.focusPolicy(), Qt::NoFocus); // the tab order stays as it was
    // A hidden link cannot be pressed.
    press(&link);
    QCOMPARE(clicks, 0);
    // Until here the form had not been shown, so the link was not visible either. The same press
    // now counts.
    form.show();
    press(&link);
    QCOMPARE(clicks, 1);
}

// The focus is in the editor all the time, so the key has to reach the link from another control
// of the same window. The count must then stay at 1 while the link is hidden, and again while it
// is disabled.
void AccessibilityTest::linkKeyWorksOnlyWhileTheLinkIsShown() {
    Form form;
    form.setClientSize(300, 100);
    Memo memo(form.client());
    memo.setGeometry(0, 30, 300, 70);
    LinkLabel link(form.client(), QStringLiteral("zoom +"));
    link.setGeometry(0, 0, 60, 15);
    int clicks = 0;
    link.setOnClick([&] { ++clicks; });
    link.setShortcutKey(QKeySequence(Qt::Key_F6));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    QTest::keyClick(&memo, Qt::Key_F6);
    QCOMPARE(clicks, 1);
    link.setVisible(false);
    QTest::keyClick(&memo, Qt::Key_F6);
    QCOMPARE(clicks, 1);
    // Shown again first, so that being disabled is the only thing left that can stop the key.
    link.setVisible(true);
    link.setEnabled(false);
    QTest::keyClick(&memo, Qt::Key_F6);
    QCOMPARE(clicks, 1);
}

void AccessibilityTest::valueLabelKeepsItsNameAndTellsTheValue() {
    Form form;
    Label label(form.client());
    label.setToolTip(QStringLiteral("Secondi rimasti"));
    int clicks = 0;
    label.setOnClick([&] { ++clicks; });
    // From here on the label has a fixed accessible name, and its text is reported as the value.
    // The text changes below must therefore alter the value and leave the name alone.
    setValueLabel(&label, QStringLiteral("Secondi prima della chiusura"));
    label.setText(QStringLiteral("-12"));
    QAccessibleInterface* a = accessible(&label);
    QCOMPARE(a->role(), QAccessible::StaticText);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Secondi prima della chiusura"));
    QCOMPARE(a->text(QAccessible::Description), QStringLiteral("Secondi rimasti"));
    QVERIFY(a->valueInterface() != nullptr);
    QCOMPARE(a->valueInterface()->currentValue().toInt(), -12);
    label.setText(QStringLiteral("-11"));
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Secondi prima della chiusura"));
    QCOMPARE(a->valueInterface()->currentValue().toInt(), -11);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("-11"));
    label.setText(QString());
    // An empty text gives an invalid QVariant, not 0, so "no value" can be told from a real zero.
    QVERIFY(!a->valueInterface()->currentValue().isValid());
    form.show();
    press(&label);
    QCOMPARE(clicks, 1);
    // An ordinary label is Qt's, named by its text.
    Label plain(form.client(), QStringLiteral("secondi"));
    QCOMPARE(accessible(&plain)->text(QAccessible::Name), QStringLiteral("secondi"));
    QVERIFY(accessible(&plain)->valueInterface() == nullptr);
}

// Both are the same class, and the click handler makes the difference: without one the picture is
// a graphic with no press action, with one it is a link that can be pressed.
void AccessibilityTest::picturesAreImagesOrLinks() {
    Form form;
    Picture image(form.client());
    Picture tile(form.client());
    tile.setAccessibleName(QStringLiteral("AgendaChiara"));
    int clicks = 0;
    tile.setOnClick([&] { ++clicks; });
    QCOMPARE(accessible(&image)->role(), QAccessible::Graphic);
    QVERIFY(!actionsOf(&image).contains(QAccessibleActionInterface::pressAction()));
    QCOMPARE(accessible(&tile)->role(), QAccessible::Link);
    QCOMPARE(accessible(&tile)->text(QAccessible::Name), QStringLiteral("AgendaChiara"));
    form.show();
    press(&tile);
    QCOMPARE(clicks, 1);
}

void AccessibilityTest::panelsArePanels() {
    Form form;
    Panel panel(form.client());
    QCOMPARE(accessible(&panel)->role(), QAccessible::Pane);
}

void AccessibilityTest::menuItemNameIsTheCaptionAndTheKeyIsTheBinding() {
    Form form;
    MainMenu menu(&form);
    MenuEntry* file = menu.addEntry(QStringLiteral(" File "));
    MenuItem* read = file->addItem(QStringLiteral("Leggi"), QKeySequence(Qt::Key_F2));
    MenuItem* save = file->addItem(QStringLiteral("Salva"));
    // The drop-down's accessible children follow the order in which the items were added, so child
    // 0 is "Leggi" and child 1 is "Salva". The menu need not be opened for this.
    QAccessibleInterface* dropDown = accessible(file->dropDown());
    QAccessibleInterface* readItem = dropDown->child(0);
    QAccessibleInterface* saveItem = dropDown->child(1);
    // The name is the bare caption. The shortcut is not appended to it but given separately, as
    // the accelerator.
    QCOMPARE(readItem->text(QAccessible::Name), QStringLiteral("Leggi"));
    QCOMPARE(readItem->text(QAccessible::Accelerator), QStringLiteral("F2"));
    QCOMPARE(saveItem->text(QAccessible::Name), QStringLiteral("Salva"));
    // "Salva" has no shortcut: what assistive technology hears is its underlined letter.
    QVERIFY(save->shortcutKey().isEmpty());
    QCOMPARE(saveItem->text(QAccessible::Accelerator), QStringLiteral("Alt+S"));
    Q_UNUSED(read);
    Q_UNUSED(save);
}

void AccessibilityTest::noticeBecomesTheDescription() {
    Form form;
    CheckBox field(form.client(), QStringLiteral("campo"));
    field.setToolTip(QStringLiteral("suggerimento"));
    // A notice takes the place of the tool tip in the description. Setting an empty notice brings
    // the tool tip back, so the tool tip itself must not be overwritten.
    setAccessibleNotice(&field, QStringLiteral("Password non corretta"));
    QCOMPARE(accessible(&field)->text(QAccessible::Description),
             QStringLiteral("Password non corretta"));
    setAccessibleNotice(&field, QString());
    QCOMPARE(accessible(&field)->text(QAccessible::Description), QStringLiteral("suggerimento"));
}

// Tab and Shift+Tab stay with the view, so the keyboard needs another way out: Ctrl+Tab goes to
// the next control and Ctrl+Shift+Tab to the previous one. The tab order set below fixes which
// controls those are.
void AccessibilityTest::richViewKeepsTabAndLeavesOnCtrlTab() {
    Form form;
    form.setClientSize(300, 200);
    CheckBox box(form.client(), QStringLiteral("Mostra"));
    box.setGeometry(0, 0, 100, 20);
    RichView view(form.client());
    view.setGeometry(0, 30, 300, 140);
    view.loadBytes("{\\rtf1 Prima riga\\par Seconda riga\\par}");
    FlatButton close(form.client(), QStringLiteral("Chiudi"));
    close.setGeometry(0, 170, 80, 25);
    QWidget::setTabOrder(&box, &view);
    QWidget::setTabOrder(&view, &close);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    QTest::keyClick(&view, Qt::Key_Tab);
    QVERIFY(view.hasFocus());
    QTest::keyClick(&view, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(view.hasFocus());
    QTest::keyClick(&view, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(close.hasFocus());
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box.hasFocus());
}

void AccessibilityTest::richViewCaretMovesAndSelectsWithTheKeyboard() {
    Form form;
    form.setClientSize(300, 200);
    RichView view(form.client());
    view.setGeometry(0, 0, 300, 200);
    view.loadBytes("{\\rtf1 Prima riga\\par Seconda riga\\par}");
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    view.setFocus();
    QTRY_VERIFY(view.hasFocus());
    const QString before = view.toPlainText();
    // The steps below rely on the caret being at the very start after loading: Down then lands at
    // the start of the second paragraph, and Shift+End selects all of it.
    QCOMPARE(view.textCursor().position(), 0);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(view.textCursor().blockNumber(), 1);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(view.textCursor().selectedText(), QStringLiteral("Seconda riga"));
    // The selection is still there, so in an editable view this key would replace "Seconda riga"
    // with "x".
    QTest::keyClicks(&view, QStringLiteral("x"));
    QCOMPARE(view.toPlainText(), before); // still read-only
}

// The strings must match those compared in the test. One that matches none of them would get a
// rich view, the last branch there.
void AccessibilityTest::focusRingShowsWithContrast_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("flat button") << QStringLiteral("button");
    QTest::newRow("check box") << QStringLiteral("check");
    QTest::newRow("radio item") << QStringLiteral("radio");
    QTest::newRow("notes editor") << QStringLiteral("memo");
    QTest::newRow("rich view") << QStringLiteral("view");
}

void AccessibilityTest::focusRingShowsWithContrast() {
    QFETCH(QString, kind);
    Form form;
    form.setClientSize(300, 200);
    const QColor pale(230, 240, 251);
    form.setColor(pale);
    CheckBox other(form.client(), QStringLiteral("altro"));
    other.setGeometry(200, 0, 80, 20);
    QWidget* control = nullptr;
    // Built for every kind, not only for "radio", because the comparisons with group.button(0)
    // below need the button to exist.
    RadioGroup group(form.client(), QStringLiteral(" Gruppi "));
    group.setGeometry(0, 100, 200, 50);
    group.setItems({QStringLiteral("Uno"), QStringLiteral("Due")});
    group.setItemIndex(0);
    if (kind == u"button")
        control = new FlatButton(form.client(), QStringLiteral("Leggi"));
    else if (kind == u"check")
        control = new CheckBox(form.client(), QStringLiteral("Auto"));
    else if (kind == u"radio")
        control = group.button(0);
    else if (kind == u"memo")
        control = new Memo(form.client());
    else
        control = new RichView(form.client());
    // A radio item is placed by its group, the other controls here. The check box is kept as small
    // as 42 by 17, where a ring has the least room.
    if (control != group.button(0))
        control->setGeometry(0, 0, kind == u"check" ? 42 : 120, kind == u"check" ? 17 : 60);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The focus goes elsewhere first to get a baseline. A count of 0 shows that the control does
    // not use the ring's colour itself, so whatever is counted later is the ring.
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());
    QCOMPARE(ringPixels(control), 0);
    control->setFocus();
    QTRY_VERIFY(control->hasFocus());
    // A ring of 2 pixels round most of the control, not a dot here and there.
    const int ring = ringPixels(control);
    // For the 42 by 17 check box the perimeter is 118, so at least 59 pixels are needed. A full
    // ring 2 pixels wide would have about 220, which leaves room for gaps and blended corners.
    const int perimeter = 2 * (control->width() + control->height());
    QVERIFY2(ring >= perimeter / 2,
             qPrintable(QStringLiteral("%1 ring pixels, perimeter %2").arg(ring).arg(perimeter)));
    // WCAG asks for at least 3 to 1 for parts that are not text, such as a focus ring. The ring
    // has a single colour, so it is checked against each of these backgrounds.
    QVERIFY(contrast(detail::focusRingColor(), pale) >= 3.0);
    QVERIFY(contrast(detail::focusRingColor(), Qt::white) >= 3.0);
    QVERIFY(contrast(detail::focusRingColor(), QColor(255, 196, 196)) >= 3.0);
    // Halfway down the bottom strip's gradient, where the "Auto" box ends.
    QVERIFY(contrast(detail::focusRingColor(), QColor(117, 157, 198)) >= 3.0);
    // The radio item belongs to its group and must not be deleted here. The other controls were
    // made with new and go while the form still exists.
    if (control != group.button(0))
        delete control;
}

// What the window shows now, as painted piece by piece, unlike grab(), which paints it afresh.
// Scrolling moves the pixels already shown, a painted ring among them.
QImage shownPixels(QWidget* window) {
    // The image starts at the window's top left corner, so rects must be in window coordinates.
    // They are used directly as pixel positions, which holds at a device pixel ratio of 1.
    return window->screen()->grabWindow(window->winId()).toImage();
}

// The ring's pixels in the rows of the rect (which spans the viewport's whole width).
int ringPixelsInRows(const QImage& image, const QRect& rows) {
    const QRgb ring = detail::focusRingColor().rgb() & 0xFFFFFF;
    int count = 0;
    // bottom() and right() of a QRect are the last row and column inside it, hence <=. The rect
    // must lie within the image.
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == ring;
    return count;
}

void AccessibilityTest::focusRingFollowsFocusAndScrolling_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("notes editor") << QStringLiteral("memo");
    QTest::newRow("rich view") << QStringLiteral("view");
}

void AccessibilityTest::focusRingFollowsFocusAndScrolling() {
    QFETCH(QString, kind);
    Form form;
    form.setClientSize(300, 200);
    CheckBox other(form.client(), QStringLiteral("altro"));
    other.setGeometry(220, 0, 80, 20);
    QStringList lines;
    // Far more lines than fit into 150 pixels, so that there is something to scroll.
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("riga %1").arg(i);
    QAbstractScrollArea* view = nullptr;
    if (kind == u"memo") {
        auto* memo = new Memo(form.client());
        memo->setLines(lines);
        view = memo;
    } else {
        auto* rich = new RichView(form.client());
        rich->setPlainText(lines.join(QLatin1Char('\n')));
        view = rich;
    }
    view->setGeometry(10, 10, 200, 150);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    other.setFocus();
    QTRY_VERIFY(other.hasFocus());

    // The viewport's place is mapped to the form because the captured image shows the whole
    // window.
    const QRect port(view->viewport()->mapTo(&form, QPoint(0, 0)), view->viewport()->size());
    const QRect topEdge(port.left(), port.top(), port.width(), 2);
    // bottom() is the last row inside, so a strip of height 2 starting one row above it covers the
    // last two rows.
    const QRect bottomEdge(port.left(), port.bottom() - 1, port.width(), 2);
    // Shrunk by 3 on each side, one more than the ring's 2 pixels, so a ring in its proper place
    // is not counted and any pixel found here was left behind.
    const QRect inside = port.adjusted(3, 3, -3, -3);
    // Two rows of the viewport hold width * 2 pixels, and three quarters of them must be ring. A
    // width of 180 gives 360 pixels and a bound of 270.
    const int edge = port.width() * 2 * 3 / 4; // most of two rows of pixels
    // Painting reaches the screen only once events are handled, so the capture is repeated until
    // it fits. It also shows that the text and frame contain none of the ring's colour.
    QTRY_COMPARE(ringPixelsInRows(shownPixels(&form), port), 0);

    view->setFocus();
    QTRY_VERIFY(ringPixelsInRows(shownPixels(&form), topEdge) >= edge);
    QVERIFY(ringPixelsInRows(shownPixels(&form), bottomEdge) >= edge);

    // A few lines on: the ring stays on the edges, and leaves no line behind in the text.
    for (int step = 0; step < 3; ++step)
        view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Makes sure the view did move. Without any scrolling, the checks below would pass and prove
    // nothing.
    QVERIFY(view->verticalScrollBar()->value() > 0);
    // Scrolling may shift pixels already on the screen, so the old ring can travel into the text
    // with them. Those rows must be painted again, which may take a moment, hence the retry.
    QTRY_COMPARE(ringPixelsInRows(shownPixels(&form), inside), 0);
    QVERIFY(ringPixelsInRows(shownPixels(&form), topEdge) >= edge);
    QVERIFY(ringPixelsInRows(shownPixels(&form), bottomEdge) >= edge);

    other.setFocus();
    // The whole viewport is searched, not just its edges, so neither the ring nor any trace moved
    // by the scrolling may remain once the focus has left.
    QTRY_COMPARE(ringPixelsInRows(shownPixels(&form), port), 0);
    delete view;
}

// Supplies main(), with the application object the widgets need. The .moc file has to be included
// because a class with Q_OBJECT is defined in this source file, and QTest finds the tests through
// its meta-object.
QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
