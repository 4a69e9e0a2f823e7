// SPDX-License-Identifier: GPL-3.0-or-later
// The information window: its layout, ShowInfoWindow's flag in and out, the information command,
// the document read afresh at every showing, and a document that cannot be read.

#include "ProgramFixture.h"

#include "core/FileError.h"
#include "platform/Application.h"
#include "platform/rtf/RichView.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sealbook;

namespace {

const QString kInfoName = QStringLiteral("InfoApp.rtf");

// What the user does while the window is shown.
enum class Box { Leave, Click };
enum class CloseBy { Chiudi, CloseBox };

// What the test saw while the window was shown.
struct Showing {
    bool shown = false;
    bool modal = false;
    bool boxShown = false;
    bool boxTicked = false;
    QString text;
};

// A click where the user clicks a check box: on its square.
void clickCheckBox(QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QPoint square =
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    QTest::mouseClick(box, Qt::LeftButton, {}, square);
}

// The close box of the title bar: the window system asks the window to close.
void pressCloseBox(QWidget* window) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

void closeWindow(CloseBy how) {
    if (how == CloseBy::Chiudi)
        QTest::mouseClick(Form4->BitBtn2_Esci, Qt::LeftButton);
    else
        pressCloseBox(Form4);
}

// The stored ShowInfo of a settings file: the seventh value after the marker line.
int storedShowInfo(const QByteArray& bytes) {
    const QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    const qsizetype marker = lines.indexOf(QString::fromUtf16(GroupMarker));
    if (marker < 0 || marker + 7 >= lines.size())
        return -1;
    return lines[marker + 7].toInt();
}

QString systemReason(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

} // namespace

class InfoWindowTest final : public QObject, public sealbook::testing::ProgramFixture {
    Q_OBJECT

    Showing m_seen;

    void copyShippedDocument() {
        QVERIFY(QFile::copy(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"),
                            filePath(kInfoName)));
    }

    // Arms a look at the next modal showing of the window: when it shows, what the user sees is
    // recorded, then `user` acts; the window is closed afterwards should `user` have left it
    // open, so a faulty test can never hang. Call it just before the code that shows the window.
    void onNextShowing(std::function<void()> user = {}) {
        m_seen = Showing{};
        QTimer::singleShot(0, this, [this, user] {
            if (!Form4->isModalShowing())
                return;
            m_seen.shown = Form4->isVisible();
            m_seen.modal = Form4->windowModality() == Qt::ApplicationModal;
            m_seen.boxShown = platform::isShown(Form4->CheckBox1);
            m_seen.boxTicked = Form4->CheckBox1->isChecked();
            m_seen.text = Form4->NuovoRichEdit->toPlainText();
            if (user)
                user();
            if (Form4->isVisible())
                Form4->close();
        });
    }

    // Lets an armed look run when nothing showed the window, so it cannot reach a later test.
    static void settle() { QCoreApplication::processEvents(); }

    // Starts the main window quietly: no information window at start-up.
    void startQuietly() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
    }

    void runCommand(const QString& how) {
        if (how == QLatin1String("button"))
            QTest::mouseClick(Form1->SpeedButton3_Help, Qt::LeftButton);
        else if (how == QLatin1String("F1"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F1);
        else
            // The top right corner of the page: no picture or label lies over the gradient there.
            QTest::mouseClick(Form1->JvGradient2, Qt::LeftButton, {},
                              QPoint(Form1->JvGradient2->width() - 4, 4));
        settle();
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() {
        settle();
        tearDownProgram();
    }

    void layout() {
        QCOMPARE(Form4->caption(), QStringLiteral("Informazioni "));
        QCOMPARE(Form4->clientSize(), QSize(774, 531));
        QCOMPARE(Form4->color(), QApplication::palette().color(QPalette::Button));
        QCOMPARE(Form4->font(), platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
        // An ordinary resizable window with the usual title-bar buttons.
        QVERIFY(Form4->windowFlags().testFlag(Qt::Window));
        QVERIFY(!Form4->windowFlags().testFlag(Qt::CustomizeWindowHint));
        QVERIFY(Form4->maximumSize().width() > 774 && Form4->maximumSize().height() > 531);

        QCOMPARE(Form4->Panel1->geometry(), QRect(0, 502, 774, 29));
        QVERIFY(!Form4->Panel1->bevel());
        QCOMPARE(Form4->CheckBox1->text(),
                 QStringLiteral("Mostra questa finestra all'avvio del programma"));
        QCOMPARE(Form4->CheckBox1->pos(), QPoint(11, 6));
        QCOMPARE(Form4->CheckBox1->width(), 246);
        QCOMPARE(Form4->BitBtn2_Esci->caption(), QStringLiteral("Chiudi"));
        QCOMPARE(Form4->BitBtn2_Esci->geometry(), QRect(350, 2, 75, 25));
        QVERIFY(!Form4->BitBtn2_Esci->icon().isNull());

        QCOMPARE(Form4->NuovoRichEdit->geometry(), QRect(0, 0, 774, 502));
        QVERIFY(Form4->NuovoRichEdit->isReadOnly());
        QCOMPARE(Form4->NuovoRichEdit->font(),
                 platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));

        // The view takes what the panel leaves, and the panel stays along the bottom.
        Form4->setClientSize(900, 640);
        QCOMPARE(Form4->NuovoRichEdit->geometry(), QRect(0, 0, 900, 611));
        QCOMPARE(Form4->Panel1->geometry(), QRect(0, 611, 900, 29));
    }

    // Shown, the window is modal, centred on the screen, shows the shipped document, and is
    // hidden again once closed.
    void showsTheDocumentCentred() {
        copyShippedDocument();
        startQuietly();
        QRect outer;
        onNextShowing([&] { outer = Form4->outerGeometry(); });
        bool flag = true;
        ShowInfoWindow(true, flag);
        QVERIFY(m_seen.shown);
        QVERIFY(m_seen.modal);
        QVERIFY2(m_seen.text.contains(QStringLiteral("Il quaderno sigillato per le tue note")),
                 qPrintable(m_seen.text.left(200)));
        const QRect screen = Form4->screen()->availableGeometry();
        QVERIFY2(qAbs(outer.center().x() - screen.center().x()) <= 1 &&
                     qAbs(outer.center().y() - screen.center().y()) <= 1,
                 qPrintable(QStringLiteral("window %1,%2 %3x%4")
                                .arg(outer.x())
                                .arg(outer.y())
                                .arg(outer.width())
                                .arg(outer.height())));
        QVERIFY(!Form4->isVisible());
        QVERIFY(Form1->isVisible());
    }

    // The check box shows the flag that came in, and its state is the flag that goes out,
    // whichever way the window is closed.
    void flagInAndOut_data() {
        QTest::addColumn<bool>("showCheckBox");
        QTest::addColumn<bool>("flagIn");
        QTest::addColumn<Box>("box");
        QTest::addColumn<CloseBy>("closeBy");
        QTest::addColumn<bool>("flagOut");

        QTest::newRow("start-up, untouched, Chiudi")
            << true << true << Box::Leave << CloseBy::Chiudi << true;
        QTest::newRow("start-up, untouched, close box")
            << true << true << Box::Leave << CloseBy::CloseBox << true;
        QTest::newRow("start-up, unticked, Chiudi")
            << true << true << Box::Click << CloseBy::Chiudi << false;
        QTest::newRow("start-up, unticked, close box")
            << true << true << Box::Click << CloseBy::CloseBox << false;
        QTest::newRow("box shown unticked, left")
            << true << false << Box::Leave << CloseBy::Chiudi << false;
        QTest::newRow("box shown unticked, ticked")
            << true << false << Box::Click << CloseBy::CloseBox << true;
        QTest::newRow("no box, flag true")
            << false << true << Box::Leave << CloseBy::Chiudi << true;
        QTest::newRow("no box, flag false")
            << false << false << Box::Leave << CloseBy::CloseBox << false;
    }
    void flagInAndOut() {
        QFETCH(bool, showCheckBox);
        QFETCH(bool, flagIn);
        QFETCH(Box, box);
        QFETCH(CloseBy, closeBy);
        QFETCH(bool, flagOut);

        copyShippedDocument();
        startQuietly();
        bool tickedAfterClick = flagIn;
        bool stillShownAfterClose = true;
        onNextShowing([&] {
            if (box == Box::Click) {
                clickCheckBox(Form4->CheckBox1);
                tickedAfterClick = Form4->CheckBox1->isChecked();
            }
            closeWindow(closeBy);
            stillShownAfterClose = Form4->isVisible();
        });
        bool flag = flagIn;
        ShowInfoWindow(showCheckBox, flag);

        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.boxShown, showCheckBox);
        QCOMPARE(m_seen.boxTicked, flagIn);
        if (box == Box::Click)
            QCOMPARE(tickedAfterClick, !flagIn); // the click reached the box
        QVERIFY(!stillShownAfterClose);          // the close itself ended the window
        QCOMPARE(flag, flagOut);
        QVERIFY(!Form4->isVisible());
    }

    // The information command shows the window without the start-up box, whatever ShowInfo is,
    // and neither changes ShowInfo nor writes the settings file.
    void informationCommand_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("showInfo");
        for (const char* how : {"button", "F1", "background"}) {
            QTest::addRow("%s, ShowInfo off", how) << QString::fromLatin1(how) << false;
            QTest::addRow("%s, ShowInfo on", how) << QString::fromLatin1(how) << true;
        }
    }
    void informationCommand() {
        QFETCH(QString, how);
        QFETCH(bool, showInfo);
        copyShippedDocument();
        startQuietly();
        SysData.ShowInfo = showInfo;
        const QByteArray settingsBefore = fileBytes(QString::fromUtf16(kSettingsFileName));

        onNextShowing([] { closeWindow(CloseBy::Chiudi); });
        runCommand(how);

        QVERIFY(m_seen.shown);
        QVERIFY(!m_seen.boxShown);
        QVERIFY(!m_seen.text.isEmpty());
        QCOMPARE(SysData.ShowInfo, showInfo);
        QCOMPARE(fileBytes(QString::fromUtf16(kSettingsFileName)), settingsBefore);
        QVERIFY(shownErrors().isEmpty());
    }

    // No document, no window: the flag comes back as it went in, and nothing is reported.
    void missingDocument_data() {
        QTest::addColumn<bool>("showCheckBox");
        QTest::addColumn<bool>("flagIn");
        QTest::newRow("start-up, flag true") << true << true;
        QTest::newRow("box shown, flag false") << true << false;
        QTest::newRow("command") << false << false;
    }
    void missingDocument() {
        QFETCH(bool, showCheckBox);
        QFETCH(bool, flagIn);
        startQuietly();
        onNextShowing();
        bool flag = flagIn;
        ShowInfoWindow(showCheckBox, flag);
        settle();
        QVERIFY(!m_seen.shown);
        QCOMPARE(flag, flagIn);
        QVERIFY(shownErrors().isEmpty());
    }

    // Only a regular file is a document: a folder, a pipe or a device of that name counts as
    // missing, and is never read (a pipe without a writer would hold the start-up forever, a
    // device such as /dev/zero never ends). While the showing runs, a writer opens and closes
    // any pipe now and then, so that a reader waiting on it ends the test instead of holding it.
    void notADocument_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "pipe";
        QTest::newRow("a link to /dev/zero") << "zero";
        QTest::newRow("a link to a folder") << "folder link";
        QTest::newRow("a link to nothing") << "dangling";
    }
    void notADocument() {
        QFETCH(QString, kind);
        const QString path = filePath(kInfoName);
        const QByteArray name = QFile::encodeName(path);
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder link"))
            QVERIFY(QFile::link(programFolder(), path));
        else
            QVERIFY(QFile::link(filePath(QStringLiteral("nowhere")), path));
        startQuietly();
        Form4->NuovoRichEdit->setPlainText(QStringLiteral("prima"));

        std::atomic<bool> done = false;
        std::thread writer([&] {
            while (!done) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        onNextShowing();
        bool flag = true;
        ShowInfoWindow(true, flag);
        done = true;
        writer.join();
        settle();
        QVERIFY(!m_seen.shown);
        QVERIFY(flag);
        QVERIFY(shownErrors().isEmpty());
        QCOMPARE(Form4->NuovoRichEdit->toPlainText(), QStringLiteral("prima"));
    }

    // Start-up without the document keeps ShowInfo and leaves the settings file alone; the
    // command then does nothing.
    void missingDocumentAtStartup() {
        SysDataValues v = quietSettings();
        v.ShowInfo = true;
        writeSettings(defaultGroups(), v);
        const QByteArray settingsBefore = fileBytes(QString::fromUtf16(kSettingsFileName));
        onNextShowing();
        startProgram();
        settle();
        QVERIFY(!m_seen.shown);
        QVERIFY(SysData.ShowInfo);
        QCOMPARE(fileBytes(QString::fromUtf16(kSettingsFileName)), settingsBefore);

        onNextShowing();
        runCommand(QStringLiteral("button"));
        QVERIFY(!m_seen.shown);
        QVERIFY(shownErrors().isEmpty());
    }

    // The document is read at every showing: one replaced while the program runs shows its new
    // form, also when the new form is not rich text (shown as plain text).
    void replacedDocument() {
        writeFile(kInfoName, QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}"
                                               "\\f0\\fs20 Prima versione, \\b in grassetto \\b0 "
                                               "e perch\\'e9 no.\\par}"));
        startQuietly();
        onNextShowing();
        runCommand(QStringLiteral("button"));
        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.text.trimmed(),
                 QStringLiteral("Prima versione, in grassetto e perché no."));

        writeFile(kInfoName, QByteArrayLiteral("{\\rtf1\\ansi Seconda versione\\par}"));
        onNextShowing();
        runCommand(QStringLiteral("F1"));
        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.text.trimmed(), QStringLiteral("Seconda versione"));

        writeFile(kInfoName, QByteArrayLiteral("Terza versione: {testo} semplice\\par"));
        onNextShowing();
        runCommand(QStringLiteral("button"));
        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.text.trimmed(), QStringLiteral("Terza versione: {testo} semplice\\par"));
    }

    // Installed where the user cannot write, the program keeps the user's files in a folder of
    // their own: a document the user put there wins, else the program folder's one is shown.
    void documentOfTheUserFolder() {
        QTemporaryDir userFolder;
        QVERIFY(userFolder.isValid());
        const QString programFolder = AppFolder();
        setAppFolders(programFolder, userFolder.path() + QLatin1Char('/'));
        writeFile(kInfoName, QByteArrayLiteral("{\\rtf1\\ansi Dal programma\\par}"));
        // The quiet settings must lie where the program now looks for them.
        writeSettings(defaultGroups(), quietSettings());
        QVERIFY(QFile::rename(filePath(QString::fromUtf16(kSettingsFileName)),
                              BuildAppPath(QString::fromUtf16(kSettingsFileName))));
        startProgram();

        onNextShowing();
        runCommand(QStringLiteral("F1"));
        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.text.trimmed(), QStringLiteral("Dal programma"));

        QFile own(userFolder.filePath(kInfoName));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("{\\rtf1\\ansi Dell'utente\\par}");
        own.close();
        onNextShowing();
        runCommand(QStringLiteral("F1"));
        QVERIFY(m_seen.shown);
        QCOMPARE(m_seen.text.trimmed(), QStringLiteral("Dell'utente"));
        setAppFolder(programFolder);
    }

    // A document that exists but cannot be read ends ShowInfoWindow before the window shows,
    // with an error that names the file and gives the system's reason; the flag is untouched.
    // A file far larger than any document (64 MB, here a sparse one that takes no disk) is such
    // an error too, with the system's reason for it, and none of it is read.
    void unreadableDocument_data() {
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<int>("errorNumber");
        QTest::newRow("no permission to read") << false << EACCES;
        QTest::newRow("larger than 64 MB") << true << EFBIG;
    }
    void unreadableDocument() {
        QFETCH(bool, tooLarge);
        QFETCH(int, errorNumber);
        const QString path = filePath(kInfoName);
        startQuietly();
        // Something shown before, which the failed showing must not replace.
        Form4->NuovoRichEdit->setPlainText(QStringLiteral("prima"));
        writeFile(kInfoName, QByteArrayLiteral("{\\rtf1 segreto\\par}"));
        if (tooLarge)
            QVERIFY(QFile::resize(path, (qint64{64} << 20) + 1));
        else
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions{}));
        sealbook::testing::PermissionsEnforced enforced;
        if (!tooLarge && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("file permissions are not enforced for this user here");

        onNextShowing();
        bool flag = false;
        bool thrown = false;
        try {
            ShowInfoWindow(true, flag);
        } catch (const FileError& error) {
            thrown = true;
            QCOMPARE(error.fileName(), BuildAppPath(kInfoName));
            QCOMPARE(error.reason(), systemReason(errorNumber));
            QCOMPARE(QString::fromUtf8(error.what()),
                     BuildAppPath(kInfoName) + QStringLiteral(":\n") + systemReason(errorNumber));
        }
        settle();
        QVERIFY(thrown);
        QVERIFY(!m_seen.shown);
        QVERIFY(!flag);
        QCOMPARE(Form4->NuovoRichEdit->toPlainText(), QStringLiteral("prima"));

        // Through the information command, the error box reports it and the program goes on.
        onNextShowing();
        platform::fakes::answerNextMessage(platform::fakes::Answer::Ok);
        runCommand(QStringLiteral("button"));
        QVERIFY(!m_seen.shown);
        QCOMPARE(shownErrors(), QStringList{BuildAppPath(kInfoName) + QStringLiteral(":\n") +
                                            systemReason(errorNumber)});
        QVERIFY(Form1->isVisible());
    }

    // Unticking the start-up box writes ShowInfo false into the settings file at once; the next
    // start shows no window, while the command still does.
    void untickedAtStartup() {
        copyShippedDocument();
        SysDataValues v = quietSettings();
        v.ShowInfo = true;
        writeSettings(defaultGroups(), v);
        const QString settingsName = QString::fromUtf16(kSettingsFileName);
        QCOMPARE(storedShowInfo(fileBytes(settingsName)), 1);

        onNextShowing([] {
            clickCheckBox(Form4->CheckBox1);
            closeWindow(CloseBy::CloseBox);
        });
        startProgram();
        QVERIFY(m_seen.shown);
        QVERIFY(m_seen.boxShown);
        QVERIFY(m_seen.boxTicked);
        QVERIFY(!SysData.ShowInfo);
        QVERIFY(Form1->isVisible()); // written while the program runs, not at its close
        QCOMPARE(storedShowInfo(fileBytes(settingsName)), 0);

        // The next start.
        destroyWindows();
        resetSharedState();
        createWindows();
        onNextShowing();
        startProgram();
        settle();
        QVERIFY(!m_seen.shown);
        QVERIFY(!SysData.ShowInfo);

        onNextShowing();
        runCommand(QStringLiteral("button"));
        QVERIFY(m_seen.shown);
        QVERIFY(!m_seen.boxShown);
    }
};

QTEST_MAIN(InfoWindowTest)
#include "info_window_test.moc"
