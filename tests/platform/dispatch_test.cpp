// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QTest>

#include <stdexcept>
#include <system_error>

using namespace sealbook::platform;

// Checks what becomes of an exception that a handler throws: dispatch runs one command, shows the
// failure as an error message and returns false, and later commands run as usual. Each test queues
// an answer for the message it expects, runs its command through dispatch, then reads the fakes'
// record to see what was shown and how far the command got. That record is shared state, so the
// fakes are installed before each test and removed after it.
class DispatchTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fakes::install();
        setApplicationTitle(QStringLiteral("Seal Book"));
    }
    void cleanup() { fakes::uninstall(); }

    void escapingExceptionIsShownAndTheProgramGoesOn_data();
    void escapingExceptionIsShownAndTheProgramGoesOn();
    void failureInsideAHandlerRunByCodeEndsTheOuterCommand();
    void failureInAQtSignalHandlerEndsTheOuterCommand();
    void failureBehindAPlainQtCallIsShownWhenTheCommandEnds();
    void handlersInAModalLoopAreTheirOwnTopLevel();
};

void DispatchTest::escapingExceptionIsShownAndTheProgramGoesOn_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("runtime error") << 0 << QStringLiteral("Vuvuzir.dat: Permesso negato");
    QTest::newRow("system error, accented")
        << 1 << QStringLiteral("DatiSys.dat: Dispositivo pieno: è così");
    QTest::newRow("not a std::exception") << 2 << QStringLiteral("Errore imprevisto");
}

void DispatchTest::escapingExceptionIsShownAndTheProgramGoesOn() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    const std::string what = message.toStdString();
    fakes::answerNextMessage(fakes::Answer::Ok);
    const bool ok = dispatch([&] {
        if (kind == 0)
            throw std::runtime_error(what);
        // system_error appends the code's own description to the text it is given, so the shown
        // message is longer than the row's and the check below compares only its beginning.
        if (kind == 1)
            throw std::system_error(std::make_error_code(std::errc::no_space_on_device), what);
        // An int carries no text, so the words expected in this row must come from dispatch
        // itself.
        throw 42;
    });
    QVERIFY(!ok);
    QCOMPARE(fakes::record().messages.size(), 1);
    const fakes::ShownMessage shown = fakes::record().messages.first();
    QCOMPARE(shown.kind, fakes::MessageKind::Error);
    QCOMPARE(shown.caption, QStringLiteral("Seal Book"));
    QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
    // The next event runs as usual.
    bool ran = false;
    QVERIFY(dispatch([&] { ran = true; }));
    QVERIFY(ran);
    QCOMPARE(fakes::record().messages.size(), 1);
}

void DispatchTest::failureInsideAHandlerRunByCodeEndsTheOuterCommand() {
    Form form;
    RadioGroup groups(form.client());
    groups.setItems({QStringLiteral("Personali"), QStringLiteral("Lavoro")});
    groups.setOnClick([] { throw std::runtime_error("Vuvuzir1.dat: Errore di lettura"); });
    fakes::answerNextMessage(fakes::Answer::Ok);
    QStringList steps;
    const bool ok = dispatch([&] {
        steps << QStringLiteral("rebuilt");
        // Setting the index from code runs the click handler, whose exception passes back through
        // setItemIndex into the command. The second step is therefore not added, while the index
        // is already 1 because it changes before the handler runs.
        groups.setItemIndex(1);
        steps << QStringLiteral("hint set");
    });
    QVERIFY(!ok);
    QCOMPARE(steps, QStringList{"rebuilt"});
    QCOMPARE(groups.itemIndex(), 1);
    QCOMPARE(fakes::record().messages.size(), 1);
}

void DispatchTest::failureInAQtSignalHandlerEndsTheOuterCommand() {
    Form form;
    Edit password(form.client());
    password.setOnChange([] { throw std::runtime_error("rotto"); });
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool after = false;
    QVERIFY(!dispatch([&] {
        // changeText lets the handler's exception out to its caller, so the next line is not
        // reached.
        password.changeText(QStringLiteral("x"));
        after = true;
    }));
    QVERIFY(!after);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("rotto"));
}

void DispatchTest::failureBehindAPlainQtCallIsShownWhenTheCommandEnds() {
    Form form;
    Edit password(form.client());
    password.setOnChange([] { throw std::runtime_error("rotto"); });
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool after = false;
    QVERIFY(!dispatch([&] {
        // The cast picks QLineEdit's own setText, which returns normally although the handler
        // failed. The command runs to its end, and only then does dispatch report false.
        static_cast<QLineEdit&>(password).setText(QStringLiteral("x"));
        after = true;
    }));
    QVERIFY(after);                               // Qt's own call cannot be ended halfway...
    QCOMPARE(fakes::record().messages.size(), 1); // ...but the failure is not lost
}

void DispatchTest::handlersInAModalLoopAreTheirOwnTopLevel() {
    Form main;
    Form dialog;
    Timer timer(&dialog);
    timer.setInterval(5);
    int ticks = 0;
    timer.setOnTimer([&] {
        if (++ticks == 1)
            throw std::runtime_error("tick fallito");
        dialog.close();
    });
    fakes::answerNextMessage(fakes::Answer::Ok);
    bool afterModal = false;
    // The first tick throws inside the modal loop and is reported there, so the loop goes on, the
    // second tick closes the dialog and the outer command still succeeds. No event loop runs
    // before showModal, so both ticks fall inside it.
    QVERIFY(dispatch([&] {
        dialog.showModal();
        afterModal = true;
    }));
    QVERIFY(afterModal);
    QCOMPARE(ticks, 2);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().text, QStringLiteral("tick fallito"));
}

QTEST_MAIN(DispatchTest)
#include "dispatch_test.moc"
