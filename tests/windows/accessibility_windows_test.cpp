// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader and a keyboard-only user get from the windows: names for every control
// (hints stay descriptions), the window roles, the wrong password told on the password field, the
// countdown's fixed name, the group selector's arrow keys, "Mostra password" and the settings
// zoom links from the keyboard, and the information window left with Ctrl+Tab.

#include "ProgramFixture.h"

#include "platform/Accessibility.h"
#include "platform/rtf/RichView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace sealbook;

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object) {
    return accessible(object)->text(QAccessible::Name);
}

QString descriptionOf(QObject* object) {
    return accessible(object)->text(QAccessible::Description);
}

// Runs an action inside a modal form's loop once the form is the active window; whatever the
// action leaves open is closed afterwards, so a failed check never leaves the test waiting.
class InsideModal final {
public:
    InsideModal(platform::Form* form, std::function<void()> action)
        : m_form(form), m_action(std::move(action)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!m_form->isModalShowing() || !m_form->isActiveWindow()) {
                if (++m_waits < 500)
                    return;
            }
            m_timer.stop();
            m_ran = true;
            m_action();
            if (m_form->isVisible()) {
                m_leftOpen = true;
                m_form->close();
            }
        });
        m_timer.start();
    }
    bool ran() const { return m_ran; }
    bool leftOpen() const { return m_leftOpen; }

private:
    platform::Form* m_form;
    std::function<void()> m_action;
    QTimer m_timer;
    int m_waits = 0;
    bool m_ran = false;
    bool m_leftOpen = false;
};

} // namespace

class AccessibilityWindowsTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    void start(bool autoClose = false) {
        SysDataValues values = quietSettings();
        values.AutoClose = autoClose;
        values.CloseSeconds = 600;
        writeSettings(defaultGroups(), values);
        startProgram();
        Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form1));
    }
    static void read(const QString& password) {
        Form1->Edit1_Pw->changeText(password);
        Form1->BitBtn1_Leggi->click();
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    void unnamedControlsHaveNames_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("password field") << "Edit1_Pw"
                                        << "Inserire password";
        QTest::newRow("copy") << "BitBtn_copy"
                              << "Copia negli appunti";
        QTest::newRow("settings") << "BitBtn5_Par"
                                  << "Personalizza";
        QTest::newRow("information") << "SpeedButton3_Help"
                                     << "Informazioni";
        QTest::newRow("banner") << "Image1"
                                << "Sito di Officina Esempio Software";
        QTest::newRow("tile 1") << "Image_Tile1"
                                << "AgendaChiara";
        QTest::newRow("tile 5") << "Image_Tile5"
                                << "CalcoloOre";
        QTest::newRow("badge 3") << "Image_Badge3"
                                 << "FotoRiordina";
        QTest::newRow("group editor") << "FormDatSys.Memo1"
                                      << "Elencare i gruppi in cui suddividere gli appunti";
        QTest::newRow("delay") << "FormDatSys.SpinEdit1"
                               << "Secondi di inattivit\u00E0 prima della chiusura";
        QTest::newRow("information document") << "Form4.NuovoRichEdit"
                                              << "Informazioni sul programma";
    }
    void unnamedControlsHaveNames() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        start();
        QWidget* w = nullptr;
        if (control == u"FormDatSys.Memo1")
            w = FormDatSys->Memo1;
        else if (control == u"FormDatSys.SpinEdit1")
            w = FormDatSys->SpinEdit1;
        else if (control == u"Form4.NuovoRichEdit")
            w = Form4->NuovoRichEdit;
        else
            w = Form1->findChild<QWidget*>(control);
        QVERIFY(w != nullptr);
        QCOMPARE(nameOf(w), name);
        // Where there is a hint it stays the description.
        if (!w->toolTip().isEmpty())
            QCOMPARE(descriptionOf(w), w->toolTip());
    }

    // Every control a user can focus or press, in every window, has a name.
    void everyControlIsNamed() {
        start();
        auto prompt = std::make_unique<TFormLeggiNomeLink>();
        const QList<QWidget*> windows{Form1, FormDatSys, Form4, prompt.get()};
        int controls = 0;
        for (QWidget* window : windows) {
            for (QWidget* w : window->findChildren<QWidget*>()) {
                QAccessibleInterface* a = accessible(w);
                if (!a || w->isWindow() || w->objectName().startsWith(QLatin1String("qt_")))
                    continue;
                const bool focusable = w->focusPolicy() != Qt::NoFocus && !w->focusProxy();
                const bool pressable =
                    a->actionInterface() && a->actionInterface()->actionNames().contains(
                                                QAccessibleActionInterface::pressAction());
                if (!(focusable || pressable) || a->role() == QAccessible::ScrollBar ||
                    a->role() == QAccessible::PageTabList || a->role() == QAccessible::PageTab)
                    continue;
                ++controls;
                QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(),
                         qPrintable(QStringLiteral("%1 in %2 (%3) has no name")
                                        .arg(w->objectName(), window->windowTitle(),
                                             QString::fromLatin1(w->metaObject()->className()))));
            }
        }
        QVERIFY(controls >= 35);
    }

    void windowsAreAFrameAndDialogs() {
        start();
        QCOMPARE(accessible(Form1)->role(), QAccessible::Border); // AT-SPI's frame
        QCOMPARE(accessible(FormDatSys)->role(), QAccessible::Dialog);
        QCOMPARE(accessible(Form4)->role(), QAccessible::Dialog);
        TFormLeggiNomeLink prompt;
        QCOMPARE(accessible(&prompt)->role(), QAccessible::Dialog);
    }

    void wrongPasswordIsToldOnTheField() {
        writeNotes(0, QStringLiteral("giusta"), {QStringLiteral("nota")});
        start();
        QVERIFY(descriptionOf(Form1->Edit1_Pw).isEmpty());
        read(QStringLiteral("sbagliata"));
        QVERIFY(Form1->Edit1_Pw->hasFocus());
        QVERIFY2(descriptionOf(Form1->Edit1_Pw).contains(QStringLiteral("Password non corretta")),
                 qPrintable(descriptionOf(Form1->Edit1_Pw)));
        QVERIFY(descriptionOf(Form1->Edit1_Pw).contains(QStringLiteral("\"Leggi\"")));
        read(QStringLiteral("giusta"));
        QVERIFY(descriptionOf(Form1->Edit1_Pw).isEmpty());
        // A read that ends in an error box does not leave an old notice on the field.
        read(QStringLiteral("sbagliata"));
        QVERIFY(!descriptionOf(Form1->Edit1_Pw).isEmpty());
        QCOMPARE(::chmod(qPrintable(filePath(notesName(0))), 0), 0);
        {
            testing::PermissionsEnforced enforced;
            platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
            Form1->BitBtn1_Leggi->click();
        }
        QVERIFY(Form1->Memo1->text().isEmpty()); // the read did fail
        QVERIFY(descriptionOf(Form1->Edit1_Pw).isEmpty());
    }

    void countdownKeepsItsNameAndTellsTheSeconds() {
        start(true);
        QAccessibleInterface* a = accessible(Form1->Label2);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Secondi prima della chiusura"));
        QCOMPARE(a->text(QAccessible::Description), Form1->Label2->toolTip());
        IdleSeconds = 10;
        Form1->Timer1Timer();
        QCOMPARE(Form1->Label2->text(), QStringLiteral("-590"));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Secondi prima della chiusura"));
        QCOMPARE(a->valueInterface()->currentValue().toInt(), -590);
        Form1->Timer1Timer();
        QCOMPARE(a->valueInterface()->currentValue().toInt(), -589);
    }

    // The menu's names are the captions; the keys are the key bindings.
    void menuNamesAreTheCaptions() {
        start();
        QAccessibleInterface* file = accessible(Form1->File1->dropDown());
        QCOMPARE(file->child(0)->text(QAccessible::Name), QStringLiteral("Leggi"));
        QCOMPARE(file->child(0)->text(QAccessible::Accelerator), QStringLiteral("F2"));
        QCOMPARE(Form1->Esci1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
    }

    // Right from the selected group selects and reads the next one, as a click does.
    void arrowKeyReadsTheNextGroup() {
        writeNotes(1, QStringLiteral("pw"), {QStringLiteral("lavoro")});
        writeNotes(2, QStringLiteral("pw"), {QStringLiteral("casa")});
        start();
        Form1->Edit1_Pw->changeText(QStringLiteral("pw"));
        QRadioButton* first = Form1->RadioGroup1->button(0);
        first->setFocus();
        QTRY_VERIFY(first->hasFocus());
        QTest::keyClick(first, Qt::Key_Right);
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 1);
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("lavoro")});
        QVERIFY(Form1->Memo1->hasFocus()); // the read's own focus
        QCOMPARE(Form1->GroupBox1->caption(), QStringLiteral(" Lavoro "));
        QTest::keyClick(Form1->Memo1, Qt::Key_Tab);
        QVERIFY(Form1->RadioGroup1->button(1)->hasFocus()); // back at the selected group
        QTest::keyClick(Form1->RadioGroup1->button(1), Qt::Key_Right);
        QCOMPARE(Form1->RadioGroup1->itemIndex(), 2);
        QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("casa")});
    }

    // "Mostra password" after a good read, three ways. Alt+M and a screen reader's press also
    // take the focus into the password field, so that what the keyboard types next (say,
    // Ctrl+A and a new password) goes there and not over the notes; the mouse leaves the focus
    // where it was.
    void showPasswordFocus_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("intoTheField");
        QTest::newRow("Alt+M") << "key" << true;
        QTest::newRow("screen reader's press") << "press" << true;
        QTest::newRow("mouse click") << "click" << false;
    }
    void showPasswordFocus() {
        QFETCH(QString, how);
        QFETCH(bool, intoTheField);
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        start();
        read(QStringLiteral("pw"));
        QVERIFY(platform::isShown(Form1->Label_Mostra));
        QVERIFY(!platform::isShown(Form1->Edit1_Pw));
        QTRY_VERIFY(Form1->Memo1->hasFocus());
        if (how == u"key")
            QTest::keyClick(Form1->Memo1, Qt::Key_M, Qt::AltModifier);
        else if (how == u"press")
            accessible(Form1->Label_Mostra)
                ->actionInterface()
                ->doAction(QAccessibleActionInterface::pressAction());
        else
            QTest::mouseClick(Form1->Label_Mostra, Qt::LeftButton);
        QVERIFY(platform::isShown(Form1->Label1_Pw));
        QVERIFY(platform::isShown(Form1->Edit1_Pw));
        QVERIFY(!platform::isShown(Form1->Label_Mostra));
        QCOMPARE(Form1->Edit1_Pw->text(), QStringLiteral("pw"));
        QVERIFY(Form1->Memo1->lines() == QStringList{QStringLiteral("nota")}); // no 'm' typed
        QCOMPARE(Form1->Edit1_Pw->hasFocus(), intoTheField);
        QCOMPARE(Form1->Memo1->hasFocus(), !intoTheField);

        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(focused, QStringLiteral("nuova"));
        if (intoTheField) {
            QCOMPARE(Form1->Edit1_Pw->text(), QStringLiteral("nuova"));
            QCOMPARE(Form1->Memo1->lines(), QStringList{QStringLiteral("nota")});
        } else {
            QCOMPARE(Form1->Edit1_Pw->text(), QStringLiteral("pw"));
        }

        // Hidden again, the link's key does nothing.
        Form1->Edit1_Pw->setFocus();
        QTest::keyClick(Form1->Edit1_Pw, Qt::Key_M, Qt::AltModifier);
        QVERIFY(!platform::isShown(Form1->Label_Mostra));
    }

    // F6 and F5 are the dialog's zoom links; what they set is saved with "Salva".
    void settingsZoomFromTheKeyboard() {
        start();
        const int before = SysData.FontSize;
        int during = 0;
        InsideModal inside(FormDatSys, [&] {
            FormDatSys->SpinEdit1->setFocus();
            QTest::keyClick(FormDatSys->SpinEdit1, Qt::Key_F6);
            QTest::keyClick(FormDatSys->SpinEdit1, Qt::Key_F6);
            QTest::keyClick(FormDatSys->SpinEdit1, Qt::Key_F6);
            QTest::keyClick(FormDatSys->SpinEdit1, Qt::Key_F5);
            during = FormDatSys->Memo1->fontSize();
            FormDatSys->BitBtn1_Salva->click();
        });
        Form1->BitBtn5_Par->click();
        QVERIFY(inside.ran());
        QVERIFY(!inside.leftOpen());
        QCOMPARE(during, before + 2);
        QCOMPARE(SysData.FontSize, before + 2);
        QCOMPARE(Form1->Memo1->fontSize(), before + 2);
    }

    // In the information window Tab stays in the text; Ctrl+Tab reaches "Chiudi", which the
    // space bar presses.
    void informationWindowLeftWithTheKeyboard() {
        QVERIFY(QFile::copy(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"),
                            filePath(QStringLiteral("InfoApp.rtf"))));
        start();
        bool stayed = false;
        bool onClose = false;
        InsideModal inside(Form4, [&] {
            platform::RichView* view = Form4->NuovoRichEdit;
            view->setFocus();
            QTest::keyClick(view, Qt::Key_Tab);
            stayed = view->hasFocus();
            QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
            onClose = Form4->BitBtn2_Esci->hasFocus();
            QTest::keyClick(Form4->BitBtn2_Esci, Qt::Key_Space);
        });
        Form1->SpeedButton3_Help->click();
        QVERIFY(inside.ran());
        QVERIFY(stayed);
        QVERIFY(onClose);
        QVERIFY(!inside.leftOpen());
        QVERIFY(!Form4->isVisible());
    }
};

QTEST_MAIN(AccessibilityWindowsTest)
#include "accessibility_windows_test.moc"
