// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace sealbook::rtf {

// Single-byte Windows code pages the reader decodes: 1250, 1251, 1252 and 1253. Any other code page
// reads as 1252, which keeps ASCII right and shows the rest as Western letters.
bool isSupportedCodePage(int codePage);
char16_t decodeByte(unsigned char byte, int codePage);

// The code page of a font's character set (\fcharsetN), or 0 when the set does not name one we
// decode (the document's own code page then applies).
int codePageForCharset(int charset);

} // namespace sealbook::rtf
