// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <stdexcept>

namespace sealbook {

// A file operation that failed: which file, and the system's reason. The windows show what()
// in the error message box, so it must read well to the user as it stands.
// A file name as a line of text may show it: characters that would move a terminal's cursor, start
// a new line or turn the text round (controls, bidirectional overrides, line and paragraph
// separators) and the backslash itself written as escapes (\n, \x1b, \u202e, \\), so a name
// cannot forge a line of a message.
QString printableName(const QString& name);

class FileError final : public std::runtime_error {
public:
    FileError(const QString& fileName, const QString& reason);

    const QString& fileName() const { return m_fileName; }
    const QString& reason() const { return m_reason; }

    // The reason for the current errno, as the system words it.
    static QString systemReason(int errorNumber);

private:
    QString m_fileName;
    QString m_reason;
};

} // namespace sealbook
