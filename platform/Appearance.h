// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace sealbook::platform {

// The desktop's colour scheme, read from the application's palette: light or dark by its
// window colour; high contrast when window and text are pure black and white (the schemes
// that desktops offer under that name).
enum class Scheme { Light, Dark, HighContrast };
Scheme currentScheme();

// The one place where the windows' design colours meet the desktop's scheme. The windows are
// designed in light colours and name those; under a light scheme they show exactly as named.
// Under a dark scheme each becomes a dark rendition of the same hue: backgrounds dark (a
// relative luminance of at most 0.025), text light (at least 0.40), so that text on any of
// them has at least 6:1 and a light stroke at least 3:1. Under high contrast the desktop's own
// colour of the same role is used (window, base, button, and their texts).
// role tells what the colour paints: a background (Window, Base, Button, Highlight) or text
// and strokes (WindowText, Text, ButtonText, the rest).
QColor schemeColor(const QColor& design, QPalette::ColorRole role);

// The relative luminance and contrast ratio of the accessibility guidelines (1:1 to 21:1).
double relativeLuminance(const QColor& color);
double contrastRatio(const QColor& a, const QColor& b);

// Gives a control a design colour for one role of its palette, shown through schemeColor and
// shown anew, for every control at once, whenever the desktop's palette changes while the
// program runs. designColor gives back what was given (or the palette's colour if nothing was).
void setDesignColor(QWidget* control, QPalette::ColorRole role, const QColor& design);
QColor designColor(const QWidget* control, QPalette::ColorRole role);
// A text colour: the control's WindowText and Text.
void setTextColor(QWidget* control, const QColor& design);

} // namespace sealbook::platform
