// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the settings file: loading never crashes, and saving what was loaded and loading
// it again gives the same groups and values.
#include "core/Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct TextGroups final : sealbook::GroupList {
    QString value;
    QString text() const override { return value; }
    void setText(const QString& text) override { value = text; }
};

const QTemporaryDir& folder() {
    static const QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/sealbook-fuzz-XXXXXX"));
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook;
    setAppFolder(folder().path() + QLatin1Char('/'));
    resetSettingsState();
    {
        QFile file(BuildAppPath(QString::fromUtf16(kSettingsFileName)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TextGroups groups;
    LoadSysData(groups);
    const SysDataValues loaded = SysData;
    const QString loadedGroups = groups.value;

    SaveSysData(groups);
    TextGroups reread;
    LoadSysData(reread);
    if (!(SysData == loaded) || reread.value != loadedGroups) {
        std::abort();
    }
    return 0;
}
