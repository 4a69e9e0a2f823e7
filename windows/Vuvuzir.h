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

std::int32_t FitInRange(std::int32_t value, std::int32_t low, std::int32_t high);

// The reason shown when a program of another user holds a notes file's lock.
QString OthersLockMessage(const FileBusyError& busy);

class TForm1 final : public platform::Form {
    Q_OBJECT
public:
    TForm1();
    // The program's end: the notes leave the editor (VuvuzirPrivacy.cpp).
    ~TForm1() override;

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
    platform::LinkLabel* Label_Avviso; // notices about the notes file, under the notes
    platform::Timer* Timer1;
    platform::FileWatch* FileWatch1; // the notes file shown, watched for other programs' saves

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
    platform::MenuItem* Uniscicopie1;
    platform::MenuItem* Codifica1;
    platform::MenuEntry* Help1;
    platform::MenuItem* Visualizzainformazioni1;

    // Start-up and lifecycle.
    void FormShow();
    void FormClose(bool& allow);
    void FormResize();
    void BitBtn2_ChiudiClick();
    void ApplySettings();
    void ShowGroupCaption();
    // Tells the user, once, when another user can steer the folder of the notes.
    void WarnAboutUserFolders();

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
    // The notes leave the editor: every copy the window made of them goes (VuvuzirPrivacy.cpp).
    void NotesLeaveEditor();

    // Notes across machines: another program's save met at "Salva", the sync engines' conflict
    // copies, the notes file watched while its notes are shown.
    // What to do about another program's version found at "Salva": false when nothing more is
    // to be saved now (cancelled, or merged with places left for the user to decide); true with
    // lines and expected set to what to save over what.
    bool MeetOtherVersion(int group, const QString& password, QStringList& lines,
                          std::optional<FileIdentity>& expected, bool& merged);
    void LookForConflictCopies();
    // The notes leave the editor: their base, the watch and the notices go with them.
    void ForgetNotesFile();
    void Uniscicopie1Click();
    void Label_AvvisoClick();
    void FileWatch1Change();
    // Shows a notice under the notes and has a screen reader speak it; empty hides it.
    void ShowNotice(const QString& notice);
    // Puts merged notes into the editor as unsaved edits, the caret on the first marker line.
    void ShowMergedNotes(const NotesMergeResult& merged);
    // After the merged notes were saved: the merged copies go aside.
    void SetMergedCopiesAside();
    // The coding of the notes file: shown, and chosen for the next "Salva".
    void Codifica1Click();
    void createCodingCommand();
    void UpdateCodingControls();
    void CodingAfterRead(int group);
    void CodingSaved();
    NotesCoding CodingForSave() const;
    // What the group box's caption adds after the group's name; nothing for a classic file.
    QString CodingCaption(int group) const;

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
