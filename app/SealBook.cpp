// SPDX-License-Identifier: GPL-3.0-or-later
// SealBook: the program entry.

#include "core/Secrets.h"
#include "windows/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Before anything holds a password or a note.
    sealbook::protectProcess();
    QApplication app(argc, argv);
    sealbook::StartProgram();
    const int result = QApplication::exec();
    sealbook::DestroyWindows();
    return result;
}
