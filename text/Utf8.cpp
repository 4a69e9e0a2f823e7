// SPDX-License-Identifier: GPL-3.0-or-later

#include "text/Utf8.h"

namespace sealbook::utf8 {

// Converts strictly between UTF-8 and UTF-16 in two stateless loops, decode and encode, which
// share the same shape. Each round first offers the rest of the input to the optional fast
// converter, then handles one character itself, so the loop advances even when the fast one
// converts nothing. Both report how far they got, and a caller working in pieces must pass the
// unconsumed tail again in front of the next piece.
Decoded decode(const unsigned char* p, std::size_t n, char16_t* out, bool more, FastDecode fast) {
    std::size_t i = 0;
    std::size_t o = 0;
    while (i < n) {
        if (fast) {
            fast(p, n, i, out, o);
            // The fast converter may have reached the end, and p[i] would then be read past it.
            if (i >= n)
                break;
        }
        const unsigned lead = p[i];
        if (lead < 0x80) {
            out[o++] = static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned low = 0x80, high = 0xBF; // the bounds of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // overlong
            high = lead == 0xED ? 0x9F : 0xBF; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;  // overlong
            high = lead == 0xF4 ? 0x8F : 0xBF; // above U+10FFFF
        } else {
            return {i, o, i}; // a continuation byte, C0, C1 or F5 and up
        }
        // Bytes are checked in order before the end is tested again, so E2 41 fails at once even
        // when more follows, while E2 82 waits. The index reported is that of the lead, not of the
        // offending byte.
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= n)
                return more ? Decoded{i, o, std::nullopt} : Decoded{i, o, i};
            const unsigned byte = p[i + k];
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                return {i, o, i};
        }
        char32_t code = 0;
        if (length == 2)
            code = (lead & 0x1F) << 6 | (p[i + 1] & 0x3F);
        else if (length == 3)
            code = (lead & 0x0F) << 12 | (p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
        else
            code = (lead & 0x07) << 18 | (p[i + 1] & 0x3F) << 12 | (p[i + 2] & 0x3F) << 6 |
                   (p[i + 3] & 0x3F);
        // U+1F600 leaves 0xF600, which gives D83D and DE00. Four bytes make two units here, so the
        // output never outgrows n units.
        if (code >= 0x10000) {
            code -= 0x10000;
            out[o++] = static_cast<char16_t>(0xD800 + (code >> 10));
            out[o++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out[o++] = static_cast<char16_t>(code);
        }
        i += length;
    }
    return {i, o, std::nullopt};
}

Encoded encode(const char16_t* u, std::size_t n, char* out, bool more, FastEncode fast) {
    std::size_t i = 0;
    std::size_t o = 0;
    std::size_t replaced = 0;
    while (i < n) {
        if (fast) {
            fast(u, n, i, out, o);
            if (i >= n)
                break;
        }
        char32_t code = u[i];
        const bool high = code >= 0xD800 && code <= 0xDBFF;
        // Without more input it falls through and is replaced below.
        if (high && i + 1 == n && more)
            break; // its low half may open the next units
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step here and the common
        // one below consume both halves.
        if (high && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
            ++replaced;
        }
        ++i;
        // U+20AC takes the three-byte branch and becomes E2 82 AC.
        if (code < 0x80) {
            out[o++] = static_cast<char>(code);
        } else if (code < 0x800) {
            out[o++] = static_cast<char>(0xC0 | code >> 6);
            out[o++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out[o++] = static_cast<char>(0xE0 | code >> 12);
            out[o++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[o++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out[o++] = static_cast<char>(0xF0 | code >> 18);
            out[o++] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out[o++] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out[o++] = static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return {i, o, replaced};
}

} // namespace sealbook::utf8
