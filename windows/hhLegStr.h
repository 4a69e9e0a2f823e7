// SPDX-License-Identifier: GPL-3.0-or-later
// hhLegStr: the one-line text prompt TFormLeggiNomeLink, made anew for each question.

#pragma once

#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Panel.h"

#include <QString>

class QKeyEvent;

namespace sealbook {

extern bool PromptOk;
extern QString PromptResult;

// Back to the state at program start: no prompt answered.
void resetPromptState();

// The one-line text prompt. PromptText creates one for each question and destroys it afterwards.
class TFormLeggiNomeLink final : public platform::Form {
    Q_OBJECT
public:
    TFormLeggiNomeLink();

    platform::LabeledEdit* LabeledEdit1; // "Nome": the line typed
    platform::Panel* Panel1n;            // the buttons' strip
    platform::Gradient* JvGradient1;     // the strip's gradient
    platform::FlatButton* BitBtn1;       // "OK", the default button
    platform::FlatButton* BitBtn2;       // "Annulla", the cancel button

    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Asks for one line of text, proposing initialText; true when confirmed with "OK", the text
// then being in PromptResult. The dialog exists only during the call.
bool PromptText(const QString& initialText);

} // namespace sealbook
