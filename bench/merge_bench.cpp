// SPDX-License-Identifier: GPL-3.0-or-later
// The notes merge on 20 MB notes files (116,000 lines), against "Leggi" of the same notes (the
// store decoding the same file into lines) in the same run: a few changed lines on each side,
// and two unrelated texts, whose merge must stop at its budget, with the memory it takes
// beyond its inputs. bench/merge prints the ratios.

#include "core/NotesMerge.h"
#include "core/NotesStore.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace sealbook;

namespace {

constexpr int Lines = 116'000;
constexpr int Runs = 7;
const QString Password = QStringLiteral("bench-parola");

// About 49 code units a line and an empty one in ten, so the file (4 bytes a code unit plus 4 a
// line) is 20 MB; seed makes another text of the same shape.
QStringList makeNotes(int seed) {
    const QStringList words{QStringLiteral("appunti"),  QStringLiteral("città"),
                            QStringLiteral("conto"),    QStringLiteral("scadenza"),
                            QStringLiteral("password"), QStringLiteral("è"),
                            QStringLiteral("riunione"), QStringLiteral("€"),
                            QStringLiteral("numero"),   QStringLiteral("casa")};
    QStringList lines;
    lines.reserve(Lines);
    for (int i = 0; i < Lines; ++i) {
        QString line = QString::number(i * (seed + 1) + seed);
        for (int w = 0; line.size() < 45; ++w)
            line += QLatin1Char(' ') + words[(i * (7 + seed) + w * 3) % words.size()];
        lines << (i % 10 == 9 ? QString() : line.left(45 + i % 9)); // some blank lines
    }
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeMs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

qint64 textBytes(const QStringList& lines) {
    qint64 bytes = 0;
    for (const QString& line : lines)
        bytes += line.size() * 2;
    return bytes;
}

// A field of /proc/self/status, in kB.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Leggi: the notes file decoded into lines, as the window's read has the store do it.
double leggiMs(const QString& path) {
    return timeMs([&] {
        QStringList lines;
        if (!readNotesFile(path, Password, [&](QString&& line) { lines.append(std::move(line)); }))
            std::fprintf(stderr, "merge bench: the notes did not decode\n");
    });
}

} // namespace

int main() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Vuvuzir.dat"));
    const QStringList base = makeNotes(0);
    saveNotesFile(path, Password, base);
    std::printf("notes: %d lines, %.1f MB file, %.1f MB text\n", Lines,
                static_cast<double>(QFile(path).size()) / 1e6,
                static_cast<double>(textBytes(base)) / 1e6);

    // A few lines changed on each side, far apart, one added: merged without a conflict.
    QStringList ours = base, theirs = base;
    for (const int at : {1'234, 40'001, 77'777})
        ours[at] = QStringLiteral("modificata qui ") + QString::number(at);
    for (const int at : {20'002, 60'003, 98'765})
        theirs[at] = QStringLiteral("modificata là ") + QString::number(at);
    theirs.insert(50'000, QStringLiteral("riga aggiunta là"));

    std::vector<double> leggi, few;
    int conflicts = -1;
    for (int run = 0; run < Runs; ++run) {
        leggi.push_back(leggiMs(path));
        few.push_back(timeMs([&] {
            conflicts = mergeNotes(&base, ours, theirs, QStringLiteral("questa finestra"),
                                   QStringLiteral("l'altra"))
                            .conflicts;
        }));
    }
    std::printf("leggi\t%.2f\n", median(leggi));
    std::printf("few\t%.2f\t%d conflicts\n", median(few), conflicts);

    // Two unrelated texts: the peak of resident memory is reset once the inputs are built, so
    // what is measured is the merge's own.
    const QStringList other = makeNotes(1), third = makeNotes(2);
    std::vector<double> unrelated;
    bool tooDifferent = false;
    long peakKb = 0;
    for (int run = 0; run < 3; ++run) {
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = statusKb("VmRSS:");
        unrelated.push_back(timeMs([&] {
            tooDifferent = mergeNotes(&base, other, third, QStringLiteral("questa finestra"),
                                      QStringLiteral("l'altra"))
                               .tooDifferent;
        }));
        peakKb = std::max(peakKb, statusKb("VmHWM:") - before);
    }
    std::printf("unrelated\t%.2f\t%s\n", median(unrelated),
                tooDifferent ? "too different" : "merged");
    std::printf("memory\t%.2f\t%.2f\n", static_cast<double>(peakKb) / 1024.0,
                static_cast<double>(textBytes(other)) / (1 << 20));
    return 0;
}
