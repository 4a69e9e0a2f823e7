// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Form.h"
#include "platform/ModalLoop.h"
#include "platform/TestSeams.h"
#include "platform/Timer.h"

#include <QApplication>
#include <QTest>

using namespace sealbook::platform;

// Runs the real event loop, as the program does, in a test of its own.
class QuitTest : public QObject {
    Q_OBJECT
private slots:
    void closingTheMainFormWithAModalOpenEndsTheProgram();
};

void QuitTest::closingTheMainFormWithAModalOpenEndsTheProgram() {
    fakes::install();
    Form main;
    Form::setMainForm(&main);
    Form prompt;
    ModalResult promptResult = ModalResult::None;
    bool afterPrompt = false;
    // Opens the prompt from inside the loop, as a command does...
    Timer command(&main);
    command.setInterval(10);
    command.setOnTimer([&] {
        command.setEnabled(false);
        promptResult = prompt.showModal();
        afterPrompt = true;
    });
    // ...while the inactivity tick closes the main form.
    Timer inactivity(&main);
    inactivity.setInterval(15);
    inactivity.setOnTimer([&] {
        if (prompt.isModalShowing())
            main.close();
    });
    bool ended = true;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ended = false;
        prompt.hide();
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    main.show();
    const int code = QApplication::exec();
    QVERIFY2(ended, "the event loop did not end when the main form closed");
    QCOMPARE(code, 0);
    QVERIFY(afterPrompt);
    QCOMPARE(promptResult, ModalResult::Cancel);
    QVERIFY(ModalLoop::programEnding());
    Form::setMainForm(nullptr);
    fakes::uninstall();
}

QTEST_MAIN(QuitTest)
#include "quit_test.moc"
