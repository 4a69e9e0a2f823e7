// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Appearance.h"
#include "platform/Form.h"
#include "platform/Labels.h"
#include "platform/Panel.h"
#include "tests/common/SchemePalettes.h"

#include <QApplication>
#include <QTest>

using namespace sealbook::platform;
using namespace sealbook::testing;

namespace {

// Design colours the windows name: backgrounds, then text and strokes.
const QList<QColor> kBackgrounds{
    QColor(230, 240, 251), QColor(213, 234, 255), QColor(0, 64, 128),    QColor(253, 254, 255),
    QColor(91, 173, 255),  QColor(235, 235, 241), QColor(101, 135, 193), QColor(204, 225, 247),
    QColor(13, 62, 147),   QColor(255, 196, 196), QColor(255, 255, 255), QColor(220, 230, 242)};
// White stands in both lists, so the role passed to schemeColor has to decide: in the dark scheme
// the same white must come out dark as Window and light as WindowText.
const QList<QColor> kForegrounds{QColor(0, 0, 128),     QColor(0, 0, 255),    QColor(128, 128, 128),
                                 QColor(0, 40, 120),    QColor(24, 32, 48),   QColor(142, 27, 27),
                                 QColor(5, 99, 193),    QColor(64, 64, 64),   QColor(0, 0, 0),
                                 QColor(127, 157, 185), QColor(255, 255, 255)};

// Restores the desktop's palette the test started with.
struct PaletteGuard {
    // Copied when the guard is constructed, so each test declares its guard before its first
    // setPalette.
    QPalette saved = QApplication::palette();
    // A failing QCOMPARE or QVERIFY returns from the test at once; restoring in the destructor
    // covers that way out too, so one failed row can't hand its palette to the next.
    ~PaletteGuard() { QApplication::setPalette(saved); }
};

} // namespace

// The application's palette is the one input that picks the scheme: the tests set a light, dark or
// high contrast palette and then read what schemeColor, or a live control's palette, makes of a
// design colour. The contrast tests at the end of the chain use fixed pairs, because the dark
// scheme's checks rest on contrastRatio being right.
class AppearanceTest : public QObject {
    Q_OBJECT
private slots:
    void schemeFollowsTheDesktopsPalette_data();
    void schemeFollowsTheDesktopsPalette();
    void lightSchemeShowsTheDesignExactly();
    void darkSchemeKeepsHuesAndReads();
    void highContrastUsesTheDesktopsColours();
    void contrastRatioOfKnownPairs_data();
    void contrastRatioOfKnownPairs();
    void aChangeOfSchemeReachesEveryControlAtOnce();
};

// The expected scheme is kept as an int, so the enum needs no meta-type of its own in the table
// and a mismatch prints as two numbers.
void AppearanceTest::schemeFollowsTheDesktopsPalette_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("scheme");
    QTest::newRow("Fusion's light") << lightPalette() << int(Scheme::Light);
    QTest::newRow("a dark desktop") << darkPalette() << int(Scheme::Dark);
    QTest::newRow("high contrast, white")
        << highContrastPalette(false) << int(Scheme::HighContrast);
    QTest::newRow("high contrast, black") << highContrastPalette(true) << int(Scheme::HighContrast);
}

void AppearanceTest::schemeFollowsTheDesktopsPalette() {
    QFETCH(QPalette, palette);
    QFETCH(int, scheme);
    PaletteGuard guard;
    QApplication::setPalette(palette);
    // Read straight after setPalette, with no turn of the event loop between, so the answer must
    // already follow the new palette.
    QCOMPARE(int(currentScheme()), scheme);
}

void AppearanceTest::lightSchemeShowsTheDesignExactly() {
    PaletteGuard guard;
    QApplication::setPalette(lightPalette());
    // In the light scheme schemeColor is the identity for both roles; even a difference of one in
    // a channel fails here.
    for (const QColor& c : kBackgrounds)
        QCOMPARE(schemeColor(c, QPalette::Window), c);
    for (const QColor& c : kForegrounds)
        QCOMPARE(schemeColor(c, QPalette::WindowText), c);
}

void AppearanceTest::darkSchemeKeepsHuesAndReads() {
    PaletteGuard guard;
    QApplication::setPalette(darkPalette());
    QList<QColor> backgrounds;
    for (const QColor& design : kBackgrounds) {
        const QColor shown = schemeColor(design, QPalette::Window);
        // The bound matters for the text below: with (lighter + 0.05) / (darker + 0.05) as the
        // contrast, a background at 0.05 needs text of luminance 0.4 or more to reach 4.5, since
        // 0.45 / 0.10 = 4.5.
        QVERIFY2(relativeLuminance(shown) <= 0.05, qPrintable(shown.name()));
        // Hue is compared only for colours with some saturation, on Qt's scale of 0 to 255. A pure
        // grey such as 128, 128, 128 has no hue, and Qt reports -1 for it.
        if (design.toHsl().hslSaturation() > 20)
            QVERIFY2(qAbs(shown.toHsl().hslHue() - design.toHsl().hslHue()) <= 3,
                     qPrintable(design.name() + QLatin1String(" -> ") + shown.name()));
        backgrounds << shown;
    }
    // Text may also stand on the desktop's own window and field colours, so they join the 12
    // converted backgrounds. The 11 text colours are then read against 14 backgrounds, 154 pairs
    // in all.
    backgrounds << darkPalette().color(QPalette::Window) << darkPalette().color(QPalette::Base);
    for (const QColor& design : kForegrounds) {
        const QColor shown = schemeColor(design, QPalette::WindowText);
        if (design.toHsl().hslSaturation() > 20)
            QVERIFY2(qAbs(shown.toHsl().hslHue() - design.toHsl().hslHue()) <= 3,
                     qPrintable(design.name() + QLatin1String(" -> ") + shown.name()));
        // as_const keeps the loop from detaching, and so possibly copying, the list that is not
        // const.
        for (const QColor& background : std::as_const(backgrounds))
            QVERIFY2(contrastRatio(shown, background) >= 4.5,
                     qPrintable(shown.name() + QLatin1String(" on ") + background.name()));
    }
}

void AppearanceTest::highContrastUsesTheDesktopsColours() {
    PaletteGuard guard;
    for (const bool black : {false, true}) {
        const QPalette desktop = highContrastPalette(black);
        QApplication::setPalette(desktop);
        // The same design colour is asked for as Window and then as Base, and each answer must be
        // the desktop's colour for that role: here the role counts and the design colour does not.
        QCOMPARE(schemeColor(QColor(230, 240, 251), QPalette::Window),
                 desktop.color(QPalette::Window));
        QCOMPARE(schemeColor(QColor(230, 240, 251), QPalette::Base), desktop.color(QPalette::Base));
        QCOMPARE(schemeColor(QColor(0, 0, 128), QPalette::WindowText),
                 desktop.color(QPalette::WindowText));
        QCOMPARE(schemeColor(QColor(24, 32, 48), QPalette::ButtonText),
                 desktop.color(QPalette::ButtonText));
        // Both colours come from the desktop's palette here, so this measures the desktop's own
        // pair. The bound is 3, lower than the 4.5 asked of the dark scheme.
        QVERIFY(contrastRatio(schemeColor(QColor(0, 40, 120), QPalette::WindowText),
                              schemeColor(QColor(230, 240, 251), QPalette::Window)) >= 3);
    }
}

void AppearanceTest::contrastRatioOfKnownPairs_data() {
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // White has luminance 1 and black 0, so the ratio is 1.05 / 0.05 = 21, the largest there is.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(91, 173, 255) << QColor(91, 173, 255) << 1.0;
    QTest::newRow("grey 118 on white") << QColor(118, 118, 118) << QColor(Qt::white) << 4.54;
    // The lighter colour comes first here and second in the first row, so the function must sort
    // the two itself. Navy has a luminance of about 0.0156, which gives 1.05 / 0.0656, about 16.
    QTest::newRow("in either order") << QColor(Qt::white) << QColor(0, 0, 128) << 16.0;
}

void AppearanceTest::contrastRatioOfKnownPairs() {
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The table holds rounded ratios, such as 4.54 for about 4.542, hence a tolerance instead of
    // an exact comparison.
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.05,
             qPrintable(QString::number(contrastRatio(a, b))));
}

void AppearanceTest::aChangeOfSchemeReachesEveryControlAtOnce() {
    PaletteGuard guard;
    QApplication::setPalette(lightPalette());
    const QColor pale(230, 240, 251);
    const QColor navy(0, 0, 128);
    Form form;
    form.setColor(pale);
    // Declared after the form that holds it, so it is destroyed first; a parent that went first
    // would delete a child living on the stack.
    Panel panel(form.client());
    panel.setColor(QColor(235, 235, 241));
    Label label(&panel, QStringLiteral("Elencare i gruppi"));
    setTextColor(&label, navy);
    // A second window, unrelated to the first, shows that the change is not confined to one tree
    // of widgets.
    Form other;
    other.setColor(QColor(213, 234, 255));
    QCOMPARE(form.palette().color(QPalette::Window), pale);
    QCOMPARE(label.palette().color(QPalette::WindowText), navy);

    // No control is touched and no events are processed before the checks, so the new colours must
    // have arrived by the time setPalette returns.
    QApplication::setPalette(darkPalette());
    for (QWidget* w : std::initializer_list<QWidget*>{&form, &panel, &other})
        QVERIFY2(relativeLuminance(w->palette().color(QPalette::Window)) <= 0.05,
                 qPrintable(w->palette().color(QPalette::Window).name()));
    QVERIFY(contrastRatio(label.palette().color(QPalette::WindowText),
                          panel.palette().color(QPalette::Window)) >= 4.5);
    // The program still names its own design.
    QCOMPARE(form.color(), pale);
    QCOMPARE(designColor(&label, QPalette::WindowText), navy);

    // Going back must give the exact design again. That works only if each control keeps its
    // design colour and converts from it, not from the dark colour it showed last.
    QApplication::setPalette(lightPalette());
    QCOMPARE(form.palette().color(QPalette::Window), pale);
    QCOMPARE(panel.palette().color(QPalette::Window), QColor(235, 235, 241));
    QCOMPARE(other.palette().color(QPalette::Window), QColor(213, 234, 255));
    QCOMPARE(label.palette().color(QPalette::WindowText), navy);
}

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
