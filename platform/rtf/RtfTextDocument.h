// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rtf/RtfDocument.h"

#include <cstddef>

class QTextDocument;

namespace sealbook::rtf {

// The characters of text laid out, in one paragraph and in the whole document: beside the byte
// limit on the file, these keep the layout of any document to a few seconds (one paragraph of
// 56 MB, or millions of short ones, would take minutes and gigabytes). A paragraph cut short
// ends with " [\u2026]"; a document cut short (here or by the reader's kMaxParagraphs) ends with
// a paragraph that says so.
inline constexpr std::size_t kParagraphCharacters = 10'000;
inline constexpr std::size_t kDocumentCharacters = 1'000'000;

// Replaces the content of `target` with `doc`: character and paragraph formats, pictures as image
// resources of the document, hyperlinks as anchors. Pictures that do not decode are left out.
// Plain text (doc.richText false) keeps the document's default font.
void buildTextDocument(const Document& doc, QTextDocument& target);

} // namespace sealbook::rtf
