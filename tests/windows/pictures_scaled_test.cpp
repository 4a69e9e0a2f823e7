// SPDX-License-Identifier: GPL-3.0-or-later
// The information page's pictures on a screen scaled by 150% (ctest runs this test with
// QT_SCALE_FACTOR=1.5): drawn at the screen's own ratio, one picture pixel to one screen pixel,
// rather than a 2x picture shrunk.

#include "platform/Graphics.h"
#include "tests/windows/ProgramFixture.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

using namespace sealbook;

class PicturesScaledTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT
private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void picturesAtTheScreensRatio() {
        const qreal ratio = qApp->devicePixelRatio();
        if (qFuzzyCompare(ratio, 1.0))
            QSKIP("run with QT_SCALE_FACTOR=1.5, as ctest does");
        const QPixmap banner = Form1->Image1->picture();
        QCOMPARE(banner.devicePixelRatio(), ratio);
        QVERIFY(qAbs(banner.deviceIndependentSize().width() - 333) < 1);
        // Exactly what the vector source gives at this ratio: no picture for another ratio
        // was scaled to it.
        const QImage drawn = QIcon(QStringLiteral(":/pictures/banner.svg"))
                                 .pixmap(QSize(333, 128), ratio)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(banner.toImage().convertToFormat(QImage::Format_ARGB32), drawn);
    }
};

QTEST_MAIN(PicturesScaledTest)
#include "pictures_scaled_test.moc"
