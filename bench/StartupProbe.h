// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Ends a start-up measurement: returns control to the event loop until the window is on the
// screen and painted once, then ends the process at once (no teardown in the measured time).
// The caller's wall-clock time from exec to exit is the time to a shown window.

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace sealbook::bench {

class FirstPaint final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

[[noreturn]] inline void finishWhenShown(QWidget* window) {
    FirstPaint paint;
    window->installEventFilter(&paint);
    if (window->windowHandle())
        window->windowHandle()->installEventFilter(&paint);
    while (!(window->windowHandle() && window->windowHandle()->isExposed() && paint.painted))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the paint itself
    QGuiApplication::sync();           // and the display server has it
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace sealbook::bench
