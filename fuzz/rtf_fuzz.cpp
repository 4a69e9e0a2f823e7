// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry over the rich-text reader: any bytes must parse without a crash, a hang or a
// sanitizer report, and the run model must only point at what it holds.
#include "rtf/RtfParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool below(int index, std::size_t size) {
    return index < static_cast<int>(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook::rtf;
    const Document doc = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const Paragraph& p : doc.paragraphs) {
        for (const Run& run : p.runs) {
            if (!below(run.picture, doc.pictures.size()) || !below(run.link, doc.links.size()) ||
                !below(run.format.font, doc.fonts.size()) ||
                !below(run.bookmark, doc.bookmarks.size()))
                std::abort();
        }
        if (p.table >= 0) {
            if (!below(p.table, doc.tables.size()))
                std::abort();
            const Table& table = doc.tables[static_cast<std::size_t>(p.table)];
            if (p.row < 0 || !below(p.row, table.rows.size()) || p.cell < 0 ||
                p.cell >= table.columns || table.columns > static_cast<int>(kMaxTableColumns))
                std::abort();
        }
    }
    for (const Table& table : doc.tables)
        for (const int row : table.rows)
            if (row < 0 || !below(row, doc.rowDefinitions.size()))
                std::abort();
    if (!below(doc.defaultFont, doc.fonts.size()))
        std::abort();
    return 0;
}
