// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FolderTrust.h"

#include "core/AtomicFile.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sealbook {

namespace {

// The passwd entry lies in storage a later lookup may overwrite, so the name is copied out at
// once; a uid without an entry gives its number.
QString userName(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name)
        return QFile::decodeName(entry->pw_name);
    return QString::number(uid);
}

// Purely textual: "notes" gives ".", "/notes" gives "/", "/a/notes" gives "/a".
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

std::optional<FolderRisk> folderRisk(const QString& folder) {
    struct stat info {};
    const QByteArray name = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    const unsigned permissions = info.st_mode & 07777;
    // Judged before the mode bits, since an owner can change those at will.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return FolderRisk{folder, userName(info.st_uid), permissions};
    // Mode 0775 is a risk, 01777 is not. The empty owner is what makes writableByOthers() true.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX))
        return FolderRisk{folder, QString(), permissions};
    return std::nullopt;
}

QStringList foldersOfUserFiles() {
    // cleanPath drops a trailing slash; with it, folderOf below would give the folder itself
    // instead of its parent.
    const QString folder =
        QDir::cleanPath(AppFolder().isEmpty() ? QStringLiteral(".") : AppFolder());
    QStringList folders{folder};
    if (AppFolder() != executableFolder())
        folders.append(folderOf(folder));
    return folders;
}

QList<FolderRisk> risksOfUserFolders() {
    QList<FolderRisk> risks;
    for (const QString& folder : foldersOfUserFiles()) {
        if (const auto risk = folderRisk(folder))
            risks.append(*risk);
    }
    return risks;
}

// FileLock::lockFileName relies on this too, so the lock lies beside the name chosen here.
QString writeTarget(const QString& path) {
    return folderRisk(folderOf(path)) ? path : finalLinkTarget(path);
}

} // namespace sealbook
