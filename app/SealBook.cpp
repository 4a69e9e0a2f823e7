// SealBook: the program entry.

#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "windows/Program.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QIcon>

#ifdef SEALBOOK_STARTUP_PROBE
// Only in the start-up benchmark's build of this file: it ends once the window is shown.
#include "StartupProbe.h"
#endif

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    sealbook::platform::installFonts();
    // The user's files live beside the executable, or in the per-user folder when the program
    // folder is not the user's to write.
    sealbook::DetermineAppFolder(QCoreApplication::applicationFilePath());

    // The main window has no owner, so it gets a task bar button of its own.
    sealbook::platform::setApplicationTitle(QStringLiteral("Seal Book"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("sealbook"));

    sealbook::CreateWindows();
    sealbook::Form1->show();
#ifdef SEALBOOK_STARTUP_PROBE
    sealbook::bench::finishWhenShown(sealbook::Form1);
#endif
    const int result = QApplication::exec();
    sealbook::DestroyWindows();
    return result;
}
