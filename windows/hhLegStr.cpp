// SPDX-License-Identifier: GPL-3.0-or-later
// hhLegStr: the one-line text prompt TFormLeggiNomeLink, made anew for each question.

#include "windows/hhLegStr.h"

#include "platform/Application.h"
#include "platform/Layout.h"

#include <QIcon>
#include <QKeyEvent>

#include <memory>

namespace sealbook {

bool PromptOk = false;
QString PromptResult;

void resetPromptState() {
    PromptOk = false;
    PromptResult.clear();
}

TFormLeggiNomeLink::TFormLeggiNomeLink() {
    setCaption(QStringLiteral("Leggi"));
    setClientSize(347, 105);
    setColor(QColor(235, 235, 241));
    setFont(platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    setPosition(platform::FormPosition::MainFormCenter);

    // Created first, so it is also first in the focus order.
    LabeledEdit1 = new platform::LabeledEdit(client(), QStringLiteral("Nome"));
    LabeledEdit1->setGeometry(8, 24, 329, 21);

    Panel1n = new platform::Panel(client());
    Panel1n->setColor(QColor(101, 135, 193));
    Panel1n->resize(347, 41);
    platform::setAlign(Panel1n, platform::Align::Bottom);
    JvGradient1 = new platform::Gradient(Panel1n, QColor(204, 225, 247), QColor(13, 62, 147));

    BitBtn1 = new platform::FlatButton(Panel1n, QStringLiteral("OK"),
                                       QIcon(QStringLiteral(":/icons/ok.svg")));
    BitBtn1->setGeometry(16, 8, 75, 25);
    BitBtn1->setOnClick([this] { BitBtn1Click(); });

    BitBtn2 = new platform::FlatButton(Panel1n, QStringLiteral("Annulla"),
                                       QIcon(QStringLiteral(":/icons/cancel.svg")));
    BitBtn2->setGeometry(262, 8, 75, 25);
    BitBtn2->setOnClick([this] { BitBtn2Click(); });
}

void TFormLeggiNomeLink::BitBtn1Click() {
    PromptOk = true;
    setModalResult(platform::ModalResult::Ok);
}

void TFormLeggiNomeLink::BitBtn2Click() {
    setModalResult(platform::ModalResult::Cancel);
}

// The flat buttons know nothing of default and cancel buttons: Enter and Escape reach the
// dialog when the focused control leaves them alone. A focused button takes Enter for itself,
// as a push button does; anywhere else Enter means "OK".
void TFormLeggiNomeLink::keyPressEvent(QKeyEvent* event) {
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto* focused = qobject_cast<platform::FlatButton*>(focusWidget());
        (focused != nullptr ? focused : BitBtn1)->click();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        BitBtn2->click();
        return;
    }
    platform::Form::keyPressEvent(event);
}

bool PromptText(const QString& initialText) {
    PromptOk = false;
    PromptResult = initialText;
    // Owned here, so the dialog goes away however the prompt ends, an error included.
    const auto dialog = std::make_unique<TFormLeggiNomeLink>();
    dialog->LabeledEdit1->changeText(initialText);
    dialog->LabeledEdit1->selectAll();
    dialog->LabeledEdit1->setFocus();
    dialog->showModal();
    if (PromptOk)
        PromptResult = dialog->LabeledEdit1->text();
    return PromptOk;
}

} // namespace sealbook
