// SPDX-License-Identifier: GPL-3.0-or-later
// The control state rules of the main window: which commands are shown and enabled in each
// situation, the page switch, zoom, copy, "Mostra password" and the "Auto" box.

#include "ProgramFixture.h"

#include "platform/Application.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"

#include <QTest>

#include <limits>

using namespace sealbook;

namespace {

// The first five values and the last are each reached by driving the real window from a fresh
// start; the switch in situations() holds the steps for each one. A new value needs a case there
// and a row in situations_data().
enum class Situation {
    Started,
    PasswordTyped,
    ReadSucceeded,
    NoNotesFile,
    ReadFailed,
    AfterSave,
    PasswordEmptiedAfterRead,
};

// The page expected in front. One value drives several checks in situations(): NotesShown, the
// active tab, the zoom labels and the zoom menu.
enum class Page { Info, Notes };

} // namespace

// QObject has to stay the first base, because moc requires it in a class with several. QtTest runs
// the private slots as tests, and a slot ending in _data supplies the rows for the one it is named
// after.
class MainStateTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // Settings are written before the program starts, so the window comes up with them already in
    // force; autoBox() relies on this to find the box checked.
    void start(bool autoClose = false) {
        SysDataValues v = quietSettings();
        v.AutoClose = autoClose;
        writeSettings(defaultGroups(), v);
        startProgram();
    }
    static bool shown(const QWidget* w) { return platform::isShown(w); }

private slots:
    // QtTest calls init() and cleanup() around each test function and also around each data row,
    // so a row starts with a newly set up program. cleanup() runs after a failed check too.
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    // The columns group controls that must change together: leggiSalva stands for two buttons and
    // two menu items. salvaEnabled is separate because Salva can be shown yet disabled.
    void situations_data() {
        QTest::addColumn<Situation>("situation");
        QTest::addColumn<bool>("leggiSalva");
        QTest::addColumn<bool>("salvaEnabled");
        QTest::addColumn<bool>("finders"); // Trova, Successivo, Nascondi, copy
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("mostra");
        QTest::addColumn<Page>("page");
        QTest::newRow("after start-up, password field empty")
            << Situation::Started << false << false << false << true << false << Page::Info;
        QTest::newRow("password typed, nothing read")
            << Situation::PasswordTyped << true << false << false << true << false << Page::Info;
        QTest::newRow("read succeeded")
            << Situation::ReadSucceeded << true << true << true << false << true << Page::Notes;
        // Missing notes still open the notes page with Salva enabled, as a successful read does,
        // but the password prompt stays and "Mostra password" is not offered.
        QTest::newRow("read found no notes file")
            << Situation::NoNotesFile << true << true << true << true << false << Page::Notes;
        // A failed read also switches to the notes page, so the page alone does not tell success
        // from failure; Salva stays disabled and the finders stay hidden.
        QTest::newRow("read failed")
            << Situation::ReadFailed << true << false << false << true << false << Page::Notes;
        // Saving returns to the information page and disables Salva without hiding it. The prompt
        // stays hidden, so "Mostra password" is still offered.
        QTest::newRow("after a save")
            << Situation::AfterSave << true << false << false << false << true << Page::Info;
        // The enabled flag is independent of visibility: emptying the password hides Salva but
        // leaves its flag set from the earlier read.
        QTest::newRow("password emptied after Mostra password")
            << Situation::PasswordEmptiedAfterRead << false << true << false << true << false
            << Page::Notes;
    }
    void situations() {
        QFETCH(Situation, situation);
        QFETCH(bool, leggiSalva);
        QFETCH(bool, salvaEnabled);
        QFETCH(bool, finders);
        QFETCH(bool, prompt);
        QFETCH(bool, mostra);
        QFETCH(Page, page);

        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        start();
        // Types into the password field and presses F2 there, so reading goes through the shortcut
        // and not the button. The typed text is added to what the field holds, which is nothing at
        // this point.
        const auto read = [](const QString& password) {
            QTest::keyClicks(Form1->Edit1_Pw, password);
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F2);
        };
        switch (situation) {
        case Situation::Started:
            break;
        case Situation::PasswordTyped:
            QTest::keyClicks(Form1->Edit1_Pw, QStringLiteral("p"));
            break;
        case Situation::ReadSucceeded:
            read(QStringLiteral("pw"));
            break;
        case Situation::NoNotesFile:
            // Notes were written for index 0 only, so the same password at index 3 finds no file.
            // The choice must come before the read.
            Form1->RadioGroup1->setItemIndex(3);
            read(QStringLiteral("pw"));
            break;
        case Situation::ReadFailed:
            read(QStringLiteral("nope"));
            break;
        case Situation::AfterSave:
            read(QStringLiteral("pw"));
            Form1->BitBtn3_Salva->click();
            break;
        case Situation::PasswordEmptiedAfterRead:
            read(QStringLiteral("pw"));
            // The read has hidden the password field; this click brings it back, still filled,
            // before the next step empties it.
            QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
            Form1->Edit1_Pw->changeText(QString());
            break;
        }

        QCOMPARE(shown(Form1->BitBtn1_Leggi), leggiSalva);
        QCOMPARE(shown(Form1->BitBtn3_Salva), leggiSalva);
        QCOMPARE(Form1->Leggi1->isVisible(), leggiSalva);
        QCOMPARE(Form1->Salva1->isVisible(), leggiSalva);
        QCOMPARE(platform::isEnabledFlag(Form1->BitBtn3_Salva), salvaEnabled);
        QCOMPARE(Form1->Salva1->isEnabledFlag(), salvaEnabled);
        // The casts give the braced list one element type, which the loop needs to deduce it. The
        // object name goes in the message because the failing line would be the same for all four
        // widgets.
        for (QWidget* w : {static_cast<QWidget*>(Form1->SpeedButton1_Trova),
                           static_cast<QWidget*>(Form1->SpeedButton2_Succ),
                           static_cast<QWidget*>(Form1->BitBtn4_Nasc),
                           static_cast<QWidget*>(Form1->BitBtn_copy)})
            QVERIFY2(shown(w) == finders, qPrintable(w->objectName()));
        for (QAction* a : {static_cast<QAction*>(Form1->rova1), static_cast<QAction*>(Form1->rova2),
                           static_cast<QAction*>(Form1->rovasuccessivo1),
                           static_cast<QAction*>(Form1->Nascondi1),
                           static_cast<QAction*>(Form1->Copianegliappunti1)})
            QVERIFY2(a->isVisible() == finders, qPrintable(a->text()));
        QCOMPARE(shown(Form1->Label1_Pw), prompt);
        QCOMPARE(shown(Form1->Edit1_Pw), prompt);
        QCOMPARE(shown(Form1->Label_Mostra), mostra);
        const bool notes = page == Page::Notes;
        QCOMPARE(NotesShown, notes);
        QCOMPARE(Form1->PageControl1->activePage(),
                 notes ? Form1->TabSheet_Dati : Form1->TabSheet_Info);
        // The zoom labels and their menu go with the notes page.
        QCOMPARE(shown(Form1->Label4), notes);
        QCOMPARE(shown(Form1->Label5), notes);
        QCOMPARE(Form1->Visualizza1->isVisible(), notes);
        // Always there.
        QVERIFY(shown(Form1->BitBtn5_Par));
        QVERIFY(shown(Form1->SpeedButton3_Help));
        QVERIFY(shown(Form1->BitBtn2_Chiudi));
        QVERIFY(Form1->Personalizza1->isVisible());
        QVERIFY(Form1->Visualizzainformazioni1->isVisible());
        QVERIFY(Form1->Esci1->isVisible());
    }

    void typingAndDeletingThePassword() {
        start();
        // An arbitrary nonzero count, so that a reset by the key presses would show up in the
        // check below.
        IdleSeconds = 21;
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_A);
        QVERIFY(shown(Form1->BitBtn1_Leggi));
        QVERIFY(shown(Form1->BitBtn3_Salva));
        QVERIFY(!platform::isEnabledFlag(Form1->BitBtn3_Salva));
        QVERIFY(Form1->Leggi1->isVisible());
        QVERIFY(Form1->Salva1->isVisible());
        // The single typed character is removed, which leaves the field empty and must hide both
        // commands again.
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_Backspace);
        QVERIFY(!shown(Form1->BitBtn1_Leggi));
        QVERIFY(!shown(Form1->BitBtn3_Salva));
        QVERIFY(!Form1->Leggi1->isVisible());
        QCOMPARE(IdleSeconds, 21);
        // The password field shows stars, not the text.
        QCOMPARE(Form1->Edit1_Pw->passwordChar(), QLatin1Char('*'));
    }

    void autoBox() {
        start(true);
        QVERIFY(shown(Form1->CheckBox1));
        QVERIFY(Form1->CheckBox1->isChecked());
        QVERIFY(shown(Form1->Label2));
        // Set to nonzero before each click, since the first click already leaves the count at 0
        // and a second reset would otherwise go unnoticed.
        IdleSeconds = 8;
        QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
        QVERIFY(!Form1->CheckBox1->isChecked());
        QVERIFY(shown(Form1->CheckBox1));
        QVERIFY(!shown(Form1->Label2));
        QCOMPARE(IdleSeconds, 0);
        IdleSeconds = 8;
        QTest::mouseClick(Form1->CheckBox1, Qt::LeftButton);
        QVERIFY(shown(Form1->Label2));
        QCOMPARE(IdleSeconds, 0);
    }

    // "from" is the size written to the settings file, not the size shown: the editor may bring it
    // into range first. For example, the lowest int is shown as MinFontSize, and one F6 then gives
    // MinFontSize + 1.
    void zoom_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("zoom - at 8 stays") << 8 << int(Qt::Key_F5) << 8;
        QTest::newRow("zoom - at 12") << 12 << int(Qt::Key_F5) << 11;
        // The lower stop of 8 applies to the shrink command, not to stored sizes: a stored 6 is
        // kept and not raised to 8.
        QTest::newRow("zoom - below 8 stays") << 6 << int(Qt::Key_F5) << 6;
        QTest::newRow("zoom + at 8") << 8 << int(Qt::Key_F6) << 9;
        QTest::newRow("zoom + has no limit") << 72 << int(Qt::Key_F6) << 73;
        // A hand-edited settings file can hold any size; the editor shows it within the sizes
        // it can show, and growing stops there.
        QTest::newRow("zoom + at the largest size stays")
            << MaxFontSize << int(Qt::Key_F6) << MaxFontSize;
        QTest::newRow("a stored 2147483647 shows the largest size")
            << std::numeric_limits<int>::max() << int(Qt::Key_F6) << MaxFontSize;
        QTest::newRow("a stored size below the smallest shows the smallest")
            << std::numeric_limits<int>::min() << int(Qt::Key_F6) << MinFontSize + 1;
    }
    // The shortcuts work while the information page hides the zoom menu.
    void zoom() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, expected);
        SysDataValues v = quietSettings();
        v.FontSize = from;
        writeSettings(defaultGroups(), v);
        startProgram();
        QVERIFY(!Form1->Visualizza1->isVisible());
        IdleSeconds = 4;
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key(key));
        QCOMPARE(Form1->Memo1->fontSize(), expected);
        // Checks the font really in use as well as the reported point size, so the two cannot
        // drift apart.
        QCOMPARE(Form1->Memo1->font().pixelSize(), platform::pixelsFromPoints(expected));
        // Neither zooming nor limiting the size is written back to the settings in memory. With 12
        // stored, F5 shows 11 while SysData.FontSize remains 12.
        QCOMPARE(SysData.FontSize, from);
        QCOMPARE(IdleSeconds, 4);
        // The labels do the same as the menu.
        Form1->ShowNotesPage(true);
        // Label4 grows and Label5 shrinks. Both are hidden on the information page, hence the
        // switch to the notes page first.
        QTest::mouseClick(key == Qt::Key_F6 ? Form1->Label4 : Form1->Label5, Qt::LeftButton);
        // Expected size after a second step in the same direction, with the same stops. From 12,
        // F5 gave 11 and the label gives 10; from 8 both leave 8; at MaxFontSize growing changes
        // nothing.
        const int again = key == Qt::Key_F6 ? (expected < MaxFontSize ? expected + 1 : expected)
                          : expected > 8    ? expected - 1
                                            : expected;
        QCOMPARE(Form1->Memo1->fontSize(), again);
    }

    void nascondiSwitchesPages() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        start();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        QCOMPARE(Form1->BitBtn4_Nasc->caption(), QStringLiteral("Nascondi"));
        Form1->BitBtn4_Nasc->click();
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Info);
        QCOMPARE(Form1->BitBtn4_Nasc->caption(), QStringLiteral("Visualizza"));
        // Only the button's caption follows the page; the menu item reads "Nascondi" in both
        // states.
        QCOMPARE(Form1->Nascondi1->caption(), QStringLiteral("Nascondi"));
        // The key is sent to the password field although the read has hidden it; F8 then undoes
        // what the button did.
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F8);
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Dati);
        QCOMPARE(Form1->BitBtn4_Nasc->caption(), QStringLiteral("Nascondi"));
        QCOMPARE(Form1->Nascondi1->caption(), QStringLiteral("Nascondi"));
    }

    // F8 works while its item is hidden: before anything was read it shows the empty notes.
    void f8BeforeAnythingWasRead() {
        start();
        QVERIFY(!Form1->Nascondi1->isVisible());
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F8);
        QVERIFY(NotesShown);
        QCOMPARE(Form1->PageControl1->activePage(), Form1->TabSheet_Dati);
        QVERIFY(Form1->Memo1->text().isEmpty());
        QVERIFY(shown(Form1->Label4));
        QVERIFY(shown(Form1->Label5));
        QVERIFY(Form1->Visualizza1->isVisible());
    }

    void copyTheSelection_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing selected") << 3 << 0 << QString();
        // The offsets count a line break as two.
        QTest::newRow("across a line break") << 3 << 5 << QStringLiteral("a\r\nbe");
        // The third line begins at 12, after two words of four characters and two breaks of two.
        // The copy must not turn the special space into a plain one.
        QTest::newRow("non-breaking space kept") << 12 << 3 << QStringLiteral("c\u00A0d");
    }
    void copyTheSelection() {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, expected);
        // The fetched variable named start hides the start() helper inside this function, so the
        // same two steps are written out here.
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
        Form1->Memo1->setText(QStringLiteral("alfa\r\nbeta\r\nc\u00A0d\r\n"));
        Form1->Memo1->setSelStart(start);
        Form1->Memo1->setSelLength(length);
        IdleSeconds = 6;
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F7);
        // Comparing the whole list also proves that the clipboard was written exactly once. With
        // nothing selected, one empty text is still expected, not an absent write.
        QCOMPARE(platform::fakes::record().clipboardTexts, QStringList{expected});
        QCOMPARE(IdleSeconds, 6);
    }

    void mostraPasswordShowsThePromptAgain() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        start();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        Form1->BitBtn1_Leggi->click();
        QVERIFY(!shown(Form1->Edit1_Pw));
        // Taken after the read and before the click, to show that bringing the prompt back does
        // not move the focus into it.
        QWidget* focus = Form1->focusWidget();
        QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
        QVERIFY(shown(Form1->Label1_Pw));
        QVERIFY(shown(Form1->Edit1_Pw));
        QVERIFY(!shown(Form1->Label_Mostra));
        QCOMPARE(Form1->Edit1_Pw->text(), QStringLiteral("pw"));
        QCOMPARE(Form1->focusWidget(), focus);
    }
};

// Supplies main() with the application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file; without it the meta-object code
// would be missing at link time.
QTEST_MAIN(MainStateTest)
#include "main_state_test.moc"
