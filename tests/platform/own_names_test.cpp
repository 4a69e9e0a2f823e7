// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Menu.h"
#include "platform/TestSeams.h"

#include <QAbstractButton>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace sealbook::platform;

// A control whose own meaning differs from the Qt member of the same name does not offer that
// member at all: a call meant for the control cannot quietly go to Qt. Each probe also sees the
// member on the Qt class, so a probe that went blind would fail here too.
namespace {

template <typename T>
concept OffersSetChecked = requires(T& t) {
    t.setChecked(true);
};
template <typename T>
concept OffersSetText = requires(T& t) {
    t.setText(QString());
};
template <typename T>
concept OffersValue = requires(const T& t) {
    t.value();
};
template <typename T>
concept OffersSetValue = requires(T& t) {
    t.setValue(1);
};
template <typename T>
concept OffersSetEnabled = requires(T& t) {
    t.setEnabled(true);
};
template <typename T>
concept OffersIsEnabled = requires(const T& t) {
    t.isEnabled();
};

static_assert(OffersSetChecked<QCheckBox> && !OffersSetChecked<CheckBox>);
static_assert(OffersSetText<QLineEdit> && !OffersSetText<Edit> && !OffersSetText<LabeledEdit>);
static_assert(OffersValue<QSpinBox> && !OffersValue<SpinEdit>);
static_assert(OffersSetValue<QSpinBox> && !OffersSetValue<SpinEdit>);
static_assert(OffersSetEnabled<QAction> && !OffersSetEnabled<MenuItem> &&
              !OffersSetEnabled<MenuEntry>);
static_assert(OffersIsEnabled<QAction> && !OffersIsEnabled<MenuItem> &&
              !OffersIsEnabled<MenuEntry>);

} // namespace

class OwnNamesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakes::install(); }
    void cleanup() { fakes::uninstall(); }

    void failingHandlerBehindAChangeByCode_data();
    void failingHandlerBehindAChangeByCode();
    void qtsMembersStillAnswerQtsQuestion();
};

// Why the names must differ: the control's own name ends the calling command where its handler
// failed; Qt's name, reached through the Qt class, lets the command go on (the failure is still
// shown when it ends).
void OwnNamesTest::failingHandlerBehindAChangeByCode_data() {
    QTest::addColumn<bool>("throughQt");
    QTest::addColumn<bool>("commandGoesOn");
    QTest::newRow("check box, changeChecked") << false << false;
    QTest::newRow("check box, QAbstractButton::setChecked") << true << true;
}

void OwnNamesTest::failingHandlerBehindAChangeByCode() {
    QFETCH(bool, throughQt);
    QFETCH(bool, commandGoesOn);
    Form form;
    CheckBox box(form.client());
    box.setOnClick([] { throw std::runtime_error("rotto"); });

    const std::function<void()> change =
        throughQt
            ? std::function<void()>([&] { static_cast<QAbstractButton&>(box).setChecked(true); })
            : [&] { box.changeChecked(true); };

    fakes::answerNextMessage(fakes::Answer::Ok);
    bool after = false;
    QVERIFY(!dispatch([&] {
        change();
        after = true;
    }));
    QCOMPARE(after, commandGoesOn);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("rotto"));
}

// The Qt members keep Qt's meaning for Qt's own code: a hidden action is disabled for Qt while its
// own flag stays on; the spin box keeps its value within its limits while the text reads as typed.
void OwnNamesTest::qtsMembersStillAnswerQtsQuestion() {
    Form form;
    auto* menu = new MainMenu(&form);
    MenuItem* item = menu->addEntry(QStringLiteral("File"))->addItem(QStringLiteral("Leggi"));
    item->setVisible(false);
    QVERIFY(item->isEnabledFlag());
    QVERIFY(!static_cast<QAction*>(item)->isEnabled());

    SpinEdit spin(form.client());
    spin.setLimits(1, 10);
    form.show();
    spin.setFocus();
    spin.clear();
    QTest::keyClicks(&spin, QStringLiteral("50"));
    QCOMPARE(spin.number(), 50);
    QCOMPARE(static_cast<QSpinBox&>(spin).value(), 10);
}

QTEST_MAIN(OwnNamesTest)
#include "own_names_test.moc"
