// SPDX-License-Identifier: GPL-3.0-or-later
// Program: creates, starts and destroys the windows that live for the whole run.

#include "windows/Program.h"

#include "core/Settings.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "windows/ApDatSys.h"
#include "windows/ApInfo2.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QIcon>

namespace sealbook {

void createWindows() {
    // What a screen reader is told about the controls, before the first one exists.
    platform::installAccessibility();
    // The main window first: the first form created is the main form, whose close ends the run.
    Form1 = new TForm1;
    platform::Form::setMainForm(Form1);
    FormDatSys = new TFormDatSys;
    Form4 = new TForm4;
}

void startProgram() {
    platform::installFonts();
    // The user's files live beside the executable, or in the per-user folder when the program
    // folder is not the user's to write or lies under /usr.
    try {
        determineAppFolder(QCoreApplication::applicationFilePath());
    } catch (const NoHomeFolder&) {
        // Made up from "/", the folder would be no one's: the user is told, and nothing starts.
        platform::setApplicationTitle(QStringLiteral("Seal Book"));
        platform::showError(QStringLiteral(
            "Non c'\u00E8 una cartella personale in cui tenere gli appunti: HOME non \u00E8 "
            "impostata e l'utente non ha una voce nell'elenco degli utenti.\nImpostare HOME (o "
            "XDG_DATA_HOME) e avviare di nuovo il programma."));
        throw;
    }

    // The main window has no owner, so it gets a task bar button of its own.
    platform::setApplicationTitle(QStringLiteral("Seal Book"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pictures/app.svg")));
    QGuiApplication::setDesktopFileName(QStringLiteral("sealbook"));

    createWindows();
    Form1->show();
}

void destroyWindows() {
    delete Form4;
    Form4 = nullptr;
    delete FormDatSys;
    FormDatSys = nullptr;
    delete Form1;
    Form1 = nullptr;
    platform::Form::setMainForm(nullptr);
}

} // namespace sealbook
