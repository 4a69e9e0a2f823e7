#pragma once

#include <QString>

namespace sealbook {

extern bool PromptOk;
extern QString PromptResult;

// Asks for one line of text, proposing initialText; true when confirmed with "OK", the text
// then being in PromptResult. The dialog exists only during the call.
bool PromptText(const QString& initialText);

} // namespace sealbook
