// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the coding of the group's notes file. The group box's caption tells it, and the
// "Codifica forte" command turns the group shown to the strong coding, or back to the classic
// one, at its next "Salva", after a question that says what changes.

#include "windows/Vuvuzir.h"

#include "core/NotesStore.h"
#include "core/Secrets.h"
#include "platform/Application.h"
#include "platform/Services.h"

namespace sealbook {

NotesCoding CodingRead = NotesCoding::Classic;
std::optional<NotesCoding> CodingChosen;

namespace {

QString toStrongQuestion(const QString& group) {
    return QStringLiteral(
               "Dal prossimo \"Salva\" gli appunti del gruppo \"%1\" saranno salvati con la "
               "codifica forte.\n\n"
               "\u2022 Senza la password nessuno potr\u00E0 leggerli, nemmeno chi ne conosce una "
               "parte.\n"
               "\u2022 Le copie pi\u00F9 vecchie del programma non potranno leggere il file.\n"
               "\u2022 Una password dimenticata non si potr\u00E0 recuperare in alcun modo: gli "
               "appunti andranno persi.\n\n"
               "Passare alla codifica forte?")
        .arg(group);
}

QString toClassicQuestion(const QString& group) {
    return QStringLiteral(
               "Dal prossimo \"Salva\" gli appunti del gruppo \"%1\" saranno salvati con la "
               "codifica classica, che anche le copie pi\u00F9 vecchie del programma sanno "
               "leggere.\n\n"
               "La codifica classica tiene lontani gli sguardi curiosi ma non \u00E8 una "
               "cifratura robusta: chi ha il file e conosce una parte degli appunti pu\u00F2 "
               "ricavarne la password.\n\n"
               "Tornare alla codifica classica?")
        .arg(group);
}

} // namespace

void TForm1::createCodingCommand() {
    Codifica1 = Utilit1->addItem(QStringLiteral("Codifica forte ..."), QKeySequence(Qt::Key_F9));
    Codifica1->setOnClick([this] { Codifica1Click(); });
}

NotesCoding TForm1::codingForSave() const {
    return CodingChosen.value_or(CodingRead);
}

QString TForm1::codingCaption(int group) const {
    // The group whose notes are shown answers from what was read and chosen; another group from
    // its file's first bytes, which need no password.
    const bool shown = group == NotesGroup && platform::isEnabledFlag(BitBtn3_Salva);
    const NotesCoding file = shown ? CodingRead : notesFileCoding(NotesFileName(group));
    const NotesCoding next = shown ? codingForSave() : file;
    // The system refused to lock the password's and the key's memory: said where the coding is.
    const QString unlocked =
        secretsLockRefused() && (file == NotesCoding::Strong || next == NotesCoding::Strong)
            ? QStringLiteral(" (memoria non protetta dallo swap)")
            : QString();
    if (file == next)
        return file == NotesCoding::Strong ? QStringLiteral(" \u2013 codifica forte") + unlocked
                                           : QString();
    return (next == NotesCoding::Strong
                ? QStringLiteral(" \u2013 codifica classica, forte dal prossimo \"Salva\"")
                : QStringLiteral(" \u2013 codifica forte, classica dal prossimo \"Salva\"")) +
           unlocked;
}

void TForm1::updateCodingControls() {
    // Offered while notes that "Salva" can store are shown, like the other commands on them.
    const bool offered = platform::isShown(SpeedButton1_Trova);
    Codifica1->setVisible(offered);
    Codifica1->setEnabledFlag(offered);
    Codifica1->setCaption(codingForSave() == NotesCoding::Strong
                              ? QStringLiteral("Codifica classica ...")
                              : QStringLiteral("Codifica forte ..."));
    ShowGroupCaption();
}

void TForm1::codingAfterRead(int group) {
    CodingRead = notesFileCoding(NotesFileName(group));
    CodingChosen.reset();
}

void TForm1::codingSaved() {
    CodingRead = codingForSave();
    CodingChosen.reset();
}

void TForm1::Codifica1Click() {
    IdleSeconds = 0;
    if (!Codifica1->isEnabledFlag())
        return;
    const NotesCoding next =
        codingForSave() == NotesCoding::Strong ? NotesCoding::Classic : NotesCoding::Strong;
    const QString& group = NotesGroupName;
    if (!platform::askYesNo(next == NotesCoding::Strong ? toStrongQuestion(group)
                                                        : toClassicQuestion(group)))
        return;
    if (next == CodingRead)
        CodingChosen.reset();
    else
        CodingChosen = next;
    // A change "Salva" has yet to store: leaving the notes asks first, as for edited text.
    Memo1->document()->setModified(true);
    UpdateControls();
}

} // namespace sealbook
