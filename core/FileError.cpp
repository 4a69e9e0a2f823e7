// SPDX-License-Identifier: GPL-3.0-or-later

#include "core/FileError.h"

#include <cstring>

namespace sealbook {

// Words file failures for people: a FileError keeps the name and the reason apart and also joins
// them in what(), while printableName, a separate helper, escapes a name one UTF-16 unit at a
// time.
QString printableName(const QString& name) {
    const auto unsafe = [](char16_t c) {
        // Surrogates fall in none of these ranges, so a character beyond U+FFFF passes through
        // whole.
        return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
               (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Doubled so that a backslash followed by n shows as \\n, distinct from a real newline's
        // \n.
        if (u == u'\\')
            shown += QStringLiteral("\\\\");
        else if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\t')
            shown += QStringLiteral("\\t");
        else if (unsafe(u) && u < 0x100)
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (unsafe(u))
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

FileError::FileError(const QString& fileName, const QString& reason)
    : std::runtime_error((fileName + QStringLiteral(":\n") + reason).toStdString()),
      m_fileName(fileName), m_reason(reason) {}

QString FileError::systemReason(int errorNumber) {
    // A later strerror call may overwrite its text, so it is copied at once, decoded from the
    // locale's encoding.
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace sealbook
