// SealBook: the program entry.

#include "windows/Program.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    sealbook::StartProgram();
    const int result = QApplication::exec();
    sealbook::DestroyWindows();
    return result;
}
