// SPDX-License-Identifier: GPL-3.0-or-later
// The strong coding's costs, for bench/strong:
//   stretch              the key stretching with the default parameters: its time (median of 3)
//                        and the growth of the process's peak memory, tab-separated
//   encode PW TEXT OUT   UTF-8 text into a strong file as sealbook-notes encode does it, but with
//                        the least stretching (1 pass over 8 KiB), so the chunks' coding is timed
//   window               "Leggi" and "Salva" of 20 MB notes (100,000 lines) in the real main
//                        window, classic and strong (default parameters), median of 3 each,
//                        with the stretching's time measured in the same run
// Runs under QT_QPA_PLATFORM=offscreen.

#include "core/NotesStore.h"
#include "core/NotesStrong.h"
#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/TestSeams.h"
#include "tools/NotesStream.h"
#include "windows/Program.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace sealbook;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The process's peak resident memory so far, in KiB.
long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

double stretchMs() {
    StrongHeader header; // the default parameters, a zero salt: the cost does not depend on it
    return msOf([&] { strongKey(u"bench-parola", header); });
}

int stretch() {
    const long before = peakKiB();
    std::vector<double> times;
    for (int run = 0; run < 3; ++run)
        times.push_back(stretchMs());
    const StrongParameters defaults;
    std::printf("%.1f\t%.1f\t%u\t%u\n", median(times), (peakKiB() - before) / 1024.0,
                defaults.memoryKiB / 1024, defaults.passes);
    return 0;
}

int encode(const char* passwordFile, const char* textFile, const char* outFile) {
    QFile pw(QString::fromLocal8Bit(passwordFile));
    if (!pw.open(QIODevice::ReadOnly))
        return 2;
    const QString password = QString::fromUtf8(pw.readLine().trimmed());
    const int in = ::open(textFile, O_RDONLY | O_CLOEXEC);
    const int out = ::open(outFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (in < 0 || out < 0)
        return 2;
    const notes_stream::ReadFn read = [in](char* buffer, qsizetype capacity) {
        return static_cast<qsizetype>(::read(in, buffer, static_cast<size_t>(capacity)));
    };
    const notes_stream::WriteFn write = [out](QByteArrayView bytes) {
        if (::write(out, bytes.data(), static_cast<size_t>(bytes.size())) != bytes.size())
            std::exit(2);
    };
    const StrongParameters leastStretching{1, 8, StrongParameters{}.chunkBytes};
    if (notes_stream::encodeStrongFromUtf8(read, password, leastStretching, write))
        return 3;
    ::close(in);
    return ::close(out) == 0 ? 0 : 2;
}

QStringList makeNotes() {
    // About 49 code units a line, as the window benchmark has them.
    const QStringList words{QStringLiteral("appunti"),  QStringLiteral("città"),
                            QStringLiteral("conto"),    QStringLiteral("scadenza"),
                            QStringLiteral("password"), QStringLiteral("è"),
                            QStringLiteral("riunione"), QStringLiteral("€"),
                            QStringLiteral("numero"),   QStringLiteral("casa")};
    QStringList lines;
    for (int i = 0; i < 100'000; ++i) {
        QString line = QString::number(i);
        for (int w = 0; line.size() < 45; ++w)
            line += QLatin1Char(' ') + words[(i * 7 + w * 3) % words.size()];
        lines << line.left(45 + i % 9);
    }
    return lines;
}

int window(int argc, char* argv[]) {
    QApplication app(argc, argv);
    platform::installFonts();
    platform::fakes::install(); // no message box may wait for a user here
    QTemporaryDir folder;
    setAppFolder(folder.path() + QLatin1Char('/'));
    resetSettingsState();
    {
        QFile settings(BuildAppPath(QString::fromUtf16(kSettingsFileName)));
        settings.open(QIODevice::WriteOnly);
        settings.write("Personali\r\nLavoro\r\nfG4\xA3$%r\r\n0\r\n180\r\n100\r\n100\r\n700\r\n"
                       "550\r\n0\r\n8\r\n0\r\n");
    }
    const QString password = QStringLiteral("bench-parola");
    const QStringList notes = makeNotes();
    SaveNotes(0, password, notes, nullptr, nullptr, NotesCoding::Classic);
    SaveNotes(1, password, notes, nullptr, nullptr, NotesCoding::Strong);
    ReadPassword.clear();

    createWindows();
    Form1->show();
    QCoreApplication::processEvents();
    Form1->Edit1_Pw->changeText(password);

    std::vector<double> leggi[2], salva[2], stretching;
    for (int run = 0; run < 3; ++run) {
        for (int group = 0; group < 2; ++group) {
            Form1->RadioGroup1->setItemIndex(group); // reads it, untimed
            Form1->Memo1->clear();
            QCoreApplication::processEvents();
            leggi[group].push_back(msOf([] {
                Form1->BitBtn1_Leggi->click();
                QCoreApplication::processEvents();
            }));
            if (Form1->Memo1->lineCount() != notes.size() || !ReadOk)
                return 1;
            salva[group].push_back(msOf([] {
                Form1->BitBtn3_Salva->click();
                QCoreApplication::processEvents();
            }));
            if (!Form1->Memo1->text().isEmpty())
                return 1;
        }
        stretching.push_back(stretchMs());
    }
    if (notesFileCoding(NotesFileName(1)) != NotesCoding::Strong)
        return 1;
    std::printf("%.1f\t%.1f\t%.1f\t%.1f\t%.1f\n", median(leggi[0]), median(salva[0]),
                median(leggi[1]), median(salva[1]), median(stretching));
    destroyWindows();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stretch")
        return stretch();
    if (mode == "encode" && argc == 5)
        return encode(argv[2], argv[3], argv[4]);
    if (mode == "window")
        return window(argc, argv);
    std::fprintf(stderr, "usage: sealbook_bench_strong stretch | encode PW TEXT OUT | window\n");
    return 1;
}
