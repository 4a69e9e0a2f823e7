// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ModalLoop.h"

#include "platform/detail/Dispatch.h"

#include <QEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace sealbook::platform {

namespace {

// One running loop. It ends when its window is hidden, whoever hides it (a form's accepted
// close, a box's button), or when the window is destroyed under it.
class Running final : public QObject {
public:
    explicit Running(QWidget* window) : m_raw(window), m_window(window) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this] { finish(LoopEnd::Cancelled); });
    }

    const QWidget* raw() const { return m_raw; }
    QWidget* window() const { return m_window.data(); }
    QEventLoop& loop() { return m_loop; }
    bool finished() const { return m_finished; }
    LoopEnd end() const { return m_end; }

    void finish(LoopEnd end) {
        if (m_finished)
            return;
        m_finished = true;
        m_end = end;
        m_loop.exit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A minimised window is hidden by the window system: it is still open.
        if (watched == m_raw && event->type() == QEvent::Hide && !event->spontaneous())
            finish(LoopEnd::Closed);
        return false;
    }

private:
    const QWidget* m_raw; // compared only, never followed: the window may be gone
    QPointer<QWidget> m_window;
    QEventLoop m_loop;
    bool m_finished = false;
    LoopEnd m_end = LoopEnd::Closed;
};

QList<Running*> s_running; // innermost last
bool s_ending = false;

Running* find(const QWidget* window) {
    for (Running* running : s_running)
        if (running->raw() == window)
            return running;
    return nullptr;
}

} // namespace

LoopEnd ModalLoop::run(QWidget* window, std::function<void(QWidget*)> started) {
    if (s_ending || !window)
        return LoopEnd::Cancelled;
    const QPointer<QWidget> alive(window);
    // Modality is taken at showing time, so a window already on screen shows again.
    if (window->isVisible())
        window->hide();
    const Qt::WindowModality modality = window->windowModality();
    window->setWindowModality(Qt::ApplicationModal);

    Running running(window);
    s_running.append(&running);
    {
        detail::NestedLoopLevel level;
        window->show();
        if (alive && !running.finished()) {
            window->raise();
            window->activateWindow();
            if (started) {
                // Delivered once the loop below runs, and only to a window still waiting in it.
                QTimer::singleShot(0, window, [window, started = std::move(started)] {
                    if (isRunning(window))
                        started(window);
                });
            }
            running.loop().exec(QEventLoop::DialogExec);
        }
    }
    s_running.removeAll(&running);

    if (alive) {
        if (window->isVisible())
            window->hide();
        window->setWindowModality(modality);
    }
    // A window being destroyed is hidden first, which looks like its own close: it was not.
    // A loop left from outside (the whole application quitting) counts as cancelled too.
    if (!alive || !running.finished())
        return LoopEnd::Cancelled;
    return running.end();
}

bool ModalLoop::isRunning(const QWidget* window) {
    const Running* running = find(window);
    return running && !running->finished();
}

int ModalLoop::depth() {
    return static_cast<int>(s_running.size());
}

void ModalLoop::endProgram() {
    s_ending = true;
    const QList<Running*> open = s_running;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        Running* running = *it;
        running->finish(LoopEnd::Cancelled);
        // Gone from the screen at once, not only when control gets back to its loop.
        if (QWidget* window = running->window())
            window->hide();
    }
}

bool ModalLoop::programEnding() {
    return s_ending;
}

void ModalLoop::resumeProgram() {
    s_ending = false;
}

} // namespace sealbook::platform
