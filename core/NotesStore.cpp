// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesStore.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

namespace sealbook {

QString ReadPassword;

void resetStoreState() {
    wipe(ReadPassword);
}

namespace {

const WipedOnExit<QString> wipeReadPasswordAtExit(ReadPassword);

// Seeded once per run, at start-up, so the Sv copies are overwritten in a different order in
// every run and older states survive in some of them.
std::minstd_rand backupRandom{static_cast<std::minstd_rand::result_type>(
    std::chrono::high_resolution_clock::now().time_since_epoch().count())};

int backupDigit() {
    return std::uniform_int_distribution<int>(0, 9)(backupRandom);
}

QString svExtension(int digit) {
    return QStringLiteral("Sv") + QString::number(digit);
}

void checkUnchanged(const QString& path, const FileIdentity* expected) {
    if (!expected)
        return;
    FileIdentity current;
    if (!stillTheSame(*expected, path, current))
        throw NotesFileChanged(path, current);
}

} // namespace

NotesFileChanged::NotesFileChanged(const QString& fileName, const FileIdentity& current)
    : std::runtime_error(
          (fileName + QStringLiteral(":\nchanged by another program since it was read"))
              .toStdString()),
      m_fileName(fileName), m_current(current) {}

QString NotesFileName(int groupIndex) {
    const QString bare = groupIndex <= 0 ? QStringLiteral("Vuvuzir.dat")
                                         : QStringLiteral("Vuvuzir") + QString::number(groupIndex) +
                                               QStringLiteral(".dat");
    return BuildAppPath(bare);
}

QString backupFileName(const QString& notesPath, QStringView extension) {
    const qsizetype slash = notesPath.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = notesPath.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? notesPath.left(dot) : notesPath;
    return stem + QLatin1Char('.') + extension.toString();
}

QStringList backupFileNames(const QString& notesPath) {
    QStringList names{backupFileName(notesPath, u"Old")};
    for (int digit = 0; digit <= 9; ++digit)
        names.append(backupFileName(notesPath, svExtension(digit)));
    return names;
}

void makeBackupsOf(const QString& path) {
    // Saves never write into a notes file, they put a new one in its place, so a backup can be a
    // second name of the old file instead of a copy of it: big notes save at once.
    std::optional<QByteArray> bytes;
    for (const QString& extension : {QStringLiteral("Old"), svExtension(backupDigit())}) {
        const QString backup = backupFileName(path, extension);
        if (linkFileAtomically(path, backup))
            continue;
        try {
            if (!bytes)
                bytes = readWholeFile(path);
            writeFileAtomically(backup, *bytes, Links::Replace);
        } catch (const FileError&) {
            // Above all no notes file yet. A backup is a courtesy; the save reports its own
            // failure.
        }
    }
}

void MakeBackups(int groupIndex) {
    makeBackupsOf(NotesFileName(groupIndex));
}

bool readNotesFile(const QString& path, const QString& password, const LineReceiver& receiver,
                   FileIdentity* identity) {
    if (password.isEmpty())
        return true;
    // Read-only access, so notes on a write-protected medium can still be read; read whole
    // first, so a failing file leaves everything as it was.
    QByteArray data;
    {
        const FileLock lock(path, FileLock::Mode::Shared);
        FileIdentity seen;
        data = identity ? readWithIdentity(path, seen) : readWholeFile(path);
        if (identity)
            *identity = seen;
    }
    replaceSecret(CodeKey, password);
    replaceSecret(ReadPassword, password);
    return DecodeNotes(data, receiver);
}

bool ReadNotes(int groupIndex, const QString& password, const LineReceiver& receiver,
               FileIdentity* identity) {
    return readNotesFile(NotesFileName(groupIndex), password, receiver, identity);
}

FileIdentity notesFileIdentity(const QString& path) {
    const FileLock lock(path, FileLock::Mode::Shared);
    return currentIdentity(path, Digest::WhenTimesDoNotVouch);
}

void commitNotesFile(AtomicFileWriter& writer, const QString& path, const FileIdentity* expected) {
    // Flushed before the lock is taken: a large file's flush would keep other saves waiting.
    writer.finish();
    const FileLock lock(path, FileLock::Mode::Exclusive);
    checkUnchanged(path, expected);
    writer.commit([&path] { makeBackupsOf(path); });
}

void saveNotesFile(const QString& path, const QString& password, const QStringList& lines,
                   const FileIdentity* expected, FileIdentity* saved) {
    if (password.isEmpty())
        throw std::invalid_argument("notes store: saving with an empty password");
    const FileLock lock(path, FileLock::Mode::Exclusive);
    // Whether the file is still the one expected takes a pass over all of it: that runs beside
    // the coding and writing of the new file, which touch nothing of the old one, and is waited
    // for before anything of the old one changes.
    std::future<void> unchanged;
    if (expected)
        unchanged =
            std::async(std::launch::async, [&path, expected] { checkUnchanged(path, expected); });

    QString previousKey = std::move(CodeKey);
    replaceSecret(CodeKey, password);
    try {
        AtomicFileWriter writer(path);
        EncodeNotes(lines, [&](QByteArrayView piece) { writer.write(piece); });
        writer.commit([&path, &unchanged] {
            if (unchanged.valid())
                unchanged.get();
            makeBackupsOf(path);
        });
        if (saved)
            *saved = writer.identity();
    } catch (...) {
        // The file was not created with this password, so nothing may say it was.
        wipe(CodeKey);
        CodeKey = std::move(previousKey);
        throw;
    }
    wipe(previousKey);
    replaceSecret(ReadPassword, password);
}

void SaveNotes(int groupIndex, const QString& password, const QStringList& lines,
               const FileIdentity* expected, FileIdentity* saved) {
    saveNotesFile(NotesFileName(groupIndex), password, lines, expected, saved);
}

} // namespace sealbook
