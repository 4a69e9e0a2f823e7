#include "platform/Application.h"
#include "platform/Buttons.h"
#include "platform/Form.h"
#include "platform/TestSeams.h"

#include <QApplication>
#include <QRadioButton>
#include <QTest>

#include <stdexcept>

using namespace sealbook::platform;

class ButtonsTest : public QObject {
    Q_OBJECT
private slots:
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

    void flatButtonClick_data();
    void flatButtonClick();
};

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
        seen.append(box.isChecked());
        if (box.isChecked())
            box.changeChecked(false);
    });
    box.changeChecked(false);
    box.changeChecked(true);
    QCOMPARE(seen, (QList<bool>{false, true, false}));
}

void ButtonsTest::checkBoxFailureEndsTheCallingHandler() {
    Form form;
    CheckBox box(form.client());
    box.setOnClick([] { throw std::runtime_error("Disco pieno"); });
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool reachedTheEnd = false;
    const bool ok = dispatch([&] {
        box.changeChecked(true);
        reachedTheEnd = true;
    });
    QVERIFY(!ok);
    QVERIFY(!reachedTheEnd);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("Disco pieno"));
}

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
    const int expected = set >= 0 && set < 3 ? set : -1;
    QCOMPARE(group.itemIndex(), expected);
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
    group.clear();
    QCOMPARE(group.count(), 0);
    QCOMPARE(group.itemIndex(), -1);
    QCOMPARE(count, 0);
    // Refilled, selecting the same index again is a change.
    group.addItem(QStringLiteral("x"));
    group.addItem(QStringLiteral("y"));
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
    QVERIFY(group.button(1)->y() > group.button(0)->y());
    QVERIFY(group.button(2)->x() > group.button(0)->x());
    QCOMPARE(group.button(2)->y(), group.button(0)->y());
    group.setItemIndex(5);
    group.setItems(names.mid(0, 3));
    QCOMPARE(group.itemIndex(), 2);
}

void ButtonsTest::radioGroupCaptionKeepsBlanks() {
    Form form;
    const QString caption = QStringLiteral(" Vuvuzir riservati da visualizzare ");
    RadioGroup group(form.client(), caption);
    QCOMPARE(group.caption(), caption);
}

void ButtonsTest::flatButtonClick_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("clicks");
    QTest::newRow("mouse") << true << false << 1;
    QTest::newRow("space key on the focused button") << true << true << 1;
    QTest::newRow("mouse on a disabled button") << false << false << 0;
    QTest::newRow("space key on a disabled button") << false << true << 0;
}

void ButtonsTest::flatButtonClick() {
    QFETCH(bool, enabled);
    QFETCH(bool, byKey);
    QFETCH(int, clicks);
    Form form;
    QPixmap glyph(16, 16);
    glyph.fill(Qt::darkBlue);
    FlatButton button(form.client(), QStringLiteral("Leggi"), QIcon(glyph));
    button.setGeometry(104, 20, 69, 25);
    FlatButton other(form.client(), QStringLiteral("Salva"), QIcon(glyph));
    other.setGeometry(174, 20, 69, 25);
    int count = 0;
    button.setOnClick([&] { ++count; });
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    button.setFocus();
    button.setEnabled(enabled);
    if (byKey) {
        // To whichever control has the focus: a disabled button has passed it on.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        QTest::keyClick(focused, Qt::Key_Space);
    } else
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(30, 12));
    QCOMPARE(count, clicks);
    QVERIFY(!button.isDown());
}

QTEST_MAIN(ButtonsTest)
#include "buttons_test.moc"
