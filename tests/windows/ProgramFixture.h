// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The base of every window test: each test runs in a fresh temporary program folder, with every
// shared variable back at its value at program start, the clipboard, the browser and the
// desktop's size kept to the test, and the three windows created as the program entry creates
// them. Message boxes are the real ones: a test that expects one answers it beforehand
// (platform::fakes::answerNextMessage), and the box is then answered at its button.
//
// Use it from a Qt Test class:
//
//   class MainStartTest final : public QObject, public sealbook::testing::ProgramFixture {
//       Q_OBJECT
//   private slots:
//       void init() { setUpProgram(); }
//       void cleanup() { tearDownProgram(); }
//       void firstStart() { startProgram(); QVERIFY(...); }
//   };
//
// setUpProgram() creates the windows but does not show them; write the settings and notes files
// first, then startProgram() shows the main window (which runs its start-up sequence).

#include "../common/Permissions.h"
#include "core/NotesCodec.h"
#include "core/NotesStore.h"
#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"
#include "windows/ApDatSys.h"
#include "windows/ApInfo2.h"
#include "windows/Program.h"
#include "windows/Vuvuzir.h"
#include "windows/hhLegStr.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace sealbook::testing {

class ProgramFixture {
protected:
    // Fresh folder, fresh state, fakes installed, windows created (not shown).
    void setUpProgram(bool withWindows = true) {
        static bool fontsInstalled = false;
        if (!fontsInstalled) {
            platform::installFonts();
            fontsInstalled = true;
        }
        platform::setApplicationTitle(QStringLiteral("Seal Book"));
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY2(m_folder->isValid(), "cannot create a temporary program folder");
        setAppFolder(m_folder->path() + QLatin1Char('/'));
        resetSharedState();
        platform::fakes::install();
        platform::fakes::setDesktopRect(QRect(0, 0, 1920, 1080));
        if (withWindows)
            createWindows();
    }

    void tearDownProgram() {
        const qsizetype unusedAnswers = platform::fakes::pendingAnswers();
        destroyWindows();
        platform::fakes::uninstall();
        resetSharedState();
        m_folder.reset();
        // An answer left over means a box the test expected never came.
        QCOMPARE(unusedAnswers, 0);
    }

    // Shows the main window as the event loop does at program start (runs FormShow).
    void startProgram() {
        QVERIFY(Form1 != nullptr);
        Form1->show();
        QCoreApplication::processEvents();
    }

    // The shared variables of every window unit and of the core, back at program start: each
    // unit puts back its own.
    static void resetSharedState() {
        resetSettingsState();
        resetCodecState();
        resetStoreState();
        resetMainWindowState();
        resetSettingsDialogState();
        resetPromptState();
    }

    QString programFolder() const { return m_folder->path(); }
    QString filePath(const QString& bareName) const {
        return QDir(m_folder->path()).filePath(bareName);
    }

    // The settings file as the program writes it: Windows-1252, CR LF, marker, nine values.
    static QByteArray settingsBytes(const QStringList& groups, const SysDataValues& v) {
        QStringList lines = groups;
        lines << QString::fromUtf16(GroupMarker);
        const QList<int> values{v.AutoClose ? 1 : 0, v.CloseSeconds, v.FormTop,
                                v.FormLeft,          v.FormWidth,    v.FormHeight,
                                v.ShowInfo ? 1 : 0,  v.FontSize,     v.PanelHeight};
        for (int value : values)
            lines << QString::number(value);
        // Every character used by the tests lies in Latin-1, where Windows-1252 agrees with it.
        return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1();
    }

    void writeFile(const QString& bareName, const QByteArray& bytes) const {
        QFile file(filePath(bareName));
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
                 qPrintable(file.errorString()));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray fileBytes(const QString& bareName) const {
        QFile file(filePath(bareName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    bool fileExists(const QString& bareName) const { return QFile::exists(filePath(bareName)); }

    void writeSettings(const QStringList& groups, const SysDataValues& values) const {
        writeFile(QString::fromUtf16(kSettingsFileName), settingsBytes(groups, values));
    }

    // The settings most tests want: the four default groups, values that keep the window where
    // it is put, no information window and no auto-close unless asked.
    static SysDataValues quietSettings() {
        SysDataValues v = kSysDataDefaults;
        v.AutoClose = false;
        v.ShowInfo = false;
        v.FormWidth = 700;
        v.FormHeight = 550;
        v.PanelHeight = 0;
        return v;
    }
    static QStringList defaultGroups() {
        return {QStringLiteral("Personali"), QStringLiteral("Lavoro"), QStringLiteral("Casa"),
                QStringLiteral("Hobby")};
    }

    // The bare notes file name of a group, as the program names it.
    static QString notesName(int group) {
        return group <= 0 ? QStringLiteral("Vuvuzir.dat")
                          : QStringLiteral("Vuvuzir%1.dat").arg(group);
    }

    // A notes file coded with the password, written behind the program's back.
    void writeNotes(int group, const QString& password, const QStringList& lines) const {
        const QString savedKey = CodeKey;
        CodeKey = password;
        const QByteArray bytes = EncodeNotes(lines);
        CodeKey = savedKey;
        writeFile(notesName(group), bytes);
    }

    // Decodes a group's notes file; ok tells whether every line passed its check.
    QStringList decodeNotes(int group, const QString& password, bool* ok = nullptr) const {
        const QByteArray bytes = fileBytes(notesName(group));
        const QString savedKey = CodeKey;
        CodeKey = password;
        QStringList lines;
        const bool good = DecodeNotes(bytes, [&](QString&& line) { lines << line; });
        CodeKey = savedKey;
        if (ok)
            *ok = good;
        return lines;
    }

    // The texts of the error message boxes shown since the last clearRecord().
    static QStringList shownErrors() {
        QStringList texts;
        for (const auto& m : platform::fakes::record().messages)
            if (m.kind == platform::fakes::MessageKind::Error)
                texts << m.text;
        return texts;
    }
    static QStringList askedQuestions() {
        QStringList texts;
        for (const auto& m : platform::fakes::record().messages)
            if (m.kind == platform::fakes::MessageKind::Confirm)
                texts << m.text;
        return texts;
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

} // namespace sealbook::testing
