// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window TForm1 and the unit-level state of the notes logic.

#pragma once

#include "core/FileIdentity.h"
#include "core/FileLock.h"
#include "core/NotesMerge.h"
#include "core/NotesStrong.h"
#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/FileWatch.h"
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
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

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
// The notes as they were read (or as the other version was when it was merged in): the common
// base of a merge at "Salva" with another program's save. Wiped when let go, like the notes.
extern QStringList NotesBase;
// The sync engines' conflict copies found beside the notes file at the last read, and those of
// them merged into the editor, which "Salva" moves aside once the merged notes are saved.
extern ConflictCopies NotesConflicts;
extern QStringList MergedCopies;
// The coding of the shown group's notes file when it was read or saved, and the other one when
// the user chose to turn the group to it at its next "Salva".
extern NotesCoding CodingRead;
extern std::optional<NotesCoding> CodingChosen;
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
extern bool CloseQuestionPending;
// The group selector is being put back on the group shown: its click handler reads nothing.
extern bool RestoringGroup;

// Back to the state at program start, every variable above (the window itself is made and
// destroyed with the program's windows).
void resetMainWindowState();

std::int32_t FitInRange(std::int32_t value, std::int32_t low, std::int32_t high);

// The reason shown when a program of another user holds a notes file's lock.
QString othersLockMessage(const FileBusyError& busy);

class TForm1 final : public platform::Form {
    Q_OBJECT
public:
    TForm1();
    // The program's end: the notes leave the editor (VuvuzirPrivacy.cpp).
    ~TForm1() override;

    // Bottom panel and its strip.
    platform::Panel* Panel_Sotto;             // the whole bottom panel: groups above, strip below
    platform::Panel* Panel1;                  // the strip of commands
    platform::Gradient* JvGradient1;          // the strip's blue gradient
    platform::RadioGroup* RadioGroup1;        // " Vuvuzir riservati da visualizzare ": the groups
    platform::Splitter* Splitter1;            // the bar that resizes the bottom panel
    platform::Label* Label1_Pw;               // "Inserire password"
    platform::Edit* Edit1_Pw;                 // the password field
    platform::LinkLabel* Label_Mostra;        // "Mostra password"
    platform::FlatButton* BitBtn1_Leggi;      // "Leggi"
    platform::FlatButton* BitBtn3_Salva;      // "Salva"
    platform::FlatButton* BitBtn4_Nasc;       // "Nascondi"
    platform::LinkLabel* Label4;              // "zoom +"
    platform::FlatButton* SpeedButton1_Trova; // "Trova"
    platform::LinkLabel* Label5;              // "zoom -"
    platform::FlatButton* SpeedButton2_Succ;  // "Successivo"
    platform::FlatButton* BitBtn_copy;        // glyph only: "Copia negli appunti"
    platform::FlatButton* BitBtn5_Par;        // glyph only: "Personalizza"
    platform::FlatButton* SpeedButton3_Help;  // glyph only: "Informazioni"
    platform::CheckBox* CheckBox1;            // "Auto": the auto-close
    platform::FlatButton* BitBtn2_Chiudi;     // "Chiudi"
    platform::Label* Label2;                  // the seconds left before the auto-close

    // Pages.
    platform::PageControl* PageControl1;           // the two pages, tab headers hidden
    platform::TabSheet* TabSheet_Info;             // "Info": the information page
    platform::Gradient* JvGradient2;               // the information page's gradient
    platform::Picture* Image1;                     // the banner
    platform::Label* Label3;                       // "SealBook"
    platform::Label* Label1;                       // "I tuoi appunti al sicuro!"
    std::array<platform::Picture*, 5> Image_Tile;  // Image_Tile1 .. 5: the tiles, web pages
    std::array<platform::Picture*, 5> Image_Badge; // Image_Badge1 .. 5: the badges below them
    platform::Label* Label6;                       // "Altri nostri Software Gratuiti"
    platform::TabSheet* TabSheet_Dati;             // "Dati": the notes page
    platform::GroupBox* GroupBox1;                 // the notes' frame, captioned with the group
    platform::Memo* Memo1;                         // the notes editor
    platform::LinkLabel* Label_Avviso;             // notices about the notes file, under them
    platform::Timer* Timer1;                       // the one-second tick of the auto-close
    platform::FileWatch* FileWatch1;               // the notes file shown, for others' saves

    // Main menu and its icons (index as in the menu table).
    std::array<QIcon, 11> ImageList1;
    platform::MainMenu* MainMenu1;               // the menu bar
    platform::MenuEntry* File1;                  // " File "
    platform::MenuItem* Leggi1;                  // "Leggi"
    platform::MenuItem* Salva1;                  // "Salva"
    platform::MenuItem* Esci1;                   // "Esci"
    platform::MenuEntry* rova1;                  // " Trova "
    platform::MenuItem* rova2;                   // "Trova"
    platform::MenuItem* rovasuccessivo1;         // "Trova successivo"
    platform::MenuEntry* Visualizza1;            // "Visualizza"
    platform::MenuItem* zoom1;                   // "zoom +"
    platform::MenuItem* zoom2;                   // "zoom -"
    platform::MenuEntry* Utilit1;                // " Utilità "
    platform::MenuItem* Personalizza1;           // "Personalizza ..."
    platform::MenuItem* Nascondi1;               // "Nascondi"
    platform::MenuItem* Copianegliappunti1;      // "Copia negli appunti"
    platform::MenuItem* Uniscicopie1;            // "Unisci copie in conflitto"
    platform::MenuItem* Codifica1;               // "Codifica forte ..." / "Codifica classica ..."
    platform::MenuEntry* Help1;                  // "Help"
    platform::MenuItem* Visualizzainformazioni1; // "Informazioni"

    // Start-up and lifecycle.
    void FormShow();
    void FormClose(bool& allow);
    void FormResize();
    void BitBtn2_ChiudiClick();
    void ApplySettings();
    void ShowGroupCaption();
    // Tells the user, once, when another user can steer the folder of the notes.
    void warnAboutUserFolders();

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
    bool unsavedEdits() const;
    // True when there are no unsaved edits or the user agreed to discard them.
    bool mayDiscardEdits();
    // Puts the group selector back on the group whose notes are shown, running nothing.
    void restoreShownGroup();
    // Saves the notes into the selected group's file; asks before it replaces a file other
    // than the one they were read from. False when the user said no.
    bool saveShownNotes(const QString& password);
    // The notes leave the editor: every copy the window made of them goes (VuvuzirPrivacy.cpp).
    void notesLeaveEditor();

    // Notes across machines: another program's save met at "Salva", the sync engines' conflict
    // copies, the notes file watched while its notes are shown.
    // What to do about another program's version found at "Salva": false when nothing more is
    // to be saved now (cancelled, or merged with places left for the user to decide); true with
    // lines and expected set to what to save over what.
    bool meetOtherVersion(int group, const QString& password, QStringList& lines,
                          std::optional<FileIdentity>& expected, bool& merged);
    void lookForConflictCopies();
    // The notes leave the editor: their base, the watch and the notices go with them.
    void forgetNotesFile();
    void Uniscicopie1Click();
    void Label_AvvisoClick();
    void FileWatch1Change();
    // Shows a notice under the notes and has a screen reader speak it; empty hides it.
    void showNotice(const QString& notice);
    // Puts merged notes into the editor as unsaved edits, the caret on the first marker line.
    void showMergedNotes(const NotesMergeResult& merged);
    // After the merged notes were saved: the merged copies go aside.
    void setMergedCopiesAside();
    // The coding of the notes file: shown, and chosen for the next "Salva".
    void Codifica1Click();
    void createCodingCommand();
    void updateCodingControls();
    void codingAfterRead(int group);
    void codingSaved();
    NotesCoding codingForSave() const;
    // What the group box's caption adds after the group's name; nothing for a classic file.
    QString codingCaption(int group) const;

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
