// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Form.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/ModalLoop.h"
#include "platform/detail/Dispatch.h"
#include "platform/detail/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace sealbook::platform {

namespace {

QPointer<Form> s_mainForm;

QSize withoutMargins(const QSize& outer, const QMargins& margins) {
    return QSize(qMax(0, outer.width() - margins.left() - margins.right()),
                 qMax(0, outer.height() - margins.top() - margins.bottom()));
}

} // namespace

Form::Form(QWidget* parent) : QWidget(parent, Qt::Window), m_client(new QWidget(this)) {
    m_client->setObjectName(QStringLiteral("client"));
    if (!s_mainForm)
        setMainForm(this);
    layoutFrame();
}

Form::~Form() = default;

Form* Form::mainForm() {
    return s_mainForm.data();
}

void Form::setMainForm(Form* form) {
    s_mainForm = form;
    detail::mainWindow() = form;
    ModalLoop::resumeProgram();
}

void Form::setClientSize(int width, int height) {
    m_outerGiven = false;
    const int menuHeight =
        m_menu && !m_menu->isHidden() ? qMax(0, m_menu->heightForWidth(width)) : 0;
    resize(width, height + (menuHeight > 0 ? menuHeight : 0));
    layoutFrame();
    notifyResize();
    detail::rethrowPending();
}

QSize Form::clientSize() const {
    return m_client->size();
}

void Form::setColor(const QColor& color) {
    setDesignColor(this, QPalette::Window, color);
    setAutoFillBackground(true);
}

QColor Form::color() const {
    return designColor(this, QPalette::Window);
}

void Form::setMainMenu(QMenuBar* menu) {
    m_menu = menu;
    layoutFrame();
}

void Form::layoutFrame() {
    int menuHeight = 0;
    if (m_menu && !m_menu->isHidden()) {
        menuHeight = m_menu->heightForWidth(width());
        if (menuHeight < 0)
            menuHeight = m_menu->sizeHint().height();
        m_menu->setGeometry(0, 0, width(), menuHeight);
    }
    const QRect clientRect(0, menuHeight, width(), qMax(0, height() - menuHeight));
    if (m_client->geometry() != clientRect)
        m_client->setGeometry(clientRect);
    relayout(m_client);
}

void Form::notifyResize() {
    if (m_client->size() == m_notifiedSize)
        return;
    m_notifiedSize = m_client->size();
    detail::dispatchFromQt(m_onResize);
}

QMargins Form::frameMarginsNow() const {
    const QWindow* window = windowHandle();
    if (window && window->handle())
        return window->frameMargins();
    return m_appliedMargins;
}

void Form::applyMinimum() {
    if (m_minimumOuter.isValid())
        setMinimumSize(withoutMargins(m_minimumOuter, frameMarginsNow()));
}

void Form::applyOuter() {
    const QMargins margins = frameMarginsNow();
    applyMinimum();
    const QSize clientSize = withoutMargins(m_outer.size(), margins);
    // Recorded first: the resize below reports back through settleFrame().
    m_appliedMargins = margins;
    m_appliedClientSize = clientSize;
    resize(clientSize);
    move(m_outer.topLeft());      // a window's position is its frame's
    m_appliedClientSize = size(); // the minimum size may have won
    layoutFrame();
    notifyResize();
}

void Form::settleFrame() {
    // A window manager reports its frame only once the window is on screen: give the client the
    // size that makes the outer size the one asked for.
    const QMargins margins = frameMarginsNow();
    if (margins == m_appliedMargins)
        return;
    applyMinimum();
    if (m_outerGiven && size() == m_appliedClientSize)
        applyOuter();
    else
        m_appliedMargins = margins;
    keepOnScreen();
}

bool Form::asGiven() const {
    if (!m_outerGiven || size() != m_appliedClientSize)
        return false;
    const QMargins margins = frameMarginsNow();
    const QPoint client = geometry().topLeft();
    const QPoint asked = m_outer.topLeft();
    return pos() == asked || client == asked + QPoint(margins.left(), margins.top()) ||
           client == asked;
}

QRect Form::outerGeometry() const {
    if (asGiven())
        return m_outer;
    const QMargins margins = frameMarginsNow();
    const QRect client = geometry();
    return QRect(client.left() - margins.left(), client.top() - margins.top(),
                 client.width() + margins.left() + margins.right(),
                 client.height() + margins.top() + margins.bottom());
}

void Form::setOuterGeometry(const QRect& outer) {
    m_outer = outer;
    m_outerGiven = true;
    applyOuter();
    detail::rethrowPending();
}

void Form::setOuterLeft(int left) {
    QRect outer = outerGeometry();
    outer.moveLeft(left);
    setOuterGeometry(outer);
}

void Form::setOuterTop(int top) {
    QRect outer = outerGeometry();
    outer.moveTop(top);
    setOuterGeometry(outer);
}

void Form::setOuterWidth(int width) {
    QRect outer = outerGeometry();
    outer.setWidth(width);
    setOuterGeometry(outer);
}

void Form::setOuterHeight(int height) {
    QRect outer = outerGeometry();
    outer.setHeight(height);
    setOuterGeometry(outer);
}

void Form::setMinimumOuterSize(const QSize& size) {
    m_minimumOuter = size;
    applyMinimum();
}

void Form::applyPosition() {
    if (m_position == FormPosition::Designed)
        return;
    QRect around;
    const Form* main = mainForm();
    if (m_position == FormPosition::MainFormCenter && main && main != this && main->isVisible())
        around = main->outerGeometry();
    else if (const QScreen* screen =
                 this->screen() ? this->screen() : QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    if (!around.isValid())
        return;
    QRect outer = outerGeometry();
    outer.moveCenter(around.center());
    if (m_outerGiven) {
        m_outer = outer;
        applyOuter();
    } else {
        // Sized by its client area: only the place changes, so a frame that the window manager
        // reports later does not shrink the client.
        move(outer.topLeft());
    }
    keepOnScreen();
}

// A window the platform places stays on its screen: one larger than the screen (the
// information window at 200% on a 1080-line screen) shrinks to it, its views scrolling, and
// its title bar is never above or left of the screen. Asked again once a window manager has
// told the frame it adds.
void Form::keepOnScreen() {
    if (m_position == FormPosition::Designed || !isVisible())
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (!area.isValid())
        return;
    const QRect outer = outerGeometry();
    QRect target(outer.topLeft(), outer.size().boundedTo(area.size()));
    if (target.right() > area.right())
        target.moveRight(area.right());
    if (target.bottom() > area.bottom())
        target.moveBottom(area.bottom());
    if (target.left() < area.left())
        target.moveLeft(area.left());
    if (target.top() < area.top())
        target.moveTop(area.top());
    if (target == outer)
        return;
    if (m_outerGiven) {
        m_outer = target;
        applyOuter();
        return;
    }
    if (target.size() != outer.size())
        resize(withoutMargins(target.size(), frameMarginsNow()));
    move(target.topLeft());
}

ModalResult Form::showModal() {
    if (ModalLoop::programEnding())
        return ModalResult::Cancel;
    if (ModalLoop::isRunning(this))
        return ModalResult::None; // already showing modally
    m_modalResult = ModalResult::None;
    const QPointer<Form> alive(this);
    const LoopEnd end = ModalLoop::run(this);
    if (!alive)
        return ModalResult::Cancel; // destroyed while it was shown
    if (end == LoopEnd::Cancelled || m_modalResult == ModalResult::None)
        m_modalResult = ModalResult::Cancel;
    return m_modalResult;
}

bool Form::isModalShowing() const {
    return ModalLoop::isRunning(this);
}

void Form::setModalResult(ModalResult result) {
    m_modalResult = result;
    if (result != ModalResult::None && !close())
        m_modalResult = ModalResult::None; // the close handler kept the form open
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    settleFrame();
    // A window manager frames the window after it is shown, and Qt says nothing when the frame
    // arrives unless the window moves with it (openbox keeps the client where it was asked
    // to be, so the frame would stand out above and around the stored outer geometry): look
    // again a few times, until it surely came.
    for (const int ms : {50, 200, 500, 1000, 2000})
        QTimer::singleShot(ms, this, [this] {
            if (isVisible())
                settleFrame();
        });
    if (event->spontaneous())
        return; // restored from minimised: not a new showing
    applyPosition();
    m_inShowHandler = true;
    detail::dispatchFromQt(m_onShow);
    m_inShowHandler = false;
    if (m_closeHeldBack) {
        // Qt is still putting the window on screen: close it from the event loop, which the
        // program's entry starts right after the first showing.
        QMetaObject::invokeMethod(this, "closeHeldBack", Qt::QueuedConnection);
    }
}

void Form::closeHeldBack() {
    if (m_closeHeldBack)
        close();
}

// Shown once the close and whatever asked for it have returned: a box opened inside them would
// hold them, and the next close (the timer's next tick) could not come while it waits.
void Form::reportCloseFailure(const std::exception_ptr& failure) {
    if (m_closeFailureReported)
        return; // the box on screen already says why the window stays
    m_closeFailure = failure;
    m_closeFailureReported = true;
    QMetaObject::invokeMethod(this, "showCloseFailure", Qt::QueuedConnection);
}

void Form::showCloseFailure() {
    const QPointer<Form> alive(this);
    const std::exception_ptr failure = std::exchange(m_closeFailure, nullptr);
    detail::dispatchFromQt([&failure] { std::rethrow_exception(failure); });
    if (alive)
        m_closeFailureReported = false;
}

void Form::closeEvent(QCloseEvent* event) {
    if (this == mainForm() && m_inShowHandler) {
        // The window is not set up yet, so its close handler would store a state nobody saw:
        // the open modal windows end now, the close itself waits until the showing is over.
        m_closeHeldBack = true;
        ModalLoop::endProgram();
        event->ignore();
        return;
    }
    if (m_closeHeldBack) {
        // The close held back, or one asked for since, whichever comes first: it runs now, and
        // its handler may still refuse (and report why), so until it agrees the program goes on.
        m_closeHeldBack = false;
        ModalLoop::resumeProgram();
    }
    bool allow = true;
    const std::exception_ptr failure = detail::runKeepingFailure([&] {
        if (m_onClose)
            m_onClose(allow);
    });
    if (failure)
        reportCloseFailure(failure);
    if (failure || !allow) {
        event->ignore();
        return;
    }
    event->accept();
    // The program ends: open modal windows end as cancelled, later ones do not open. A modal
    // form's own loop ends when Qt hides it, right after this.
    if (this == mainForm())
        ModalLoop::endProgram();
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFrame();
    settleFrame();
    notifyResize();
}

void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    settleFrame();
}

} // namespace sealbook::platform
