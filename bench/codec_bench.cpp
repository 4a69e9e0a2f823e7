// SPDX-License-Identifier: GPL-3.0-or-later
// Notes codec throughput on 16 MB of mixed notes, against memcpy of the same input bytes in the
// same run. bench/codec prints the ratios.

#include "core/NotesCodec.h"
#include "core/NotesCodecKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <random>
#include <string>
#include <vector>

using namespace sealbook;

namespace {

constexpr qsizetype kTextBytes = 16 * 1024 * 1024;

// Lines of varied length: Italian words, accented letters, the odd emoji and empty lines, as a
// notes file that grew over years would hold.
QStringList mixedNotes() {
    static const QStringList words = {QStringLiteral("spesa"),
                                      QStringLiteral("latte"),
                                      QStringLiteral("pane"),
                                      QStringLiteral("perché"),
                                      QStringLiteral("città"),
                                      QStringLiteral("più"),
                                      QStringLiteral("password"),
                                      QStringLiteral("Xy7#pQ2!mN"),
                                      QStringLiteral("12/03/2024"),
                                      QStringLiteral("così"),
                                      QStringLiteral("appuntamento"),
                                      QStringLiteral("€ 1.250,00"),
                                      QString::fromUtf16(u"\U0001F600"),
                                      QStringLiteral("ß"),
                                      QStringLiteral("telefono"),
                                      QStringLiteral("dottore"),
                                      QStringLiteral("via Roma 5"),
                                      QStringLiteral("ñandú")};
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> wordCount(0, 24);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(words.size()) - 1);

    QStringList lines;
    qsizetype units = 0;
    while (units * 2 < kTextBytes) {
        QString line;
        const int count = wordCount(random);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                line.append(QLatin1Char(' '));
            line.append(words[pick(random)]);
        }
        if (units * 2 + line.size() * 2 > kTextBytes)
            line.truncate(static_cast<qsizetype>(kTextBytes / 2 - units));
        units += line.size();
        lines.append(line);
    }
    return lines;
}

struct Input {
    QStringList lines = mixedNotes();
    QByteArray text; // the lines' code units back to back: what encoding reads
    QByteArray file; // the coded notes: what decoding reads

    Input() {
        CodeKey = QStringLiteral("Chiave segreta 42");
        for (const QString& line : lines)
            text.append(reinterpret_cast<const char*>(line.constData()), line.size() * 2);
        file = EncodeNotes(lines);
    }
};

const Input& input() {
    static const Input data;
    return data;
}

void copyBench(benchmark::State& state, const QByteArray& source) {
    std::vector<char> target(static_cast<size_t>(source.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * source.size());
}

void BM_MemcpyText(benchmark::State& state) {
    copyBench(state, input().text);
}

void BM_EncodeNotes(benchmark::State& state, const CodecKernels* kernels) {
    const Input& data = input();
    for (auto _ : state) {
        QByteArray file = EncodeNotes(data.lines, *kernels);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(state.iterations() * data.text.size());
}

void BM_MemcpyFile(benchmark::State& state) {
    copyBench(state, input().file);
}

void BM_DecodeNotes(benchmark::State& state, const CodecKernels* kernels) {
    const Input& data = input();
    for (auto _ : state) {
        qsizetype units = 0;
        const bool verified = DecodeNotes(
            data.file, [&](QString&& line) { units += line.size(); }, *kernels);
        if (!verified || units * 2 != data.text.size())
            state.SkipWithError("decoding did not give the notes back");
        benchmark::DoNotOptimize(units);
    }
    state.SetBytesProcessed(state.iterations() * data.file.size());
}

} // namespace

BENCHMARK(BM_MemcpyText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // The memcpy baseline writes into memory that is already mapped. Without this, every run of
    // EncodeNotes would get its 34 MB result freshly mapped from the kernel and the timing would
    // mostly measure page faults; keeping freed memory in the heap compares like with like.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
    // One pair of benchmarks for every set of inner loops this processor runs, named after it
    // (BM_EncodeNotes/avx2, ...); --benchmark_filter picks some.
    for (const CodecKernels* kernels : availableKernels()) {
        benchmark::RegisterBenchmark((std::string("BM_EncodeNotes/") + kernels->name).c_str(),
                                     BM_EncodeNotes, kernels)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_DecodeNotes/") + kernels->name).c_str(),
                                     BM_DecodeNotes, kernels)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
