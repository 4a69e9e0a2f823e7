// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Services.h"

#include "platform/ModalLoop.h"
#include "platform/TestSeams.h"
#include "platform/detail/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include <functional>

namespace sealbook::platform {

namespace fakes {

namespace {

struct QueuedAnswer {
    Answer answer;
    QString buttonText; // for a button pressed by its caption
};

struct State {
    bool installed = false;
    Record record;
    QList<QueuedAnswer> answers;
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
    state().answers.append({answer, QString()});
}

void answerNextMessage(const QString& buttonText) {
    state().answers.append({Answer::Default, buttonText});
}

qsizetype pendingAnswers() {
    return state().answers.size();
}

void setDesktopRect(std::optional<QRect> rect) {
    state().desktop = rect;
}

} // namespace fakes

namespace {

QString& titleStorage() {
    static QString title;
    return title;
}

QWidget* messageOwner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // No window is active while the desktop hands the focus back (a dialog has just closed,
    // and its command asks on): the question belongs to the main window, and is centred over
    // it rather than on the screen.
    QWidget* main = detail::mainWindow();
    return main && main->isVisible() ? main : nullptr;
}

// Presses what the user would: the button, or the close box.
void giveAnswer(QMessageBox* box, fakes::Answer answer, const QString& buttonText) {
    QAbstractButton* button = nullptr;
    if (!buttonText.isEmpty()) {
        for (QAbstractButton* candidate : box->buttons())
            if (QString(candidate->text()).remove(u'&') == buttonText)
                button = candidate;
    } else if (answer == fakes::Answer::Default)
        button = box->defaultButton();
    else if (answer == fakes::Answer::Ok)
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
            const fakes::QueuedAnswer queued = fakes::state().answers.takeFirst();
            answered = [queued](QWidget* window) {
                giveAnswer(static_cast<QMessageBox*>(window), queued.answer, queued.buttonText);
            };
        }
    }
    ModalLoop::run(box, std::move(answered));
    const QMessageBox::StandardButton button = result();
    delete box.data();
    return button;
}

} // namespace

void setApplicationTitle(const QString& title) {
    titleStorage() = title;
}

QString applicationTitle() {
    return titleStorage();
}

namespace {

// The mark that desktop clipboard managers read to keep a secret out of their history.
const QString kSecretHint = QStringLiteral("x-kde-passwordManagerHint");

QByteArray secretHintValue() {
    return QByteArrayLiteral("secret");
}

QList<QClipboard::Mode> selectionModes() {
    QList<QClipboard::Mode> modes{QClipboard::Clipboard};
    if (QGuiApplication::clipboard()->supportsSelection())
        modes.append(QClipboard::Selection);
    return modes;
}

bool holdsOurs(QClipboard::Mode mode) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return mode == QClipboard::Selection ? clipboard->ownsSelection() : clipboard->ownsClipboard();
}

// Everything the program puts on the clipboard or the primary selection (a selection in a
// text, which X offers to the middle button, is put there by Qt's own editors) is marked as a
// secret as it arrives. The data is still the program's own, so the mark is there before any
// other program can ask for it.
void markOursAsSecret(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard && mode != QClipboard::Selection)
        return;
    if (!holdsOurs(mode))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto* data = const_cast<QMimeData*>(clipboard->mimeData(mode));
    if (!data || data->formats().contains(kSecretHint))
        return;
    data->setData(kSecretHint, secretHintValue());
    if (data->formats().contains(kSecretHint))
        return;
    // An editor's selection lists only the formats of its text until they are first asked for,
    // so a clipboard manager asking for the formats first would not see the mark: the content
    // is offered again as plain data that lists the mark with them from the start.
    auto* marked = new QMimeData;
    for (const QString& format : data->formats())
        marked->setData(format, data->data(format));
    marked->setData(kSecretHint, secretHintValue());
    clipboard->setMimeData(marked, mode);
}

// When the program ends, what it put on the clipboard and the primary selection goes with it:
// Qt would otherwise hand the clipboard to the desktop's clipboard manager, which keeps it after
// the program (and the auto-close) is gone. What another program put there since stays.
void takeOursAway() {
    for (const QClipboard::Mode mode : selectionModes()) {
        if (holdsOurs(mode))
            QGuiApplication::clipboard()->clear(mode);
    }
}

void guardClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::changed, clipboard, &markOursAsSecret);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, clipboard, &takeOursAway);
    for (const QClipboard::Mode mode : selectionModes())
        markOursAsSecret(mode);
}

// Every program of the platform is guarded, whatever its windows do; the clipboard exists once
// the application is set up, so the guard comes with the first turn of the event loop.
void scheduleClipboardGuard() {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &guardClipboard, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scheduleClipboardGuard)

void giveUpClipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        takeOursAway();
}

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
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(kSecretHint, secretHintValue());
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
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

int askChoice(const QString& question, const QStringList& choices, int defaultChoice) {
    auto* box = new QMessageBox(QMessageBox::Question, applicationTitle(), question,
                                QMessageBox::NoButton, messageOwner());
    QList<QAbstractButton*> buttons;
    for (const QString& caption : choices)
        buttons.append(box->addButton(caption, QMessageBox::AcceptRole));
    QAbstractButton* cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(QStringLiteral("&Annulla"));
    if (defaultChoice >= 0 && defaultChoice < buttons.size())
        box->setDefaultButton(static_cast<QPushButton*>(buttons.at(defaultChoice)));
    box->setEscapeButton(cancel);
    int chosen = -1;
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [&chosen, &buttons](QAbstractButton* clicked) {
                         chosen = static_cast<int>(buttons.indexOf(clicked));
                     });
    runMessageBox(box, fakes::MessageKind::Confirm);
    return chosen;
}

void showError(const QString& message) {
    runMessageBox(new QMessageBox(QMessageBox::Critical, applicationTitle(), message,
                                  QMessageBox::Ok, messageOwner()),
                  fakes::MessageKind::Error);
}

void showInformation(const QString& message) {
    runMessageBox(new QMessageBox(QMessageBox::Information, applicationTitle(), message,
                                  QMessageBox::Ok, messageOwner()),
                  fakes::MessageKind::Information);
}

void beep() {
    if (fakes::installed()) {
        ++fakes::record().beeps;
        return;
    }
    QApplication::beep();
}

} // namespace sealbook::platform
