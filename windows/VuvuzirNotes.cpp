// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window's read and save commands and its inactivity auto-close.

#include "windows/Vuvuzir.h"

#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/NotesStore.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Services.h"

#include <QFileInfo>

#include <optional>

namespace sealbook {

std::int32_t IdleSeconds = 0;
std::int32_t NotesGroup = -1;
QString NotesGroupName;
FileIdentity NotesFileSeen;
bool DiscardConfirmed = false;
bool RestoringGroup = false;

namespace {

// The editor colours in the designer's packed form, red in the lowest byte.
constexpr quint32 kReadColor = 16511206;   // RGB(230, 240, 251), the window's own pale blue
constexpr quint32 kFailedColor = 12895487; // RGB(255, 196, 196)

// The notice as a screen reader says it on the password field, where the focus is.
QString wrongPasswordAnnouncement() {
    return QStringLiteral("Errore: Password non corretta. Inserire correttamente la password e "
                          "premere il tasto \"Leggi\"");
}

QStringList wrongPasswordNotice() {
    return {QString(),
            QString(),
            QString(),
            QStringLiteral(">>> Errore <<<"),
            QString(),
            QStringLiteral("Password non corretta"),
            QStringLiteral("Inserire correttamente la password e premere il tasto \"Leggi\""),
            QString()};
}

QString discardQuestion() {
    return QStringLiteral("Le modifiche agli appunti non sono state salvate. Scartarle?");
}

// The notes shown were read from another group than the one now selected (chosen while the
// password field was empty).
QString otherGroupQuestion(const QString& shown, const QString& selected) {
    return QStringLiteral("Gli appunti mostrati sono del gruppo \"%1\", non del gruppo \"%2\" "
                          "selezionato.\nSalvarli nel gruppo \"%2\"?")
        .arg(shown, selected);
}

// The reason shown when another program holds the notes file's lock too long.
FileError busyError(const FileBusyError& busy) {
    if (!busy.owner().isEmpty()) // another user's: it may never be given back
        return FileError(busy.fileName(), othersLockMessage(busy));
    return FileError(busy.fileName(),
                     QStringLiteral("Il file \u00E8 in uso da un altro programma. Riprovare tra "
                                    "qualche istante."));
}

QString groupName(const platform::RadioGroup* groups, int index) {
    return index >= 0 && index < groups->count() ? groups->items().at(index) : QString();
}

} // namespace

bool TForm1::unsavedEdits() const {
    return platform::isEnabledFlag(BitBtn3_Salva) && Memo1->document()->isModified();
}

bool TForm1::mayDiscardEdits() {
    return !unsavedEdits() || platform::askYesNo(discardQuestion());
}

void TForm1::restoreShownGroup() {
    if (NotesGroup < 0 || NotesGroup >= RadioGroup1->count() ||
        RadioGroup1->itemIndex() == NotesGroup)
        return;
    const bool focusInGroups = RadioGroup1->isAncestorOf(focusWidget());
    RestoringGroup = true;
    RadioGroup1->setItemIndex(NotesGroup); // RadioGroup1Click returns at once; it cannot throw
    RestoringGroup = false;
    if (focusInGroups)
        RadioGroup1->button(NotesGroup)->setFocus();
}

void TForm1::BitBtn1_LeggiClick() {
    using platform::isShown;
    if (!isShown(BitBtn1_Leggi))
        return;
    IdleSeconds = 0;
    // Kept edits cancel the read: the group selector goes back to the group they belong to.
    if (!mayDiscardEdits()) {
        restoreShownGroup();
        return;
    }
    ReadOk = true;
    notesLeaveEditor();

    const int group = RadioGroup1->itemIndex();
    // A folder of that name is no notes file; a symbolic link to a file is one.
    if (QFileInfo(NotesFileName(group)).isFile()) {
        QStringList lines;
        const WipedOnExit<QStringList> wipeLines(lines);
        FileIdentity seen;
        const auto readFailed = [&] {
            // Nothing could be read: the editor must not keep another group's notes, which a
            // save would then write into this group's file.
            Memo1->clear();
            Memo1->document()->setModified(false);
            NotesGroup = group;
            NotesGroupName = groupName(RadioGroup1, group);
            NotesFileSeen = FileIdentity();
            forgetNotesFile();
            BitBtn3_Salva->setEnabled(false);
            Salva1->setEnabledFlag(false);
            Label1_Pw->setVisible(true);
            Edit1_Pw->setVisible(true);
            Label_Mostra->setVisible(false);
            platform::setAccessibleNotice(Edit1_Pw, QString()); // the error box tells this one
            UpdateControls();
        };
        try {
            ReadOk = ReadNotes(
                group, Edit1_Pw->text(),
                [&lines](QString&& line) { lines.append(std::move(line)); }, &seen);
        } catch (const FileError&) {
            readFailed();
            throw;
        } catch (const FileBusyError& busy) {
            readFailed();
            throw busyError(busy);
        }
        // The whole text in one operation; a failed check gets the notice below instead.
        if (ReadOk)
            Memo1->setLines(lines);
        Label1_Pw->setVisible(!ReadOk);
        NotesFileSeen = seen;
        // What was read is the base of a merge with another program's later save.
        wipe(NotesBase);
        if (ReadOk)
            NotesBase = std::move(lines);
        else
            wipe(lines);
    } else {
        Memo1->clear();
        Label1_Pw->setVisible(true);
        NotesFileSeen = FileIdentity(); // none: one that appears meanwhile is another's
        wipe(NotesBase);
    }
    NotesGroup = group;
    NotesGroupName = groupName(RadioGroup1, group);
    if (ReadOk) {
        FileWatch1->watch(NotesFileName(group));
        lookForConflictCopies();
    } else {
        forgetNotesFile();
    }
    codingAfterRead(group);

    BitBtn3_Salva->setEnabled(ReadOk);
    Salva1->setEnabledFlag(platform::isEnabledFlag(BitBtn3_Salva));
    Edit1_Pw->setVisible(isShown(Label1_Pw));
    Label_Mostra->setVisible(!isShown(Label1_Pw));
    UpdateControls();
    ShowNotesPage(true);
    if (ReadOk) {
        Memo1->setColor(platform::colorFromPacked(kReadColor));
        Memo1->setFocus();
        platform::setAccessibleNotice(Edit1_Pw, QString());
    } else {
        Memo1->setLines(wrongPasswordNotice());
        Memo1->setColor(platform::colorFromPacked(kFailedColor));
        Edit1_Pw->setFocus();
        // The notice is in the editor, away from the focus: the field tells it as well.
        platform::setAccessibleNotice(Edit1_Pw, wrongPasswordAnnouncement());
    }
    Edit1_Pw->setColor(Memo1->color());
    Memo1->document()->setModified(false);
}

bool TForm1::saveShownNotes(const QString& password) {
    const int group = RadioGroup1->itemIndex();
    QStringList lines = Memo1->lines();
    const WipedOnExit<QStringList> wipeLines(lines);
    std::optional<FileIdentity> expected = NotesFileSeen;
    if (group != NotesGroup) {
        if (!platform::askYesNo(otherGroupQuestion(NotesGroupName, groupName(RadioGroup1, group))))
            return false;
        expected.reset(); // the user chose to replace whatever that group holds
    }
    bool merged = false;
    try {
        for (;;) {
            try {
                const Backups backups =
                    SaveNotes(group, password, lines, expected ? &*expected : nullptr,
                              &NotesFileSeen, codingForSave());
                codingSaved();
                NotesGroup = group;
                NotesGroupName = groupName(RadioGroup1, group);
                if (merged)
                    platform::showInformation(
                        QStringLiteral("Gli appunti sono stati salvati insieme alle modifiche "
                                       "salvate nel frattempo da un altro programma."));
                if (backups == Backups::NoneKept)
                    platform::showInformation(QStringLiteral(
                        "Gli appunti sono stati salvati, ma nessuna copia di sicurezza del file "
                        "precedente \u00E8 stata conservata: i nomi delle copie (.Old, "
                        ".Sv0-.Sv9) accanto al file non sono utilizzabili."));
                setMergedCopiesAside();
                return true;
            } catch (const NotesFileChanged&) {
                // Another program saved meanwhile: merged, replaced, or left for the user.
                if (!meetOtherVersion(group, password, lines, expected, merged))
                    return false;
            }
        }
    } catch (const FileBusyError& busy) {
        throw busyError(busy);
    }
}

void TForm1::BitBtn3_SalvaClick() {
    const QString password = Edit1_Pw->text();
    const bool changed = !ReadPassword.isEmpty() && ReadPassword != password;
    // A failed save throws before the editor is cleared: the typed text stays. Declined, nothing
    // is saved either, and the text stays as well.
    if ((!changed || platform::confirm(QStringLiteral("Confermi cambio password"))) &&
        saveShownNotes(password)) {
        forgetNotesFile();
        notesLeaveEditor();
        Memo1->document()->setModified(false);
        ShowNotesPage(false);
        BitBtn3_Salva->setEnabled(false);
        Salva1->setEnabledFlag(platform::isEnabledFlag(BitBtn3_Salva));
        UpdateControls();
    }
    IdleSeconds = 0;
}

void TForm1::Edit1_PwKeyDown(int& key, Qt::KeyboardModifiers) {
    // Both Enter keys, whatever modifiers are held; the key goes on to the field.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && platform::isShown(BitBtn1_Leggi))
        BitBtn1_LeggiClick();
}

void TForm1::RadioGroup1Click() {
    if (RestoringGroup)
        return;
    if (platform::isShown(BitBtn1_Leggi))
        BitBtn1_LeggiClick();
    else
        Edit1_Pw->setFocus();
    ShowGroupCaption();
    IdleSeconds = 0;
}

// ---- Inactivity auto-close ----

void TForm1::Timer1Timer() {
    if (!CheckBox1->isChecked())
        return;
    if (!SysData.AutoClose)
        return;
    if (IdleSeconds < 0)
        return;
    if (IdleSeconds < SysData.CloseSeconds)
        Label2->setText(QString::number(IdleSeconds - SysData.CloseSeconds));
    else {
        // The ordinary close: FormClose runs, an open modal window (a question about unsaved
        // edits included) ends as cancelled. An unattended window must close: unsaved edits
        // are discarded without a question.
        DiscardConfirmed = true;
        close();
        DiscardConfirmed = false;
    }
    ++IdleSeconds;
}

void TForm1::Label2Click() {
    IdleSeconds = 0;
}

// Typing in the notes counts as activity, so the window does not close under the user's hands
// and take the typed text with it. A held count stays held.
void TForm1::Memo1TextEdited() {
    if (IdleSeconds >= 0)
        IdleSeconds = 0;
}

} // namespace sealbook
