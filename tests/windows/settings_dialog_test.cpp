// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog and the Personalizza command, driven end to end: the main window is
// started on a settings file, the command is started with its button, and the modal dialog is
// worked from inside its own event loop.

#include "ProgramFixture.h"

#include "core/Settings.h"
#include "platform/Layout.h"
#include "platform/TestSeams.h"
#include "windows/ApDatSys.h"
#include "windows/Vuvuzir.h"

#include <QDir>
#include <QLocale>
#include <QObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <limits>

using namespace sealbook;

namespace {

const QString kSettingsFile = QString::fromUtf16(kSettingsFileName);

// Runs an action inside the dialog's modal loop, once the command has shown it. Whatever the
// action leaves open is closed afterwards, so a failed check can never leave the test waiting.
// A dialog that never opens leaves the action unrun, and ran() says so (another window's loop,
// an error box say, is no place for it).
class InsideDialog final {
public:
    explicit InsideDialog(std::function<void()> action) : m_action(std::move(action)) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!FormDatSys->isModalShowing())
                return;
            m_ran = true;
            m_wasShowing = FormDatSys->isModalShowing() && FormDatSys->isVisible();
            m_action();
            // A closed dialog is hidden at once; its loop ends when control returns to it.
            if (FormDatSys->isVisible()) {
                m_leftOpen = true;
                FormDatSys->close();
            }
        });
        m_timer.start();
    }

    bool ran() const { return m_ran; }
    bool wasShowing() const { return m_wasShowing; }
    // The action ended without closing the dialog.
    bool leftOpen() const { return m_leftOpen; }

private:
    std::function<void()> m_action;
    QTimer m_timer;
    bool m_ran = false;
    bool m_wasShowing = false;
    bool m_leftOpen = false;
};

// The settings file as stored: the group lines before the marker, the nine values after it.
struct Stored {
    QStringList groups;
    bool hasMarker = false;
    SysDataValues values;
};

} // namespace

class SettingsDialogTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // Starts the Personalizza command as its button does; the action runs inside the dialog.
    // True when the dialog opened, ran the action without a failed check, and the action's
    // own "Salva" or "Annulla" closed it.
    [[nodiscard]] bool personalizza(const std::function<void()>& action) {
        InsideDialog inside(action);
        Form1->BitBtn5_Par->click();
        if (!inside.ran() || !inside.wasShowing()) {
            qWarning("the settings dialog did not open");
            return false;
        }
        if (inside.leftOpen()) {
            qWarning("the settings dialog stayed open");
            return false;
        }
        return !QTest::currentTestFailed() && !FormDatSys->isVisible();
    }

    Stored stored() const {
        Stored result;
        QStringList lines =
            QString::fromLatin1(fileBytes(kSettingsFile)).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        const qsizetype marker = lines.indexOf(QString::fromUtf16(GroupMarker));
        result.hasMarker = marker >= 0;
        result.groups = lines.mid(0, marker < 0 ? lines.size() : marker);
        if (marker < 0 || lines.size() != marker + 10)
            return result;
        auto at = [&](int k) { return lines[marker + k].toInt(); };
        result.values =
            SysDataValues{at(1) != 0, at(2), at(3), at(4), at(5), at(6), at(7) != 0, at(8), at(9)};
        return result;
    }

    QStringList groupItems() const { return Form1->RadioGroup1->items(); }

    // Puts a folder where the settings file is, the surest way to make it unreadable and
    // unwritable: permission bits do not stop a test that runs as root.
    void settingsFileBecomesFolder() const {
        QVERIFY(QFile::remove(filePath(kSettingsFile)));
        QVERIFY(QDir(programFolder()).mkdir(kSettingsFile));
    }

    // A symbolic link to itself: no read gets through, whoever runs the test.
    void settingsFileBecomesUnreadable() const {
        QVERIFY(QFile::remove(filePath(kSettingsFile)));
        QVERIFY(QFile::link(kSettingsFile, filePath(kSettingsFile)));
    }

    static bool errorNamesSettingsFile() {
        const QStringList errors = shownErrors();
        return errors.size() == 1 && errors.first().contains(kSettingsFile);
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void layoutAsDesigned() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();

        QCOMPARE(FormDatSys->caption(), QStringLiteral("Personalizza"));
        QCOMPARE(FormDatSys->clientSize(), QSize(397, 328));
        const Qt::WindowFlags flags = FormDatSys->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

        // The four bands from top to bottom, the group editor taking what the others leave.
        QCOMPARE(FormDatSys->Panel2->geometry(), QRect(0, 0, 397, 25));
        QCOMPARE(FormDatSys->Memo1->geometry(), QRect(0, 25, 397, 203));
        QCOMPARE(FormDatSys->Panel3->geometry(), QRect(0, 228, 397, 55));
        QCOMPARE(FormDatSys->Panel1->geometry(), QRect(0, 283, 397, 45));
        QCOMPARE(FormDatSys->panel2Caption(),
                 QStringLiteral("Elencare i gruppi in cui suddividere gli appunti"));

        QCOMPARE(FormDatSys->SpinEdit1->geometry().topLeft(), QPoint(141, 6));
        QCOMPARE(FormDatSys->SpinEdit1->width(), 65);
        QCOMPARE(FormDatSys->Label1->pos(), QPoint(210, 10));
        QCOMPARE(FormDatSys->Label4->pos(), QPoint(354, 9));
        QCOMPARE(FormDatSys->Label5->pos(), QPoint(354, 33));
        // The sentence reads in one line: the check box ends before the spin box starts.
        QVERIFY(FormDatSys->CheckBox1->geometry().right() < 141);
        QVERIFY(FormDatSys->Memo1->wordWrap());
        QCOMPARE(FormDatSys->BitBtn1_Salva->geometry(), QRect(18, 9, 75, 25));
        QCOMPARE(FormDatSys->BitBtn3_Ripr->geometry(), QRect(165, 9, 75, 25));
        QCOMPARE(FormDatSys->BitBtn2_Esci->geometry(), QRect(305, 9, 73, 25));
        QCOMPARE(
            FormDatSys->BitBtn3_Ripr->toolTip(),
            QStringLiteral("Ripristina i parametri di default presenti all\u2019installazione"));
        for (auto* button :
             {FormDatSys->BitBtn1_Salva, FormDatSys->BitBtn3_Ripr, FormDatSys->BitBtn2_Esci})
            QVERIFY2(!button->icon().isNull(), qPrintable(button->caption()));

        QVERIFY(personalizza([] {
            // Centred over the main window.
            const QPoint mainCentre = Form1->outerGeometry().center();
            const QPoint dialogCentre = FormDatSys->outerGeometry().center();
            QVERIFY((mainCentre - dialogCentre).manhattanLength() <= 2);

            // Wider and taller: the editor grows, "Annulla" follows the right edge, the
            // other buttons and the bands' heights stay.
            const QSize client = FormDatSys->clientSize();
            FormDatSys->setClientSize(client.width() + 100, client.height() + 60);
            QTRY_COMPARE(FormDatSys->Memo1->geometry(), QRect(0, 25, 497, 263));
            QCOMPARE(FormDatSys->Panel1->geometry(), QRect(0, 343, 497, 45));
            QCOMPARE(FormDatSys->BitBtn2_Esci->geometry(), QRect(405, 9, 73, 25));
            QCOMPARE(FormDatSys->BitBtn1_Salva->geometry(), QRect(18, 9, 75, 25));
            FormDatSys->BitBtn2_Esci->click();
        }));
    }

    void delaySavedAsItReads_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::int32_t>("expected");
        QTest::addColumn<int>("beeps");
        const QString separator = QLocale().decimalPoint();
        QTest::newRow("zero") << QStringLiteral("0") << 0 << 0;
        QTest::newRow("negative") << QStringLiteral("-25") << -25 << 0;
        QTest::newRow("large") << QStringLiteral("86400") << 86400 << 0;
        QTest::newRow("decimal separator reads 0")
            << QStringLiteral("12") + separator + QStringLiteral("5") << 0 << 0;
        QTest::newRow("empty reads 0") << QString() << 0 << 0;
        QTest::newRow("letters refused") << QStringLiteral("4a2") << 42 << 1;
    }

    void delaySavedAsItReads() {
        QFETCH(QString, typed);
        QFETCH(std::int32_t, expected);
        QFETCH(int, beeps);
        SysDataValues before = quietSettings();
        before.CloseSeconds = 300;
        writeSettings(defaultGroups(), before);
        startProgram();

        QVERIFY(personalizza([&] {
            QCOMPARE(FormDatSys->SpinEdit1->number(), 300);
            FormDatSys->SpinEdit1->selectAll();
            if (typed.isEmpty())
                QTest::keyClick(FormDatSys->SpinEdit1, Qt::Key_Backspace);
            else
                QTest::keyClicks(FormDatSys->SpinEdit1, typed);
            FormDatSys->BitBtn1_Salva->click();
        }));

        QVERIFY(SettingsSaved);
        QCOMPARE(platform::fakes::record().beeps, beeps);
        QCOMPARE(SysData.CloseSeconds, expected);
        QCOMPARE(stored().values.CloseSeconds, expected);
        QCOMPARE(
            Form1->CheckBox1->toolTip(),
            QStringLiteral("Chiude la finestra dopo %1 secondi di inattivit\u00e0").arg(expected));
    }

    void zoomLinks_data() {
        QTest::addColumn<std::int32_t>("stored");
        QTest::addColumn<int>("plusClicks");
        QTest::addColumn<int>("minusClicks");
        QTest::addColumn<std::int32_t>("expected");
        QTest::newRow("minus at 8 stays 8") << 8 << 0 << 1 << 8;
        QTest::newRow("minus below 8 stays") << 6 << 0 << 2 << 6;
        QTest::newRow("minus shrinks down to 8") << 10 << 0 << 3 << 8;
        QTest::newRow("plus keeps growing") << 8 << 5 << 0 << 13;
        QTest::newRow("plus then minus") << 9 << 2 << 1 << 10;
    }

    void zoomLinks() {
        QFETCH(std::int32_t, stored);
        QFETCH(int, plusClicks);
        QFETCH(int, minusClicks);
        QFETCH(std::int32_t, expected);
        SysDataValues before = quietSettings();
        before.FontSize = stored;
        writeSettings(defaultGroups(), before);
        startProgram();

        QVERIFY(personalizza([&] {
            QCOMPARE(FormDatSys->Memo1->fontSize(), stored);
            for (int i = 0; i < plusClicks; ++i)
                QTest::mouseClick(FormDatSys->Label4, Qt::LeftButton);
            for (int i = 0; i < minusClicks; ++i)
                QTest::mouseClick(FormDatSys->Label5, Qt::LeftButton);
            QCOMPARE(FormDatSys->Memo1->fontSize(), expected);
            FormDatSys->BitBtn1_Salva->click();
        }));

        // Through "Salva" the size reaches the stored settings and the notes editor.
        QCOMPARE(SysData.FontSize, expected);
        QCOMPARE(this->stored().values.FontSize, expected);
        QCOMPARE(Form1->Memo1->fontSize(), expected);
    }

    void zoomPlusStopsAtLargestSize() {
        // A hand-edited file can hold the largest size; "zoom +" must not wrap it round.
        const std::int32_t largest = std::numeric_limits<std::int32_t>::max();
        FormDatSys->Memo1->setFontSize(largest);
        FormDatSys->Label4Click();
        QCOMPARE(FormDatSys->Memo1->fontSize(), largest);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Annulla") << false;
        QTest::newRow("close box") << true;
    }

    // Nor does the close of the main window that follows, when it writes the settings file for
    // a geometry of its own: a cancelled edit of the groups never reaches the file.
    void cancelChangesNothing() {
        QFETCH(bool, closeBox);
        SysDataValues before = quietSettings();
        before.AutoClose = true;
        before.CloseSeconds = 60;
        before.FontSize = 11;
        before.FormLeft = -5; // start-up moves the window to 0, so the close writes the file
        const QStringList groups{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                 QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
        writeSettings(groups, before);
        startProgram();
        const QByteArray fileBefore = fileBytes(kSettingsFile);
        const SysDataValues memoryBefore = SysData;

        QVERIFY(personalizza([&] {
            FormDatSys->BitBtn3_Ripr->click();
            // "Ripristina" restores the defaults in the dialog only.
            QCOMPARE(FormDatSys->text(), QString::fromUtf16(kDefaultGroupText));
            QVERIFY(FormDatSys->CheckBox1->isChecked());
            QCOMPARE(FormDatSys->SpinEdit1->number(), 180);
            QVERIFY(FormDatSys->CheckBox2->isChecked());
            QCOMPARE(FormDatSys->Memo1->fontSize(), 11);
            QCOMPARE(fileBytes(kSettingsFile), fileBefore);
            if (closeBox)
                QVERIFY(FormDatSys->close());
            else
                FormDatSys->BitBtn2_Esci->click();
        }));

        QVERIFY(!SettingsSaved);
        QCOMPARE(fileBytes(kSettingsFile), fileBefore);
        QVERIFY(SysData == memoryBefore);
        QCOMPARE(groupItems(), groups);
        QCOMPARE(Form1->Memo1->fontSize(), 11);
        QVERIFY(Form1->CheckBox1->isChecked());
        // The group editor holds what it held when the dialog opened.
        QCOMPARE(FormDatSys->Memo1->lines(), groups);

        QVERIFY(Form1->close());
        const Stored after = stored();
        QCOMPARE(after.groups, groups);
        QCOMPARE(after.values.FormLeft, 0);
        QCOMPARE(after.values.CloseSeconds, 60);
    }

    void cancelledEditReloadedAtNextOpening() {
        writeSettings({QStringLiteral("Uno"), QStringLiteral("Due")}, quietSettings());
        startProgram();

        QVERIFY(personalizza([] {
            FormDatSys->Memo1->selectAll();
            QTest::keyClicks(FormDatSys->Memo1, QStringLiteral("Tre"));
            // No button is the default one: Enter starts a new group line.
            QTest::keyClick(FormDatSys->Memo1, Qt::Key_Return);
            QTest::keyClicks(FormDatSys->Memo1, QStringLiteral("Quattro"));
            QVERIFY(FormDatSys->isVisible());
            FormDatSys->BitBtn2_Esci->click();
        }));
        QCOMPARE(FormDatSys->text(), QStringLiteral("Uno\r\nDue\r\n"));

        QVERIFY(personalizza([] {
            QCOMPARE(FormDatSys->Memo1->lines(),
                     QStringList({QStringLiteral("Uno"), QStringLiteral("Due")}));
            FormDatSys->BitBtn2_Esci->click();
        }));
        QCOMPARE(groupItems(), QStringList({QStringLiteral("Uno"), QStringLiteral("Due")}));
    }

    void emptyGroupListSavedGivesDefaults() {
        writeSettings({QStringLiteral("Uno"), QStringLiteral("Due")}, quietSettings());
        startProgram();

        QVERIFY(personalizza([] {
            FormDatSys->Memo1->selectAll();
            QTest::keyClick(FormDatSys->Memo1, Qt::Key_Delete);
            QCOMPARE(FormDatSys->Memo1->lineCount(), 0);
            FormDatSys->BitBtn1_Salva->click();
        }));

        QVERIFY(SettingsSaved);
        const Stored file = stored();
        QVERIFY(file.hasMarker);
        QVERIFY(file.groups.isEmpty());
        QCOMPARE(FormDatSys->text(), QString::fromUtf16(kDefaultGroupText));
        QCOMPARE(groupItems(), defaultGroups());
        QCOMPARE(Form1->RadioGroup1->columns(), 4);
    }

    void fewerGroupsSelectTheFirst() {
        const QStringList six{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                              QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
        writeSettings(six, quietSettings());
        startProgram();
        Form1->RadioGroup1->setItemIndex(5);

        QVERIFY(personalizza([] {
            FormDatSys->setText(QStringLiteral("Uno\r\nDue\r\nTre\r\n"));
            FormDatSys->BitBtn1_Salva->click();
        }));

        QCOMPARE(stored().groups, QStringList({QStringLiteral("Uno"), QStringLiteral("Due"),
                                               QStringLiteral("Tre")}));
        QCOMPARE(groupItems(), stored().groups);
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 0);
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Uno "));
    }

    void saveKeepsGeometryOfTheFile() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        // Another copy of the program rewrote the file, and this window was moved and its
        // bottom panel dragged: "Salva" stores what the file held when the dialog opened.
        SysDataValues onDisk = quietSettings();
        onDisk.FormTop = 40;
        onDisk.FormLeft = 60;
        onDisk.FormWidth = 800;
        onDisk.FormHeight = 600;
        onDisk.PanelHeight = 150;
        writeSettings(defaultGroups(), onDisk);
        Form1->setOuterGeometry(QRect(200, 150, 760, 580));
        Form1->Splitter1->dragBy(-30);

        QVERIFY(personalizza([] {
            FormDatSys->CheckBox2->changeChecked(true);
            FormDatSys->BitBtn1_Salva->click();
        }));

        SysDataValues expected = onDisk;
        expected.ShowInfo = true;
        QVERIFY(stored().values == expected);
        QVERIFY(SysData == expected);
    }

    void countHeldWhileOpen_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("saved") << true;
        QTest::newRow("cancelled") << false;
    }

    void countHeldWhileOpen() {
        QFETCH(bool, save);
        // A delay of 0 closes the main window at the first counting tick.
        SysDataValues settings = quietSettings();
        settings.AutoClose = true;
        settings.CloseSeconds = 0;
        writeSettings(defaultGroups(), settings);
        startProgram();
        QVERIFY(Form1->CheckBox1->isChecked());
        IdleSeconds = 37;

        QVERIFY(personalizza([&] {
            QCOMPARE(IdleSeconds, -300);
            for (int i = 0; i < 3; ++i)
                Form1->Timer1->tick();
            QCOMPARE(IdleSeconds, -300);
            QVERIFY(Form1->isVisible());
            QVERIFY(FormDatSys->isVisible());
            if (save)
                FormDatSys->BitBtn1_Salva->click();
            else
                FormDatSys->BitBtn2_Esci->click();
        }));

        QCOMPARE(SettingsSaved, save);
        QCOMPARE(IdleSeconds, 0);
        QVERIFY(Form1->isVisible());
    }

    void unwritableFileKeepsDialogOpen() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();

        QVERIFY(personalizza([this] {
            settingsFileBecomesFolder();
            FormDatSys->SpinEdit1->setNumber(55);
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
            FormDatSys->BitBtn1_Salva->click();

            QVERIFY(FormDatSys->isVisible());
            QVERIFY(!SettingsSaved);
            QVERIFY2(errorNamesSettingsFile(), qPrintable(shownErrors().join(u'|')));
            // The values went to memory before the write failed.
            QCOMPARE(SysData.CloseSeconds, 55);
            QCOMPARE(IdleSeconds, -300);

            // Once the way is clear again, a second "Salva" stores the values and ends it.
            QVERIFY(QDir(programFolder()).rmdir(kSettingsFile));
            FormDatSys->BitBtn1_Salva->click();
        }));

        QVERIFY(SettingsSaved);
        QCOMPARE(shownErrors().size(), 1);
        QCOMPARE(stored().values.CloseSeconds, 55);
        QCOMPARE(IdleSeconds, 0);
    }

    // The values that went to memory before the failed write go back with "Annulla", so the
    // delay the user gave up on does not run the timer, nor reach the file at the next close.
    void unwritableFileThenCancel() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        const SysDataValues memoryBefore = SysData;

        QVERIFY(personalizza([this] {
            settingsFileBecomesFolder();
            FormDatSys->CheckBox1->changeChecked(true);
            FormDatSys->SpinEdit1->setNumber(5);
            FormDatSys->Memo1->setText(QStringLiteral("Solo\r\n"));
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
            FormDatSys->BitBtn1_Salva->click();
            QVERIFY(FormDatSys->isVisible());
            FormDatSys->BitBtn2_Esci->click();
        }));

        QVERIFY(!SettingsSaved);
        QVERIFY(errorNamesSettingsFile());
        QCOMPARE(IdleSeconds, 0);
        QVERIFY(SysData == memoryBefore);
        QCOMPARE(FormDatSys->Memo1->lines(), defaultGroups());
    }

    void unreadableFileEndsTheCommand() {
        SysDataValues settings = quietSettings();
        settings.AutoClose = true;
        writeSettings(defaultGroups(), settings);
        startProgram();
        QVERIFY(platform::isShown(Form1->CheckBox1));
        settingsFileBecomesUnreadable();
        const QString groupsBefore = FormDatSys->text();
        IdleSeconds = 12;
        // Were UpdateControls to run, it would hide "Auto" now.
        SysData.AutoClose = false;

        InsideDialog inside([] {});
        platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        Form1->BitBtn5_Par->click();

        QVERIFY(!inside.ran());
        QVERIFY(!FormDatSys->isVisible());
        QVERIFY(!SettingsSaved);
        QVERIFY2(errorNamesSettingsFile(), qPrintable(shownErrors().join(u'|')));
        QCOMPARE(IdleSeconds, -300);
        QVERIFY(platform::isShown(Form1->CheckBox1));
        QCOMPARE(FormDatSys->text(), groupsBefore);
    }

    void saveWithPasswordRereadsTheGroup() {
        writeSettings(defaultGroups(), quietSettings());
        writeNotes(1, QStringLiteral("segreto"), {QStringLiteral("prima")});
        startProgram();
        Form1->RadioGroup1->setItemIndex(1);
        Form1->Edit1_Pw->changeText(QStringLiteral("segreto"));
        Form1->BitBtn1_Leggi->click();
        QCOMPARE(Form1->Memo1->lines(), QStringList({QStringLiteral("prima")}));
        Form1->Memo1->setText(QStringLiteral("modificata e non salvata"));
        // Changed behind the program's back, so the editor shows whether it was read again.
        writeNotes(1, QStringLiteral("segreto"), {QStringLiteral("seconda")});

        QVERIFY(personalizza([] { FormDatSys->BitBtn1_Salva->click(); }));

        QCOMPARE(Form1->RadioGroup1->itemIndex(), 1);
        QCOMPARE(Form1->Memo1->lines(), QStringList({QStringLiteral("seconda")}));
        QVERIFY(ReadOk);
    }
};

QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
