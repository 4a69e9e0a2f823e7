// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/FileWatch.h"

#include "platform/detail/Dispatch.h"

#include <QFileInfo>

namespace sealbook::platform {

namespace {

// Long enough for a writer's rename and time setting to be over, short enough to feel at once.
constexpr int kSettleMs = 250;

} // namespace

FileWatch::FileWatch(QObject* parent) : QObject(parent) {
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::noticed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::noticed);
    connect(&m_settle, &QTimer::timeout, this, &FileWatch::settled);
}

void FileWatch::watch(const QString& path) {
    stop();
    m_path = path;
    const QFileInfo info(path);
    m_watcher.addPath(info.absolutePath());
    if (info.exists())
        m_watcher.addPath(path);
}

void FileWatch::stop() {
    m_settle.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_path.clear();
}

void FileWatch::noticed() {
    if (!m_path.isEmpty())
        m_settle.start();
}

void FileWatch::settled() {
    // A file replaced by a rename is a new file: watched again under its name.
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
    detail::dispatchFromQt(m_onChange);
}

} // namespace sealbook::platform
