// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes that are not a rich-text document, read as plain text: one paragraph per line.

#include "rtf/RtfParserState.h"

#include "rtf/CodePages.h"
#include "text/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace sealbook::rtf::detail {

Document plainText(std::string_view in) {
    if (in.substr(0, 3) == "\xEF\xBB\xBF")
        in.remove_prefix(3);
    std::u16string text(in.size(), u'\0'); // never more units than bytes
    const utf8::Decoded decoded =
        utf8::decode(reinterpret_cast<const unsigned char*>(in.data()), in.size(), text.data());
    if (decoded.invalidAt) {
        text.clear();
        for (const char c : in)
            text.push_back(decodeByte(static_cast<unsigned char>(c), kDefaultCodePage));
    } else {
        text.resize(decoded.produced);
    }
    Document doc;
    doc.richText = false;
    // One paragraph per line; CR LF, LF and CR all end a line, and a final line end starts none.
    std::size_t start = 0;
    std::size_t characters = 0;
    const auto addLine = [&](std::size_t end) {
        if (doc.paragraphs.size() >= kMaxParagraphs || characters >= kMaxCharacters) {
            doc.cut = true;
            return;
        }
        if (end - start > kMaxCharacters - characters) {
            end = start + (kMaxCharacters - characters);
            doc.cut = true;
        }
        characters += end - start;
        Paragraph p;
        if (end > start) {
            Run run;
            run.text = text.substr(start, end - start);
            p.runs.push_back(std::move(run));
        }
        doc.paragraphs.push_back(std::move(p));
    };
    for (std::size_t i = 0; i < text.size() && !doc.cut; ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            addLine(i);
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size() && !doc.cut)
        addLine(text.size());
    return doc;
}

} // namespace sealbook::rtf::detail
