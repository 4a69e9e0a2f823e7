// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rtf/RtfDocument.h"

class QTextDocument;

namespace sealbook::rtf {

// Replaces the content of `target` with `doc`: character and paragraph formats, pictures as image
// resources of the document, hyperlinks as anchors. Pictures that do not decode are left out.
// Plain text (doc.richText false) keeps the document's default font.
void buildTextDocument(const Document& doc, QTextDocument& target);

} // namespace sealbook::rtf
