// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Layout.h"

#include <QColor>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <exception>
#include <functional>

class QMenuBar;

namespace sealbook::platform {

enum class ModalResult { None, Ok, Cancel };

// Where a form places itself each time it is shown.
enum class FormPosition { Designed, ScreenCenter, MainFormCenter };

// A top-level window. Controls go into client(), the area below the main menu; their positions
// are relative to it. The first form created is the main form: closing it ends the program and
// ends every open modal window as cancelled (ModalLoop). A close asked for while the main form's
// OnShow runs ends the open modal windows at once, and closes the main form as soon as its
// showing is over: the close handler then sees the window as the show handler left it.
class Form : public QWidget, public ContainerWithOwnLayout {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    static Form* mainForm();
    static void setMainForm(Form* form);

    // The area below the main menu that holds the controls.
    QWidget* client() const { return m_client; }
    void setClientSize(int width, int height);
    QSize clientSize() const;

    void setCaption(const QString& caption) { setWindowTitle(caption); }
    QString caption() const { return windowTitle(); }
    void setColor(const QColor& color);
    QColor color() const;
    void setPosition(FormPosition position) { m_position = position; }

    // The main menu, if any (MainMenu's constructor puts itself here).
    QMenuBar* mainMenu() const { return m_menu; }
    void setMainMenu(QMenuBar* menu);

    // Outer geometry: the window frame included. A form that was neither moved nor resized
    // reports exactly the values it was given, also under a window manager that adds a frame.
    QRect outerGeometry() const;
    void setOuterGeometry(const QRect& outer);
    int outerLeft() const { return outerGeometry().left(); }
    int outerTop() const { return outerGeometry().top(); }
    int outerWidth() const { return outerGeometry().width(); }
    int outerHeight() const { return outerGeometry().height(); }
    void setOuterLeft(int left);
    void setOuterTop(int top);
    void setOuterWidth(int width);
    void setOuterHeight(int height);
    // The window cannot be made smaller than this outer size.
    void setMinimumOuterSize(const QSize& size);

    // Shows the form modally and runs a nested event loop (timers keep ticking) until it closes.
    // Cancel when the program ended it, or at once while the program is ending.
    ModalResult showModal();
    // Ends a modal showing with this result (through the close handler, which may refuse).
    void setModalResult(ModalResult result);
    ModalResult modalResult() const { return m_modalResult; }
    bool isModalShowing() const;

    // close() is QWidget's, like the close box: it runs the close handler, which may refuse, and
    // returns whether the form closed. A close handler that threw leaves the form open, and its
    // error is shown from the event loop once the close has returned, not handed to the caller:
    // a box opened inside the close would hold whatever asked for it (Qt drops a close asked for
    // while one runs, and a timer does not tick while its own tick waits), so the next close
    // could never come. While that box is open, a further failure of the close shows no second
    // one.

    // OnShow: each time the form is shown by the program (not when restored from minimised).
    void setOnShow(std::function<void()> handler) { m_onShow = std::move(handler); }
    // OnClose: allow starts true; set it false to keep the form open.
    void setOnClose(std::function<void(bool& allow)> handler) { m_onClose = std::move(handler); }
    // OnResize: after every change of the client size, once the controls are laid out.
    void setOnResize(std::function<void()> handler) { m_onResize = std::move(handler); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void layOutOwnChildren() override { layoutFrame(); }
    void layoutFrame();
    void notifyResize();
    void applyOuter();
    void settleFrame();
    bool asGiven() const;
    void applyMinimum();
    QMargins frameMarginsNow() const;
    void applyPosition();
    void keepOnScreen();
    void reportCloseFailure(const std::exception_ptr& failure);
    // Queued by name: the typed queued calls trip the leak checker inside Qt's own templates.
    Q_INVOKABLE void closeHeldBack();
    Q_INVOKABLE void showCloseFailure();

    QWidget* m_client = nullptr;
    QMenuBar* m_menu = nullptr;
    FormPosition m_position = FormPosition::Designed;
    std::function<void()> m_onShow;
    std::function<void(bool&)> m_onClose;
    std::function<void()> m_onResize;
    QSize m_notifiedSize;
    bool m_outerGiven = false;
    QRect m_outer;
    QSize m_appliedClientSize;
    QMargins m_appliedMargins;
    QSize m_minimumOuter;
    bool m_inShowHandler = false;
    bool m_closeHeldBack = false;
    std::exception_ptr m_closeFailure;   // waiting to be shown
    bool m_closeFailureReported = false; // its box is waiting to open, or open
    ModalResult m_modalResult = ModalResult::None;
};

} // namespace sealbook::platform
