// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/ModalLoop.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"
#include "tests/support/RealBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace sealbook::platform;

// Tests the application's outside services (message boxes, clipboard, opened addresses, desktop
// rectangle, colours and fonts) in two ways. Before each row init() installs the fakes, so a test
// queues answers first, makes the blocking call and then reads what the fakes recorded. The tests
// whose names begin with real, and the one about the main window, take the fakes out again as
// their first step and work on actual Qt boxes or the actual clipboard. A box blocks its caller,
// so whatever answers or inspects it must be queued or scheduled before the call that opens it.
class ServicesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before every data row, not once per class. The title set here is the
    // caption that the box tests later compare with.
    void init() {
        fakes::install();
        setApplicationTitle(QStringLiteral("Seal Book"));
    }
    // Runs after a failed row too. Tests that took the fakes out themselves reach this as a second
    // uninstall().
    void cleanup() { fakes::uninstall(); }

    void confirmAnswersFromTheQueue_data();
    void confirmAnswersFromTheQueue();
    void errorBoxIsRecorded();
    void clipboardAndAddressesAreRecorded();
    void desktopRectangle();
    void colourFromPackedValue_data();
    void colourFromPackedValue();
    void pointsToPixels_data();
    void pointsToPixels();
    void classicFontNamesResolve();
    void yesNoQuestionAnswersFromTheQueue_data();
    void yesNoQuestionAnswersFromTheQueue();
    void realQuestionBox_data();
    void realQuestionBox();
    void realErrorBox();
    void questionWithNoActiveWindowIsOverTheMainWindow();
    void realClipboard();
};

void ServicesTest::confirmAnswersFromTheQueue_data() {
    QTest::addColumn<QList<fakes::Answer>>("queued");
    QTest::addColumn<QList<bool>>("answers");
    QTest::newRow("OK") << QList<fakes::Answer>{fakes::Answer::Ok} << QList<bool>{true};
    QTest::newRow("No") << QList<fakes::Answer>{fakes::Answer::No} << QList<bool>{false};
    QTest::newRow("close box") << QList<fakes::Answer>{fakes::Answer::Close} << QList<bool>{false};
    // Three answers queued together show that the queue is first in, first out: No, Ok, Close must
    // come back as false, true, false.
    QTest::newRow("in order") << QList<fakes::Answer>{fakes::Answer::No, fakes::Answer::Ok,
                                                      fakes::Answer::Close}
                              << QList<bool>{false, true, false};
}

void ServicesTest::confirmAnswersFromTheQueue() {
    QFETCH(QList<fakes::Answer>, queued);
    QFETCH(QList<bool>, answers);
    for (fakes::Answer answer : queued)
        fakes::answerNextMessage(answer);
    // The answer is pressed in the real box, once it waits in its own loop.
    int depthWhileOpen = 0;
    QString shownText;
    // The timer can fire only when an event loop runs, and the first one to run is the box's own
    // inside confirm(). It fires once, so with several answers it describes the first box.
    // Capturing locals by reference works because confirm() does not return to this function while
    // the loop runs.
    QTimer::singleShot(0, this, [&] {
        depthWhileOpen = ModalLoop::depth();
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            shownText = box->text();
    });
    for (bool expected : answers)
        QCOMPARE(confirm(QStringLiteral("Confermi cambio password")), expected);
    QCOMPARE(depthWhileOpen, 1);
    QCOMPARE(shownText, QStringLiteral("Confermi cambio password"));
    // The depth must fall back to zero once the boxes are closed, or later code would believe that
    // one is still open.
    QCOMPARE(ModalLoop::depth(), 0);
    QCOMPARE(fakes::pendingAnswers(), 0);
    QCOMPARE(fakes::record().messages.size(), answers.size());
    const fakes::ShownMessage asked = fakes::record().messages.first();
    QCOMPARE(asked.kind, fakes::MessageKind::Confirm);
    QCOMPARE(asked.caption, QStringLiteral("Seal Book"));
    QCOMPARE(asked.text, QStringLiteral("Confermi cambio password"));
}

void ServicesTest::errorBoxIsRecorded() {
    fakes::answerNextMessage(fakes::Answer::Ok);
    showError(QStringLiteral("Vuvuzir.dat: Permesso negato"));
    QCOMPARE(fakes::pendingAnswers(), 0);
    QCOMPARE(fakes::record().messages.size(), 1);
    QCOMPARE(fakes::record().messages.first().kind, fakes::MessageKind::Error);
    QCOMPARE(fakes::record().messages.first().caption, QStringLiteral("Seal Book"));
}

void ServicesTest::clipboardAndAddressesAreRecorded() {
    // The carriage return, line feed and no-break space must reach the clipboard call unchanged.
    setClipboardText(QStringLiteral("riga\r\ncon\u00A0spazio"));
    // A null text is a call of its own and must be recorded as a second entry, not dropped.
    setClipboardText(QString());
    QCOMPARE(fakes::record().clipboardTexts,
             (QStringList{QStringLiteral("riga\r\ncon\u00A0spazio"), QString()}));
    openUrl(QStringLiteral("https://example.org/"));
    QCOMPARE(fakes::record().openedUrls, QStringList{"https://example.org/"});
    beep();
    QCOMPARE(fakes::record().beeps, 1);
    fakes::clearRecord();
    QVERIFY(fakes::record().openedUrls.isEmpty());
}

void ServicesTest::desktopRectangle() {
    QCOMPARE(desktopRect(), QGuiApplication::primaryScreen()->virtualGeometry());
    // The negative left edge stands for a screen to the left of the primary one: from -1280, a
    // width of 3200 reaches x = 1920.
    fakes::setDesktopRect(QRect(-1280, 0, 3200, 1080));
    QCOMPARE(desktopRect(), QRect(-1280, 0, 3200, 1080));
    // An empty optional lifts the override, so the real screen geometry is reported again.
    fakes::setDesktopRect(std::nullopt);
    QCOMPARE(desktopRect(), QGuiApplication::primaryScreen()->virtualGeometry());
}

void ServicesTest::colourFromPackedValue_data() {
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red in the lowest byte") << quint32(0x0000FF) << QColor(255, 0, 0);
    QTest::newRow("blue in the third byte") << quint32(0xFF0000) << QColor(0, 0, 255);
    // The bytes run blue, green, red from high to low: 0xFB is 251 for blue, 0xF0 is 240 for green
    // and 0xE6 is 230 for red. No two are equal, so a swapped pair would show.
    QTest::newRow("mixed") << quint32(0x00FBF0E6) << QColor(230, 240, 251);
}

void ServicesTest::colourFromPackedValue() {
    QFETCH(quint32, packed);
    QFETCH(QColor, colour);
    QCOMPARE(colorFromPacked(packed), colour);
}

void ServicesTest::pointsToPixels_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    // The rows follow points times 96 / 72, rounded to the nearest pixel: 8 gives 10.67 and so 11,
    // while 10 gives 13.33 and so 13.
    QTest::newRow("8 pt") << 8 << 11;
    QTest::newRow("10 pt") << 10 << 13;
    QTest::newRow("12 pt") << 12 << 16;
    QTest::newRow("9 pt") << 9 << 12;
}

void ServicesTest::pointsToPixels() {
    QFETCH(int, points);
    QFETCH(int, pixels);
    QCOMPARE(pixelsFromPoints(points), pixels);
    QCOMPARE(fontFromPoints(QStringLiteral("Tahoma"), points).pixelSize(), pixels);
}

void ServicesTest::classicFontNamesResolve() {
    // The substitutions must be registered before a font is looked up by its classic name.
    installFonts();
    const QStringList arial = QFont::substitutes(QStringLiteral("Arial"));
    QVERIFY(arial.contains(QStringLiteral("Liberation Sans"), Qt::CaseInsensitive));
    // QFontInfo reports the family actually matched, not the one asked for, so this needs
    // Liberation Sans to be installed.
    QCOMPARE(QFontInfo(fontFromPixels(QStringLiteral("Arial"), 16)).family(),
             QStringLiteral("Liberation Sans"));
    const QFontInfo tahoma(fontFromPixels(QStringLiteral("Tahoma"), 11));
    QVERIFY2(tahoma.family() == QStringLiteral("Tahoma") ||
                 tahoma.family() == QStringLiteral("DejaVu Sans"),
             qPrintable(tahoma.family()));
    const QFontInfo sansSerif(fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    QVERIFY2(!sansSerif.family().isEmpty(), qPrintable(sansSerif.family()));
    // Where Wine's Tahoma file is present, the fallback accepted above is no longer good enough.
    if (QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")))
        QCOMPARE(tahoma.family(), QStringLiteral("Tahoma"));
}

void ServicesTest::yesNoQuestionAnswersFromTheQueue_data() {
    QTest::addColumn<fakes::Answer>("queued");
    QTest::addColumn<bool>("expected");
    QTest::newRow("S\u00EC") << fakes::Answer::Yes << true;
    QTest::newRow("No") << fakes::Answer::No << false;
    QTest::newRow("close box") << fakes::Answer::Close << false;
}

void ServicesTest::yesNoQuestionAnswersFromTheQueue() {
    QFETCH(fakes::Answer, queued);
    QFETCH(bool, expected);
    fakes::answerNextMessage(queued);
    QCOMPARE(askYesNo(QStringLiteral("Scartarle?")), expected);
    QCOMPARE(fakes::pendingAnswers(), 0);
    QCOMPARE(fakes::record().messages.size(), 1);
    // A yes-no question is recorded under the same kind as confirm(), so the record tells the two
    // apart by text alone.
    QCOMPARE(fakes::record().messages.front().kind, fakes::MessageKind::Confirm);
    QCOMPARE(fakes::record().messages.front().text, QStringLiteral("Scartarle?"));
}

// Selects which of the two calls a row of realQuestionBox() makes, and which set of buttons it
// then expects.
enum class Question { Confirmation, YesNo };

// The real boxes, answered by a key while their own loop runs. A yes-no question's safe answer
// is the one a hurried Enter, Escape or the close box gives.
void ServicesTest::realQuestionBox_data() {
    QTest::addColumn<Question>("question");
    QTest::addColumn<int>("press");
    QTest::addColumn<bool>("answer");
    const auto confirmation = Question::Confirmation;
    QTest::newRow("confirmation: Enter takes the default OK")
        << confirmation << int(Qt::Key_Enter) << true;
    QTest::newRow("confirmation: Escape is No") << confirmation << int(Qt::Key_Escape) << false;
    QTest::newRow("confirmation: N is No") << confirmation << int(Qt::Key_N) << false;
    QTest::newRow("yes-no: Enter takes the default No")
        << Question::YesNo << int(Qt::Key_Enter) << false;
    QTest::newRow("yes-no: Escape is No") << Question::YesNo << int(Qt::Key_Escape) << false;
    QTest::newRow("yes-no: N is No") << Question::YesNo << int(Qt::Key_N) << false;
    // The letter is the mnemonic of the button's label, in which the ampersand stands before the
    // S.
    QTest::newRow("yes-no: S is S\u00EC") << Question::YesNo << int(Qt::Key_S) << true;
}

void ServicesTest::realQuestionBox() {
    QFETCH(Question, question);
    QFETCH(int, press);
    QFETCH(bool, answer);
    fakes::uninstall();
    const QString text = question == Question::Confirmation
                             ? QStringLiteral("Confermi cambio password")
                             : QStringLiteral("Scartarle?");
    sealbook::testing::ShownBox seen;
    // Arranged before the question is asked, since the call below blocks until the key has been
    // pressed. What the box showed is left in seen.
    sealbook::testing::answerRealBox(this, Qt::Key(press), seen);
    QCOMPARE(question == Question::Confirmation ? confirm(text) : askYesNo(text), answer);
    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.caption, QStringLiteral("Seal Book"));
    QCOMPARE(seen.text, text);
    if (question == Question::Confirmation) {
        QCOMPARE(seen.buttons, QMessageBox::No | QMessageBox::Ok);
        QCOMPARE(seen.defaultButton, QMessageBox::Ok);
    } else {
        // This box is checked by its labels, because they are Italian wording and not the names of
        // standard buttons.
        QCOMPARE(seen.buttonTexts,
                 (QStringList{QStringLiteral("&No"), QStringLiteral("&S\u00EC")}));
        QCOMPARE(seen.defaultText, QStringLiteral("&No"));
    }
}

void ServicesTest::realErrorBox() {
    fakes::uninstall();
    sealbook::testing::ShownBox seen;
    sealbook::testing::answerRealBox(this, Qt::Key_Enter, seen);
    showError(QStringLiteral("Vuvuzir.dat: Permesso negato"));
    QVERIFY(seen.shown);
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.text, QStringLiteral("Vuvuzir.dat: Permesso negato"));
}

void ServicesTest::questionWithNoActiveWindowIsOverTheMainWindow() {
    fakes::uninstall();
    Form main;
    main.setClientSize(600, 400);
    main.move(40, 30);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // With no active window, the question has to find its parent by some other route, which is
    // what this test is about.
    QApplication::setActiveWindow(nullptr);
    QWidget* owner = nullptr;
    QPoint centre;
    QTimer::singleShot(0, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed check here leaves the lambda only; owner then stays null and the comparison
        // after the call fails as well.
        QVERIFY(box);
        owner = box->parentWidget();
        // Read while the box is still open, because the Escape sent next ends it. The check below
        // allows 4 pixels, horizontal and vertical offsets added together.
        centre = box->frameGeometry().center();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    askYesNo(QStringLiteral("Scartarle?"));
    QCOMPARE(owner, &main);
    // Centred over the window, not on the screen.
    QVERIFY2((centre - main.frameGeometry().center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void ServicesTest::realClipboard() {
    fakes::uninstall();
    // Puts a known text there first, so a setClipboardText() that did nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("prima"));
    // The last character lies outside the 16-bit range and takes two UTF-16 units, so a conversion
    // that handled single units would break it.
    const QString text = QStringLiteral("parte\r\nselezionata \u00A0\U0001F600");
    setClipboardText(text);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
    setClipboardText(QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

QTEST_MAIN(ServicesTest)
#include "services_test.moc"
