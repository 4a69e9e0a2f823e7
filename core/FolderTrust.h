// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sealbook {

// Why another user can steer what is written in a folder, as OpenSSH's strict modes judge it:
// the folder is owned by someone other than this user or root, or group or others may write
// it without the sticky bit (which would keep them from replacing this user's names there).
struct FolderRisk {
    QString folder;
    QString owner;           // the owner's name when it is another user, else empty
    unsigned permissions{0}; // the folder's mode bits
    bool writableByOthers() const { return owner.isEmpty(); }
};

// The risk of one folder, or nothing for a folder that is safe (or does not exist yet).
std::optional<FolderRisk> folderRisk(const QString& folder);

// The folders whose trust the user's files depend on: the folder that holds them and, when it
// is the per-user data folder, the folder it was created in.
QStringList foldersOfUserFiles();

// Those of them at risk.
QList<FolderRisk> risksOfUserFolders();

// The name a write to path replaces: where the folder that holds the name is safe, the file a
// link there finally points at (see Links::Follow); in a folder others may steer, the name
// itself, so that a link planted there is replaced and nothing is written where it points.
QString writeTarget(const QString& path);

} // namespace sealbook
