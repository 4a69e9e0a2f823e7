// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesStore.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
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
std::minstd_rand s_backupRandom{static_cast<std::minstd_rand::result_type>(
    std::chrono::high_resolution_clock::now().time_since_epoch().count())};

int backupDigit() {
    return std::uniform_int_distribution<int>(0, 9)(s_backupRandom);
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

// A strong file: nothing is handed over unless all of it was authenticated. A refused header is
// reported with its reason, in the program's language, before any work is done.
bool readStrongNotes(const QString& path, QByteArrayView data, const QString& password,
                     const LineReceiver& receiver) {
    try {
        // Refused before the password counts as used, as when the file cannot be read; a header
        // cut short is damage like any other.
        if (data.size() >= StrongHeaderBytes)
            parseStrongHeader(data);
        replaceSecret(ReadPassword, password);
        return decodeStrongNotes(data, password, receiver);
    } catch (const StrongHeaderError& error) {
        throw FileError(
            path, QStringLiteral("la sua intestazione di codifica forte non \u00E8 accettata (%1)")
                      .arg(QString::fromUtf8(error.what())));
    }
}

} // namespace

NotesCoding notesFileCoding(const QString& path) {
    // Without waiting on a named pipe or a device: only a file has a coding.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return NotesCoding::Classic;
    char head[StrongMagic.size()] = {};
    struct stat info {};
    ssize_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        got = ::read(fd, head, sizeof head);
    ::close(fd);
    return notesCodingOf(QByteArrayView(head, std::max<qsizetype>(got, 0)));
}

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

namespace {

QByteArray encodedName(const QString& path) {
    return QFile::encodeName(path);
}

// The backups one save replaces, each kept aside under a second name of its own until the new
// notes file is in place: a save that fails puts them back, so it changes no backup at all.
// The aside names are fixed, so one that a killed save left behind is simply replaced by the
// next save, which holds the notes lock alone.
class BackupRound final {
public:
    explicit BackupRound(QString notesPath) : m_notesPath(std::move(notesPath)) {}
    BackupRound(const BackupRound&) = delete;
    BackupRound& operator=(const BackupRound&) = delete;
    ~BackupRound() {
        for (const Kept& kept : m_kept)
            if (!kept.aside.isEmpty())
                ::unlink(kept.aside.constData());
    }

    // Takes the ".Old" copy and one ".Sv" copy; a backup that could not be kept aside is not
    // replaced. What the previous notes file was worth keeping is told by the result.
    Backups take() {
        struct stat notes {};
        if (::stat(encodedName(m_notesPath).constData(), &notes) != 0 || !S_ISREG(notes.st_mode))
            return Backups::NoneToKeep;
        // A save killed half-way leaves its temporary name of whichever Sv digit it drew; the
        // next save may draw another one, so all of them are looked for.
        removeStaleTemporaries(backupFileNames(m_notesPath));
        int taken = 0;
        // Saves never write into a notes file, they put a new one in its place, so a backup can
        // be a second name of the old file instead of a copy of it: big notes save at once.
        for (const QString& extension : {QStringLiteral("Old"), svExtension(backupDigit())}) {
            const QString backup = backupFileName(m_notesPath, extension);
            if (!keepAside(backup))
                continue;
            if (linkFileAtomically(m_notesPath, backup) || copyNotes(backup))
                ++taken;
        }
        return taken > 0 ? Backups::Kept : Backups::NoneKept;
    }

    // Puts every backup back as it was before take().
    void undo() noexcept {
        for (Kept& kept : m_kept) {
            if (kept.aside.isEmpty())
                ::unlink(kept.name.constData()); // there was none before this save
            else if (::rename(kept.aside.constData(), kept.name.constData()) == 0)
                kept.aside.clear();
        }
    }

private:
    struct Kept {
        QByteArray name;
        QByteArray aside; // empty: the backup did not exist
    };

    bool keepAside(const QString& backup) {
        const QFileInfo info(backup);
        Kept kept{encodedName(backup), encodedName(info.absolutePath() + QStringLiteral("/.") +
                                                   info.fileName() + QStringLiteral(".keep"))};
        struct stat named {};
        if (::lstat(kept.name.constData(), &named) != 0) {
            if (errno != ENOENT)
                return false;
            kept.aside.clear();
        } else {
            ::unlink(kept.aside.constData()); // left by a killed save
            // The name itself, a link included: nothing is followed.
            if (::linkat(AT_FDCWD, kept.name.constData(), AT_FDCWD, kept.aside.constData(), 0) !=
                    0 &&
                !copyAside(named, kept))
                return false;
        }
        m_kept.append(std::move(kept));
        return true;
    }

    // A file system without hard links: the bytes of a regular backup are copied aside instead.
    static bool copyAside(const struct stat& named, const Kept& kept) {
        if (!S_ISREG(named.st_mode))
            return false;
        try {
            const QString aside = QFile::decodeName(kept.aside);
            writeFileAtomically(aside, readWholeFile(QFile::decodeName(kept.name)), Links::Replace);
            return true;
        } catch (const FileError&) {
            return false;
        }
    }

    bool copyNotes(const QString& backup) {
        try {
            if (!m_bytes)
                m_bytes = readWholeFile(m_notesPath);
            writeFileAtomically(backup, *m_bytes, Links::Replace);
            return true;
        } catch (const FileError&) {
            return false;
        }
    }

    QString m_notesPath;
    QList<Kept> m_kept;
    std::optional<QByteArray> m_bytes;
};

// Runs the writer's last step with a round of backups, undone when that step fails.
Backups commitWithBackups(AtomicFileWriter& writer, const QString& path,
                          const std::function<void()>& beforeBackups) {
    BackupRound round(path);
    Backups backups = Backups::NoneToKeep;
    try {
        writer.commit([&] {
            if (beforeBackups)
                beforeBackups();
            backups = round.take();
        });
    } catch (...) {
        round.undo();
        throw;
    }
    return backups;
}

} // namespace

Backups makeBackupsOf(const QString& path) {
    return BackupRound(path).take();
}

Backups MakeBackups(int groupIndex) {
    return makeBackupsOf(NotesFileName(groupIndex));
}

bool readNotesFile(const QString& path, const QString& password, const LineReceiver& receiver,
                   FileIdentity* identity, NotesCoding* coding) {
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
    if (coding)
        *coding = notesCodingOf(data);
    if (notesCodingOf(data) == NotesCoding::Strong)
        return readStrongNotes(path, data, password, receiver);
    replaceSecret(CodeKey, password);
    replaceSecret(ReadPassword, password);
    return DecodeNotes(data, receiver);
}

bool ReadNotes(int groupIndex, const QString& password, const LineReceiver& receiver,
               FileIdentity* identity, NotesCoding* coding) {
    return readNotesFile(NotesFileName(groupIndex), password, receiver, identity, coding);
}

FileIdentity notesFileIdentity(const QString& path) {
    const FileLock lock(path, FileLock::Mode::Shared);
    return currentIdentity(path, Digest::WhenTimesDoNotVouch);
}

Backups commitNotesFile(AtomicFileWriter& writer, const QString& path,
                        const FileIdentity* expected) {
    // Flushed before the lock is taken: a large file's flush would keep other saves waiting.
    writer.finish();
    const FileLock lock(path, FileLock::Mode::Exclusive);
    checkUnchanged(path, expected);
    return commitWithBackups(writer, path, {});
}

Backups saveNotesFile(const QString& path, const QString& password, const QStringList& lines,
                      const FileIdentity* expected, FileIdentity* saved, NotesCoding coding) {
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
    Backups backups = Backups::NoneToKeep;
    try {
        AtomicFileWriter writer(path);
        const NotesSink sink = [&](QByteArrayView piece) { writer.write(piece); };
        if (coding == NotesCoding::Strong)
            encodeStrongNotes(lines, password, StrongSaveParameters, sink);
        else
            EncodeNotes(lines, sink);
        backups = commitWithBackups(writer, path, [&unchanged] {
            if (unchanged.valid())
                unchanged.get();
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
    return backups;
}

Backups SaveNotes(int groupIndex, const QString& password, const QStringList& lines,
                  const FileIdentity* expected, FileIdentity* saved, NotesCoding coding) {
    return saveNotesFile(NotesFileName(groupIndex), password, lines, expected, saved, coding);
}

} // namespace sealbook
