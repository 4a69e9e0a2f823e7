// SPDX-License-Identifier: GPL-3.0-or-later
// ApDatSys: the settings dialog TFormDatSys; the settings file itself is in core/Settings.

#pragma once

#include "core/Settings.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Memo.h"
#include "platform/Panel.h"

namespace sealbook {

// Set by "Salva"; what EditSettings returns.
extern bool SettingsSaved;

// Back to the state at program start (the dialog itself is made and destroyed with the
// program's windows).
void resetSettingsDialogState();

// The settings dialog. Its group editor Memo1 is the group list's only copy in memory.
// The close box ends it like "Annulla".
class TFormDatSys final : public platform::Form, public GroupList {
    Q_OBJECT
public:
    TFormDatSys();

    // GroupList: the group editor's text.
    QString text() const override;
    void setText(const QString& text) override;

    platform::Panel* Panel2;             // "Elencare i gruppi in cui suddividere gli appunti"
    platform::Memo* Memo1;               // the group editor, one group a line
    platform::Panel* Panel3;             // the options below the groups
    platform::CheckBox* CheckBox1;       // "Chiudi programma dopo"
    platform::SpinEdit* SpinEdit1;       // the seconds before the auto-close
    platform::Label* Label1;             // "secondi"
    platform::CheckBox* CheckBox2;       // "Mostra finestra con info all'avvio del programma"
    platform::LinkLabel* Label4;         // "zoom +"
    platform::LinkLabel* Label5;         // "zoom -"
    platform::Panel* Panel1;             // the buttons' strip
    platform::Gradient* JvGradient1;     // the strip's gradient
    platform::FlatButton* BitBtn1_Salva; // "Salva"
    platform::FlatButton* BitBtn3_Ripr;  // "Ripristina"
    platform::FlatButton* BitBtn2_Esci;  // "Annulla"

    void SysDataToDialog();
    void DialogToSysData();
    void BitBtn1_SalvaClick();
    void BitBtn2_EsciClick();
    void BitBtn3_RiprClick();
    void Label4Click();
    void Label5Click();

    // The caption shown in the top band.
    QString panel2Caption() const;

private:
    platform::Label* m_panel2Caption;
};

extern TFormDatSys* FormDatSys;

// Reloads the settings file into the dialog and shows it modally; true when the user closed it
// with "Salva". Left any other way, the group editor and SysData are put back as the dialog
// opened with them. Throws FileError, showing nothing, when the settings file cannot be read.
bool EditSettings();

} // namespace sealbook
