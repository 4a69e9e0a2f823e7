// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses: the publisher's caption, web addresses, hints and names, kept in one place.

#pragma once

#include <QString>

#include <array>

namespace sealbook {

// The publisher is fictitious and every address lies in a domain reserved for documentation.

// The main window's caption: the program name and a one-line contact.
QString mainCaption();

// The publisher's home page, opened by the banner.
QString HomeAddress();
QString bannerHint();
QString bannerName(); // what a screen reader calls the banner

inline constexpr int kTileCount = 5;
// The other programs of the publisher, tile 1 to 5 from left to right (index 0 to 4).
QString TileAddress(int index);
QString tileHint(int index);
QString tileName(int index); // the program's name, what a screen reader calls the tile

} // namespace sealbook
