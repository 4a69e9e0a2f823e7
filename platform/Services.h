// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace sealbook::platform {

// Services of the desktop. Tests keep the clipboard, the browser and the desktop's size to
// themselves (TestSeams.h); the message boxes stay real, run their loops through ModalLoop like
// every modal window, and are answered by tests only at the button.

// The caption of the error message box (and of the confirmation question).
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The bounding rectangle of all monitors (the virtual screen).
QRect desktopRect();

// Puts text on the system clipboard as Unicode text, replacing what it held. Like everything the
// program puts on the clipboard or the primary selection, it carries the mark that keeps it out
// of clipboard managers' history, and it goes away when the program ends, unless something else
// was copied since.
void setClipboardText(const QString& text);
// Takes away what the program still holds on the clipboard and the primary selection, as the
// end of the program does: for when what was copied leaves the window before the program ends.
void giveUpClipboard();

// Opens a web address in the user's default browser; does not wait, reports nothing.
void openUrl(const QString& address);

// The standard confirmation question: question icon, buttons No and OK, OK the default button,
// captioned with the application title. True only when the user answered OK.
bool confirm(const QString& question);

// A question whose safe answer is No: question icon, buttons "Sì" and "No", No the default
// button and the answer of Escape and of the close box, captioned with the application title.
// The letters S and N press the buttons. True only when the user answered "Sì".
bool askYesNo(const QString& question);

// A question with several ways on: question icon, one button for each caption of choices (an
// "&" marks its letter), the one at defaultChoice the default, and "Annulla" for Escape and the
// close box. The index of the choice taken; -1 when the user cancelled.
int askChoice(const QString& question, const QStringList& choices, int defaultChoice);

// The error message box: error icon, OK button, captioned with the application title.
void showError(const QString& message);

// A message that tells and asks nothing: information icon, OK button.
void showInformation(const QString& message);

// The system's warning sound, for a refused key.
void beep();

} // namespace sealbook::platform
