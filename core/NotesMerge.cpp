// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/NotesMerge.h"

#include "core/FileError.h"
#include "core/FileLock.h"
#include "core/NotesStore.h"
#include "core/Secrets.h"
#include "merge/LineMerge.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sealbook {

namespace {

std::vector<merge::Line> linesOf(const QStringList& list) {
    std::vector<merge::Line> lines;
    lines.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& line : list)
        lines.emplace_back(QStringView(line).utf16(), static_cast<std::size_t>(line.size()));
    return lines;
}

void append(QStringList& out, const QStringList& from, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
        out.append(from.at(static_cast<qsizetype>(i)));
}

// The conflict copies' names, one row for each way a sync engine names them: what follows the
// notes file's name without its extension and comes before the extension. The date and time
// groups tell when the copy was made; a name without a time takes the file's.
struct CopyPattern {
    const char16_t* after;
    const char16_t* dateFormat;
    const char16_t* timeFormat;
};

constexpr CopyPattern kCopyPatterns[] = {
    // Syncthing: "Vuvuzir1.sync-conflict-20261218-101500-ABCDEF7.dat"
    {uR"(\.sync-conflict-(?<date>\d{8})-(?<time>\d{6})-[0-9A-Z]{7})", u"yyyyMMdd", u"HHmmss"},
    // Dropbox and Nextcloud: "Vuvuzir1 (conflicted copy 2026-12-18 101500).dat",
    // "Vuvuzir1 (Laptop's conflicted copy 2026-12-18).dat", "... (conflicted copy user ...)"
    {uR"( \((?:[^()/]+['’]s )?conflicted copy (?:[^()/]+ )?(?<date>\d{4}-\d{2}-\d{2})(?: (?<time>\d{6}))?\))",
     u"yyyy-MM-dd", u"HHmmss"},
    // ownCloud: "Vuvuzir1_conflict-20261218-101500.dat"
    {uR"(_conflict-(?<date>\d{8})-(?<time>\d{6}))", u"yyyyMMdd", u"HHmmss"},
};

// What merged copies are renamed to: the copy's name and this, which no pattern above matches.
constexpr char16_t kMergedSuffix[] = u".unita";

// The notes file's name split at its extension, as the backups split it.
std::pair<QString, QString> stemAndExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}

struct NameMatch {
    QDateTime when; // invalid when the name gives no time
    bool dateOnly = false;
};

// The patterns of one notes file's copies, made once for a whole folder.
class CopyNames final {
public:
    explicit CopyNames(const QString& notesFileName) {
        const auto [stem, extension] = stemAndExtension(notesFileName);
        m_stem = stem;
        for (const CopyPattern& pattern : kCopyPatterns)
            m_expressions.emplace_back(QStringLiteral("\\A") + QRegularExpression::escape(stem) +
                                       QString::fromUtf16(pattern.after) +
                                       QRegularExpression::escape(extension) +
                                       QStringLiteral("\\z"));
    }

    std::optional<NameMatch> match(const QString& name) const {
        if (!name.startsWith(m_stem)) // most names of a folder end here
            return std::nullopt;
        for (std::size_t i = 0; i < m_expressions.size(); ++i) {
            const QRegularExpressionMatch match = m_expressions[i].match(name);
            if (match.hasMatch())
                return when(match, kCopyPatterns[i]);
        }
        return std::nullopt;
    }

private:
    static NameMatch when(const QRegularExpressionMatch& match, const CopyPattern& pattern) {
        NameMatch found;
        const QDate date =
            QDate::fromString(match.captured(u"date"), QString::fromUtf16(pattern.dateFormat));
        const QString time = match.captured(u"time");
        if (time.isEmpty()) {
            found.dateOnly = date.isValid();
            found.when = date.startOfDay();
        } else {
            found.when =
                QDateTime(date, QTime::fromString(time, QString::fromUtf16(pattern.timeFormat)));
        }
        return found;
    }

    QString m_stem;
    std::vector<QRegularExpression> m_expressions;
};

// The folder part of a path as given: empty for a bare name, so the names found there are
// given back as bare names too.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString joined(const QString& folder, const QString& name) {
    return folder.isEmpty() || folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString megabytes(qint64 bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20);
}

std::optional<RefusedCopy> refusal(const QString& path, const struct stat& info) {
    const auto refused = [&path](CopyRefusal kind, const QString& reason) {
        return RefusedCopy{path, reason, kind};
    };
    if (S_ISLNK(info.st_mode))
        return refused(CopyRefusal::Link,
                       QStringLiteral("è un collegamento a un altro file: non viene seguito"));
    if (S_ISDIR(info.st_mode))
        return refused(CopyRefusal::Folder, QStringLiteral("è una cartella"));
    if (!S_ISREG(info.st_mode))
        return refused(
            CopyRefusal::NotRegular,
            QStringLiteral("non è un file normale (una pipe, un dispositivo o un socket)"));
    if (info.st_size > conflictCopyLimit())
        return refused(CopyRefusal::TooLarge,
                       QStringLiteral("è troppo grande (%1 MB, al massimo %2 MB)")
                           .arg(megabytes(info.st_size), megabytes(conflictCopyLimit())));
    return std::nullopt;
}

void wipeLines(QStringList& lines) {
    for (QString& line : lines)
        wipe(line);
    lines.clear();
}

// Decodes one version of the notes; nullopt when it does not open with the password (what was
// decoded of it is wiped).
std::optional<QStringList> readVersion(const QString& path, const QString& password) {
    QStringList lines;
    const bool passed =
        readNotesFile(path, password, [&lines](QString&& line) { lines.append(std::move(line)); });
    if (!passed) {
        wipeLines(lines);
        return std::nullopt;
    }
    return lines;
}

} // namespace

QString conflictStartMarker(const QString& oursName) {
    return QStringLiteral("<<<<<<< Versione di ") + oursName;
}

QString conflictMiddleMarker(const QString& theirsName) {
    return QStringLiteral("======= Versione di ") + theirsName;
}

QString conflictEndMarker() {
    return QStringLiteral(
        ">>>>>>> Fine delle due versioni: tenere quella giusta e cancellare queste righe");
}

NotesMergeResult mergeNotes(const QStringList* base, const QStringList& ours,
                            const QStringList& theirs, const QString& oursName,
                            const QString& theirsName) {
    const std::vector<merge::Line> oursLines = linesOf(ours);
    const std::vector<merge::Line> theirsLines = linesOf(theirs);
    merge::Result merged;
    if (base) {
        const std::vector<merge::Line> baseLines = linesOf(*base);
        merged = merge::mergeThreeWay(baseLines, oursLines, theirsLines);
    } else {
        merged = merge::mergeTwoWay(oursLines, theirsLines);
    }

    NotesMergeResult result;
    result.conflicts = static_cast<int>(merged.conflicts);
    result.tooDifferent = merged.overBudget;
    qsizetype size = 0;
    for (const merge::Chunk& chunk : merged.chunks)
        size += chunk.conflict ? static_cast<qsizetype>(chunk.oursEnd - chunk.oursBegin +
                                                        chunk.theirsEnd - chunk.theirsBegin + 3)
                               : static_cast<qsizetype>(chunk.end - chunk.begin);
    result.lines.reserve(size);
    for (const merge::Chunk& chunk : merged.chunks) {
        if (!chunk.conflict) {
            // A two-way merge takes nothing from a base.
            const QStringList& from = chunk.source == merge::Source::Ours              ? ours
                                      : chunk.source == merge::Source::Theirs || !base ? theirs
                                                                                       : *base;
            append(result.lines, from, chunk.begin, chunk.end);
            continue;
        }
        if (result.firstMarkerLine < 0)
            result.firstMarkerLine = static_cast<int>(result.lines.size());
        result.lines.append(conflictStartMarker(oursName));
        append(result.lines, ours, chunk.oursBegin, chunk.oursEnd);
        result.lines.append(conflictMiddleMarker(theirsName));
        append(result.lines, theirs, chunk.theirsBegin, chunk.theirsEnd);
        result.lines.append(conflictEndMarker());
    }
    return result;
}

qint64 conflictCopyLimit() {
    // A notes file keeps four bytes for every character: this is 128 million characters, far
    // beyond any notes, and still a size the merge holds in memory three times over.
    return qint64{512} << 20;
}

bool isConflictCopyName(const QString& notesPath, const QString& fileName) {
    return CopyNames(nameOf(notesPath)).match(fileName).has_value();
}

ConflictCopies findConflictCopies(const QString& notesPath) {
    ConflictCopies found;
    const QString folder = folderOf(notesPath);
    const CopyNames copyNames(nameOf(notesPath));
    DIR* dir = ::opendir(folder.isEmpty() ? "." : QFile::encodeName(folder).constData());
    if (!dir)
        return found;
    std::vector<std::pair<QString, NameMatch>> matches;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (auto match = copyNames.match(name))
            matches.emplace_back(name, *match);
    }
    ::closedir(dir);

    for (auto& [name, match] : matches) {
        const QString path = joined(folder, name);
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            if (errno != ENOENT) // gone since the listing: nothing to tell
                found.refused.append(
                    {path, FileError::systemReason(errno), CopyRefusal::Unreadable});
            continue;
        }
        if (auto refused = refusal(path, info)) {
            found.refused.append(*refused);
            continue;
        }
        const QDateTime modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
        QDateTime when = match.when;
        if (!when.isValid() || (match.dateOnly && modified.date() == when.date()))
            when = modified;
        found.copies.append({path, when});
    }
    std::sort(found.copies.begin(), found.copies.end(),
              [](const ConflictCopy& a, const ConflictCopy& b) {
                  return a.when != b.when ? a.when < b.when : a.path < b.path;
              });
    std::sort(found.refused.begin(), found.refused.end(),
              [](const RefusedCopy& a, const RefusedCopy& b) { return a.path < b.path; });
    return found;
}

QString moveMergedCopyAside(const QString& copyPath) {
    const QByteArray from = QFile::encodeName(copyPath);
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0)
        throw FileError(copyPath, FileError::systemReason(errno));
    if (!S_ISREG(info.st_mode))
        throw FileError(copyPath, FileError::systemReason(EINVAL));
    const QString folder = folderOf(copyPath);
    const QString name = nameOf(copyPath);
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        QString target = joined(folder, name + QString::fromUtf16(kMergedSuffix) +
                                            (attempt == 1 ? QString() : QString::number(attempt)));
        const QByteArray to = QFile::encodeName(target);
        // Never over another file: the rename refuses an existing name, and where the file system
        // cannot do that, a second name made by link() (which refuses too) replaces the rename.
        int result =
            ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(from.constData(), to.constData());
            if (result == 0 && ::unlink(from.constData()) != 0) {
                const int error = errno;
                ::unlink(to.constData());
                throw FileError(copyPath, FileError::systemReason(error));
            }
        }
        if (result == 0)
            return target;
        if (errno != EEXIST)
            throw FileError(copyPath, FileError::systemReason(errno));
    }
    throw FileError(copyPath, FileError::systemReason(EEXIST));
}

NotesMergeResult mergeWithBackupBase(const QString& notesPath, const QString& password,
                                     const QStringList& ours, const QStringList& theirs,
                                     const QString& oursName, const QString& theirsName) {
    // Reading a backup is no reading of the notes: the password the next save compares with
    // stays the one it was.
    QString savedReadPassword;
    replaceSecret(savedReadPassword, ReadPassword);
    const auto restore = [&savedReadPassword] {
        replaceSecret(ReadPassword, savedReadPassword);
        wipe(savedReadPassword);
    };

    struct Candidate {
        QString path;
        qint64 modifiedNs;
    };
    std::vector<Candidate> candidates;
    std::set<std::pair<dev_t, ino_t>> seen; // backups are often second names of one file
    for (const QString& path : backupFileNames(notesPath)) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > conflictCopyLimit() || !seen.emplace(info.st_dev, info.st_ino).second)
            continue;
        candidates.push_back(
            {path, qint64{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec});
    }
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.modifiedNs > b.modifiedNs; });

    std::optional<NotesMergeResult> best;
    try {
        for (const Candidate& candidate : candidates) {
            std::optional<QStringList> base;
            try {
                base = readVersion(candidate.path, password);
            } catch (const FileError&) {
                continue;
            } catch (const FileBusyError&) {
                continue;
            }
            if (!base)
                continue;
            NotesMergeResult merged = mergeNotes(&*base, ours, theirs, oursName, theirsName);
            wipeLines(*base);
            merged.basePath = candidate.path;
            // Fewest conflicts, and among equals the newest; a base that leaves the texts too
            // different is the worst of all.
            if (!best || std::pair(merged.tooDifferent, merged.conflicts) <
                             std::pair(best->tooDifferent, best->conflicts))
                best = std::move(merged);
            if (!best->tooDifferent && best->conflicts == 0)
                break;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (best)
        return std::move(*best);
    return mergeNotes(nullptr, ours, theirs, oursName, theirsName);
}

} // namespace sealbook
