// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The desktop palettes the scheme tests give the application: Qt's own light one, the dark one
// of Debian's qt6ct "darker" scheme, and the two high-contrast ones desktops offer.

#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace sealbook::testing {

// Each function returns a QPalette by value and installs nothing, so applying it is up to the
// caller. The light one is asked of a temporary Fusion style, the dark one is set role by role,
// and the high-contrast pair comes from one function whose flag swaps foreground and background.
inline QPalette lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

inline QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::WindowText, QColor(255, 255, 255));
    p.setColor(QPalette::Button, QColor(66, 66, 69));
    p.setColor(QPalette::Light, QColor(151, 151, 151));
    p.setColor(QPalette::Midlight, QColor(94, 92, 91));
    p.setColor(QPalette::Dark, QColor(48, 47, 46));
    p.setColor(QPalette::Mid, QColor(74, 73, 71));
    p.setColor(QPalette::Text, QColor(255, 255, 255));
    p.setColor(QPalette::BrightText, QColor(255, 255, 255));
    p.setColor(QPalette::ButtonText, QColor(255, 255, 255));
    p.setColor(QPalette::Base, QColor(61, 61, 61));
    p.setColor(QPalette::Window, QColor(34, 32, 32));
    p.setColor(QPalette::Shadow, QColor(231, 228, 224));
    p.setColor(QPalette::Highlight, QColor(18, 96, 138));
    p.setColor(QPalette::HighlightedText, QColor(249, 249, 249));
    p.setColor(QPalette::Link, QColor(9, 134, 211));
    p.setColor(QPalette::LinkVisited, QColor(167, 11, 6));
    p.setColor(QPalette::AlternateBase, QColor(92, 91, 90));
    p.setColor(QPalette::ToolTipBase, QColor(63, 63, 54));
    p.setColor(QPalette::ToolTipText, QColor(255, 255, 255));
    // Alpha 128 of 255 is about half: over the Base grey of 61, white blends to roughly 158.
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    // The calls above name no group and so set Disabled too; these greys must follow them or be
    // overwritten with white.
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    return p;
}

// Black on white, or (black) white on black, with a yellow-on-blue selection.
inline QPalette highContrastPalette(bool black) {
    const QColor back = black ? QColor(0, 0, 0) : QColor(255, 255, 255);
    const QColor fore = black ? QColor(255, 255, 255) : QColor(0, 0, 0);
    QPalette p(fore, back, fore, fore, fore, fore, fore, fore, back);
    // The constructor's eighth argument is Base and was given fore; without this line, text would
    // have the same colour as its background.
    p.setColor(QPalette::Base, back);
    p.setColor(QPalette::Button, back);
    p.setColor(QPalette::ButtonText, fore);
    p.setColor(QPalette::Highlight, QColor(0, 0, 160));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 0));
    // Depends on the background: the dark blue would hardly show on black, nor yellow on white.
    p.setColor(QPalette::Link, black ? QColor(255, 255, 0) : QColor(0, 0, 160));
    return p;
}

} // namespace sealbook::testing
