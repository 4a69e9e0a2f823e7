// SPDX-License-Identifier: GPL-3.0-or-later
// ApInfo2: the information window TForm4, which shows InfoApp.rtf.

#pragma once

#include "platform/Buttons.h"
#include "platform/Form.h"
#include "platform/Panel.h"

namespace sealbook {

namespace platform {
class RichView;
}

// Shows the user's own InfoApp.rtf when there is one, else the program folder's.
class TForm4 final : public platform::Form {
    Q_OBJECT
public:
    TForm4();

    platform::RichView* NuovoRichEdit;  // the information document
    platform::Panel* Panel1;            // the strip below it
    platform::CheckBox* CheckBox1;      // "Mostra questa finestra all'avvio del programma"
    platform::FlatButton* BitBtn2_Esci; // "Chiudi"

    void BitBtn2_EsciClick();
};

extern TForm4* Form4;

// Shows the document modally when it exists; startupFlag gives the check box its state before
// and receives it after. A missing document shows nothing and leaves the flag.
void ShowInfoWindow(bool showCheckBox, bool& startupFlag);

} // namespace sealbook
