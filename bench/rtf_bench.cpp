// SPDX-License-Identifier: GPL-3.0-or-later
// The RTF reader on the information document and on documents saved by word processors, against
// one pass over the same bytes that finds every group and control word, the least any reader of
// the format does, in the same run. bench/rtf prints the ratios.

#include "rtf/RtfParser.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string>& documents(int set) {
    static const std::vector<std::string> info{
        bytesOf(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf")};
    static const std::vector<std::string> corpus = [] {
        std::vector<std::string> all;
        for (const char* name : {"abiword", "libreoffice-docx", "libreoffice-html", "pandoc"})
            all.push_back(bytesOf(std::string(SEALBOOK_SOURCE_DIR "/tests/data/rtf/corpus/") +
                                  name + ".rtf"));
        return all;
    }();
    return set == 0 ? info : corpus;
}

std::size_t totalBytes(const std::vector<std::string>& docs) {
    std::size_t bytes = 0;
    for (const std::string& doc : docs)
        bytes += doc.size();
    return bytes;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Groups and control words (with their numbers) counted in one pass.
std::size_t scan(const std::string& doc) {
    std::size_t tokens = 0;
    const std::size_t n = doc.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = doc[i];
        if (c == '{' || c == '}') {
            ++tokens;
        } else if (c == '\\' && i + 1 < n) {
            ++tokens;
            std::size_t j = i + 1;
            while (j < n && isLetter(doc[j]))
                ++j;
            if (j < n && doc[j] == '-')
                ++j;
            while (j < n && doc[j] >= '0' && doc[j] <= '9')
                ++j;
            i = j > i + 1 ? j - 1 : i + 1;
        }
    }
    return tokens;
}

void BM_Parse(benchmark::State& state) {
    const std::vector<std::string>& docs = documents(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const std::string& doc : docs)
            benchmark::DoNotOptimize(sealbook::rtf::parse(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(docs)));
}

void BM_Scan(benchmark::State& state) {
    const std::vector<std::string>& docs = documents(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const std::string& doc : docs)
            benchmark::DoNotOptimize(scan(doc));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(docs)));
}

// 0: InfoApp.rtf; 1: the word processors' documents.
BENCHMARK(BM_Parse)->Arg(0)->Arg(1);
BENCHMARK(BM_Scan)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
