#pragma once

#include <QString>

#include <cstdint>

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
};

// The nine stored values, shared by the whole program; they start at the values above.
extern SysDataValues SysData;

inline constexpr char16_t GroupMarker[] = u"fG4\u00A3$%r";

// The program folder, with its trailing "/": set once at start-up from the executable's path.
const QString& AppFolder();
void SetAppFolder(const QString& folder);
QString BuildAppPath(const QString& bareName);

// LoadSysData/SaveSysData throw FileError when the file exists but cannot be read, or cannot be
// written; nothing in memory changes then.
void LoadSysData(GroupList& groups);
void SaveSysData(const GroupList& groups);
void DefaultGroups(GroupList& groups);

// Back to the values at program start and "no file loaded yet" (tests, and a fresh run).
void ResetSettingsState();

} // namespace sealbook
