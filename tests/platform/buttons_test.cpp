// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Buttons.h"
#include "platform/Form.h"
#include "platform/TestSeams.h"

#include <QApplication>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>

using namespace sealbook::platform;

// Drives check boxes, radio groups and flat buttons through code, mouse, keyboard and wheel, and
// checks when their click handler runs and what is left selected, focused or in sight. Each test
// builds its controls inside a Form on the stack; a starting tick or selection is set before the
// handler is installed, so the counts hold only what follows. The fakes surround each test, and a
// message box raised by a failing handler is answered from their queue. The layout tests share one
// helper that judges the visible radio buttons, which works only once the form is shown.
class ButtonsTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls init and cleanup around each data row as well, so rows don't share one
    // installation of the fakes.
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void checkBoxRunsClickOnEveryRealChange_data();
    void checkBoxRunsClickOnEveryRealChange();
    void checkBoxUserClickRunsTheSameHandler();
    void checkBoxHandlerMayChangeTheBoxAgain();
    void checkBoxFailureEndsTheCallingHandler();

    void radioGroupSelectionByCode_data();
    void radioGroupSelectionByCode();
    void radioGroupUserClick();
    void radioGroupClearLeavesNoSelection();
    void radioGroupItemsAndColumns();
    void radioGroupCaptionKeepsBlanks();
    void radioGroupRowsThatDoNotFitScroll_data();
    void radioGroupRowsThatDoNotFitScroll();
    void radioGroupArrowKeysBringTheSelectionIntoSight();
    void radioGroupWheelScrollsAndTheTabStopStaysInSight();
    void radioGroupFilledItemByItem();

    void flatButtonClick_data();
    void flatButtonClick();
};

// The handler is tied to a change of state, not to the call: the two rows that set the state the
// box already has expect no run.
void ButtonsTest::checkBoxRunsClickOnEveryRealChange_data() {
    QTest::addColumn<bool>("initial");
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("clicks");
    QTest::newRow("tick an unticked box") << false << true << 1;
    QTest::newRow("untick a ticked box") << true << false << 1;
    QTest::newRow("tick a ticked box") << true << true << 0;
    QTest::newRow("untick an unticked box") << false << false << 0;
}

void ButtonsTest::checkBoxRunsClickOnEveryRealChange() {
    QFETCH(bool, initial);
    QFETCH(bool, set);
    QFETCH(int, clicks);
    Form form;
    CheckBox box(form.client(), QStringLiteral("Auto"));
    // Set before the handler exists. Otherwise the row that unticks a ticked box would count 2,
    // one run for the preparation and one for the change.
    box.changeChecked(initial);
    int count = 0;
    box.setOnClick([&] { ++count; });
    box.setVisible(false); // hidden boxes too: the rules untick the hidden box
    box.changeChecked(set);
    QCOMPARE(count, clicks);
    QCOMPARE(box.isChecked(), set);
}

void ButtonsTest::checkBoxUserClickRunsTheSameHandler() {
    Form form;
    CheckBox box(form.client(), QStringLiteral("Auto"));
    box.resize(80, 20);
    int count = 0;
    box.setOnClick([&] { ++count; });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The point is 8 pixels from the left edge and halfway down the 20 pixel height, which puts it
    // on the tick square.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(count, 1);
    QVERIFY(box.isChecked());
}

void ButtonsTest::checkBoxHandlerMayChangeTheBoxAgain() {
    // The rules untick the box from inside its own handler: one nested run, no deeper.
    Form form;
    CheckBox box(form.client());
    box.changeChecked(true);
    QList<bool> seen;
    box.setOnClick([&] {
        // The state is noted before the box is changed, so the outer run stands in the list ahead
        // of the nested run it causes.
        seen.append(box.isChecked());
        if (box.isChecked())
            box.changeChecked(false);
    });
    // The box starts ticked, so this is a real change: the handler notes false and changes
    // nothing. The next call ticks the box, the handler notes true and unticks it, and the nested
    // run notes false and stops there.
    box.changeChecked(false);
    box.changeChecked(true);
    QCOMPARE(seen, (QList<bool>{false, true, false}));
}

void ButtonsTest::checkBoxFailureEndsTheCallingHandler() {
    Form form;
    CheckBox box(form.client());
    box.setOnClick([] { throw std::runtime_error("Disco pieno"); });
    // The answer has to be waiting before dispatch runs, because the message box for the exception
    // opens inside that call.
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool reachedTheEnd = false;
    const bool ok = dispatch([&] {
        // The handler runs inside changeChecked and its exception passes out through it, so the
        // line after this one is skipped. dispatch catches it, shows its text in one message and
        // returns false.
        box.changeChecked(true);
        reachedTheEnd = true;
    });
    QVERIFY(!ok);
    QVERIFY(!reachedTheEnd);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("Disco pieno"));
}

// Only the arrival at a new item counts as a click. Losing the selection runs no handler, whether
// through -1 or through an index past the end, though itemIndex does change.
void ButtonsTest::radioGroupSelectionByCode_data() {
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("clicks");
    QTest::newRow("none to first") << -1 << 0 << 1;
    QTest::newRow("first to third") << 0 << 2 << 1;
    QTest::newRow("same item") << 1 << 1 << 0;
    QTest::newRow("deselect") << 1 << -1 << 0;
    QTest::newRow("out of range deselects") << 1 << 9 << 0;
}

void ButtonsTest::radioGroupSelectionByCode() {
    QFETCH(int, initial);
    QFETCH(int, set);
    QFETCH(int, clicks);
    Form form;
    RadioGroup group(form.client());
    group.setItems({QStringLiteral("Personali"), QStringLiteral("Lavoro"), QStringLiteral("Casa")});
    group.setItemIndex(initial);
    int count = 0;
    group.setOnClick([&] { ++count; });
    group.setItemIndex(set);
    QCOMPARE(count, clicks);
    // An index outside 0 to 2 is expected to read back as -1: setting 2 gives 2, while 9 and -1
    // both give -1.
    const int expected = set >= 0 && set < 3 ? set : -1;
    QCOMPARE(group.itemIndex(), expected);
    // With -1 expected, i == expected is false for every i, so the same loop also proves that no
    // button stays checked after a deselection.
    for (int i = 0; i < group.count(); ++i)
        QCOMPARE(group.button(i)->isChecked(), i == expected);
}

void ButtonsTest::radioGroupUserClick() {
    Form form;
    form.setClientSize(400, 100);
    RadioGroup group(form.client(), QStringLiteral("Gruppi"));
    group.setGeometry(0, 0, 400, 60);
    group.setColumns(3);
    group.setItems({QStringLiteral("Personali"), QStringLiteral("Lavoro"), QStringLiteral("Casa")});
    group.setItemIndex(0);
    QList<int> seen;
    group.setOnClick([&] { seen.append(group.itemIndex()); });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QRadioButton* second = group.button(1);
    // Six pixels in and at half height, on the round mark at the left of the item, so the hit
    // doesn't depend on the width of the text.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
    QCOMPARE(seen, QList<int>{1});
    QVERIFY(!group.button(0)->isChecked());
    // A click on the selected item is no change.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(6, second->height() / 2));
    QCOMPARE(seen, QList<int>{1});
    QVERIFY(second->isChecked());
}

void ButtonsTest::radioGroupClearLeavesNoSelection() {
    Form form;
    RadioGroup group(form.client());
    group.setItems({QStringLiteral("a"), QStringLiteral("b")});
    group.setItemIndex(1);
    int count = 0;
    group.setOnClick([&] { ++count; });
    // Emptying the group drops the selection without running the handler, in line with a
    // deselection by code.
    group.clear();
    QCOMPARE(group.count(), 0);
    QCOMPARE(group.itemIndex(), -1);
    QCOMPARE(count, 0);
    // Refilled, selecting the same index again is a change.
    group.addItem(QStringLiteral("x"));
    group.addItem(QStringLiteral("y"));
    // Adding items selects none of them. If the old index 1 had survived the clearing, the
    // selection below would look like no change and the handler would stay silent.
    QCOMPARE(group.itemIndex(), -1);
    group.setItemIndex(1);
    QCOMPARE(count, 1);
}

void ButtonsTest::radioGroupItemsAndColumns() {
    Form form;
    RadioGroup group(form.client());
    group.setGeometry(0, 0, 400, 100);
    group.setColumns(4);
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << QStringLiteral("G%1").arg(i);
    group.setItems(names);
    QCOMPARE(group.items(), names);
    QCOMPARE(group.count(), 6);
    QCOMPARE(group.columns(), 4);
    // Six items in four columns: two rows, filled column by column.
    QCOMPARE(group.button(1)->x(), group.button(0)->x());
    // With two rows, item i sits in row i % 2 and column i / 2: item 1 is below item 0, and item 2
    // is at the top of the second column.
    QVERIFY(group.button(1)->y() > group.button(0)->y());
    QVERIFY(group.button(2)->x() > group.button(0)->x());
    QCOMPARE(group.button(2)->y(), group.button(0)->y());
    group.setItemIndex(5);
    // The new list is shorter than the selected index, and the selection moves to its last item: 5
    // becomes 2 when three names are left.
    group.setItems(names.mid(0, 3));
    QCOMPARE(group.itemIndex(), 2);
}

void ButtonsTest::radioGroupCaptionKeepsBlanks() {
    Form form;
    const QString caption = QStringLiteral(" Vuvuzir riservati da visualizzare ");
    RadioGroup group(form.client(), caption);
    QCOMPARE(group.caption(), caption);
}

namespace {

// The names count from 1 while the indexes count from 0, so index 1999 is called Gruppo 2000.
QStringList groupNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Gruppo %1").arg(i + 1);
    return names;
}

// The buttons in sight: each inside the group's frame (and left of its scroll bar), tall enough
// to read, none over another. Returns how many there are.
int checkButtonsInSight(const RadioGroup& group) {
    QRect area = group.contentsRect();
    // Null when the group has no scroll bar; the bar may also exist and be hidden, so both are
    // checked before it narrows the area.
    const auto* bar = group.findChild<QScrollBar*>();
    // QRect's right edge is inclusive, so the last usable column is the one just before the bar's
    // left edge.
    if (bar && bar->isVisible())
        area.setRight(bar->geometry().left() - 1);
    // One line of the group's font is the least height at which an item counts as readable; rows
    // squeezed below it fail.
    const int readable = group.fontMetrics().height();
    QList<QRect> seen;
    for (int i = 0; i < group.count(); ++i) {
        const QRadioButton* button = group.button(i);
        // isVisible is also false while the window itself is not shown, so before form.show this
        // would skip every item and the result would be 0.
        if (!button->isVisible())
            continue;
        // Both rectangles are in the group's coordinates, which holds as long as the buttons are
        // direct children of the group.
        const QRect at = button->geometry();
        if (!area.contains(at) || at.height() < readable) {
            // The result -1 tells the caller only that something is wrong, so the measurements go
            // to the log first.
            qWarning("item %d at %d,%d %dx%d, in sight %d,%d %dx%d, readable from %d px", i, at.x(),
                     at.y(), at.width(), at.height(), area.x(), area.y(), area.width(),
                     area.height(), readable);
            return -1;
        }
        // Each button is compared with those already accepted. Hidden items never get this far, so
        // the cost grows with the rows in sight and not with the thousands in the group.
        for (const QRect& other : seen)
            if (other.intersects(at))
                return -1;
        seen << at;
    }
    return int(seen.size());
}

} // namespace

// Rows share the group's height while they can be read; rows that do not fit scroll, and every
// item can be brought into sight by selecting it.
void ButtonsTest::radioGroupRowsThatDoNotFitScroll_data() {
    // Whether a case scrolls depends on height per row. Thirty items in four columns make eight
    // rows: 188 pixels leave at most 23 for each, while 104 leave at most 13, too little for a
    // line of text. Twelve items at 104 make only three rows and fit.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("columns");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("four groups in a row, 41 high") << 41 << 4 << 4 << false;
    QTest::newRow("twelve groups in three rows, 104 high") << 104 << 12 << 4 << false;
    QTest::newRow("thirty groups in eight rows, 188 high") << 188 << 30 << 4 << false;
    QTest::newRow("thirty groups in eight rows, 41 high") << 41 << 30 << 4 << true;
    QTest::newRow("thirty groups in eight rows, 104 high") << 104 << 30 << 4 << true;
    QTest::newRow("five thousand groups, 300 high") << 300 << 5000 << 4 << true;
    QTest::newRow("one column of twenty, 120 high") << 120 << 20 << 1 << true;
}

void ButtonsTest::radioGroupRowsThatDoNotFitScroll() {
    QFETCH(int, height);
    QFETCH(int, count);
    QFETCH(int, columns);
    QFETCH(bool, scrolls);
    Form form;
    form.setClientSize(640, 400);
    RadioGroup group(form.client(), QStringLiteral(" Vuvuzir riservati da visualizzare "));
    group.setGeometry(0, 0, 635, height);
    group.setColumns(columns);
    group.setItems(groupNames(count));
    group.setItemIndex(0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const int shown = checkButtonsInSight(group);
    QVERIFY(shown > 0);
    // A shortfall in visible items and a visible scroll bar must go together, so both are held
    // against the same flag. The check above has already ruled out 0 and the helper's -1.
    QCOMPARE(shown < count, scrolls);
    const auto* bar = group.findChild<QScrollBar*>();
    QCOMPARE(bar != nullptr && bar->isVisible(), scrolls);
    // First to the end, then back to the middle and up near the start, so the view is moved in
    // both directions. For 20 items the indexes are 19, 10 and 1.
    for (const int index : {count - 1, count / 2, 1}) {
        group.setItemIndex(index);
        QVERIFY2(group.button(index)->isVisible(), qPrintable(QString::number(index)));
        QVERIFY(checkButtonsInSight(group) > 0);
    }
}

void ButtonsTest::radioGroupArrowKeysBringTheSelectionIntoSight() {
    Form form;
    form.setClientSize(640, 200);
    RadioGroup group(form.client(), QStringLiteral("Gruppi"));
    group.setGeometry(0, 0, 635, 50);
    group.setColumns(3);
    // Thirty items in three columns make ten rows, far more than 50 pixels can show, so item 29
    // starts out of sight.
    group.setItems(groupNames(30));
    group.setItemIndex(0);
    QList<int> seen;
    group.setOnClick([&] { seen << group.itemIndex(); });
    form.show();
    form.activateWindow();
    // Keyboard focus needs an active window, not just an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(group.button(29)->isHidden()); // the rows do not all fit
    group.button(0)->setFocus();
    QTRY_VERIFY(group.button(0)->hasFocus());

    QTest::keyClick(group.button(0), Qt::Key_Up); // round to the last
    QCOMPARE(group.itemIndex(), 29);
    QVERIFY(group.button(29)->isVisible());
    QVERIFY(group.button(29)->hasFocus());
    for (int step = 1; step <= 15; ++step) {
        // Sent to whichever button has the focus, because the focus moves with the selection and
        // the button pressed before may have scrolled out of sight.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // The walk starts at 29: step 1 gives 30 % 30 = 0, the wrap back to the first item, and
        // step 15 gives 44 % 30 = 14.
        const int index = step % 30 == 0 ? 0 : (29 + step) % 30;
        QCOMPARE(group.itemIndex(), index);
        QVERIFY(group.button(index)->isVisible());
        QVERIFY(group.button(index)->hasFocus());
        QVERIFY(checkButtonsInSight(group) > 0);
    }
    // One Up and fifteen Downs: each key ran the handler exactly once, with no extra run for the
    // scrolling or the move of focus.
    QCOMPARE(seen.size(), 16);
}

void ButtonsTest::radioGroupWheelScrollsAndTheTabStopStaysInSight() {
    Form form;
    form.setClientSize(640, 200);
    // A control outside the group, to give Tab a place to start from.
    CheckBox before(form.client(), QStringLiteral("prima"));
    before.setGeometry(0, 0, 100, 20);
    RadioGroup group(form.client(), QStringLiteral("Gruppi"));
    group.setGeometry(0, 30, 635, 60);
    group.setColumns(4);
    group.setItems(groupNames(40));
    group.setItemIndex(0);
    // The chain is laid down explicitly from the check box through all the items in index order,
    // so that Tab from the box leads into the group.
    QWidget::setTabOrder(&before, group.button(0));
    for (int i = 1; i < group.count(); ++i)
        QWidget::setTabOrder(group.button(i - 1), group.button(i));
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(group.firstShownRow(), 0);
    // Makes sure that there is something to scroll: 40 items in four columns are ten rows, more
    // than fit in 60 pixels.
    QVERIFY(group.shownRows() < group.rows());

    // Three notches down. (The window system's wheel over an item reaches the group as well:
    // the items do not take it.)
    QWheelEvent wheel(QPointF(10, 20), group.mapToGlobal(QPointF(10, 20)), QPoint(),
                      QPoint(0, -360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event can live on the stack and the checks
    // below need no waiting.
    QApplication::sendEvent(&group, &wheel);
    QVERIFY(group.firstShownRow() > 0);
    QVERIFY(group.button(0)->isHidden());
    // Used as a row and as an item index alike. Items fill column by column, ten to a column here,
    // so the first item of row r is item r.
    const int first = group.firstShownRow();
    QVERIFY(group.button(first)->isVisible());
    QVERIFY(checkButtonsInSight(group) > 0);

    // The selection is out of sight: Tab stops at the first item in sight instead of skipping
    // the group.
    before.setFocus();
    QTRY_VERIFY(before.hasFocus());
    QTest::keyClick(&before, Qt::Key_Tab);
    QVERIFY(group.button(first)->hasFocus());
    QCOMPARE(group.itemIndex(), 0); // focus only; nothing selected by it
}

// Items added one by one are placed once the event loop runs, all of them.
void ButtonsTest::radioGroupFilledItemByItem() {
    Form form;
    form.setClientSize(640, 400);
    RadioGroup group(form.client(), QStringLiteral("Gruppi"));
    group.setGeometry(0, 0, 635, 300);
    group.setColumns(4);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (const QString& name : groupNames(2000))
        group.addItem(name);
    // The items and the count are there at once; only their placement waits for the event loop.
    QCOMPARE(group.count(), 2000);
    QCOMPARE(group.itemIndex(), -1);
    QCoreApplication::processEvents();
    const int shown = checkButtonsInSight(group);
    // Two thousand items in four columns are 500 rows, so in 300 pixels some must show and most
    // must not.
    QVERIFY(shown > 0 && shown < 2000);
    QVERIFY(group.button(0)->isVisible());
    QCOMPARE(group.button(0)->focusPolicy(), Qt::StrongFocus); // the tab stop, with no selection
    group.setItemIndex(1999);
    QVERIFY(group.button(1999)->isVisible());
    QCOMPARE(group.button(1999)->text(), QStringLiteral("Gruppo 2000"));
}

// One handler serves the mouse and the three keys alike, and a disabled button ignores them all.
void ButtonsTest::flatButtonClick_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("key"); // 0: the mouse
    QTest::addColumn<int>("clicks");
    QTest::newRow("mouse") << true << 0 << 1;
    QTest::newRow("space key on the focused button") << true << int(Qt::Key_Space) << 1;
    QTest::newRow("return key on the focused button") << true << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad enter on the focused button") << true << int(Qt::Key_Enter) << 1;
    QTest::newRow("mouse on a disabled button") << false << 0 << 0;
    QTest::newRow("space key on a disabled button") << false << int(Qt::Key_Space) << 0;
    QTest::newRow("return key on a disabled button") << false << int(Qt::Key_Return) << 0;
}

namespace {

// Counts the key presses that reach the object itself.
class KeyCounter final : public QObject {
public:
    int presses = 0;

protected:
    // Returning false lets the event go on, so counting doesn't alter what the form does with it.
    // A key the focused child leaves unaccepted is passed up to its parents and is counted here.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

} // namespace

void ButtonsTest::flatButtonClick() {
    QFETCH(bool, enabled);
    QFETCH(int, key);
    QFETCH(int, clicks);
    Form form;
    QPixmap glyph(16, 16);
    glyph.fill(Qt::darkBlue);
    FlatButton button(form.client(), QStringLiteral("Leggi"), QIcon(glyph));
    button.setGeometry(104, 20, 69, 25);
    // A second button that can take the focus when the first one is disabled.
    FlatButton other(form.client(), QStringLiteral("Salva"), QIcon(glyph));
    other.setGeometry(174, 20, 69, 25);
    int count = 0;
    int otherCount = 0;
    button.setOnClick([&] { ++count; });
    other.setOnClick([&] { ++otherCount; });
    KeyCounter atForm;
    form.installEventFilter(&atForm);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Focus comes before setEnabled on purpose: disabling the focused button makes Qt move the
    // focus on, and that is the case the disabled rows need.
    button.setFocus();
    button.setEnabled(enabled);
    if (key != 0) {
        // To whichever control has the focus: a disabled button has passed it on, and that
        // one is pressed instead.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        // Qt marks the Enter of the number pad with the keypad modifier, so the simulated key
        // carries it as a real one would.
        const Qt::KeyboardModifiers modifiers =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(focused, Qt::Key(key), modifiers);
        // In the disabled rows the key may land on the other button, which must then be clicked
        // once, while the count for the first stays 0.
        QCOMPARE(otherCount, focused == &other ? 1 : 0);
        // A pressed button keeps the key: the window never takes it for its own Enter.
        QCOMPARE(atForm.presses, 0);
    } else
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 12));
    QCOMPARE(count, clicks);
    // A key or mouse press must be released again in the drawing as well; a button stuck down
    // would have passed the counts above.
    QVERIFY(!button.isDown());
}

QTEST_MAIN(ButtonsTest)
#include "buttons_test.moc"
