// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: notes that several machines share through a sync engine. Another program's save met
// at "Salva" is merged line by line with what the window read; the engines' conflict copies are
// found when a group is read and merged on request; the notes file shown is watched, so that a
// new version is read at once, or announced when the editor holds edits.

#include "windows/Vuvuzir.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/NotesStore.h"
#include "core/Secrets.h"
#include "platform/Accessibility.h"
#include "platform/Application.h"
#include "platform/Services.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace sealbook {

// Keeps the editor's notes in step with a notes file that other programs also write. Three records
// carry the state: NotesFileSeen says which version of the file was read, NotesBase holds its
// lines as the common ancestor for a merge, and NotesConflicts with MergedCopies follows the
// conflict copies. A new version comes in through meetOtherVersion or FileWatch1Change, and both
// move NotesFileSeen, CodingRead and NotesBase on together once its text is taken in. Conflict
// copies go from lookForConflictCopies to Uniscicopie1Click and then setMergedCopiesAside.
// Messages go through showNotice, where each one replaces the last.
QStringList NotesBase;
ConflictCopies NotesConflicts;
// Paths of copies whose text is already in the editor while their files still lie in place;
// setMergedCopiesAside moves them and empties the list.
QStringList MergedCopies;

namespace {

// Defined after NotesBase in the same file, so it is destroyed first and the list still exists
// when it is wiped. Moving it above NotesBase would reverse that.
const WipedOnExit<QStringList> wipeNotesBaseAtExit(NotesBase);

QString shownTime(const QDateTime& when) {
    return when.toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm:ss"));
}

// The identity counts nanoseconds and Qt wants milliseconds: 1500000000 becomes 1500. The rest is
// cut off, which does not matter for a time shown to the second. The result is in local time.
QDateTime savedAt(const FileIdentity& identity) {
    return QDateTime::fromMSecsSinceEpoch(identity.modifiedNs / 1000000);
}

// The marker lines name the two versions.
QString thisWindow() {
    return QStringLiteral("questa finestra");
}

QString otherProgramsVersion(const FileIdentity& identity) {
    return QStringLiteral("un altro programma, salvata il ") + shownTime(savedAt(identity));
}

// "The notes file of group X was changed (or created, when there was none at the read) by
// another program after the read".
QString changedByAnother(const QString& group, const FileIdentity& read) {
    // Both values go in with a single arg call, so a group name that itself contains "%2" is not
    // taken for a placeholder.
    return QStringLiteral("Il file degli appunti del gruppo \"%1\" \u00E8 stato %2 da un altro "
                          "programma dopo la lettura")
        .arg(group, read.exists ? QStringLiteral("modificato") : QStringLiteral("creato"));
}

QString mergeQuestion(const QString& group, const FileIdentity& read, const FileIdentity& other) {
    // The arg call binds to the second literal alone, not to the joined text, so a percent sign in
    // the group name stays as it is.
    return changedByAnother(group, read) +
           QStringLiteral(" (versione salvata il %1).\n\nUnire le modifiche dei due programmi, "
                          "sostituire il file con gli appunti di questa finestra, o annullare?")
               .arg(shownTime(savedAt(other)));
}

QString notOpeningQuestion(const QString& group, const FileIdentity& read) {
    return changedByAnother(group, read) +
           QStringLiteral(", e la password inserita non lo apre: le modifiche non possono essere "
                          "unite.\nSostituirlo con gli appunti di questa finestra?");
}

// A version that cannot be read at all (anything but a file at the name): replace or keep.
QString replaceQuestion(const QString& group, const FileIdentity& read) {
    return changedByAnother(group, read) +
           QStringLiteral(".\nSostituirlo con gli appunti di questa finestra?");
}

QString removedQuestion(const QString& group) {
    return QStringLiteral("Il file degli appunti del gruppo \"%1\" \u00E8 stato eliminato da un "
                          "altro programma dopo la lettura.\n"
                          "Salvare comunque gli appunti di questa finestra?")
        .arg(group);
}

QString places(int count) {
    return count == 1 ? QStringLiteral("1 punto") : QStringLiteral("%1 punti").arg(count);
}

QString conflictNotice(const NotesMergeResult& merged) {
    const QString how =
        QStringLiteral(" sono riportate una dopo l'altra fra righe di segni (\"<<<<<<<\", "
                       "\"=======\", \">>>>>>>\"): tenere quella giusta, cancellare le righe dei "
                       "segni e premere \"Salva\".");
    // When the versions are too different the whole texts stand one after the other, so the number
    // of conflicts would say nothing and is left out.
    if (merged.tooDifferent)
        return QStringLiteral("Le due versioni sono troppo diverse per unirle riga per riga: "
                              "intere,") +
               how;
    return QStringLiteral("Le modifiche si sovrappongono in %1: le due versioni di ogni punto")
               .arg(places(merged.conflicts)) +
           how;
}

QString copiesNotice(const ConflictCopies& found) {
    QString notice;
    if (!found.copies.isEmpty()) {
        QStringList dates;
        for (const ConflictCopy& copy : found.copies)
            dates.append(copy.when.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        // The inner arg belongs only to the plural text: it fills %1 with the count, and the outer
        // arg then fills the lowest placeholder left, %2, with the dates. In the singular text the
        // outer arg finds %1 still free and puts the date there.
        notice = (found.copies.size() == 1
                      ? QStringLiteral("Un programma di sincronizzazione ha lasciato una copia in "
                                       "conflitto di questi appunti (%1).")
                      : QStringLiteral("Un programma di sincronizzazione ha lasciato %1 copie in "
                                       "conflitto di questi appunti (%2).")
                            .arg(found.copies.size()))
                     .arg(dates.join(QStringLiteral(", "))) +
                 QStringLiteral(" Per unirle agli appunti: Utilit\u00E0, \"Unisci copie in "
                                "conflitto\" (Ctrl+U), o un clic qui.");
    }
    for (const RefusedCopy& refused : found.refused)
        notice += (notice.isEmpty() ? QString() : QStringLiteral(" ")) +
                  QStringLiteral("Copia non usata: %1 (%2).")
                      .arg(printableName(QFileInfo(refused.path).fileName()), refused.reason);
    return notice;
}

// How far into the editor's text a line begins: every break counts as CR LF.
int offsetOfLine(const QStringList& lines, int line) {
    qsizetype offset = 0;
    for (int i = 0; i < line && i < lines.size(); ++i)
        offset += lines.at(i).size() + 2;
    return static_cast<int>(offset);
}

} // namespace

// An empty notice hides the label as well as clearing it, so passing an empty string is how
// callers take a message away.
void TForm1::showNotice(const QString& notice) {
    Label_Avviso->setText(notice);
    Label_Avviso->setVisible(!notice.isEmpty());
    platform::setAccessibleNotice(Memo1, notice);
}

// Returns true when the save may go on, with expected set to the version of the file it is to
// replace; false means the user cancelled or has conflicts to settle in the editor. merged is set
// only when lines was replaced by a merge without conflicts; otherwise it keeps the caller's
// value.
bool TForm1::meetOtherVersion(int group, const QString& password, QStringList& lines,
                              std::optional<FileIdentity>& expected, bool& merged) {
    const QString name = RadioGroup1->items().value(group);
    const FileIdentity now = currentIdentity(NotesFileName(group), Digest::Never);
    if (!now.exists) {
        if (!platform::askYesNo(removedQuestion(name)))
            return false;
        expected = now;
        return true;
    }
    QStringList theirs;
    const WipedOnExit<QStringList> wipeTheirs(theirs);
    FileIdentity theirsSeen;
    bool opens = false;
    try {
        // Lines arrive one by one and are moved into theirs, which is wiped on every way out, also
        // when the read throws halfway.
        opens = ReadNotes(
            group, password, [&theirs](QString&& line) { theirs.append(std::move(line)); },
            &theirsSeen);
    } catch (const FileError&) {
        // Not a notes file that can be read (a pipe put at the name): it can only be replaced.
        if (!platform::askYesNo(replaceQuestion(name, NotesFileSeen)))
            return false;
        // The read broke off, so theirsSeen cannot be relied on; the identity taken before it
        // stands in.
        expected = now;
        return true;
    }
    if (!opens) {
        if (!platform::askYesNo(notOpeningQuestion(name, NotesFileSeen)))
            return false;
        // The identity comes from the read itself, not from the earlier look at the file, so it
        // matches the version that was tried with the password.
        expected = theirsSeen;
        return true;
    }
    const int choice =
        platform::askChoice(mergeQuestion(name, NotesFileSeen, theirsSeen),
                            {QStringLiteral("&Unisci"), QStringLiteral("&Sostituisci")}, 0);
    // The answer is the index of the button: 0 merges, 1 replaces, and a negative number means the
    // question was cancelled.
    if (choice < 0)
        return false;
    if (choice == 1) {
        expected = theirsSeen;
        return true;
    }
    NotesMergeResult result =
        mergeNotes(&NotesBase, lines, theirs, thisWindow(), otherProgramsVersion(theirsSeen));
    // From now on the other version is what this window read: the next "Salva" replaces it
    // without asking again, unless the file changes once more. Its coding too is the one the
    // save keeps, unless the user chose another.
    NotesFileSeen = theirsSeen;
    CodingRead = notesFileCoding(NotesFileName(group));
    // Only now, since the merge above still needed the old base. With base A, B, this window's A,
    // B, C and the other's A, X, the new base is A, X, so a later merge sees only C as this
    // window's change.
    wipe(NotesBase);
    NotesBase = std::move(theirs);
    // The base stays the other program's text, not the merged one, because the merged lines are
    // not in the file yet. The caller gets them in place of its own; the editor is not touched
    // here.
    if (result.conflicts == 0) {
        wipe(lines);
        lines = std::move(result.lines);
        expected = theirsSeen;
        merged = true;
        return true;
    }
    // Returning false after this keeps the marker lines out of the file: they are shown for the
    // user to settle, and the next "Salva" starts from the editor's text.
    showMergedNotes(result);
    wipe(result.lines);
    return false;
}

void TForm1::showMergedNotes(const NotesMergeResult& merged) {
    Memo1->setLines(merged.lines);
    // Set after the lines go in: the merged text exists only in the editor until it is saved, so
    // it has to count as an edit although the program put it there.
    Memo1->document()->setModified(true);
    if (merged.firstMarkerLine >= 0) {
        ScrollToLine(merged.firstMarkerLine);
        Memo1->setSelStart(offsetOfLine(merged.lines, merged.firstMarkerLine));
        Memo1->setSelLength(0);
    }
    Memo1->setFocus();
    showNotice(merged.conflicts > 0 ? conflictNotice(merged) : QString());
}

// Drops what the window remembers about the file without touching the disk: merged copies not yet
// set aside are only forgotten here and stay where they are.
void TForm1::forgetNotesFile() {
    wipe(NotesBase);
    FileWatch1->stop();
    NotesConflicts = ConflictCopies();
    MergedCopies.clear();
    Uniscicopie1->setEnabledFlag(false);
    showNotice(QString());
}

// Replaces the notice, even with an empty one, and forgets earlier merged copies. A caller with a
// message of its own has to show it afterwards, as FileWatch1Change does.
void TForm1::lookForConflictCopies() {
    // Copies lie beside the notes themselves, which may be linked in from a synced folder.
    NotesConflicts = findConflictCopies(finalLinkTarget(NotesFileName(NotesGroup)));
    MergedCopies.clear();
    Uniscicopie1->setEnabledFlag(!NotesConflicts.copies.isEmpty());
    showNotice(copiesNotice(NotesConflicts));
}

void TForm1::Uniscicopie1Click() {
    IdleSeconds = 0;
    if (NotesConflicts.copies.isEmpty() || !NotesShown || !ReadOk)
        return;
    const QString password = Edit1_Pw->text();
    QStringList ours = Memo1->lines();
    const WipedOnExit<QStringList> wipeOurs(ours);
    QStringList notOpening;
    int conflicts = 0;
    bool tooDifferent = false;
    // Each copy is merged into the result of the one before, so ours grows from round to round. A
    // copy that does not open is skipped and leaves ours unchanged. as_const keeps the loop from
    // detaching the shared list.
    for (const ConflictCopy& copy : std::as_const(NotesConflicts.copies)) {
        QStringList theirs;
        const WipedOnExit<QStringList> wipeTheirs(theirs);
        bool opens = false;
        try {
            opens = readNotesFile(copy.path, password,
                                  [&theirs](QString&& line) { theirs.append(std::move(line)); });
        } catch (const FileError&) {
            opens = false;
        }
        if (!opens) {
            notOpening.append(printableName(QFileInfo(copy.path).fileName()));
            continue;
        }
        // NotesBase plays no part here: the merge is given the notes file and the password
        // instead, and NotesFileSeen stays as it was, since the notes file itself was not read
        // anew.
        NotesMergeResult result = mergeWithBackupBase(
            NotesFileName(NotesGroup), password, ours, theirs, thisWindow(),
            QStringLiteral("una copia in conflitto del ") +
                copy.when.toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm:ss")));
        // Summed over the copies, so one conflict in the first and two in the second are announced
        // as three; a single copy that is too different marks the whole result so.
        conflicts += result.conflicts;
        tooDifferent = tooDifferent || result.tooDifferent;
        wipe(ours);
        ours = std::move(result.lines);
        MergedCopies.append(copy.path);
    }
    NotesMergeResult all;
    all.firstMarkerLine =
        static_cast<int>(ours.indexOf(QRegularExpression(QStringLiteral("^<<<<<<< "))));
    all.lines = std::move(ours);
    const WipedOnExit<QStringList> wipeAll(all.lines);
    all.conflicts = conflicts;
    all.tooDifferent = tooDifferent;
    // Copies that did not open leave the list too, so neither the command nor a click on the
    // notice tries them again until lookForConflictCopies next runs.
    NotesConflicts.copies.clear();
    Uniscicopie1->setEnabledFlag(false);
    // With nothing merged the editor keeps its text, cursor and edited state.
    if (!MergedCopies.isEmpty())
        showMergedNotes(all);
    QString notice = conflicts > 0 ? conflictNotice(all)
                                   : (MergedCopies.isEmpty()
                                          ? QString()
                                          : QStringLiteral("Le copie in conflitto sono state unite "
                                                           "agli appunti: \"Salva\" le mette da "
                                                           "parte."));
    if (!notOpening.isEmpty())
        notice += (notice.isEmpty() ? QString() : QStringLiteral(" ")) +
                  QStringLiteral("La password non apre: %1; lasciate come sono.")
                      .arg(notOpening.join(QStringLiteral(", ")));
    // Comes last because showMergedNotes has already set a notice, which this fuller one replaces.
    showNotice(notice);
}

// The label also carries messages that offer nothing to do; a click counts only while there are
// copies to merge.
void TForm1::Label_AvvisoClick() {
    if (!NotesConflicts.copies.isEmpty())
        Uniscicopie1Click();
}

void TForm1::setMergedCopiesAside() {
    QStringList failed;
    // Each copy has its own try, so one that cannot be moved does not hold back the others. The
    // list is emptied afterwards in any case, so a later save does not try the failed ones again.
    for (const QString& copy : std::as_const(MergedCopies)) {
        try {
            moveMergedCopyAside(copy);
        } catch (const FileError& error) {
            failed.append(QString::fromStdString(error.what()));
        }
    }
    MergedCopies.clear();
    // The notes are saved: this is no failure of the save, only something left to tidy.
    if (!failed.isEmpty())
        platform::showError(QStringLiteral("Gli appunti sono stati salvati, ma queste copie in "
                                           "conflitto unite non sono state messe da parte:\n") +
                            failed.join(u'\n'));
}

void TForm1::FileWatch1Change() {
    if (!NotesShown || !ReadOk || NotesGroup < 0 || !platform::isEnabledFlag(BitBtn3_Salva))
        return;
    const QString path = NotesFileName(NotesGroup);
    FileIdentity now;
    try {
        // A signal for the version already read ends here. Otherwise now tells whether the file
        // was changed or removed.
        if (stillTheSame(NotesFileSeen, path, now))
            return;
    } catch (const FileError&) {
        return; // something that cannot be read at the name: "Salva" will say what
    }
    if (!now.exists) {
        showNotice(QStringLiteral("Un altro programma ha eliminato il file di questi appunti: "
                                  "\"Salva\" chieder\u00E0 se salvarli di nuovo."));
        return;
    }
    // Nothing is read over the edits, and NotesFileSeen keeps the old version, so the file still
    // counts as changed.
    if (unsavedEdits()) {
        showNotice(QStringLiteral("Un altro programma ha salvato una nuova versione di questi "
                                  "appunti: \"Salva\" proporr\u00E0 di unirla alle modifiche."));
        return;
    }
    // The new version is collected here first, so a read that fails or does not open leaves the
    // editor's text alone.
    QStringList lines;
    const WipedOnExit<QStringList> wipeLines(lines);
    FileIdentity seen;
    bool opens = false;
    try {
        opens = ReadNotes(
            NotesGroup, Edit1_Pw->text(),
            [&lines](QString&& line) { lines.append(std::move(line)); }, &seen);
    } catch (const FileError&) {
        return; // what is shown stays; "Salva" will meet the new version
    } catch (const FileBusyError&) {
        return;
    }
    if (!opens) {
        showNotice(QStringLiteral("Un altro programma ha salvato una nuova versione di questi "
                                  "appunti, che la password inserita non apre."));
        return;
    }
    // Taken before setLines, while the cursor still refers to the old text. LineOfPosition counts
    // positions from 1 and selStart from 0, hence the + 1.
    const int line = LineOfPosition(Memo1->selStart() + 1);
    Memo1->setLines(lines);
    Memo1->document()->setModified(false);
    const int kept = std::min<int>(std::max(line, 0), std::max<int>(0, lines.size() - 1));
    Memo1->setSelStart(offsetOfLine(lines, kept));
    NotesFileSeen = seen;
    CodingRead = notesFileCoding(path);
    updateCodingControls();
    wipe(NotesBase);
    // The move empties lines, so it has to follow setLines and offsetOfLine, which still read
    // them.
    NotesBase = std::move(lines);
    lookForConflictCopies();
    const QString reread = QStringLiteral("Appunti riletti: un altro programma ne ha salvato una "
                                          "nuova versione.");
    // lookForConflictCopies has just set the label, so its text is joined after this message;
    // showing the message alone would lose the news of the copies.
    showNotice(Label_Avviso->text().isEmpty() ? reread : reread + u' ' + Label_Avviso->text());
}

} // namespace sealbook
