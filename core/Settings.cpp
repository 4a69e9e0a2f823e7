// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/Settings.h"

#include "core/AtomicFile.h"
#include "core/FileError.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringView>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealbook {

SysDataValues SysData;

namespace {

QString& appFolderStorage() {
    static QString folder;
    return folder;
}

QString& programFolderStorage() {
    static QString folder;
    return folder;
}

QString joinPath(const QString& folder, const QString& bareName) {
    if (folder.isEmpty())
        return bareName;
    if (folder.endsWith(u'/'))
        return folder + bareName;
    return folder + u'/' + bareName;
}

QString withTrailingSeparator(QString folder) {
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString homeFolder() {
    QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QString();
}

// mkdir -p with every folder it makes private: the per-user data folder holds the notes.
void makePrivateFolders(const QString& folder) {
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        const QByteArray part = path.left(end);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

// The encoding the next save uses; empty until a load found a file (or a save had to switch).
std::optional<TextEncoding>& rememberedEncoding() {
    static std::optional<TextEncoding> encoding;
    return encoding;
}

const QString kLineBreak = QStringLiteral("\r\n");

// CR LF, a lone CR and a lone LF each end a line; a break at the very end starts no line.
QList<QStringView> splitLines(QStringView text) {
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

QString withCrLfBreaks(QStringView text) {
    QString result;
    result.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            result += kLineBreak;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int value = -1;
    if (u >= u'0' && u <= u'9')
        value = u - u'0';
    else if (u >= u'a' && u <= u'f')
        value = u - u'a' + 10;
    else if (u >= u'A' && u <= u'F')
        value = u - u'A' + 10;
    return value < base ? value : -1;
}

// Leading spaces, an optional sign, then decimal digits, or hexadecimal digits after "$", "0x"
// or "0X", and nothing else; the value must fit in 32 signed bits, hexadecimal ones too (a
// hand-written "$FFFFFFFF" is not taken for -1).
std::optional<std::int32_t> parseStoredInteger(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == u'0' &&
               (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

QString storedBool(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// True when a file of that name exists, also through a symbolic link; a folder (or a pipe, whose
// reading would never end) is no settings file. A missing name (or a path running through a
// regular file) is no error, anything else the system says about the name is.
bool settingsFileExists(const QString& path) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(QFile::encodeName(path).toStdString(), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return false;
    if (error)
        throw FileError(path, FileError::systemReason(error.value()));
    return status.type() == std::filesystem::file_type::regular;
}

} // namespace

const QString& AppFolder() {
    return appFolderStorage();
}

const QString& executableFolder() {
    return programFolderStorage();
}

void setAppFolder(const QString& folder) {
    setAppFolders(folder, folder);
}

void setAppFolders(const QString& programFolder, const QString& userFolder) {
    programFolderStorage() = programFolder;
    appFolderStorage() = userFolder;
}

void setAppFolderFromExecutable(const QString& executablePath) {
    setAppFolder(executablePath.left(executablePath.lastIndexOf(u'/') + 1));
}

QString BuildAppPath(const QString& bareName) {
    return joinPath(AppFolder(), bareName);
}

QString buildSuppliedPath(const QString& bareName) {
    QString own = BuildAppPath(bareName);
    if (AppFolder() == executableFolder() || QFileInfo::exists(own))
        return own;
    return joinPath(executableFolder(), bareName);
}

NoHomeFolder::NoHomeFolder()
    : std::runtime_error("no home folder to keep the notes in (HOME is not set and the user has "
                         "no account entry); set HOME or XDG_DATA_HOME") {}

QString userDataFolderFor(const QString& xdgDataHome, const QString& home) {
    if (!QDir::isAbsolutePath(xdgDataHome) && !QDir::isAbsolutePath(home))
        return QString();
    const QString base = QDir::isAbsolutePath(xdgDataHome)
                             ? xdgDataHome
                             : withTrailingSeparator(home) + QStringLiteral(".local/share");
    return withTrailingSeparator(QDir::cleanPath(base)) + QStringLiteral("SealBook/");
}

bool isSystemFolder(const QString& folder) {
    const QString path = QDir::cleanPath(folder);
    return path == QLatin1String("/usr") || path.startsWith(QLatin1String("/usr/"));
}

QString chooseAppFolder(const QString& programFolder, bool programFolderWritable,
                        const QString& userDataFolder) {
    return programFolderWritable && !isSystemFolder(programFolder) ? programFolder : userDataFolder;
}

bool folderIsWritable(const QString& folder) {
    // The effective ids decide, as they do for the saves themselves.
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    return ::faccessat(AT_FDCWD, path.constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString appFolderFor(const QString& programFolder) {
    QString folder =
        chooseAppFolder(programFolder, folderIsWritable(programFolder),
                        userDataFolderFor(qEnvironmentVariable("XDG_DATA_HOME"), homeFolder()));
    if (folder.isEmpty())
        throw NoHomeFolder();
    return folder;
}

QString runningExecutablePath() {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? QString() : QFile::decodeName(QByteArray::fromStdString(path.string()));
}

void determineAppFolder(const QString& executablePath) {
    const QString programFolder = executablePath.left(executablePath.lastIndexOf(u'/') + 1);
    const QString userFolder = appFolderFor(programFolder);
    if (userFolder != programFolder)
        makePrivateFolders(userFolder);
    setAppFolders(programFolder, userFolder);
}

void DefaultGroups(GroupList& groups) {
    groups.setText(QString::fromUtf16(kDefaultGroupText));
}

void LoadSysData(GroupList& groups) {
    const QString path = BuildAppPath(QString::fromUtf16(kSettingsFileName));
    if (!settingsFileExists(path)) {
        DefaultGroups(groups);
        return;
    }

    // Everything is worked out in temporaries first, so a read error leaves memory untouched.
    const DecodedText decoded = decodeText(readWholeFile(path));
    const QList<QStringView> lines = splitLines(decoded.text);
    const qsizetype marker = lines.indexOf(QStringView(GroupMarker));
    const qsizetype m = marker < 0 ? lines.size() : marker;

    auto integerAt = [&](qsizetype k, std::int32_t fallback) {
        if (m + k >= lines.size())
            return fallback;
        return parseStoredInteger(lines[m + k]).value_or(fallback);
    };
    auto boolAt = [&](qsizetype k, bool fallback) {
        if (m + k >= lines.size())
            return fallback;
        const auto value = parseStoredInteger(lines[m + k]);
        return value ? *value != 0 : fallback;
    };
    const SysDataValues& d = kSysDataDefaults;
    const SysDataValues values{
        boolAt(1, d.AutoClose),   integerAt(2, d.CloseSeconds), integerAt(3, d.FormTop),
        integerAt(4, d.FormLeft), integerAt(5, d.FormWidth),    integerAt(6, d.FormHeight),
        boolAt(7, d.ShowInfo),    integerAt(8, d.FontSize),     integerAt(9, d.PanelHeight),
    };

    // The editor holds each group line closed by a break, as it does after loading a file.
    QString groupText;
    for (qsizetype i = 0; i < m; ++i) {
        groupText += lines[i];
        groupText += kLineBreak;
    }
    if (m == 0)
        groupText = QString::fromUtf16(kDefaultGroupText);

    groups.setText(groupText);
    SysData = values;
    rememberedEncoding() = decoded.encoding;
}

void SaveSysData(const GroupList& groups) {
    QString text = withCrLfBreaks(groups.text());
    // Lines are added the way the editor appends one: after a closed last line each added line
    // is closed too; after an open one each added line opens with a break.
    const bool closed = text.isEmpty() || text.endsWith(kLineBreak);
    const QString added[] = {
        QString::fromUtf16(GroupMarker),       storedBool(SysData.AutoClose),
        QString::number(SysData.CloseSeconds), QString::number(SysData.FormTop),
        QString::number(SysData.FormLeft),     QString::number(SysData.FormWidth),
        QString::number(SysData.FormHeight),   storedBool(SysData.ShowInfo),
        QString::number(SysData.FontSize),     QString::number(SysData.PanelHeight),
    };
    for (const QString& line : added) {
        if (closed)
            text += line + kLineBreak;
        else
            text += kLineBreak + line;
    }

    // A group named in Greek, say, would turn into "?" in the 8-bit code page; UTF-8 with its
    // byte-order mark keeps it, and the next load recognises it by the mark.
    TextEncoding encoding = rememberedEncoding().value_or(TextEncoding::Windows1252);
    if (encoding == TextEncoding::Windows1252 && !fitsWindows1252(text))
        encoding = TextEncoding::Utf8;

    writeFileAtomically(BuildAppPath(QString::fromUtf16(kSettingsFileName)),
                        encodeText(text, encoding));
    if (encoding != rememberedEncoding().value_or(TextEncoding::Windows1252))
        rememberedEncoding() = encoding;
}

QStringList defaultGroupNames() {
    return QString::fromUtf16(kDefaultGroupText).split(kLineBreak, Qt::SkipEmptyParts);
}

void resetSettingsState() {
    SysData = SysDataValues{};
    rememberedEncoding().reset();
}

} // namespace sealbook
