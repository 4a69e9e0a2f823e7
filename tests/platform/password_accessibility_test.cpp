// SPDX-License-Identifier: GPL-3.0-or-later
// A password field as assistive technology meets it: the mask, never a character of the
// password, in the text it reads and in the events that report each change (typing, pasting,
// deleting a selection, selecting all and typing again), while it stays a password field with
// its name; and a notice that a screen reader speaks at once without the focus moving.
//
// Qt hands its events to the desktop's accessibility bus only while a screen reader listens,
// which it never does here: the test installs its own receiver before the platform's, so the
// platform passes the events on to it, and hands the platform the very events Qt's edit makes.
// The end-to-end test listens on the real bus.

#include "platform/Accessibility.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/TestSeams.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QTest>

using namespace sealbook::platform;

namespace {

const QString kPassword = QStringLiteral("segreto");
const QString kMask = QStringLiteral("*******");

// What the test's receiver got: the texts the events carried, by kind.
struct Received {
    QAccessible::Event type;
    QString inserted;
    QString removed;
    int position;
};
QList<Received> s_received;

void receive(QAccessibleEvent* event) {
    Received r{event->type(), {}, {}, -1};
    if (event->type() == QAccessible::TextInserted) {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        r.inserted = e->textInserted();
        r.position = e->changePosition();
    } else if (event->type() == QAccessible::TextRemoved) {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        r.removed = e->textRemoved();
        r.position = e->changePosition();
    } else if (event->type() == QAccessible::TextUpdated) {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        r.inserted = e->textInserted();
        r.removed = e->textRemoved();
        r.position = e->changePosition();
    }
    s_received.append(r);
}

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Whether a text gives away a character of the password.
bool tells(const QString& text) {
    for (const QChar c : text)
        if (kPassword.contains(c))
            return true;
    return false;
}

// A shown password field, as the main window has it.
struct PasswordForm {
    Form form;
    Edit field{form.client()};
    int changes = 0;

    PasswordForm() {
        form.setClientSize(300, 100);
        field.setGeometry(10, 10, 200, 24);
        field.setPasswordChar(QLatin1Char('*'));
        field.setAccessibleName(QStringLiteral("Inserire password"));
        field.setOnChange([this] { ++changes; });
        form.show();
        field.setFocus();
    }
};

} // namespace

class PasswordAccessibilityTest : public QObject {
    Q_OBJECT

    QAccessible::UpdateHandler m_platform = nullptr;

private slots:
    void initTestCase() {
        // The receiver first; the platform's handler goes in after it, as the program installs
        // it before its first control.
        QAccessible::installUpdateHandler(&receive);
        installAccessibility();
        m_platform = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(m_platform);
        QVERIFY(m_platform != nullptr);
        QVERIFY(m_platform != &receive);
    }
    void init() {
        fakes::install();
        s_received.clear();
    }
    void cleanup() { fakes::uninstall(); }

    void staysAPasswordFieldWithItsName() {
        PasswordForm f;
        f.field.changeText(kPassword);
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        QAccessibleInterface* a = accessible(&f.field);
        QCOMPARE(a->role(), QAccessible::EditableText);
        QVERIFY(a->state().passwordEdit);
        QVERIFY(a->state().editable);
        QVERIFY(a->state().focused);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Inserire password"));
    }

    // Every way a screen reader reads the text gives the mask, one for every character.
    void textIsTheMask_data() {
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the whole text") << 0 << kMask;
        QTest::newRow("a range") << 1 << QStringLiteral("**");
        QTest::newRow("the value") << 2 << kMask;
        QTest::newRow("the character at an offset") << 3 << QStringLiteral("*");
        QTest::newRow("the word at the caret") << 4 << kMask;
        QTest::newRow("the character before the caret") << 5 << QStringLiteral("*");
        QTest::newRow("the line") << 6 << kMask;
    }
    void textIsTheMask() {
        QFETCH(int, what);
        QFETCH(QString, expected);
        PasswordForm f;
        f.field.changeText(kPassword);
        QAccessibleTextInterface* text = accessible(&f.field)->textInterface();
        QVERIFY(text);
        QCOMPARE(text->characterCount(), int(kPassword.size()));
        int start = 0;
        int end = 0;
        QString got;
        switch (what) {
        case 0:
            got = text->text(0, text->characterCount());
            break;
        case 1:
            got = text->text(2, 4);
            break;
        case 2:
            got = accessible(&f.field)->text(QAccessible::Value);
            break;
        case 3:
            got = text->textAtOffset(1, QAccessible::CharBoundary, &start, &end);
            break;
        case 4:
            got = text->textAtOffset(-2, QAccessible::WordBoundary, &start, &end);
            break;
        case 5:
            got = text->textBeforeOffset(-2, QAccessible::CharBoundary, &start, &end);
            break;
        default:
            got = text->textAtOffset(0, QAccessible::LineBoundary, &start, &end);
        }
        QCOMPARE(got, expected);
        QVERIFY(!tells(got));
    }

    // An edit that shows its text gives it as it is.
    void shownTextIsTheText() {
        PasswordForm f;
        f.field.changeText(kPassword);
        f.field.setPasswordChar(QChar());
        QAccessibleInterface* a = accessible(&f.field);
        QVERIFY(!a->state().passwordEdit);
        QCOMPARE(a->textInterface()->text(0, a->textInterface()->characterCount()), kPassword);
        QCOMPARE(a->text(QAccessible::Value), kPassword);
    }

    void caretAndSelectionAreTheEdits() {
        PasswordForm f;
        f.field.changeText(kPassword);
        QAccessibleTextInterface* text = accessible(&f.field)->textInterface();
        f.field.setCursorPosition(3);
        QCOMPARE(text->cursorPosition(), 3);
        text->setSelection(0, 1, 5);
        QCOMPARE(f.field.selectionStart(), 1);
        QCOMPARE(f.field.selectionLength(), 4);
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(start, 1);
        QCOMPARE(end, 5);
        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
    }

    // The characters lie one after the other, each as wide as the mask drawn for it, inside
    // the field; a point on one of them is its offset.
    void charactersHaveTheirPlaces() {
        PasswordForm f;
        f.field.changeText(kPassword);
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QAccessibleTextInterface* text = accessible(&f.field)->textInterface();
        const QRect field(f.field.mapToGlobal(QPoint(0, 0)), f.field.size());
        QRect previous;
        for (int i = 0; i < kPassword.size(); ++i) {
            const QRect r = text->characterRect(i);
            QVERIFY2(field.contains(r), qPrintable(QStringLiteral("character %1").arg(i)));
            QVERIFY(r.width() > 0);
            if (i > 0) {
                QVERIFY(r.left() >= previous.right());
                QCOMPARE(r.width(), previous.width());
            }
            QCOMPARE(text->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), i);
            previous = r;
        }
        QCOMPARE(text->characterRect(int(kPassword.size())), QRect());
        QCOMPARE(text->offsetAtPoint(field.bottomRight() + QPoint(10, 10)), -1);
    }

    // A screen reader may also type: the field changes as with the keyboard.
    void editingThroughTheInterface() {
        PasswordForm f;
        f.field.changeText(QStringLiteral("abc"));
        const int before = f.changes;
        QAccessibleInterface* a = accessible(&f.field);
        QAccessibleEditableTextInterface* editable = a->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(1, QStringLiteral("XY"));
        QCOMPARE(f.field.text(), QStringLiteral("aXYbc"));
        editable->deleteText(0, 2);
        QCOMPARE(f.field.text(), QStringLiteral("Ybc"));
        editable->replaceText(1, 3, QStringLiteral("z"));
        QCOMPARE(f.field.text(), QStringLiteral("Yz"));
        a->setText(QAccessible::Value, QStringLiteral("nuova"));
        QCOMPARE(f.field.text(), QStringLiteral("nuova"));
        QCOMPARE(f.changes, before + 4);
        QCOMPARE(a->textInterface()->text(0, 5), QStringLiteral("*****"));
    }

    // The events Qt's edit sends for each change of a password, as the desktop receives them.
    void eventsCarryTheMask_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("removed");
        QTest::addColumn<QString>("inserted");
        QTest::newRow("a key typed") << int(QAccessible::TextInserted) << QString() << "s";
        QTest::newRow("a paste") << int(QAccessible::TextInserted) << QString() << kPassword;
        QTest::newRow("a selection deleted")
            << int(QAccessible::TextRemoved) << QStringLiteral("gre") << QString();
        QTest::newRow("all selected and typed over")
            << int(QAccessible::TextUpdated) << kPassword << "x";
    }
    void eventsCarryTheMask() {
        QFETCH(int, type);
        QFETCH(QString, removed);
        QFETCH(QString, inserted);
        PasswordForm f;
        f.field.changeText(kPassword);
        s_received.clear();
        if (type == QAccessible::TextInserted) {
            QAccessibleTextInsertEvent event(&f.field, 2, inserted);
            m_platform(&event);
        } else if (type == QAccessible::TextRemoved) {
            QAccessibleTextRemoveEvent event(&f.field, 2, removed);
            m_platform(&event);
        } else {
            QAccessibleTextUpdateEvent event(&f.field, 0, removed, inserted);
            m_platform(&event);
        }
        QCOMPARE(s_received.size(), 1);
        const Received r = s_received.constFirst();
        QCOMPARE(int(r.type), type);
        QCOMPARE(r.position, type == QAccessible::TextUpdated ? 0 : 2);
        QCOMPARE(r.inserted, QString(inserted.size(), QLatin1Char('*')));
        QCOMPARE(r.removed, QString(removed.size(), QLatin1Char('*')));
    }

    // Everything else, and every edit that shows its text, reaches the desktop unchanged.
    void otherEventsPassUnchanged() {
        PasswordForm f;
        f.field.changeText(kPassword);
        QAccessibleEvent focus(&f.field, QAccessible::Focus);
        m_platform(&focus);
        f.field.setPasswordChar(QChar());
        QAccessibleTextInsertEvent typed(&f.field, 0, QStringLiteral("visibile"));
        m_platform(&typed);
        QCOMPARE(s_received.size(), 2);
        QCOMPARE(s_received.at(0).type, QAccessible::Focus);
        QCOMPARE(s_received.at(1).inserted, QStringLiteral("visibile"));
    }

    // A notice shows the window's notification, which a screen reader speaks as it shows: every
    // time, the same notice again too. The focus and the field stay as they were, and the
    // notification takes no room on the screen.
    void noticeIsAnnouncedWithoutMovingTheFocus() {
        PasswordForm f;
        f.field.changeText(kPassword);
        QVERIFY(QTest::qWaitForWindowActive(&f.form));
        const QImage before = f.form.grab().toImage();
        setAccessibleNotice(&f.field, QStringLiteral("Password non corretta"));
        QWidget* notification = nullptr;
        for (QWidget* w : f.form.findChildren<QWidget*>()) {
            QAccessibleInterface* a = accessible(w);
            if (a && a->role() == QAccessible::Notification)
                notification = w;
        }
        QVERIFY(notification);
        QCOMPARE(accessible(notification)->text(QAccessible::Name),
                 QStringLiteral("Password non corretta"));
        QVERIFY(notification->isVisible());
        QVERIFY(notification->size().isEmpty());
        QVERIFY(f.field.hasFocus());
        QCOMPARE(f.field.text(), kPassword);
        QCOMPARE(f.form.grab().toImage(), before);

        int shows = 0;
        struct ShowCounter : QObject {
            int* shows;
            explicit ShowCounter(int* s) : shows(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Show)
                    ++*shows;
                return false;
            }
        } counter(&shows);
        notification->installEventFilter(&counter);
        setAccessibleNotice(&f.field, QStringLiteral("Password non corretta"));
        QCOMPARE(shows, 1);
        QVERIFY(notification->isVisible());

        setAccessibleNotice(&f.field, QString());
        QVERIFY(!notification->isVisible());
        QVERIFY(accessible(&f.field)->text(QAccessible::Description).isEmpty());
    }
};

QTEST_MAIN(PasswordAccessibilityTest)
#include "password_accessibility_test.moc"
