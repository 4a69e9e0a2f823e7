// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up as its entry runs it, ended once the main window is on the screen.

#include "StartupProbe.h"
#include "windows/Program.h"
#include "windows/Vuvuzir.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    sealbook::startProgram();
    sealbook::bench::finishWhenShown(sealbook::Form1);
}
