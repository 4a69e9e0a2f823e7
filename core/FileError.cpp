// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileError.h"

#include <cstring>

namespace sealbook {

FileError::FileError(const QString& fileName, const QString& reason)
    : std::runtime_error((fileName + QStringLiteral(":\n") + reason).toStdString()),
      m_fileName(fileName), m_reason(reason) {}

QString FileError::systemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace sealbook
