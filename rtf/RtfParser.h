// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rtf/RtfDocument.h"

#include <cstddef>
#include <string_view>

namespace sealbook::rtf {

// Groups nested deeper than this are read as if their braces were not there: their text stays,
// their formatting lasts until an enclosing group closes.
inline constexpr std::size_t kMaxGroupDepth = 1000;

// Cells past this many in a row go into its last cell, as in word processors that allow no more.
inline constexpr std::size_t kMaxTableColumns = 63;

// Reading stops, and the document is marked cut, at this many paragraphs or this many
// characters of text: each paragraph costs memory and layout work whatever its size (18 MB of
// "\par x" would be three million of them), and no view shows more text than this. Far above
// any document written to be read.
inline constexpr std::size_t kMaxParagraphs = 30'000;
inline constexpr std::size_t kMaxCharacters = 1'000'000;

// Reads a rich-text document into the run model. Bytes that do not start with "{\rtf" are taken as
// plain text (UTF-8 when valid, Windows-1252 otherwise). Any input is accepted: damaged or cut-off
// documents give whatever text could be read. Runs in time linear in the input, with memory bounded
// by it, and never recurses on the input's nesting.
Document parse(std::string_view bytes);

// The target of a field instruction such as HYPERLINK "https://..." (with "#" and the bookmark
// when a \l switch names one; "#bookmark" alone for a link inside the document), or empty when the
// instruction is not a hyperlink.
std::u16string hyperlinkTarget(std::u16string_view instruction);

} // namespace sealbook::rtf
