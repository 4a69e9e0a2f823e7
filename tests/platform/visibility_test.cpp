// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Labels.h"
#include "platform/Panel.h"

#include <QTest>

using namespace sealbook::platform;

// Checks that isShown() and isEnabledFlag() report a widget's own flag, where Qt's isVisible() and
// isEnabled() also depend on its parents. Each test sets a flag on a child, changes the state of
// the window or panel around it, and compares the two answers.
class VisibilityTest : public QObject {
    Q_OBJECT
private slots:
    void ownVisibleFlagBeforeTheWindowIsShown_data();
    void ownVisibleFlagBeforeTheWindowIsShown();
    void ownVisibleFlagSurvivesShowingTheWindow();
    void ownEnabledFlagUnderADisabledParent();
};

void VisibilityTest::ownVisibleFlagBeforeTheWindowIsShown_data() {
    QTest::addColumn<bool>("visible");
    QTest::newRow("shown by the rules") << true;
    QTest::newRow("hidden by the rules") << false;
}

void VisibilityTest::ownVisibleFlagBeforeTheWindowIsShown() {
    QFETCH(bool, visible);
    Form form;
    Panel panel(form.client());
    Label label(&panel, QStringLiteral("Leggi"));
    label.setVisible(visible);

    // The trap: Qt calls every child of a hidden window invisible.
    QVERIFY(!label.isVisible());
    QCOMPARE(isShown(&label), visible);
}

void VisibilityTest::ownVisibleFlagSurvivesShowingTheWindow() {
    Form form;
    Label shown(form.client(), QStringLiteral("a"));
    Label hidden(form.client(), QStringLiteral("b"));
    hidden.setVisible(false);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(shown.isVisible());
    QVERIFY(isShown(&shown));
    QVERIFY(!isShown(&hidden));

    // Hiding the window makes its children invisible to Qt but must leave their own flags as they
    // were.
    form.hide();
    QVERIFY(!shown.isVisible());
    QVERIFY(isShown(&shown));
}

void VisibilityTest::ownEnabledFlagUnderADisabledParent() {
    Form form;
    Panel panel(form.client());
    Label label(&panel);
    panel.setEnabled(false);
    QVERIFY(!label.isEnabled());
    QVERIFY(isEnabledFlag(&label));
    // The label is switched off while its panel is disabled too. Once the panel is enabled again
    // the label must still count as disabled, so its own flag was really stored and not merely
    // inherited.
    label.setEnabled(false);
    panel.setEnabled(true);
    QVERIFY(!isEnabledFlag(&label));
    QVERIFY(isEnabledFlag(&panel));
}

QTEST_MAIN(VisibilityTest)
#include "visibility_test.moc"
