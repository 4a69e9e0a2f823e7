// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <climits>

using namespace sealbook::platform;

// Checks the small controls of the platform one by one: edits, the number field, labels and links,
// pictures, the flat button and the timer. Most tests put a control into a Form, install a handler
// that counts or records, act as program and as user, and compare the state after each step, so
// the order of the lines within a test matters. Typing goes to a shown form with the focus on the
// field. The fakes are installed around each test, and the number field's refusals are read from
// the beeps they record.
class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { fakes::install(); }
    // Runs after a failed test too, so a locale set for one row of the typing test can't leak into
    // the next test, as a reset at the end of that test could.
    void cleanup() {
        fakes::uninstall();
        QLocale::setDefault(QLocale::c());
    }

    void editShowsThePasswordCharacter();
    void editChangeRunsForUserAndProgram();
    void editKeyDownComesFirstAndCanSwallow();
    void labeledEditKeepsItsLabelAbove();
    void spinEditTyping_data();
    void spinEditTyping();
    void spinEditWithoutLimits();
    void spinEditArrowsAndLimits();
    void labelsAndLinks();
    void pictureCentreAndStretch();
    void pictureMouseHooks();
    void flatButton();
    void timer();
};

void ControlsTest::editShowsThePasswordCharacter() {
    Form form;
    Edit edit(form.client());
    edit.setPasswordChar(QLatin1Char('*'));
    edit.changeText(QStringLiteral("segreto"));
    QCOMPARE(edit.text(), QStringLiteral("segreto"));
    // Only the display is masked: seven letters show as seven stars while text still returns the
    // word.
    QCOMPARE(edit.displayText(), QStringLiteral("*******"));
    QCOMPARE(edit.passwordChar(), QLatin1Char('*'));
    // A null character switches the masking off, and the text that was there all along shows
    // again.
    edit.setPasswordChar(QChar());
    QCOMPARE(edit.displayText(), QStringLiteral("segreto"));
    edit.setColor(QColor(255, 225, 225));
    QCOMPARE(edit.color(), QColor(255, 225, 225));
}

void ControlsTest::editChangeRunsForUserAndProgram() {
    Form form;
    Edit edit(form.client());
    int changes = 0;
    edit.setOnChange([&] { ++changes; });
    edit.changeText(QStringLiteral("a"));
    QCOMPARE(changes, 1);
    // The handler follows changes of the text, not calls: setting the same text leaves the count
    // at 1. Typing two letters then brings it to 3, one run for each key, and the backspace to 4.
    edit.changeText(QStringLiteral("a")); // no change
    QCOMPARE(changes, 1);
    form.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("bc"));
    QCOMPARE(changes, 3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(changes, 4);
    QCOMPARE(edit.text(), QStringLiteral("ab"));
}

void ControlsTest::editKeyDownComesFirstAndCanSwallow() {
    Form form;
    Edit edit(form.client());
    QList<int> keys;
    // The key comes by reference, and that is how the handler answers: setting it to 0 swallows
    // the key before the field acts on it.
    edit.setOnKeyDown([&](int& key, Qt::KeyboardModifiers) {
        keys << key;
        if (key == Qt::Key_Return || key == Qt::Key_X)
            key = 0;
    });
    form.show();
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("axb"));
    QTest::keyClick(&edit, Qt::Key_Return);
    // All four keys reached the handler, the swallowed ones as well, yet x is missing from the
    // text, so the handler runs ahead of the field's own work.
    QCOMPARE(keys, (QList<int>{Qt::Key_A, Qt::Key_X, Qt::Key_B, Qt::Key_Return}));
    QCOMPARE(edit.text(), QStringLiteral("ab"));
}

void ControlsTest::labeledEditKeepsItsLabelAbove() {
    Form form;
    LabeledEdit edit(form.client(), QStringLiteral("Nome"));
    QCOMPARE(edit.label()->text(), QStringLiteral("Nome"));
    // The label is a sibling of the field and not its child, so Qt doesn't move or hide it along
    // with the field; the control has to do that itself, as the checks below demand.
    QCOMPARE(edit.label()->parentWidget(), form.client());
    edit.setGeometry(8, 24, 329, 21);
    QCOMPARE(edit.label()->x(), 8);
    // QRect's bottom is the last row inside, so + 1 gives the first row beneath the label, and the
    // gap of 3 must end at the field's top edge of 24.
    QCOMPARE(edit.label()->geometry().bottom() + 1 + 3, 24);
    form.show();
    QVERIFY(edit.label()->isVisible());
    edit.setVisible(false);
    QVERIFY(!edit.label()->isVisible());
}

// Each refused character costs one beep and is left out of the text. Being accepted is not the
// same as being a number: the locale's decimal separator and a lone sign may be typed, but the
// value then reads 0.
void ControlsTest::spinEditTyping_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("beeps");
    QTest::newRow("digits") << "it_IT"
                            << "180"
                            << "180" << 180 << 0;
    QTest::newRow("negative") << "it_IT"
                              << "-25"
                              << "-25" << -25 << 0;
    QTest::newRow("plus sign") << "it_IT"
                               << "+7"
                               << "+7" << 7 << 0;
    QTest::newRow("letters refused") << "it_IT"
                                     << "1a2"
                                     << "12" << 12 << 1;
    QTest::newRow("decimal separator reads 0") << "it_IT"
                                               << "1,5"
                                               << "1,5" << 0 << 0;
    QTest::newRow("other separator refused") << "it_IT"
                                             << "1.5"
                                             << "15" << 15 << 1;
    QTest::newRow("separator of another locale") << "en_US"
                                                 << "2.5"
                                                 << "2.5" << 0 << 0;
    QTest::newRow("only a sign reads 0") << "it_IT"
                                         << "-"
                                         << "-" << 0 << 0;
    QTest::newRow("blank refused") << "it_IT"
                                   << "1 2"
                                   << "12" << 12 << 1;
}

void ControlsTest::spinEditTyping() {
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, beeps);
    // Set before the field is built, so that its rules for the decimal separator are those of the
    // row's locale, whether it reads them at construction or later.
    QLocale::setDefault(QLocale(locale));
    Form form;
    SpinEdit spin(form.client());
    form.show();
    spin.setFocus();
    // Removes the number the field starts with, which would otherwise mix with the typed
    // characters.
    spin.clear();
    QTest::keyClicks(&spin, typed);
    QCOMPARE(spin.text(), text);
    QCOMPARE(spin.number(), value);
    QCOMPARE(fakes::record().beeps, beeps);
    // Return adds one beep of its own and leaves the text alone: the row that types 1a2 has 1 beep
    // before it and 2 after.
    QTest::keyClick(&spin, Qt::Key_Return);
    QCOMPARE(fakes::record().beeps, beeps + 1);
    QCOMPARE(spin.text(), text);
}

void ControlsTest::spinEditWithoutLimits() {
    Form form;
    SpinEdit spin(form.client());
    // Without limits the whole range of int must pass, both ends included, so no hidden default
    // range may clamp the value.
    spin.setNumber(INT_MAX);
    QCOMPARE(spin.number(), INT_MAX);
    spin.setNumber(INT_MIN);
    QCOMPARE(spin.number(), INT_MIN);
    // The text is compared with plain digits, so a group separator between the thousands would
    // fail here.
    QCOMPARE(spin.text(), QString::number(INT_MIN));
    spin.setNumber(0);
    QCOMPARE(spin.number(), 0);
    spin.setNumber(-300);
    QCOMPARE(spin.number(), -300);
}

void ControlsTest::spinEditArrowsAndLimits() {
    Form form;
    SpinEdit spin(form.client());
    spin.setNumber(180);
    form.show();
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Up);
    QCOMPARE(spin.number(), 181);
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Down);
    QCOMPARE(spin.number(), 179);
    // A step by code counts like an arrow key: 180 went up to 181, down twice to 179, and is now
    // back at 180.
    spin.stepBy(1);
    QCOMPARE(spin.number(), 180);
    // Limits apply to the number already there, not only to the next one set: 180 drops to 10 at
    // once.
    spin.setLimits(1, 10);
    QCOMPARE(spin.number(), 10);
    // Equal limits of 0 and 0 mean no limits at all; as a real range they would have turned the -7
    // into 0.
    spin.setLimits(0, 0);
    spin.setNumber(-7);
    QCOMPARE(spin.number(), -7);
}

void ControlsTest::labelsAndLinks() {
    Form form;
    Label label(form.client(), QStringLiteral("<b>Inserire</b> & password"));
    // Plain text keeps Qt from guessing: by default a label would take the tags for markup and
    // show the word in bold.
    QCOMPARE(label.textFormat(), Qt::PlainText);
    int clicks = 0;
    label.setOnClick([&] { ++clicks; });
    label.resize(100, 20);
    // The form is never shown here; QTest hands the click to the label directly.
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks, 1);
    LinkLabel link(form.client(), QStringLiteral("zoom +"));
    QVERIFY(link.font().underline());
    QCOMPARE(link.font().pixelSize(), 11);
    QCOMPARE(link.font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(link.palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
}

void ControlsTest::pictureCentreAndStretch() {
    Form form;
    Picture picture(form.client());
    picture.resize(97, 116);
    QPixmap pixmap(77, 96);
    pixmap.fill(Qt::red);
    picture.setPicture(pixmap);
    QVERIFY(picture.center());
    // Centring leaves (97 - 77) / 2 = 10 pixels at each side and (116 - 96) / 2 = 10 above and
    // below.
    QCOMPARE(picture.pictureRect(), QRect(10, 10, 77, 96));
    picture.setStretch(true);
    // Stretching fills the whole control and overrides the centring, which is still on.
    QCOMPARE(picture.pictureRect(), QRect(0, 0, 97, 116));
    picture.setStretch(false);
    picture.setCenter(false);
    QCOMPARE(picture.pictureRect(), QRect(0, 0, 77, 96));
    picture.setCenter(true);
    QImage image(picture.size(), QImage::Format_ARGB32);
    // A fresh QImage holds undefined pixels, so it is filled first; otherwise a stray red could
    // spoil the check outside the picture.
    image.fill(Qt::white);
    picture.render(&image);
    QVERIFY(image.pixelColor(5, 5) != QColor(Qt::red)); // outside the centred image
    QCOMPARE(image.pixelColor(48, 58), QColor(Qt::red));
    // The first pixel of the centred picture, which ties the painting to the offset that
    // pictureRect reports.
    QCOMPARE(image.pixelColor(10, 10), QColor(Qt::red));
}

void ControlsTest::pictureMouseHooks() {
    Form form;
    Picture picture(form.client());
    picture.resize(97, 116);
    picture.setCursor(Qt::PointingHandCursor);
    QStringList events;
    picture.setOnMouseEnter([&] {
        events << "enter";
        // The handler changes the very control that is calling it, so the picture must stand being
        // altered in the middle of its own event.
        picture.setStretch(true);
    });
    picture.setOnMouseLeave([&] {
        events << "leave";
        picture.setStretch(false);
    });
    picture.setOnClick([&] { events << "click"; });
    // Built by hand so that the test doesn't depend on where the real pointer is; the three points
    // are the local, window and global positions.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&picture, &enter);
    QVERIFY(picture.stretch());
    QTest::mouseClick(&picture, Qt::LeftButton, {}, QPoint(5, 5));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&picture, &leave);
    QVERIFY(!picture.stretch());
    QCOMPARE(events, (QStringList{"enter", "click", "leave"}));
}

void ControlsTest::flatButton() {
    Form form;
    QPixmap glyph(16, 16);
    glyph.fill(Qt::blue);
    FlatButton button(form.client(), QStringLiteral("Leggi"), QIcon(glyph));
    button.setToolTip(QStringLiteral("Legge gli appunti riservati"));
    button.setGeometry(104, 20, 69, 25);
    QCOMPARE(button.caption(), QStringLiteral("Leggi"));
    QCOMPARE(button.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QVERIFY(button.autoRaise());
    int clicks = 0;
    button.setOnClick([&] { ++clicks; });
    form.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    button.setEnabled(false);
    // A disabled button must swallow the click without running the handler, so the count stays at
    // 1.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    FlatButton glyphOnly(form.client(), QString(), QIcon(glyph));
    // With an empty caption the button drops the room for text and shows the icon alone.
    QCOMPARE(glyphOnly.toolButtonStyle(), Qt::ToolButtonIconOnly);
}

void ControlsTest::timer() {
    Form form;
    Timer timer(&form);
    // A new timer is already running, at one tick a second, without being started.
    QCOMPARE(timer.interval(), 1000);
    QVERIFY(timer.isEnabled());
    int ticks = 0;
    timer.setOnTimer([&] { ++ticks; });
    // Runs the handler directly, without waiting for the interval, so the count is 1 straight
    // away.
    timer.tick();
    QCOMPARE(ticks, 1);
    timer.setInterval(5);
    // One of the three ticks was made by hand above, so at least two real timeouts at the new
    // interval are needed.
    QTRY_VERIFY(ticks >= 3);
    timer.setEnabled(false);
    QVERIFY(!timer.isActive());
    // Read after the timer is stopped, with no events processed between, so no late tick can slip
    // in before the count is kept.
    const int stopped = ticks;
    // A witness with the same interval ticks three times, where the stopped timer would have too.
    int witnessTicks = 0;
    QTimer witness;
    witness.setInterval(5);
    QObject::connect(&witness, &QTimer::timeout, &witness, [&] { ++witnessTicks; });
    witness.start();
    QTRY_VERIFY(witnessTicks >= 3);
    QCOMPARE(ticks, stopped);
}

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
