// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>

namespace sealbook {

// The group list has one copy in memory: the settings dialog's group editor. The settings file
// reads and writes it through this interface; tests implement it with a plain string.
// The text uses CR LF line breaks; a final break starts no further line.
class GroupList {
public:
    virtual ~GroupList() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

struct SysDataValues {
    bool AutoClose = false;
    std::int32_t CloseSeconds = 180;
    std::int32_t FormTop = 100;
    std::int32_t FormLeft = 100;
    std::int32_t FormWidth = 579;
    std::int32_t FormHeight = 444;
    bool ShowInfo = true;
    std::int32_t FontSize = 8;
    std::int32_t PanelHeight = 120;

    bool operator==(const SysDataValues&) const = default;
};

// The nine stored values, shared by the whole program; they start at the values above.
extern SysDataValues SysData;

// What a field takes when the settings file exists but its line is missing or not a number.
// Differs from the start values in AutoClose and PanelHeight.
inline constexpr SysDataValues kSysDataDefaults{true, 180, 100, 100, 579, 444, true, 8, 0};

// The font sizes the editors show: a stored FontSize outside them (a hand-edited file) is
// brought within, as the window's stored size and place are, rather than overflowing into a
// font of one pixel.
inline constexpr std::int32_t MinFontSize = 1;
inline constexpr std::int32_t MaxFontSize = 400;
constexpr std::int32_t fontSizeInRange(std::int32_t points) {
    return points < MinFontSize ? MinFontSize : points > MaxFontSize ? MaxFontSize : points;
}

// The line that ends the group list in the settings file.
inline constexpr char16_t GroupMarker[] = u"fG4\u00A3$%r";

inline constexpr char16_t kSettingsFileName[] = u"DatiSys.dat";

// The default group list, as the group editor holds it: the one place it is spelt.
inline constexpr char16_t kDefaultGroupText[] = u"Personali\r\nLavoro\r\nCasa\r\nHobby\r\n";
// The same list, a group a line.
QStringList defaultGroupNames();

// Two folders, each with its trailing "/", fixed at start-up. executableFolder is the folder of the
// executable, where the files supplied with the program lie (InfoApp.rtf). AppFolder is where the
// user's files live (notes, backups, settings): the program folder itself whenever the user may
// write in it, so a portable folder or a USB stick keeps everything together; the per-user data
// folder when the program is installed where the user cannot write, or in a system folder.
const QString& AppFolder();
const QString& executableFolder();
// One folder for everything: the portable case.
void setAppFolder(const QString& folder);
void setAppFolders(const QString& programFolder, const QString& userFolder);
// Both folders become the folder part of the executable's full path, up to its last "/".
void setAppFolderFromExecutable(const QString& executablePath);
QString BuildAppPath(const QString& bareName);

// A file supplied with the program that the user may replace: the user's copy in AppFolder when
// there is one, else the program folder's.
QString buildSuppliedPath(const QString& bareName);

// The per-user folder: $XDG_DATA_HOME/SealBook/ when the variable holds an absolute path (a
// relative one is to be ignored), else <home>/.local/share/SealBook/; empty when neither gives
// an absolute folder (no HOME and no account entry), rather than a folder made up from "/".
QString userDataFolderFor(const QString& xdgDataHome, const QString& home);

// The user's files belong in the per-user folder, and there is none: the run cannot go on.
class NoHomeFolder final : public std::runtime_error {
public:
    NoHomeFolder();
};
// Whether the folder belongs to the system's package manager (/usr and below), where no user's
// files may stay behind, root's included.
bool isSystemFolder(const QString& folder);
// The folder for the user's files given the program folder and whether the user may write there:
// the program folder when writable and not a system folder, else the per-user folder.
QString chooseAppFolder(const QString& programFolder, bool programFolderWritable,
                        const QString& userDataFolder);
// Whether this process may create, rename and remove files in the folder; a read-only mount
// counts as not writable even for root.
bool folderIsWritable(const QString& folder);
// chooseAppFolder for this process: its environment, its user, the folder as it is now. Throws
// NoHomeFolder when the per-user folder is the choice and there is none.
QString appFolderFor(const QString& programFolder);
// The full path of the running executable, symbolic links resolved (a link on the PATH leads to
// the real program folder); empty when the system does not say.
QString runningExecutablePath();
// Start-up: sets both folders for the executable at that path and creates the per-user folder
// (and missing parents) with mode 0700 when it is chosen. A folder that cannot be created is left
// to the first save, whose error names the file and the reason. Throws NoHomeFolder, as
// appFolderFor does.
void determineAppFolder(const QString& executablePath);

// LoadSysData/SaveSysData throw FileError when the file exists but cannot be read, or cannot be
// written; nothing in memory changes then. A missing file is no error: LoadSysData then puts the
// default groups into the editor and leaves SysData as it is.
void LoadSysData(GroupList& groups);
// Writes in the encoding of the last file loaded (Windows-1252 until one was), except that text
// Windows-1252 cannot hold is written as UTF-8 with its byte-order mark, and so are later saves.
void SaveSysData(const GroupList& groups);
void DefaultGroups(GroupList& groups);

// Back to the values at program start and "no file loaded yet" (tests, and a fresh run).
// The program folder stays as it is.
void resetSettingsState();

} // namespace sealbook
