// Vuvuzir: the main window's read and save commands and its inactivity auto-close.

#include "windows/Vuvuzir.h"

#include "core/FileError.h"
#include "core/NotesStore.h"
#include "core/Settings.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Services.h"

#include <QFileInfo>

namespace sealbook {

std::int32_t IdleSeconds = 0;

namespace {

// The editor colours in the designer's packed form, red in the lowest byte.
constexpr quint32 ReadColor = 16511206;   // RGB(230, 240, 251), the window's own pale blue
constexpr quint32 FailedColor = 12895487; // RGB(255, 196, 196)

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

} // namespace

void TForm1::BitBtn1_LeggiClick() {
    using platform::isShown;
    if (!isShown(BitBtn1_Leggi))
        return;
    ReadOk = true;
    IdleSeconds = 0;

    const int group = RadioGroup1->itemIndex();
    // A folder of that name is no notes file; a symbolic link to a file is one.
    if (QFileInfo(NotesFileName(group)).isFile()) {
        QStringList lines;
        try {
            ReadOk = ReadNotes(group, Edit1_Pw->text(),
                               [&lines](QString&& line) { lines.append(std::move(line)); });
        } catch (const FileError&) {
            // Nothing could be read: the editor must not keep another group's notes, which a
            // save would then write into this group's file.
            Memo1->clear();
            BitBtn3_Salva->setEnabled(false);
            Salva1->setEnabledFlag(false);
            Label1_Pw->setVisible(true);
            Edit1_Pw->setVisible(true);
            Label_Mostra->setVisible(false);
            platform::setAccessibleNotice(Edit1_Pw, QString()); // the error box tells this one
            UpdateControls();
            throw;
        }
        // The whole text in one operation; a failed check gets the notice below instead.
        if (ReadOk)
            Memo1->setLines(lines);
        Label1_Pw->setVisible(!ReadOk);
    } else {
        Memo1->clear();
        Label1_Pw->setVisible(true);
    }

    BitBtn3_Salva->setEnabled(ReadOk);
    Salva1->setEnabledFlag(platform::isEnabledFlag(BitBtn3_Salva));
    Edit1_Pw->setVisible(isShown(Label1_Pw));
    Label_Mostra->setVisible(!isShown(Label1_Pw));
    UpdateControls();
    ShowNotesPage(true);
    if (ReadOk) {
        Memo1->setColor(platform::colorFromPacked(ReadColor));
        Memo1->setFocus();
        platform::setAccessibleNotice(Edit1_Pw, QString());
    } else {
        Memo1->setLines(wrongPasswordNotice());
        Memo1->setColor(platform::colorFromPacked(FailedColor));
        Edit1_Pw->setFocus();
        // The notice is in the editor, away from the focus: the field tells it as well.
        platform::setAccessibleNotice(Edit1_Pw, wrongPasswordAnnouncement());
    }
    Edit1_Pw->setColor(Memo1->color());
}

void TForm1::BitBtn3_SalvaClick() {
    const QString password = Edit1_Pw->text();
    const bool changed = !ReadPassword.isEmpty() && ReadPassword != password;
    if (!changed || platform::confirm(QStringLiteral("Confermi cambio password"))) {
        // A failed save throws before the editor is cleared: the typed text stays.
        SaveNotes(RadioGroup1->itemIndex(), password, Memo1->lines());
        Memo1->clear();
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
    else
        close(); // the ordinary close: FormClose runs, an open modal window ends as cancelled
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
