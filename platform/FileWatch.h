// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace sealbook::platform {

// Tells when a file is changed, replaced, created or removed by anyone, as an event on the
// user-interface thread like a timer's tick. It rests on the system's change notices, so it
// costs nothing while nothing happens. The folder is watched beside the file, since the usual
// save (a new file renamed over the old one) leaves a watch on the old file behind; a burst of
// notices (a sync engine writes, renames, sets the time) gives one event once it is over.
class FileWatch final : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent);

    // Watches path from now on, in place of what was watched before.
    void watch(const QString& path);
    void stop();
    const QString& path() const { return m_path; }
    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    void noticed();
    void settled();

    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    QString m_path;
    std::function<void()> m_onChange;
};

} // namespace sealbook::platform
