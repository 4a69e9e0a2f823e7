#include "platform/Services.h"

#include "platform/Application.h"
#include "platform/TestSeams.h"
#include "platform/detail/Dispatch.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace sealbook::platform {

namespace fakes {

namespace {

struct State {
    bool installed = false;
    Record record;
    QList<bool> answers;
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

void queueConfirmAnswer(bool ok) {
    state().answers.append(ok);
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
    if (fakes::installed()) {
        fakes::record().messages.append(
            {fakes::MessageKind::Confirm, applicationTitle(), question});
        auto& answers = fakes::state().answers;
        return !answers.isEmpty() && answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), question,
                    QMessageBox::No | QMessageBox::Ok, messageOwner());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::No);
    detail::NestedLoopLevel level;
    return box.exec() == QMessageBox::Ok;
}

void showError(const QString& message) {
    if (fakes::installed()) {
        fakes::record().messages.append({fakes::MessageKind::Error, applicationTitle(), message});
        return;
    }
    QMessageBox box(QMessageBox::Critical, applicationTitle(), message, QMessageBox::Ok,
                    messageOwner());
    detail::NestedLoopLevel level;
    box.exec();
}

void beep() {
    if (fakes::installed()) {
        ++fakes::record().beeps;
        return;
    }
    QApplication::beep();
}

} // namespace sealbook::platform
