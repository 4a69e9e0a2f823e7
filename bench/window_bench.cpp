// SPDX-License-Identifier: GPL-3.0-or-later
// "Leggi" and "Salva" of a 20 MB notes file (100,000 lines) in the real main window, from the
// click to the finished command, against the floor measured in the same run:
//   Leggi floor: the same lines put into the notes editor in one operation and read back;
//   Salva floor: the lines taken out of the notes editor and the file's bytes written to a file
//   in the same folder and flushed to the disk (also shown: the write alone).
// "Salva" first makes sure the notes file is still the one read. Its times tell that as a rule;
// where they cannot (the file's change time moved since the read, here by a chmod), the file is
// read and its digest compared: that row shows what the digest costs.
// Every measurement also lets the event loop finish what the command left (layout, paint).
// Prints the median of several runs of each and the ratios. Runs under QT_QPA_PLATFORM=offscreen.

#include "core/NotesCodec.h"
#include "core/NotesStore.h"
#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/TestSeams.h"
#include "windows/ApDatSys.h"
#include "windows/Program.h"
#include "windows/Vuvuzir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace sealbook;

namespace {

constexpr int kLines = 100'000;
constexpr int kRuns = 7;
const QString kPassword = QStringLiteral("bench-parola");

// About 49 code units a line, so the file (4 bytes a code unit plus 4 a line) is 20 MB.
QStringList makeNotes() {
    const QStringList words{QStringLiteral("appunti"),  QStringLiteral("città"),
                            QStringLiteral("conto"),    QStringLiteral("scadenza"),
                            QStringLiteral("password"), QStringLiteral("è"),
                            QStringLiteral("riunione"), QStringLiteral("€"),
                            QStringLiteral("numero"),   QStringLiteral("casa")};
    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        QString line = QString::number(i);
        for (int w = 0; line.size() < 45; ++w)
            line += QLatin1Char(' ') + words[(i * 7 + w * 3) % words.size()];
        lines << line.left(45 + i % 9);
    }
    return lines;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one run of work, with prepare run untimed before it.
double timeOnce(const std::function<void()>& prepare, const std::function<void()>& work) {
    prepare();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    work();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void writeDurably(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), bytes.size()) != bytes.size() || ::fsync(fd) != 0)
        std::fprintf(stderr, "floor write failed\n");
    ::close(fd);
}

} // namespace

int main(int argc, char* argv[]) {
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
    const QStringList notes = makeNotes();
    CodeKey = kPassword;
    const QByteArray file = EncodeNotes(notes);
    CodeKey.clear();
    const QString notesPath = NotesFileName(0);
    writeDurably(notesPath, file);

    createWindows();
    Form1->show();
    QCoreApplication::processEvents();
    Form1->Edit1_Pw->changeText(kPassword);

    std::vector<double> leggi, leggiFloor, salva, salvaDigest, salvaFloor, salvaFloorEditor;
    for (int run = 0; run < kRuns; ++run) {
        leggi.push_back(
            timeOnce([] { Form1->Memo1->clear(); }, [] { Form1->BitBtn1_Leggi->click(); }));
        if (Form1->Memo1->lineCount() != kLines || !ReadOk) {
            std::fprintf(stderr, "Leggi did not read the notes\n");
            return 1;
        }
        leggiFloor.push_back(timeOnce([] { Form1->Memo1->clear(); },
                                      [&] {
                                          Form1->Memo1->setLines(notes);
                                          if (Form1->Memo1->lines().size() != kLines)
                                              std::fprintf(stderr, "floor lost lines\n");
                                      }));
        salva.push_back(
            timeOnce([] { Form1->BitBtn1_Leggi->click(); }, [] { Form1->BitBtn3_Salva->click(); }));
        if (!Form1->Memo1->text().isEmpty()) {
            std::fprintf(stderr, "Salva did not finish\n");
            return 1;
        }
        salvaDigest.push_back(timeOnce(
            [&] {
                Form1->BitBtn1_Leggi->click();
                ::chmod(QFile::encodeName(notesPath).constData(), 0600);
            },
            [] { Form1->BitBtn3_Salva->click(); }));
        if (!Form1->Memo1->text().isEmpty() || !platform::fakes::record().messages.isEmpty()) {
            std::fprintf(stderr, "Salva with the digest did not finish, or asked\n");
            return 1;
        }
        const QString floorPath = folder.filePath(QStringLiteral("floor.dat"));
        salvaFloorEditor.push_back(timeOnce([] { Form1->Memo1->setLines(makeNotes()); },
                                            [&] {
                                                if (Form1->Memo1->lines().size() != kLines)
                                                    std::fprintf(stderr, "floor lost lines\n");
                                                writeDurably(floorPath, file);
                                            }));
        Form1->Memo1->clear();
        salvaFloor.push_back(timeOnce([] {}, [&] { writeDurably(floorPath, file); }));
    }
    if (QFile(notesPath).size() != file.size()) {
        std::fprintf(stderr, "the saved file differs in size\n");
        return 1;
    }

    std::printf("notes: %d lines, %.1f MB file\n", kLines, file.size() / 1e6);
    std::printf("%-44s%10s%8s\n", "measurement (median of 7)", "ms", "ratio");
    const double lf = median(leggiFloor), sf = median(salvaFloor);
    std::printf("%-44s%10.1f\n", "floor: editor setLines + lines()", lf);
    std::printf("%-44s%10.1f%8.2f\n", "Leggi (click to finished command)", median(leggi),
                median(leggi) / lf);
    // Salva's floor is what any save of these notes must do: take the text out of the editor
    // and write the file's bytes durably.
    const double ef = median(salvaFloorEditor);
    std::printf("%-44s%10.1f\n", "floor: editor lines() + write + fsync", ef);
    std::printf("%-44s%10.1f%8.2f\n", "Salva (click to finished command)", median(salva),
                median(salva) / ef);
    std::printf("%-44s%10.1f%8.2f\n", "  against: writing the bytes + fsync alone", sf,
                median(salva) / sf);
    // What the digest costs: the same Salva, once the times cannot vouch for the file.
    const double sd = median(salvaDigest);
    std::printf("%-44s%10.1f\n", "floor: Salva, the file's times vouch", median(salva));
    std::printf("%-44s%10.1f%8.2f\n", "Salva, the file's digest compared", sd, sd / median(salva));
    std::printf("%-44s%10.1f%8.2f\n", "  against: editor lines() + write + fsync", ef, sd / ef);
    destroyWindows();
    return 0;
}
