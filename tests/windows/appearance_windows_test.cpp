// SPDX-License-Identifier: GPL-3.0-or-later
// The windows under the desktop's colour schemes, judged on what they draw: under a dark or a
// high-contrast palette the typed notes, the menu bar, the group selector, the settings
// heading and the information document read at 4.5:1 at least and the focus ring shows at
// 3:1, whether the scheme was there at start or came while the program ran; under the light
// one the design's own colours are on screen.

#include "platform/Appearance.h"
#include "platform/Buttons.h"
#include "platform/Memo.h"
#include "platform/Menu.h"
#include "platform/Panel.h"
#include "platform/rtf/RichView.h"
#include "tests/common/SchemePalettes.h"
#include "tests/windows/ProgramFixture.h"
#include "windows/ApDatSys.h"
#include "windows/ApInfo2.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>

using namespace sealbook;
using namespace sealbook::platform;
using namespace sealbook::testing;

namespace {

QImage shot(QWidget* widget, const QRect& part = {}) {
    return widget->grab(part.isNull() ? QRect(QPoint(0, 0), widget->size()) : part)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The contrast of what is drawn against the picture's background: the most frequent colour
// is the background, the pixel farthest from it in contrast is the ink (the core of a glyph).
double inkContrast(const QImage& image, QColor* background = nullptr) {
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb back = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            back = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = qMax(best, contrastRatio(QColor(it.key()), QColor(back)));
    if (background)
        *background = QColor(back);
    return best;
}

// Says the figure, also in the test's log, where the README's figures come from.
QString describe(const char* what, double ratio) {
    QString text = QStringLiteral("%1: %2:1").arg(QLatin1String(what)).arg(ratio, 0, 'f', 2);
    qInfo("%s", qPrintable(text));
    return text;
}

} // namespace

class AppearanceWindowsTest final : public QObject, public ProgramFixture {
    Q_OBJECT
    QPalette m_desktop;

    // Starts the program with one group read, its notes shown.
    void startWithNotes() {
        writeSettings(defaultGroups(), quietSettings());
        writeNotes(0, QStringLiteral("pw"),
                   {QStringLiteral("appunti segreti"), QStringLiteral("Mm")});
        startProgram();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_LeggiClick();
        QVERIFY(ReadOk);
        QFile info(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"));
        QVERIFY(info.open(QIODevice::ReadOnly));
        Form4->NuovoRichEdit->loadBytes(info.readAll());
    }

private slots:
    void initTestCase() { m_desktop = QApplication::palette(); }
    void cleanup() {
        tearDownProgram();
        QApplication::setPalette(m_desktop);
    }

    void everythingReadsUnderTheScheme_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<bool>("atRunTime");
        QTest::newRow("dark from the start") << darkPalette() << false;
        QTest::newRow("dark while running") << darkPalette() << true;
        QTest::newRow("high contrast, white") << highContrastPalette(false) << false;
        QTest::newRow("high contrast, black, while running") << highContrastPalette(true) << true;
    }

    void everythingReadsUnderTheScheme() {
        QFETCH(QPalette, palette);
        QFETCH(bool, atRunTime);
        QApplication::setPalette(atRunTime ? lightPalette() : palette);
        setUpProgram();
        startWithNotes();
        if (atRunTime)
            QApplication::setPalette(palette);
        QCoreApplication::processEvents();

        // Without the focus: neither the caret nor the focus ring is text.
        Form1->Memo1->clearFocus();
        const double notes = inkContrast(shot(Form1->Memo1->viewport()));
        QVERIFY2(notes >= 4.5, qPrintable(describe("notes", notes)));
        const double menu = inkContrast(shot(Form1->MainMenu1));
        QVERIFY2(menu >= 4.5, qPrintable(describe("menu bar", menu)));
        // A group's caption, right of its round indicator.
        QRadioButton* group = Form1->RadioGroup1->button(1);
        const int captionLeft = group->height() + 2;
        const double selector = inkContrast(
            shot(group, QRect(captionLeft, 0, group->width() - captionLeft, group->height())));
        QVERIFY2(selector >= 4.5, qPrintable(describe("group selector", selector)));
        // The settings heading, inside the bevel of its band.
        QWidget* band = FormDatSys->Panel2;
        const double heading = inkContrast(shot(band, band->rect().adjusted(40, 3, -40, -3)));
        QVERIFY2(heading >= 4.5, qPrintable(describe("settings heading", heading)));

        // Every run of the information document against the view's background.
        QTextDocument* document = Form4->NuovoRichEdit->document();
        const QColor page = Form4->NuovoRichEdit->palette().color(QPalette::Base);
        int runs = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (it.fragment().text().trimmed().isEmpty() || format.isImageFormat())
                    continue;
                const QColor ink = format.hasProperty(QTextFormat::ForegroundBrush)
                                       ? format.foreground().color()
                                       : Form4->NuovoRichEdit->palette().color(QPalette::Text);
                ++runs;
                QVERIFY2(contrastRatio(ink, page) >= 4.5,
                         qPrintable(it.fragment().text().left(30) + QLatin1String(": ") +
                                    describe("document", contrastRatio(ink, page))));
            }
        QVERIFY(runs > 3);

        // The focus ring on a flat button, against the button's face inside it.
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        FlatButton* close = Form1->BitBtn2_Chiudi;
        close->setFocus();
        QTRY_VERIFY(close->hasFocus());
        const QImage button = shot(close);
        const int middle = button.height() / 2;
        const double ring =
            contrastRatio(QColor(button.pixel(2, middle)), QColor(button.pixel(4, middle)));
        QVERIFY2(ring >= 3, qPrintable(describe("focus ring", ring)));
    }

    void lightSchemeShowsTheDesign() {
        QApplication::setPalette(lightPalette());
        setUpProgram();
        startWithNotes();
        QCoreApplication::processEvents();
        const QColor paleBlue(230, 240, 251);
        QColor background;
        inkContrast(shot(Form1->MainMenu1), &background);
        QCOMPARE(background, paleBlue);
        inkContrast(shot(Form1->Memo1->viewport()), &background);
        QCOMPARE(background, paleBlue);
        QCOMPARE(Form1->Memo1->palette().color(QPalette::Base), paleBlue);
        inkContrast(shot(FormDatSys->Panel2, FormDatSys->Panel2->rect().adjusted(40, 3, -40, -3)),
                    &background);
        QCOMPARE(background, lightPalette().color(QPalette::Button));
        // The information page's gradient keeps its two colours at its ends.
        const QImage page = shot(Form1->JvGradient2);
        QCOMPARE(QColor(page.pixel(page.width() / 2, 0)), QColor(253, 254, 255));
        const QColor bottom(page.pixel(page.width() / 2, page.height() - 1));
        QVERIFY2(qAbs(bottom.red() - 91) <= 2 && qAbs(bottom.green() - 173) <= 2 &&
                     bottom.blue() == 255,
                 qPrintable(bottom.name()));
    }
};

QTEST_MAIN(AppearanceWindowsTest)
#include "appearance_windows_test.moc"
