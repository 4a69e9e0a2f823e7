// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The nine values of a settings file as the tests read them back: the file order and the values
// after the marker line.

#include "core/Settings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace sealbook::testing {

// Where each stored value lies after the marker line.
enum StoredAt {
    AutoCloseAt,
    CloseSecondsAt,
    TopAt,
    LeftAt,
    WidthAt,
    HeightAt,
    ShowInfoAt,
    FontSizeAt,
    PanelHeightAt
};

// The values after the marker line of a settings file, in file order (at most nine). Read as
// 64 bits (storedValues<qint64>) where a test writes values beyond 32 bits.
template <class Int = int> QList<Int> storedValues(const QByteArray& bytes) {
    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    const qsizetype marker = lines.indexOf(QString::fromUtf16(GroupMarker));
    QList<Int> values;
    for (qsizetype i = marker + 1; marker >= 0 && i < lines.size() && values.size() < 9; ++i)
        values << static_cast<Int>(lines[i].toLongLong());
    return values;
}

} // namespace sealbook::testing
