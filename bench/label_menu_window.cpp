// SPDX-License-Identifier: GPL-3.0-or-later
// The second baseline of the start-up benchmark: a minimal window that draws text, so it starts
// the font machinery (fontconfig) as any real window does, with a label and a menu bar.

#include "StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("label and menu"));
    auto* layout = new QVBoxLayout(&window);
    auto* menuBar = new QMenuBar(&window);
    menuBar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"));
    menuBar->addMenu(QStringLiteral("Help"))->addAction(QStringLiteral("About"));
    layout->setMenuBar(menuBar);
    layout->addWidget(new QLabel(QStringLiteral("A label"), &window));
    window.resize(651, 502);
    window.show();
    sealbook::bench::finishWhenShown(&window);
}
