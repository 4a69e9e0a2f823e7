// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Small file helpers shared by the core and tool tests.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sealbook::testing {

// Reads, writes and inspects files by path; an unreadable file or failed stat gives a marker
// value, while a failed write is reported through gtest.
inline QByteArray bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

inline void writePlain(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A failed ASSERT leaves only this helper; the caller runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // Drops the file type: 0100600 becomes 0600.
    return info.st_mode & 07777;
}

} // namespace sealbook::testing
