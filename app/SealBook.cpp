// SPDX-License-Identifier: GPL-3.0-or-later
// SealBook: the program entry.

#include "core/FreedMemory.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "windows/Program.h"

#include <QApplication>

#include <cstdio>
#include <system_error>

int main(int argc, char* argv[]) {
    // Before anything holds a password or a note. Refused (a sandbox may filter it), the notes
    // could end up in a core file or another process: better not to start, and say why.
    try {
        sealbook::protectProcess();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "sealbook: %s; not started\n", error.what());
        return 1;
    }
    // Where the notes' copies belong to a library and cannot be wiped by hand, the allocator
    // overwrites them as they are freed. Not offered, the program still runs.
    if (!sealbook::overwriteFreedMemory())
        std::fprintf(stderr, "sealbook: freed memory is not overwritten on this system\n");
    QApplication app(argc, argv);
    try {
        sealbook::startProgram();
    } catch (const sealbook::NoHomeFolder& refusal) {
        std::fprintf(stderr, "sealbook: %s; not started\n", refusal.what());
        return 1;
    }
    const int result = QApplication::exec();
    sealbook::destroyWindows();
    return result;
}
