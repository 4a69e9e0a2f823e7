// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window's "Personalizza" command.

#include "windows/ApDatSys.h"
#include "windows/Vuvuzir.h"

namespace sealbook {

// The Personalizza command: the count is held while the dialog is open, so the program cannot
// close itself under it. An unreadable settings file ends the command inside EditSettings: the
// count stays held and the controls are left as they are.
void TForm1::BitBtn5_ParClick() {
    IdleSeconds = -300;
    if (EditSettings()) {
        ApplySettings();
        Memo1->setFontSize(fontSizeInRange(SysData.FontSize));
    }
    IdleSeconds = 0;
    UpdateControls();
}

} // namespace sealbook
