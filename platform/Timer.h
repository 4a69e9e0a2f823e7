// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTimer>

#include <functional>

namespace sealbook::platform {

// A timer that runs from its creation, one tick every 1000 ms unless told otherwise.
class Timer final : public QTimer {
    Q_OBJECT
public:
    explicit Timer(QObject* parent);
    void setEnabled(bool on);
    bool isEnabled() const { return isActive(); }
    void setOnTimer(std::function<void()> handler) { m_onTimer = std::move(handler); }
    // One tick now, as the timer gives it (for tests).
    void tick();

private:
    std::function<void()> m_onTimer;
};

} // namespace sealbook::platform
