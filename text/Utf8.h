// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstddef>
#include <optional>

// The program's own UTF-8 conversions, one set of rules: plain C++ with no Qt, so the rich-text
// reader, the core and the notes tool all share it.
namespace sealbook::utf8 {

struct Decoded {
    std::size_t consumed = 0; // bytes turned into units
    std::size_t produced = 0; // UTF-16 units written
    // The first byte of the sequence that breaks the rules, when one does.
    std::optional<std::size_t> invalidAt;
};

// A faster converter a caller may plug in for the common text: from bytes[i] on it converts
// whole, valid sequences (as many as it likes, none included), advancing i and o, and gives
// exactly the units decode gives for them. What it writes beyond out[o] is written over.
using FastDecode = void (*)(const unsigned char* bytes, std::size_t n, std::size_t& i,
                            char16_t* out, std::size_t& o);

// Strict UTF-8 to UTF-16: no overlong forms, no encoded surrogates, nothing above U+10FFFF. Stops
// at the first sequence that breaks these rules. A sequence cut short by the end of the bytes is
// left unconsumed when more bytes follow, and breaks the rules when none do; a byte that cannot
// go on the sequence breaks them at once. out takes n units (and what fast writes beyond them).
Decoded decode(const unsigned char* bytes, std::size_t n, char16_t* out, bool more = false,
               FastDecode fast = nullptr);

struct Encoded {
    std::size_t consumed = 0; // units turned into bytes
    std::size_t produced = 0; // bytes written
    std::size_t replaced = 0; // lone surrogates written as U+FFFD
};

// A faster converter a caller may plug in: from units[i] on it converts units that are not
// surrogates (as many as it likes, none included), advancing i and o, and writes exactly the
// bytes encode writes for them. What it writes beyond out[o] is written over.
using FastEncode = void (*)(const char16_t* units, std::size_t n, std::size_t& i, char* out,
                            std::size_t& o);

// UTF-16 to UTF-8. A surrogate without its other half, which UTF-8 cannot carry, becomes U+FFFD.
// A high surrogate that ends the units is left unconsumed when more units follow, which may
// begin with its low half. out takes 3 bytes a unit (and what fast writes beyond them).
Encoded encode(const char16_t* units, std::size_t n, char* out, bool more = false,
               FastEncode fast = nullptr);

} // namespace sealbook::utf8
