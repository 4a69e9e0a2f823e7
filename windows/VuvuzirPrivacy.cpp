// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: what the main window does when the notes leave the editor.

#include "windows/Vuvuzir.h"

#include "core/FolderTrust.h"
#include "core/Secrets.h"
#include "platform/Application.h"
#include "platform/Services.h"

namespace sealbook {

QString othersLockMessage(const FileBusyError& busy) {
    return QStringLiteral("Il file \u00E8 bloccato da un programma dell'utente \"%1\": il file "
                          "di blocco %2 \u00E8 suo. Chiedere a quell'utente di chiudere il "
                          "programma.")
        .arg(busy.owner(), FileLock::lockFileName(busy.fileName()));
}

// Every close of the main window ends the program, which destroys the window: the notes leave
// the editor then, after whatever the close left for its handlers to see.
TForm1::~TForm1() {
    notesLeaveEditor();
}

// Once at start (the main window is shown once), after the window is up: the user can still read
// and save, and the saves no longer write through links in such a folder.
void TForm1::warnAboutUserFolders() {
    const QList<FolderRisk> risks = risksOfUserFolders();
    if (risks.isEmpty())
        return;
    QString text = QStringLiteral("Un altro utente pu\u00F2 cambiare i file nella cartella degli "
                                  "appunti:");
    for (const FolderRisk& risk : risks) {
        text += QStringLiteral("\n") + risk.folder + QStringLiteral(": ") +
                (risk.writableByOthers()
                     ? QStringLiteral("scrivibile da altri utenti (permessi %1)")
                           .arg(risk.permissions, 4, 8, QLatin1Char('0'))
                     : QStringLiteral("appartiene all'utente \"%1\"").arg(risk.owner));
    }
    text += QStringLiteral("\nIl programma non scrive attraverso i collegamenti che vi si "
                           "trovano. Spostare gli appunti in una cartella propria (chmod 700).");
    platform::runLater(this, [text] { platform::showError(text); });
}

// The notes are gone from the window ("Salva", the read of a group, a wrong password, any
// close): the copies the window made go with them. The editor's document and its undo history
// are let go (the allocator overwrites freed blocks, see overwriteFreedMemory), the search
// snapshot is overwritten, and what the program still holds on the clipboard and the primary
// selection is taken away, as at the end of the program.
void TForm1::notesLeaveEditor() {
    Memo1->document()->clearUndoRedoStacks();
    Memo1->clear();
    Memo1->document()->clearUndoRedoStacks();
    wipe(TextUpper);
    TextLen = 0;
    platform::giveUpClipboard();
}

} // namespace sealbook
