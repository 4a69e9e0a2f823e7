// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPointer>
#include <QWidget>

namespace sealbook::platform::detail {

// The program's main window: the form keeps it here, so that the services that place a box
// over it need not know forms (which lean on them).
inline QPointer<QWidget>& mainWindow() {
    static QPointer<QWidget> window;
    return window;
}

} // namespace sealbook::platform::detail
