// SPDX-License-Identifier: GPL-3.0-or-later
// Word search on 20 MB of notes (10 million UTF-16 code units, about 170 000 lines): "Trova"
// (snapshot, upper-casing, first scan) and a run of "Successivo" through every occurrence of a
// common word, against std::u16string_view::find over the same upper-cased text in the same
// run. The line of each occurrence is looked up as the window does, over the lengths of the
// lines and over a real notes editor (offscreen). bench/search prints the ratios.

#include "core/WordSearch.h"
#include "platform/Memo.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string_view>
#include <vector>

using namespace sealbook;

namespace {

constexpr qsizetype kTextUnits = 10 * 1024 * 1024;

// Lines of varied length as a notes file that grew over years holds them: Italian words in
// mixed case, accented letters, the odd emoji, empty lines. "pane" in its spellings (and inside
// "panettone") is the common word looked for.
QStringList mixedNotes() {
    static const QStringList words = {
        QStringLiteral("spesa"),        QStringLiteral("latte"),
        QStringLiteral("pane"),         QStringLiteral("Pane"),
        QStringLiteral("perché"),       QStringLiteral("città"),
        QStringLiteral("più"),          QStringLiteral("password"),
        QStringLiteral("Xy7#pQ2!mN"),   QStringLiteral("12/03/2024"),
        QStringLiteral("così"),         QStringLiteral("panettone"),
        QStringLiteral("appuntamento"), QStringLiteral("€ 1.250,00"),
        QStringLiteral("dottore"),      QString::fromUtf16(u"\U0001F600"),
        QStringLiteral("telefono"),     QStringLiteral("via Roma 5"),
        QStringLiteral("pagare"),       QStringLiteral("PAPÀ"),
        QStringLiteral("ñandú"),        QStringLiteral("Pasqua"),
        QStringLiteral("ricordare"),    QStringLiteral("banca")};
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> wordCount(0, 16);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(words.size()) - 1);

    QStringList lines;
    qsizetype units = 0;
    while (units < kTextUnits) {
        QString line;
        const int count = wordCount(random);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                line.append(QLatin1Char(' '));
            line.append(words[pick(random)]);
        }
        units += line.size() + 2;
        lines.append(line);
    }
    return lines;
}

struct Input {
    QStringList lines = mixedNotes();
    QString text;      // the editor's text: CR LF after every line
    QString textUpper; // the snapshot
    QString word = QStringLiteral("pane");
    QString wordUpper = UpperAscii(word);
    std::vector<qsizetype> lineLengths;
    qsizetype occurrences = 0; // as std::u16string_view::find counts them

    Input() {
        text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        textUpper = UpperAscii(text);
        for (const QString& line : lines)
            lineLengths.push_back(line.size());
        occurrences = baselineRun(textUpper);
    }

    std::u16string_view view(const QString& s) const {
        return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
    }

    qsizetype baselineRun(const QString& upper) const {
        const std::u16string_view haystack = view(upper);
        const std::u16string_view needle = view(wordUpper);
        qsizetype found = 0;
        for (size_t at = haystack.find(needle); at != std::u16string_view::npos;
             at = haystack.find(needle, at + needle.size()))
            ++found;
        return found;
    }
};

const Input& input() {
    static const Input data;
    return data;
}

// The notes editor holding the whole text, created once (filling it takes seconds) and gone
// before the application object.
std::unique_ptr<platform::Memo> editor;

platform::Memo& memo() {
    if (!editor) {
        editor = std::make_unique<platform::Memo>(nullptr);
        editor->setWordWrap(false);
        editor->resize(600, 400);
        editor->setText(input().text);
    }
    return *editor;
}

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * input().textUpper.size() * 2);
    state.counters["occurrences"] = static_cast<double>(input().occurrences);
    state.counters["text_bytes"] = static_cast<double>(input().textUpper.size() * 2);
}

// "Successivo" from the first occurrence to the unsuccessful end, as FindNext steps: each scan
// starts just behind the previous occurrence. lineOf, when given, is asked for every one.
template <class LineOf>
qsizetype successivoRun(const QString& textUpper, const QString& wordUpper, LineOf&& lineOf) {
    const auto wordLen = static_cast<std::int32_t>(wordUpper.size());
    std::int32_t position = 1 - wordLen;
    qsizetype found = 0;
    while (true) {
        position += wordLen;
        const ScanResult result = scanForWord(textUpper, wordUpper, position);
        position = result.position;
        if (!result.found)
            return found;
        benchmark::DoNotOptimize(lineOf(position));
        ++found;
    }
}

void BM_BaselineFind(benchmark::State& state) {
    const Input& data = input();
    for (auto _ : state)
        benchmark::DoNotOptimize(data.baselineRun(data.textUpper));
    countBytes(state);
}

void BM_ScanRun(benchmark::State& state) {
    const Input& data = input();
    for (auto _ : state) {
        const qsizetype found =
            successivoRun(data.textUpper, data.wordUpper, [](std::int32_t) { return 0; });
        if (found != data.occurrences)
            state.SkipWithError("the scan found another number of occurrences");
    }
    countBytes(state);
}

void BM_ScanRunWithLines(benchmark::State& state) {
    const Input& data = input();
    const auto lineCount = static_cast<std::int32_t>(data.lineLengths.size());
    const LineLocator::LineLength lengthOf = [&](std::int32_t line) {
        return data.lineLengths[static_cast<size_t>(line)];
    };
    for (auto _ : state) {
        LineLocator locator;
        const qsizetype found = successivoRun(data.textUpper, data.wordUpper, [&](std::int32_t p) {
            return locator.lineOf(p, lineCount, lengthOf);
        });
        if (found != data.occurrences)
            state.SkipWithError("the scan found another number of occurrences");
    }
    countBytes(state);
}

void BM_UpperAscii(benchmark::State& state) {
    const Input& data = input();
    for (auto _ : state) {
        QString upper = UpperAscii(data.text); // copies, as the snapshot does
        benchmark::DoNotOptimize(upper.data());
    }
    countBytes(state);
}

// "Trova" over a text already in memory: copy, upper-case, find the first occurrence.
void BM_Trova(benchmark::State& state) {
    const Input& data = input();
    for (auto _ : state) {
        const QString upper = UpperAscii(data.text);
        benchmark::DoNotOptimize(scanForWord(upper, data.wordUpper, 1));
    }
    countBytes(state);
}

// "Trova" from the notes editor: its text with CR LF breaks is the snapshot.
void BM_TrovaFromMemo(benchmark::State& state) {
    const Input& data = input();
    platform::Memo& editor = memo();
    for (auto _ : state) {
        const QString upper = UpperAscii(editor.text());
        if (upper.size() != data.textUpper.size())
            state.SkipWithError("the editor's text differs from the notes");
        benchmark::DoNotOptimize(scanForWord(upper, data.wordUpper, 1));
    }
    countBytes(state);
}

// The whole run with the line of every occurrence found over the editor's line lengths, as
// LineOfPosition does.
void BM_ScanRunWithMemoLines(benchmark::State& state) {
    const Input& data = input();
    platform::Memo& editor = memo();
    const LineLocator::LineLength lengthOf = [&](std::int32_t line) {
        return editor.lineLength(line);
    };
    for (auto _ : state) {
        // Read once per run, as the window reads it once while the text stays as it is.
        const std::int32_t lineCount = editor.lineCount();
        LineLocator locator;
        const qsizetype found = successivoRun(data.textUpper, data.wordUpper, [&](std::int32_t p) {
            return locator.lineOf(p, lineCount, lengthOf);
        });
        if (found != data.occurrences)
            state.SkipWithError("the scan found another number of occurrences");
    }
    countBytes(state);
}

} // namespace

BENCHMARK(BM_BaselineFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRunWithLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpperAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trova)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrovaFromMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRunWithMemoLines)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    editor.reset();
    return 0;
}
