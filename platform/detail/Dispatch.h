// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <exception>
#include <functional>

namespace sealbook::platform::detail {

// For handlers that Qt calls (signals, event handlers). An exception must never unwind through
// Qt's frames: at the top level it is shown like dispatch() does; inside another handler it is
// kept, and rethrown by rethrowPending() once control is back in the platform's own code (or
// shown when the outer handler ends).
bool dispatchFromQt(const std::function<void()>& handler);
void rethrowPending();
// Runs a handler that Qt called and hands back its failure (or that of a handler run inside it)
// instead of showing or passing it on: for a caller that reports it later, on its own.
std::exception_ptr runKeepingFailure(const std::function<void()>& handler);

// A nested event loop starts a new top level: handlers run inside it are not part of the
// handler that opened it.
class NestedLoopLevel {
public:
    NestedLoopLevel();
    ~NestedLoopLevel();
    NestedLoopLevel(const NestedLoopLevel&) = delete;
    NestedLoopLevel& operator=(const NestedLoopLevel&) = delete;

private:
    int m_depth;
    std::exception_ptr m_pending;
};

} // namespace sealbook::platform::detail
