// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace sealbook::platform::fakes {

// While installed, the services of Services.h do not reach the desktop: clipboard texts, opened
// addresses and beeps are recorded instead, and the desktop rectangle can be set. Message boxes
// stay real: each one is shown with its own nested loop, which the timer and the main window's
// close reach as in the program, and is recorded; a test answers it only at the last point, by
// pressing the button the user would press once the box waits in its loop.

enum class MessageKind { Confirm, Error, Information };

struct ShownMessage {
    MessageKind kind;
    QString caption;
    QString text;
};

struct Record {
    QList<ShownMessage> messages;
    QStringList clipboardTexts;
    QStringList openedUrls;
    int beeps = 0;
};

void install();   // start faking, with an empty record and no queued answers
void uninstall(); // back to the real desktop
bool installed();

Record& record();
void clearRecord();

// What the user does with a message box: press OK, press "Sì", press No, press the default
// button, or close it (the close box, or Escape).
enum class Answer { Ok, Yes, No, Default, Close };

// The answers to the next message boxes (questions and error boxes alike), in order. A box shown
// with no answer queued waits, as it does for a user: until the timer closes the main window,
// or until the test closes it.
void answerNextMessage(Answer answer);
// The same, pressing the button whose caption (without its "&") is buttonText.
void answerNextMessage(const QString& buttonText);
// Answers not used yet.
qsizetype pendingAnswers();

// The desktop rectangle desktopRect() reports; nullopt for the real one.
void setDesktopRect(std::optional<QRect> rect);

} // namespace sealbook::platform::fakes
