// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace sealbook::platform {

// Runs an event handler. Every control's handler hook goes through here.
// Called from the event loop, an escaping exception is caught, its what() is shown in the error
// message box and false is returned: the program goes on. Called from inside another handler
// (a change made by code that runs a click handler), the exception travels on to that handler's
// caller, so the outer command ends at that step, as it would with a plain call.
bool dispatch(const std::function<void()>& handler);

// Runs a handler from the event loop once the event at hand is over, through the dispatch; not
// at all when context is gone by then. For what may not wait inside that event: a question asked
// inside a close would hold the close, and Qt drops a close asked for while one runs.
void runLater(QObject* context, std::function<void()> handler);

// The control's own Visible flag, whether or not its window is shown. Qt's isVisible() is false
// for every child of a hidden window, so the rules must ask this instead.
bool isShown(const QWidget* control);
// The control's own Enabled flag, whether or not its parent is enabled.
bool isEnabledFlag(const QWidget* control);

// The desktop's colour of button faces, which dialogs and their panels also wear.
QColor buttonFace();

// Loads Tahoma and MS Sans Serif from the Wine fonts when installed, and maps the classic font
// names to fonts present here. Call once, after the QApplication exists.
void installFonts();

// A font as the windows were drawn: sizes are pixels at 96 dpi, whatever the screen's dpi.
QFont fontFromPoints(const QString& family, int points, bool bold = false, bool italic = false);
QFont fontFromPixels(const QString& family, int pixelHeight, bool bold = false,
                     bool italic = false);
// Points to the pixel height at 96 dpi, rounded half away from zero (8 pt -> 11 px) as the
// windows were drawn.
int pixelsFromPoints(int points);

// A colour given in the packed form, red in the lowest byte, then green, then blue.
QColor colorFromPacked(quint32 packed);

} // namespace sealbook::platform
