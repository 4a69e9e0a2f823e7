// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window TForm1 and the unit-level state of the notes logic.

#pragma once

#include "core/FileIdentity.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Memo.h"
#include "platform/Menu.h"
#include "platform/PageControl.h"
#include "platform/Panel.h"
#include "platform/Timer.h"

#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>

namespace sealbook {

// Shared state of the main window's unit: it outlives any one handler.
extern std::int32_t IdleSeconds; // inactivity count; negative holds it
extern bool ReadOk;              // outcome of the last "Leggi"
extern bool NotesShown;          // the notes page is the selected page

// What the notes editor holds: the group whose notes the last "Leggi" put there (-1 before any)
// and its name then (the settings may since have renamed or removed it), and what that group's
// notes file was then (or after the last save), so that "Salva" can tell when another program
// replaced it meanwhile.
extern std::int32_t NotesGroup;
extern QString NotesGroupName;
extern FileIdentity NotesFileSeen;
// The user agreed to discard unsaved edits (or the auto-close does): the close under way asks
// nothing.
extern bool DiscardConfirmed;

// Word search state: the snapshot taken at "Trova" and where the scan stands in it.
extern QString SearchWord;
extern QString WordUpper;
extern std::int32_t WordLen;
extern QString TextUpper;
extern std::int32_t TextLen;
extern std::int32_t SearchPos;

// The bottom panel's height as the settings ask for it (stored, or computed from the groups),
// before it is fitted into the window's room.
extern std::int64_t WantedPanelHeight;
// The close box's question about unsaved edits waits to be asked, once the close is over.
extern bool closeQuestionPending;
// The group selector is being put back on the group shown: its click handler reads nothing.
extern bool restoringGroup;

// Back to the state at program start, every variable above (the window itself is made and
// destroyed with the program's windows).
void resetMainWindowState();

std::int32_t FitInRange(std::int32_t value, std::int32_t low, std::int32_t high);

class TForm1 final : public platform::Form {
    Q_OBJECT
public:
    TForm1();

    // Bottom panel and its strip.
    platform::Panel* Panel_Sotto;
    platform::Panel* Panel1;
    platform::Gradient* JvGradient1;
    platform::RadioGroup* RadioGroup1;
    platform::Splitter* Splitter1;
    platform::Label* Label1_Pw;
    platform::Edit* Edit1_Pw;
    platform::LinkLabel* Label_Mostra;
    platform::FlatButton* BitBtn1_Leggi;
    platform::FlatButton* BitBtn3_Salva;
    platform::FlatButton* BitBtn4_Nasc;
    platform::LinkLabel* Label4;
    platform::FlatButton* SpeedButton1_Trova;
    platform::LinkLabel* Label5;
    platform::FlatButton* SpeedButton2_Succ;
    platform::FlatButton* BitBtn_copy;
    platform::FlatButton* BitBtn5_Par;
    platform::FlatButton* SpeedButton3_Help;
    platform::CheckBox* CheckBox1;
    platform::FlatButton* BitBtn2_Chiudi;
    platform::Label* Label2;

    // Pages.
    platform::PageControl* PageControl1;
    platform::TabSheet* TabSheet_Info;
    platform::Gradient* JvGradient2;
    platform::Picture* Image1;
    platform::Label* Label3;
    platform::Label* Label1;
    std::array<platform::Picture*, 5> Image_Tile;  // Image_Tile1 .. Image_Tile5
    std::array<platform::Picture*, 5> Image_Badge; // Image_Badge1 .. Image_Badge5
    platform::Label* Label6;
    platform::TabSheet* TabSheet_Dati;
    platform::GroupBox* GroupBox1;
    platform::Memo* Memo1;
    platform::Timer* Timer1;

    // Main menu and its icons (index as in the menu table).
    std::array<QIcon, 11> ImageList1;
    platform::MainMenu* MainMenu1;
    platform::MenuEntry* File1;
    platform::MenuItem* Leggi1;
    platform::MenuItem* Salva1;
    platform::MenuItem* Esci1;
    platform::MenuEntry* rova1;
    platform::MenuItem* rova2;
    platform::MenuItem* rovasuccessivo1;
    platform::MenuEntry* Visualizza1;
    platform::MenuItem* zoom1;
    platform::MenuItem* zoom2;
    platform::MenuEntry* Utilit1;
    platform::MenuItem* Personalizza1;
    platform::MenuItem* Nascondi1;
    platform::MenuItem* Copianegliappunti1;
    platform::MenuEntry* Help1;
    platform::MenuItem* Visualizzainformazioni1;

    // Start-up and lifecycle.
    void FormShow();
    void FormClose(bool& allow);
    void FormResize();
    void BitBtn2_ChiudiClick();
    void ApplySettings();
    void ShowGroupCaption();

    // Control state rules.
    void UpdateControls();
    void ShowNotesPage(bool show);
    void BitBtn4_NascClick();
    void BitBtn_copyClick();
    void CheckBox1Click();
    void Edit1_PwChange();
    void Label4Click();
    void Label5Click();
    void Label_MostraClick();
    void Memo1Click();
    void Memo1TextEdited();
    void TabSheet_DatiShow();
    void TabSheet_InfoShow();

    // Read and save.
    void BitBtn1_LeggiClick();
    void BitBtn3_SalvaClick();
    void Edit1_PwKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    void RadioGroup1Click();
    // Edits made in the notes since the last read or save, which "Salva" could still store.
    bool UnsavedEdits() const;
    // True when there are no unsaved edits or the user agreed to discard them.
    bool MayDiscardEdits();
    // Puts the group selector back on the group whose notes are shown, running nothing.
    void RestoreShownGroup();
    // Saves the notes into the selected group's file; asks before it replaces a file other
    // than the one they were read from. False when the user said no.
    bool SaveShownNotes(const QString& password);

    // Inactivity auto-close.
    void Timer1Timer();
    void Label2Click();

    // Word search.
    void SpeedButton1_TrovaClick();
    void SpeedButton2_SuccClick();
    void PrepareSearch(const QString& word);
    void FindNext();
    std::int32_t LineOfPosition(std::int32_t position);
    void ScrollToLine(std::int32_t line);

    // Information page and commands.
    void LayoutTiles();
    void Image_TileClick(int tile); // tile 1..5
    void Image1Click();
    void Image_TileMouseEnter(int tile);
    void Image_TileMouseLeave(int tile);
    void SpeedButton3_HelpClick();
    void BitBtn5_ParClick();

private:
    void createBottomPanel();
    void createStrip();
    void createInfoPage();
    void createNotesPage();
    void createMenu();
    void connectHandlers();
    void applyTabOrder();
};

extern TForm1* Form1;

} // namespace sealbook
