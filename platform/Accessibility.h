// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QWidget;

namespace sealbook::platform {

class Label;

// What assistive technology (a screen reader, through the desktop's accessibility bus) is told
// about the controls. Qt's own answers are kept where they fit; these are the platform's own:
// - the main form is the application's frame, every other form a dialog (modal while shown);
// - a radio group's items are radio buttons, although the group keeps their exclusivity itself;
// - a link label is a link whose press action clicks it (and whose key binding is its shortcut);
// - a picture is an image, or a link with a press action when a click opens something;
// - a panel is a panel, not a window frame;
// - an edit that masks a password gives out the mask, never the password: in its text and in
//   the events that report changes of its text.
// The program installs it before it makes its first control; calling it again does nothing.
void installAccessibility();

// A label whose text is a changing value, such as a countdown: assistive technology knows it by
// the fixed name and reads the text as its value, so a change of the text is no change of name.
void setValueLabel(Label* label, const QString& name);

// A notice about the control, such as an error the user must act on: it becomes the control's
// accessible description, and a screen reader speaks it at once, without the focus moving (the
// window shows it as a notification to assistive technology, and draws nothing). An empty
// notice takes it away again.
void setAccessibleNotice(QWidget* control, const QString& notice);

} // namespace sealbook::platform
