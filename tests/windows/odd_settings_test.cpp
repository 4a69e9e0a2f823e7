// SPDX-License-Identifier: GPL-3.0-or-later
// Settings no one would choose but a user can meet (a hand-edited file, a list pasted in, a file
// stored on a larger screen): the main window still opens with every control in reach, the notes
// area keeps a usable height, and what the close writes back lies within what the desktop shows.

#include "ProgramFixture.h"
#include "tests/support/StoredValues.h"

#include "platform/Application.h"
#include "platform/TestSeams.h"

#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

const QString kSettingsFile = QString::fromUtf16(kSettingsFileName);

QStringList groupNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Gruppo %1").arg(i + 1);
    return names;
}

// Where a control lies in its window, frame excluded.
QRect inWindow(const QWidget* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

} // namespace

class OddSettingsTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void windowStaysUsable_data() {
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("panelHeight");
        QTest::addColumn<QSize>("stored"); // FormWidth, FormHeight
        QTest::addColumn<QRect>("desktop");
        const QSize normal(700, 550);
        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("5,000 groups") << 5000 << 0 << normal << hd;
        QTest::newRow("30 groups, the panel stored for four") << 30 << 92 << normal << hd;
        QTest::newRow("30 groups, the panel computed") << 30 << 0 << normal << hd;
        QTest::newRow("PanelHeight 2000000000") << 4 << 2000000000 << normal << hd;
        QTest::newRow("a window stored on a larger screen")
            << 4 << 0 << QSize(2400, 1450) << QRect(0, 0, 1280, 900);
        QTest::newRow("all of them on a small desktop")
            << 5000 << 2000000000 << QSize(2400, 1450) << QRect(0, 0, 1024, 768);
    }
    void windowStaysUsable() {
        QFETCH(int, groups);
        QFETCH(int, panelHeight);
        QFETCH(QSize, stored);
        QFETCH(QRect, desktop);
        platform::fakes::setDesktopRect(desktop);
        SysDataValues v = quietSettings();
        v.FormWidth = stored.width();
        v.FormHeight = stored.height();
        v.PanelHeight = panelHeight;
        writeSettings(groupNames(groups), v);
        startProgram();
        // A password shows the read and save commands: the strip at its fullest.
        Form1->Edit1_Pw->changeText(QStringLiteral("segreto"));

        QVERIFY2(desktop.contains(Form1->outerGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4")
                                .arg(Form1->outerLeft())
                                .arg(Form1->outerTop())
                                .arg(Form1->outerWidth())
                                .arg(Form1->outerHeight())));
        const QRect window = Form1->rect();
        QVERIFY(window.contains(inWindow(Form1->Panel1)));
        for (QWidget* control : Form1->Panel1->findChildren<QWidget*>()) {
            if (platform::isShown(control))
                QVERIFY2(window.contains(inWindow(control)), qPrintable(control->objectName()));
        }

        // The notes area shows a good handful of lines.
        Form1->ShowNotesPage(true);
        const int lines = Form1->Memo1->viewport()->height() / Form1->Memo1->fontMetrics().height();
        QVERIFY2(lines >= 10, qPrintable(QString::number(lines)));

        // The group selector shows its groups readably inside its frame, and every group can
        // be brought into sight.
        const platform::RadioGroup* selector = Form1->RadioGroup1;
        QVERIFY(window.contains(inWindow(selector)));
        const int readable = selector->fontMetrics().height();
        int inSight = 0;
        for (int i = 0; i < selector->count(); ++i) {
            const QRadioButton* button = selector->button(i);
            if (!button->isVisible())
                continue;
            ++inSight;
            QVERIFY(selector->contentsRect().contains(button->geometry()));
            QVERIFY2(button->height() >= readable, qPrintable(QString::number(button->height())));
        }
        QVERIFY(inSight > 0);
        if (groups == 30 && panelHeight == 0)
            QCOMPARE(inSight, 30); // the height computed for them holds them all
        Form1->RadioGroup1->setItemIndex(groups - 1);
        QVERIFY(selector->button(groups - 1)->isVisible());
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Gruppo %1 ").arg(groups));

        // What the close writes back is what the window showed, all of it on the desktop.
        QVERIFY(Form1->close());
        const QList<qint64> values = storedValues<qint64>(fileBytes(kSettingsFile));
        QCOMPARE(values.size(), 9);
        const QRect written{int(values[LeftAt]), int(values[TopAt]), int(values[WidthAt]),
                            int(values[HeightAt])};
        QVERIFY(desktop.contains(written));
        QVERIFY(values[PanelHeightAt] > 51);
        QVERIFY(values[PanelHeightAt] < values[HeightAt]);
    }

    // The panel stored above what the window could hold shows again at the stored height once
    // the window is large enough for it: the limit follows the window, not the first guess.
    void panelStoredForALargeWindowComesBack() {
        SysDataValues v = quietSettings();
        v.FormWidth = 900;
        v.FormTop = 40;
        v.FormHeight = 1000;
        v.PanelHeight = 600;
        writeSettings(groupNames(4), v);
        startProgram();
        QCOMPARE(Form1->outerGeometry().size(), QSize(900, 1000));
        QCOMPARE(Form1->Panel_Sotto->height(), 600);
        const QByteArray before = fileBytes(kSettingsFile);
        QVERIFY(Form1->close());
        QCOMPARE(fileBytes(kSettingsFile), before);
    }
};

QTEST_MAIN(OddSettingsTest)
#include "odd_settings_test.moc"
