// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

class QWidget;

namespace sealbook::platform {

// How a nested loop ended: its window went away by itself (its own close, a button of a box),
// or the loop was cancelled (the program is ending, or the window was destroyed under it).
enum class LoopEnd { Closed, Cancelled };

// Every nested event loop of the program runs here: forms, questions and error boxes alike, so
// that closing the main window means the same whatever is open. A loop shows its window
// application-modal and runs until the window is hidden, is destroyed, or the program ends;
// timers keep ticking inside. Handlers run inside a loop are a level of their own (an error
// there is shown there, not handed to the handler that opened the window).
class ModalLoop final {
public:
    // Shows the window modally and waits. `started` runs once inside the loop, with the window:
    // the one place where tests give the user's answer. While the program is ending nothing is
    // shown and the result is Cancelled at once.
    static LoopEnd run(QWidget* window, std::function<void(QWidget*)> started = {});
    static bool isRunning(const QWidget* window);
    // How many loops are running, one inside the other.
    static int depth();

    // The program is ending: every running loop ends as cancelled, innermost first, its window
    // hidden; no new loop starts until resumeProgram().
    static void endProgram();
    static bool programEnding();
    // The program goes on after all: a close of the main window was held back or refused.
    static void resumeProgram();

    ModalLoop() = delete;
};

} // namespace sealbook::platform
