// libFuzzer entry over the rich-text reader: any bytes must parse without a crash, a hang or a
// sanitizer report, and the run model must only point at what it holds.
#include "rtf/RtfParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sealbook::rtf;
    const Document doc = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const Paragraph& p : doc.paragraphs) {
        for (const Run& run : p.runs) {
            if (run.picture >= static_cast<int>(doc.pictures.size()) ||
                run.link >= static_cast<int>(doc.links.size()) ||
                run.format.font >= static_cast<int>(doc.fonts.size()))
                std::abort();
        }
    }
    if (doc.defaultFont >= static_cast<int>(doc.fonts.size()))
        std::abort();
    return 0;
}
