// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and close of the main window: the settings applied to the window, the window put
// back within the desktop, and the settings file written at close only when something changed.

#include "ProgramFixture.h"
#include "tests/support/StoredValues.h"

#include "platform/Application.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <memory>

using namespace sealbook;
using namespace sealbook::testing;

namespace {

// The program keeps the name as a UTF-16 array; it is converted once here for the file calls and
// for searching the error texts.
const QString kSettingsFile = QString::fromUtf16(kSettingsFileName);

// The names count from 1 and the indexes from 0: index 0 is "Gruppo 1" and index 5 is "Gruppo 6".
QStringList groupNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("Gruppo %1").arg(i + 1);
    return names;
}

} // namespace

// A test prepares the settings file and any fault, then calls startProgram(). The windows already
// exist at that point, after setUpProgram(), so timers can be tied to Form4 before the start-up
// begins.
class MainStartupTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // The settings with LF breaks: any rewrite by the program would turn them into CR LF.
    void writeUntouchableSettings(const QStringList& groups, const SysDataValues& v) {
        // The program reads LF breaks just as well, so the file works as settings while a plain
        // comparison of bytes reveals a rewrite, even one that stores the same values.
        writeFile(kSettingsFile, settingsBytes(groups, v).replace("\r\n", "\n"));
    }
    // For tests in which the start-up has to open the information window with its real document.
    // The macro must be a string literal, since it is joined to the rest of the path when
    // compiling.
    void copyInfoDocument() {
        QVERIFY(QFile::copy(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"),
                            filePath(QStringLiteral("InfoApp.rtf"))));
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void firstStartWithoutSettingsFile() {
        startProgram();
        QCOMPARE(Form1->RadioGroup1->items(), defaultGroups());
        QCOMPARE(Form1->RadioGroup1->columns(), 4);
        QVERIFY(platform::isShown(Form1->RadioGroup1));
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Personali "));
        QCOMPARE(Form1->Panel_Sotto->height(), 120);
        QCOMPARE(Form1->Panel1->height(), 51);
        QVERIFY(!platform::isShown(Form1->CheckBox1));
        QVERIFY(!Form1->CheckBox1->isChecked());
        // The outer geometry, frame included. The size is the smallest the program allows, as the
        // rows of placementOnTheDesktop_data() show.
        QCOMPARE(Form1->outerGeometry(), QRect(100, 100, 651, 502));
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Info);
        QVERIFY(!Form1->TabSheet_Info->tabVisible());
        QVERIFY(!Form1->TabSheet_Dati->tabVisible());
        QCOMPARE(Form1->focusWidget(), Form1->Edit1_Pw);
        QVERIFY(Form1->Label2->text().isEmpty());
        QCOMPARE(Form1->Label6->text(), QStringLiteral("Altri nostri Software Gratuiti"));
        for (auto* badge : Form1->Image_Badge)
            QVERIFY(!platform::isShown(badge));
        // "Mostra password" now sits where the prompt is.
        QCOMPARE(Form1->Label_Mostra->pos(), QPoint(16, 15));
        // Starting alone must not create the settings file; it appears with the close below.
        QVERIFY(!fileExists(kSettingsFile));

        QVERIFY(Form1->close());
        // The load-time size lay below the minimums, so the close stores the new one.
        const QList<int> values = storedValues(fileBytes(kSettingsFile));
        // Checked before the values are indexed, because a shorter list would be read past its
        // end. WidthAt and the other names are positions in this list.
        QCOMPARE(values.size(), 9);
        QCOMPARE(values[WidthAt], 651);
        QCOMPARE(values[HeightAt], 502);
        QCOMPARE(values[PanelHeightAt], 120);
    }

    // A stored 51 or 0 makes the program work out the height: 92 for up to four groups, and for
    // more than four 21 extra for each full four. Five and seven groups give 92 + 21 = 113, eight
    // give 92 + 42 = 134 and twelve give 92 + 63 = 155. A stored 52 is taken as it is, however
    // many groups there are.
    void panelHeight_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("groups");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("columns");
        QTest::newRow("51, one group") << 51 << 1 << 92 << 1;
        QTest::newRow("51, four groups") << 51 << 4 << 92 << 4;
        QTest::newRow("51, five groups") << 51 << 5 << 113 << 4;
        QTest::newRow("51, seven groups") << 51 << 7 << 113 << 4;
        QTest::newRow("51, eight groups") << 51 << 8 << 134 << 4;
        QTest::newRow("52, one group") << 52 << 1 << 52 << 1;
        QTest::newRow("52, five groups") << 52 << 5 << 52 << 4;
        QTest::newRow("52, eight groups") << 52 << 8 << 52 << 4;
        QTest::newRow("0, twelve groups") << 0 << 12 << 155 << 4;
    }
    void panelHeight() {
        QFETCH(int, stored);
        QFETCH(int, groups);
        QFETCH(int, expected);
        QFETCH(int, columns);
        SysDataValues v = quietSettings();
        v.PanelHeight = stored;
        writeSettings(groupNames(groups), v);
        startProgram();
        QCOMPARE(Form1->Panel_Sotto->height(), expected);
        QCOMPARE(Form1->Panel1->height(), 51);
        QCOMPARE(Form1->RadioGroup1->count(), groups);
        // One column per group up to four; further groups go into new rows.
        QCOMPARE(Form1->RadioGroup1->columns(), columns);
        // One group needs no selector.
        QCOMPARE(platform::isShown(Form1->RadioGroup1), groups > 1);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Gruppo 1 "));
    }

    void fitInRange_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("expected");
        QTest::newRow("650 below 651") << 650 << 651 << 9999 << 651;
        QTest::newRow("651 at the bound") << 651 << 651 << 9999 << 651;
        QTest::newRow("652 inside") << 652 << 651 << 9999 << 652;
        QTest::newRow("10000 above 9999") << 10000 << 651 << 9999 << 9999;
        QTest::newRow("empty range: low wins") << 50 << 10 << 10 << 10;
        // Such a range comes up when a window is larger than its desktop: on a desktop 640 wide, a
        // window of 651 has 640 - 651 = -11 as its highest left, below the lowest, 0. Low has to
        // win, so that the window's left and top edges stay reachable.
        QTest::newRow("inverted range: low wins") << 500 << 0 << -100 << 0;
        // A desktop can reach left of 0, so a negative position inside the range is kept.
        QTest::newRow("negative values") << -50 << -1280 << 1000 << -50;
    }
    void fitInRange() {
        QFETCH(int, value);
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, expected);
        QCOMPARE(FitInRange(value, low, high), expected);
    }

    void placementOnTheDesktop_data() {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QRect>("stored"); // left, top, width, height
        QTest::addColumn<QRect>("expected");
        const QRect hd(0, 0, 1920, 1080);
        QTest::newRow("inside") << hd << QRect(100, 100, 700, 550) << QRect(100, 100, 700, 550);
        // The right edge must not pass 1920, so left becomes 1920 - 700 = 1220. The row "below the
        // desktop" does the same with the height: 1080 - 550 = 530.
        QTest::newRow("off the right edge")
            << hd << QRect(1500, 100, 700, 550) << QRect(1220, 100, 700, 550);
        QTest::newRow("left of the desktop")
            << hd << QRect(-50, 100, 700, 550) << QRect(0, 100, 700, 550);
        QTest::newRow("below the desktop")
            << hd << QRect(100, 900, 700, 550) << QRect(100, 530, 700, 550);
        // 651 by 502 is the minimum. The two rows after this one test the width on both sides of
        // it: 650 is raised to 651, 652 stays.
        QTest::newRow("too small") << hd << QRect(100, 100, 579, 444) << QRect(100, 100, 651, 502);
        QTest::newRow("width 650") << hd << QRect(100, 100, 650, 600) << QRect(100, 100, 651, 600);
        QTest::newRow("width 652") << hd << QRect(100, 100, 652, 600) << QRect(100, 100, 652, 600);
        // A size stored on a larger screen (or by hand) shrinks to the desktop, so that no
        // control and no edge of the window is out of reach.
        QTest::newRow("wider than the desktop")
            << QRect(0, 0, 800, 600) << QRect(300, 50, 1000, 550) << QRect(0, 50, 800, 550);
        // The height is cut to 768 first, and the top is then fitted with the new height: 768 -
        // 768 = 0. With the stored height of 1450 the range for the top would be inverted.
        QTest::newRow("higher than the desktop")
            << QRect(0, 0, 1024, 768) << QRect(100, 50, 700, 1450) << QRect(100, 0, 700, 768);
        QTest::newRow("stored on a larger screen")
            << QRect(0, 0, 1280, 900) << QRect(80, 60, 2400, 1450) << QRect(0, 0, 1280, 900);
        // The minimum wins over the desktop: the window keeps 651 by 502 and sticks out at the
        // right and bottom, with its top left corner at 0, 0.
        QTest::newRow("desktop below the minimum size")
            << QRect(0, 0, 640, 480) << QRect(0, 0, 700, 550) << QRect(0, 0, 651, 502);
        // A desktop that does not start at 0: the upper bound leaves its left and top out.
        const QRect shifted(100, 50, 1820, 1030);
        QTest::newRow("shifted desktop, off its left")
            << shifted << QRect(20, 10, 700, 550) << QRect(100, 50, 700, 550);
        // The highest left is 1820 - 700 = 1120 and the highest top 1030 - 550 = 480, counted from
        // 0 and not from the desktop's own 100 and 50.
        QTest::newRow("shifted desktop, far right and low")
            << shifted << QRect(1500, 900, 700, 550) << QRect(1120, 480, 700, 550);
    }
    void placementOnTheDesktop() {
        QFETCH(QRect, desktop);
        QFETCH(QRect, stored);
        QFETCH(QRect, expected);
        // Set before the start, because the window is placed during it.
        platform::fakes::setDesktopRect(desktop);
        SysDataValues v = quietSettings();
        v.FormLeft = stored.left();
        v.FormTop = stored.top();
        v.FormWidth = stored.width();
        v.FormHeight = stored.height();
        writeSettings(defaultGroups(), v);
        startProgram();
        QCOMPARE(Form1->outerGeometry(), expected);
    }

    void closeWritesOnlyWhatChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("nothing") << "";
        QTest::newRow("moved") << "move";
        QTest::newRow("resized") << "resize";
        QTest::newRow("splitter dragged") << "splitter";
    }
    void closeWritesOnlyWhatChanged() {
        QFETCH(QString, change);
        SysDataValues v = quietSettings();
        // Above 51, so the height is used as stored. A height worked out at the start would differ
        // from the file, and the close would have something to write even in the row "nothing".
        v.PanelHeight = 92;
        writeUntouchableSettings(defaultGroups(), v);
        const QByteArray before = fileBytes(kSettingsFile);
        startProgram();
        // The window sits where the file says, so any difference at the close comes from the
        // change made below.
        QCOMPARE(Form1->outerGeometry(), QRect(100, 100, 700, 550));
        if (change == QLatin1String("move"))
            Form1->setOuterLeft(180);
        else if (change == QLatin1String("resize"))
            Form1->setOuterWidth(760);
        else if (change == QLatin1String("splitter"))
            Form1->Splitter1->dragBy(-30);
        QVERIFY(Form1->close());

        if (change.isEmpty()) {
            // Equal bytes, LF breaks included, mean the file was not written at all.
            QCOMPARE(fileBytes(kSettingsFile), before);
            return;
        }
        const QList<int> values = storedValues(fileBytes(kSettingsFile));
        QCOMPARE(values.size(), 9);
        // The one changed value is stored and the others keep what was read, so a close does not
        // mix up the positions in the list.
        QCOMPARE(values[LeftAt], change == QLatin1String("move") ? 180 : 100);
        QCOMPARE(values[TopAt], 100);
        QCOMPARE(values[WidthAt], change == QLatin1String("resize") ? 760 : 700);
        QCOMPARE(values[HeightAt], 550);
        // Dragging the splitter up by 30 makes the panel below it higher: 92 + 30 = 122.
        QCOMPARE(values[PanelHeightAt], change == QLatin1String("splitter") ? 122 : 92);
        QCOMPARE(values[ShowInfoAt], 0);
        QCOMPARE(values[FontSizeAt], 8);
    }

    // A settings file that cannot be written keeps the window open and says why; the next
    // close finds nothing changed and closes.
    void failedCloseWriteKeepsWindowOpen_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Chiudi") << "button";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Ctrl+X") << "ctrl+x";
    }
    void failedCloseWriteKeepsWindowOpen() {
        QFETCH(QString, how);
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        QVERIFY(QFile::remove(filePath(kSettingsFile)));
        // Done after the start, so the settings were read normally and the write at the close is
        // what fails. A folder in the file's place stops that write for every user.
        QVERIFY(QDir(programFolder()).mkdir(kSettingsFile));
        // Without a change the close would have nothing to store, and the fault would not show.
        Form1->setOuterLeft(300);
        // The three ways a user closes the window must meet the same refusal. The cast picks
        // QWidget's own close(), and Ctrl+X goes to the notes editor, where it could also mean
        // "cut".
        const auto closeOnce = [&] {
            if (how == QLatin1String("button"))
                Form1->BitBtn2_Chiudi->click();
            else if (how == QLatin1String("close box"))
                static_cast<QWidget*>(Form1)->close();
            else
                QTest::keyClick(Form1->Memo1, Qt::Key_X, Qt::ControlModifier);
        };
        platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        closeOnce();
        QVERIFY(Form1->isVisible());
        // Shown once the close has returned, from the event loop.
        QTRY_COMPARE(shownErrors().size(), 1);
        const QStringList errors = shownErrors();
        QVERIFY2(errors.constFirst().contains(kSettingsFile), qPrintable(errors.constFirst()));
        QCOMPARE(platform::fakes::record().messages.constFirst().caption,
                 QStringLiteral("Seal Book"));
        // Nothing is queued for a second box: this close must go through without a new error, and
        // the count below stays at 1.
        closeOnce();
        QVERIFY(!Form1->isVisible());
        QCOMPARE(shownErrors().size(), 1);
    }

    // A folder of the notes that other users can write is told once, after the window is up;
    // the user's own folder, or a sticky one, is not.
    void folderOthersCanWriteIsTold_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("told");
        QTest::newRow("the user's own") << 0700 << false;
        QTest::newRow("writable by all") << 0777 << true;
        QTest::newRow("writable by the group") << 0770 << true;
        // In a sticky folder other users cannot delete or rename files that are not theirs, which
        // is why this mode passes although all may write.
        QTest::newRow("sticky, writable by all") << 01777 << false;
    }
    void folderOthersCanWriteIsTold() {
        QFETCH(int, mode);
        QFETCH(bool, told);
        writeSettings(defaultGroups(), quietSettings());
        // After writeSettings() and before the start, so that the start-up meets the folder with
        // the mode of the row.
        QCOMPARE(::chmod(QFile::encodeName(programFolder()).constData(), mode_t(mode)), 0);
        // An answer is queued just for the rows that expect a box.
        if (told)
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        startProgram();
        QVERIFY(Form1->isVisible());
        if (told) {
            // The box comes from the event loop some time after startProgram() has returned, so
            // the check has to wait for it.
            QTRY_COMPARE(shownErrors().size(), 1);
            const QString text = shownErrors().constFirst();
            QVERIFY2(text.contains(programFolder()), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("scrivibile da altri utenti")), qPrintable(text));
        } else {
            QTest::qWait(100); // what a box would need to be posted and shown
            QCOMPARE(shownErrors().size(), 0);
        }
        ::chmod(QFile::encodeName(programFolder()).constData(), 0700);
    }

    // Ctrl+X is "Esci" before it is "cut", also inside the notes editor.
    void ctrlXInTheNotesCloses() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        // The editor lies on the notes page, which a fresh start does not show.
        Form1->ShowNotesPage(true);
        Form1->Memo1->setText(QStringLiteral("da non tagliare\r\n"));
        Form1->Memo1->setFocus();
        // With everything selected, a cut would empty the editor and fill the clipboard; the two
        // checks at the end would both notice.
        Form1->Memo1->selectAll();
        QTest::keyClick(Form1->Memo1, Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!Form1->isVisible());
        QCOMPARE(Form1->Memo1->text(), QStringLiteral("da non tagliare\r\n"));
        QVERIFY(platform::fakes::record().clipboardTexts.isEmpty());
    }

    void fewerGroupsSelectTheFirst() {
        writeSettings(groupNames(6), quietSettings());
        startProgram();
        // The sixth of six groups: index 5 does not exist in the list of three written next, so
        // the selection has to go back to 0.
        Form1->RadioGroup1->setItemIndex(5);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Gruppo 6 "));
        writeSettings({QStringLiteral("Uno"), QStringLiteral("Due"), QStringLiteral("Tre")},
                      quietSettings());
        // The new list is read from disk by this call; writing the file alone changes nothing in
        // the running window.
        Form1->ApplySettings();
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->RadioGroup1->columns(), 3);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Uno "));
    }

    // Applying settings keeps a selection that is still valid and reads its notes file again, so
    // text that exists only in the editor gives way to the text of the file.
    void applyingSettingsRereadsTheGroup() {
        writeNotes(1, QStringLiteral("pw"), {QStringLiteral("dal file")});
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        // The password is already typed, so this change of group reads "dal file" into the editor.
        Form1->RadioGroup1->setItemIndex(1);
        Form1->Memo1->setText(QStringLiteral("modifica non salvata"));
        Form1->ApplySettings();
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 1);
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("dal file")});
    }

    void autoCloseFollowsTheSettings_data() {
        QTest::addColumn<bool>("autoClose");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void autoCloseFollowsTheSettings() {
        QFETCH(bool, autoClose);
        SysDataValues v = quietSettings();
        v.AutoClose = autoClose;
        // The tool tip is compared in both rows: it carries the seconds even when the box is
        // hidden.
        v.CloseSeconds = 75;
        writeSettings(defaultGroups(), v);
        startProgram();
        QCOMPARE(platform::isShown(Form1->CheckBox1), autoClose);
        QCOMPARE(Form1->CheckBox1->isChecked(), autoClose);
        QCOMPARE(platform::isShown(Form1->Label2), autoClose);
        QCOMPARE(Form1->CheckBox1->toolTip(),
                 QStringLiteral("Chiude la finestra dopo 75 secondi di inattivit\u00E0"));
    }

    void fontSizeFromTheSettings() {
        SysDataValues v = quietSettings();
        // Differs from the 8 that quietSettings() gives, so the value must have come from the
        // file.
        v.FontSize = 14;
        writeSettings(defaultGroups(), v);
        startProgram();
        QCOMPARE(Form1->Memo1->fontSize(), 14);
    }

    // Whatever fails during the start-up, the start-up runs to its end: the window the user gets
    // is set up as always, and the failure is reported once. A folder where the settings file
    // should be is no file at all: the first run's defaults, without a word.
    void startupFailureLeavesTheWindowSetUp_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reported"); // the file the error names; empty for none
        QTest::newRow("settings file is a folder") << "settings folder" << QString();
        QTest::newRow("settings file unreadable") << "settings loop" << kSettingsFile;
        QTest::newRow("information document too large to read")
            << "document too large" << QStringLiteral("InfoApp.rtf");
        QTest::newRow("information document is a folder") << "document folder" << QString();
        QTest::newRow("settings file unwritable at the unticked box")
            << "read-only folder" << kSettingsFile;
    }
    void startupFailureLeavesTheWindowSetUp() {
        QFETCH(QString, fault);
        QFETCH(QString, reported);
        SysDataValues v = quietSettings();
        // Makes the start-up reach the information window, where the faults of the document and of
        // the unticked box take place. The two settings faults never write v, so there the program
        // has no such setting to read.
        v.ShowInfo = true;
        if (fault == QLatin1String("settings folder")) {
            QVERIFY(QDir(programFolder()).mkdir(kSettingsFile));
        } else if (fault == QLatin1String("settings loop")) {
            // The link has its own name as its target, so opening it never reaches a file. Unlike
            // a folder, this is reported, because something is there that cannot be read.
            QVERIFY(QFile::link(kSettingsFile, filePath(kSettingsFile)));
        } else if (fault == QLatin1String("document folder")) {
            writeSettings(defaultGroups(), v);
            QVERIFY(QDir(programFolder()).mkdir(QStringLiteral("InfoApp.rtf")));
        } else if (fault == QLatin1String("document too large")) {
            writeSettings(defaultGroups(), v);
            copyInfoDocument();
            // Extends the copied document to 1 << 30 bytes, which is 1 GiB.
            QVERIFY(QFile::resize(filePath(QStringLiteral("InfoApp.rtf")), qint64{1} << 30));
        } else {
            writeSettings(defaultGroups(), v);
            copyInfoDocument();
            // startProgram() does not return while the information window is open, so the clicks
            // are queued beforehand and run in that window's event loop. Unticking the box makes
            // the program store the settings at once, in a folder that is read-only by then.
            QTimer::singleShot(0, Form4, [] {
                if (Form4->isModalShowing()) {
                    Form4->CheckBox1->changeChecked(false);
                    Form4->BitBtn2_Esci->click();
                }
            });
        }
        if (!reported.isEmpty())
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        {
            // The guard covers the start-up and ends with the block. The folder gets its mode back
            // inside the block, so that later steps and the removal of the folder work.
            std::unique_ptr<testing::PermissionsEnforced> enforced;
            if (fault == QLatin1String("read-only folder")) {
                QCOMPARE(::chmod(qPrintable(programFolder()), 0500), 0);
                enforced = std::make_unique<testing::PermissionsEnforced>();
            }
            startProgram();
            ::chmod(qPrintable(programFolder()), 0700);
        }

        const QStringList errors = shownErrors();
        if (reported.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'|')));
            // Holds for both silent rows: without a readable file the program falls back on this
            // text, and with the document fault the file was written with the same default groups.
            QCOMPARE(FormDatSys->text(), QString::fromUtf16(kDefaultGroupText));
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors.constFirst().contains(reported), qPrintable(errors.constFirst()));
        }
        // Every step ran: no tab header, the information page, nothing offered that needs a
        // password, "Mostra password" in the prompt's place, the window within its limits.
        QVERIFY(!Form1->TabSheet_Info->tabVisible());
        QVERIFY(!Form1->TabSheet_Dati->tabVisible());
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Info);
        // The casts give the list a single element type; a braced list of pointers to different
        // widget classes would not compile here.
        for (QWidget* hidden : {static_cast<QWidget*>(Form1->BitBtn1_Leggi),
                                static_cast<QWidget*>(Form1->BitBtn3_Salva),
                                static_cast<QWidget*>(Form1->SpeedButton1_Trova),
                                static_cast<QWidget*>(Form1->SpeedButton2_Succ),
                                static_cast<QWidget*>(Form1->BitBtn4_Nasc),
                                static_cast<QWidget*>(Form1->Label_Mostra),
                                static_cast<QWidget*>(Form1->Image_Badge[0])})
            QVERIFY2(!platform::isShown(hidden), qPrintable(hidden->objectName()));
        // With the prompt at (16, 7) this is the (16, 15) that firstStartWithoutSettingsFile()
        // expects.
        QCOMPARE(Form1->Label_Mostra->pos(), Form1->Label1_Pw->pos() + QPoint(0, 8));
        QCOMPARE(Form1->RadioGroup1->items(), defaultGroups());
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Personali "));
        // A lower limit, not an exact size, because some rows start from stored settings and
        // others from the defaults.
        QVERIFY(Form1->outerWidth() >= 651 && Form1->outerHeight() >= 502);
        QCOMPARE(Form1->focusWidget(), Form1->Edit1_Pw);
        QVERIFY(Form1->isVisible());
    }

    // The information window at start-up: unticking its box stores ShowInfo false at once,
    // and the next start shows no window.
    void infoWindowAtStartup_data() {
        QTest::addColumn<bool>("untick");
        QTest::newRow("box unticked") << true;
        QTest::newRow("box left ticked") << false;
    }
    void infoWindowAtStartup() {
        QFETCH(bool, untick);
        copyInfoDocument();
        SysDataValues v = quietSettings();
        v.ShowInfo = true;
        writeUntouchableSettings(defaultGroups(), v);
        const QByteArray before = fileBytes(kSettingsFile);

        bool shownWithBox = false;
        // Runs inside startProgram(), in the event loop of the information window, so the locals
        // captured by reference are still alive. If the window is not open, shownWithBox stays
        // false and the check after the start fails.
        QTimer::singleShot(0, Form4, [&] {
            if (!Form4->isModalShowing())
                return;
            shownWithBox = platform::isShown(Form4->CheckBox1) && Form4->CheckBox1->isChecked();
            if (untick)
                Form4->CheckBox1->changeChecked(false);
            Form4->BitBtn2_Esci->click();
        });
        // Closes the window if the first timer did not, so that a mistake ends in a failed check
        // and not in a test that hangs. Form4 is the context object, so the timer dies with that
        // window and cannot reach the one created later.
        QTimer::singleShot(5000, Form4, [] {
            if (Form4->isModalShowing())
                Form4->close();
        });
        startProgram();
        QVERIFY(shownWithBox);
        QCOMPARE(SysData.ShowInfo, !untick);
        if (!untick) {
            // Left ticked, the box gives no reason to write, and the LF breaks of the file are
            // still there.
            QCOMPARE(fileBytes(kSettingsFile), before);
            return;
        }
        // The default of -1 makes a list that is too short fail the comparison instead of passing
        // as 0.
        QCOMPARE(storedValues(fileBytes(kSettingsFile)).value(ShowInfoAt, -1), 0);
        // The next start opens no information window.
        destroyWindows();
        // Stands for a new run of the program: the old windows go first, then the shared variables
        // are reset, then new windows are made. The files in the folder stay, so the stored
        // ShowInfo is what decides.
        resetSharedState();
        createWindows();
        bool shownAgain = false;
        // Form4 is a new window now, so it needs a timer of its own. Closing it here lets the
        // start-up finish, and the test fail, if it does open.
        QTimer::singleShot(0, Form4, [&] {
            shownAgain = Form4->isModalShowing();
            if (shownAgain)
                Form4->close();
        });
        startProgram();
        QVERIFY(!shownAgain);
    }
};

// Supplies main() for this test program, a separate one from the notes tests; the moc output below
// is needed for the Q_OBJECT class in this .cpp file.
QTEST_MAIN(MainStartupTest)
#include "main_startup_test.moc"
