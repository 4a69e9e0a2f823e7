// SPDX-License-Identifier: GPL-3.0-or-later
// Addresses: the publisher's caption, web addresses, hints and names, kept in one place.

#include "windows/Addresses.h"

namespace sealbook {

namespace {

// Serves fixed interface texts and links. The tile functions look up one constant table by index,
// and a tile's name is cut from its hint, so rewording a hint can rename the tile.
struct Tile {
    const char* address;
    const char* hint; // UTF-8
};

// A row's position is its tile index. Missing rows would still compile, leaving null pointers at
// the end.
constexpr std::array<Tile, kTileCount> kTiles{{
    {"https://www.example.com/agendachiara/",
     "AgendaChiara: appuntamenti e promemoria in un'agenda semplice e leggera"},
    {"https://www.example.com/contaspese/",
     "ContaSpese: tiene il conto delle spese di casa, mese per mese"},
    {"https://www.example.com/fotoriordina/",
     "FotoRiordina: rinomina e ordina per data le foto della fotocamera"},
    {"https://www.example.com/listafacile/",
     "ListaFacile: liste della spesa e delle cose da fare, da stampare o copiare"},
    {"https://www.example.com/calcoloore/",
     "CalcoloOre: somma le ore lavorate e calcola gli straordinari"},
}};

} // namespace

QString mainCaption() {
    return QStringLiteral("SealBook  -  Officina Esempio Software  -  www.example.com  -  "
                          "Tel. 555-0142  -  info@example.com");
}

QString HomeAddress() {
    return QStringLiteral("https://www.example.com/");
}

QString bannerHint() {
    return QStringLiteral("Visita il sito di Officina Esempio Software: www.example.com");
}

QString bannerName() {
    return QStringLiteral("Sito di Officina Esempio Software");
}

// at() throws std::out_of_range outside 0 to 4, also for a negative index, which converts to a
// huge unsigned one.
QString TileAddress(int index) {
    return QString::fromLatin1(kTiles.at(index).address);
}

QString tileHint(int index) {
    return QString::fromUtf8(kTiles.at(index).hint);
}

QString tileName(int index) {
    // The hint opens with the program's name.
    const QString hint = tileHint(index);
    // For index 1 the colon is at position 10, which gives "ContaSpese". Without a colon, indexOf
    // returns -1 and left(-1) returns the whole hint.
    return hint.left(hint.indexOf(QLatin1Char(':')));
}

} // namespace sealbook
