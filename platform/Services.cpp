#include "platform/Services.h"

#include "platform/Application.h"
#include "platform/ModalLoop.h"
#include "platform/TestSeams.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <functional>

namespace sealbook::platform {

namespace fakes {

namespace {

struct State {
    bool installed = false;
    Record record;
    QList<Answer> answers;
    std::optional<QRect> desktop;
};

State& state() {
    static State s;
    return s;
}

} // namespace

void install() {
    state() = State{};
    state().installed = true;
}

void uninstall() {
    state() = State{};
}

bool installed() {
    return state().installed;
}

Record& record() {
    return state().record;
}

void clearRecord() {
    state().record = Record{};
}

void answerNextMessage(Answer answer) {
    state().answers.append(answer);
}

qsizetype pendingAnswers() {
    return state().answers.size();
}

void setDesktopRect(std::optional<QRect> rect) {
    state().desktop = rect;
}

} // namespace fakes

namespace {

QWidget* messageOwner() {
    QWidget* owner = QApplication::activeModalWidget();
    return owner ? owner : QApplication::activeWindow();
}

// Presses what the user would: the button, or the close box.
void giveAnswer(QMessageBox* box, fakes::Answer answer) {
    QAbstractButton* button = nullptr;
    if (answer == fakes::Answer::Ok)
        button = box->button(QMessageBox::Ok);
    else if (answer == fakes::Answer::Yes)
        button = box->button(QMessageBox::Yes);
    else if (answer == fakes::Answer::No)
        button = box->button(QMessageBox::No);
    if (button)
        button->click();
    else
        box->close();
}

// Shows a box made for this call and deletes it. Returns the button that ended it; NoButton when
// nothing did (the program ended it, or the window it opened over went away and took it along,
// which is why the box lives on the heap, watched, and not on the stack).
QMessageBox::StandardButton runMessageBox(QMessageBox* made, fakes::MessageKind kind) {
    const QPointer<QMessageBox> box(made);
    const auto result = [&box] {
        QAbstractButton* clicked = box ? box->clickedButton() : nullptr;
        return clicked ? box->standardButton(clicked) : QMessageBox::NoButton;
    };
    if (ModalLoop::programEnding()) {
        delete box.data(); // nothing opens any more: the program is ending
        return QMessageBox::NoButton;
    }
    std::function<void(QWidget*)> answered;
    if (fakes::installed()) {
        fakes::record().messages.append({kind, box->windowTitle(), box->text()});
        if (!fakes::state().answers.isEmpty()) {
            const fakes::Answer answer = fakes::state().answers.takeFirst();
            answered = [answer](QWidget* window) {
                giveAnswer(static_cast<QMessageBox*>(window), answer);
            };
        }
    }
    ModalLoop::run(box, std::move(answered));
    const QMessageBox::StandardButton button = result();
    delete box.data();
    return button;
}

} // namespace

QRect desktopRect() {
    if (fakes::installed() && fakes::state().desktop)
        return *fakes::state().desktop;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

void setClipboardText(const QString& text) {
    if (fakes::installed()) {
        fakes::record().clipboardTexts.append(text);
        return;
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void openUrl(const QString& address) {
    if (fakes::installed()) {
        fakes::record().openedUrls.append(address);
        return;
    }
    QDesktopServices::openUrl(QUrl(address));
}

bool confirm(const QString& question) {
    auto* box = new QMessageBox(QMessageBox::Question, applicationTitle(), question,
                                QMessageBox::No | QMessageBox::Ok, messageOwner());
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::No);
    return runMessageBox(box, fakes::MessageKind::Confirm) == QMessageBox::Ok;
}

bool askYesNo(const QString& question) {
    auto* box = new QMessageBox(QMessageBox::Question, applicationTitle(), question,
                                QMessageBox::Yes | QMessageBox::No, messageOwner());
    // The program's own words: no translation of Qt's is loaded.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&S\u00EC"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return runMessageBox(box, fakes::MessageKind::Confirm) == QMessageBox::Yes;
}

void showError(const QString& message) {
    runMessageBox(new QMessageBox(QMessageBox::Critical, applicationTitle(), message,
                                  QMessageBox::Ok, messageOwner()),
                  fakes::MessageKind::Error);
}

void beep() {
    if (fakes::installed()) {
        ++fakes::record().beeps;
        return;
    }
    QApplication::beep();
}

} // namespace sealbook::platform
