// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Timer.h"

#include "platform/Application.h"
#include "platform/detail/Dispatch.h"

namespace sealbook::platform {

// Runs the current handler at each timeout through dispatchFromQt, or at once through dispatch
// when tick() is called.
Timer::Timer(QObject* parent) : QTimer(parent) {
    setInterval(1000);
    connect(this, &QTimer::timeout, this, [this] { detail::dispatchFromQt(m_onTimer); });
    start();
}

void Timer::setEnabled(bool on) {
    // On a timer already running, start() begins the interval afresh.
    if (on)
        start();
    else
        stop();
}

void Timer::tick() {
    dispatch(m_onTimer);
}

} // namespace sealbook::platform
