#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace sealbook::platform::fakes {

// While installed, the services of Services.h do not reach the desktop: message boxes answer
// from a queue and are recorded, clipboard texts, opened addresses and beeps are recorded, and
// the desktop rectangle can be set.

enum class MessageKind { Confirm, Error };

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

// Answers for the next confirmation questions, in order. With none queued a question is
// answered as if the user closed the box (not OK).
void queueConfirmAnswer(bool ok);

// The desktop rectangle desktopRect() reports; nullopt for the real one.
void setDesktopRect(std::optional<QRect> rect);

} // namespace sealbook::platform::fakes
