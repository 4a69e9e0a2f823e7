// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as built: captions, hints, places and anchors of the bottom strip, the
// menu with its shortcuts and icons, the focus order, the splitter, and the information page
// with its tiles, banner and background.

#include "ProgramFixture.h"

#include "platform/Application.h"
#include "platform/PageControl.h"
#include "platform/TestSeams.h"
#include "windows/Addresses.h"

#include <QEnterEvent>
#include <QFile>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace sealbook;

// Checks the main window in two states. After setUpProgram() it exists with its designed sizes,
// captions and colours, and some tests look at it just so; others call start() first, because
// start-up moves controls and the window must be live for resizing, clicks and keys. A test that
// needs the designed places has to measure them before start(), as strip() does. Tables of rows
// hold the expected geometry, menu entries and tile positions, and the resize tests compare places
// before and after a known change of size.
class MainLayoutTest final : public QObject, public testing::ProgramFixture {
    Q_OBJECT

private:
    // Start-up with fixed settings, so that places and captions do not depend on what an earlier
    // test left behind.
    void start() {
        writeSettings(defaultGroups(), quietSettings());
        startProgram();
    }
    // Looks a control up by its object name and gives null when there is none, so callers check
    // the result before using it.
    static QWidget* control(const QString& name) { return Form1->findChild<QWidget*>(name); }
    // Makes the information page exactly this wide.
    static void setPageWidth(int width) {
        // The window grows by the difference between the wanted and the present page width, so
        // frame and margins need not be known: a page of 700 asked to be 1000 widens the window by
        // 300. This holds while the page follows the window pixel for pixel.
        Form1->setOuterWidth(Form1->outerWidth() + width - Form1->TabSheet_Info->width());
    }
    // Left edges in index order, relative to the page, which lets a test compare the whole row of
    // tiles at once.
    static QList<int> tileLefts() {
        QList<int> lefts;
        for (auto* tile : Form1->Image_Tile)
            lefts << tile->x();
        return lefts;
    }

private slots:
    void init() { setUpProgram(); }
    void cleanup() { tearDownProgram(); }

    // Runs without start(), so these are the values the window is built with; the one-second timer
    // is already going by then.
    void window() {
        QVERIFY(Form1->caption().startsWith(QStringLiteral("SealBook")));
        QVERIFY(Form1->caption().contains(QStringLiteral("www.example.com")));
        QVERIFY(Form1->caption().contains(QStringLiteral("info@example.com")));
        QCOMPARE(Form1->color(), QColor(230, 240, 251));
        QCOMPARE(Form1->font().pixelSize(), 11);
        QVERIFY(Form1->Timer1->isActive());
        QCOMPARE(Form1->Timer1->interval(), 1000);
        QCOMPARE(Form1->Panel_Sotto->height(), 92);
        QCOMPARE(Form1->Panel1->height(), 51);
        QCOMPARE(Form1->Splitter1->height(), 6);
        QCOMPARE(Form1->RadioGroup1->caption(),
                 QStringLiteral(" Vuvuzir riservati da visualizzare "));
        QCOMPARE(Form1->JvGradient1->topColor(), QColor(213, 234, 255));
        QCOMPARE(Form1->JvGradient1->bottomColor(), QColor(0, 64, 128));
        QCOMPARE(Form1->JvGradient2->topColor(), QColor(253, 254, 255));
        QCOMPARE(Form1->JvGradient2->bottomColor(), QColor(91, 173, 255));
        QCOMPARE(Form1->Memo1->wordWrap(), false);
        QCOMPARE(Form1->Label3->text(), QStringLiteral("SealBook"));
        QCOMPARE(Form1->Label1->text(), QStringLiteral("I tuoi appunti al sicuro!"));
        for (auto* title : {Form1->Label3, Form1->Label1, Form1->Label6}) {
            QCOMPARE(title->font().family(), QStringLiteral("Arial"));
            QVERIFY(title->font().bold() && title->font().italic());
        }
        QCOMPARE(Form1->Label3->font().pixelSize(), 16);
        QCOMPARE(Form1->Label1->font().pixelSize(), 15);
        // Anchored left, top and right: as designed on a page 627 wide, stretched with it.
        const int stretch = Form1->TabSheet_Info->width() - 627;
        // On a page 727 wide stretch is 100 and this label is 685 wide: the left edge stays put
        // and the width takes up the whole difference.
        QCOMPARE(Form1->Label3->geometry(), QRect(20, 128, 585 + stretch, 20));
        QCOMPARE(Form1->Label1->geometry(), QRect(19, 147, 585 + stretch, 21));
        QCOMPARE(Form1->Image1->geometry(), QRect(146, 0, 333 + stretch, 128));
        QCOMPARE(Form1->Edit1_Pw->font().family(), QStringLiteral("Arial"));
        QCOMPARE(Form1->Edit1_Pw->font().pixelSize(), 8);
    }

    // The user cannot make the window smaller than 648 x 435 with its frame.
    void minimumSize() {
        start();
        // Qt's minimum size leaves out the window frame, while the limit of 648 x 435 includes it,
        // so the margins are added before comparing. They come from the native window, hence the
        // start() first.
        const QMargins frame = Form1->windowHandle()->frameMargins();
        QCOMPARE(Form1->minimumSize().grownBy(frame), QSize(648, 435));
    }

    // The strip as designed, before start-up moves anything.
    void strip_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("right"); // anchored right
        // The name serves twice, as the row's tag and as the object name that control() searches
        // for, so it must match the widget exactly.
        const auto row = [](const char* name, QRect place, const char* caption, const char* hint,
                            bool right) {
            QTest::newRow(name) << QString::fromLatin1(name) << place << QString::fromUtf8(caption)
                                << QString::fromUtf8(hint) << right;
        };
        row("Label1_Pw", {16, 7, 86, 13}, "Inserire password", "", false);
        row("Edit1_Pw", {16, 24, 86, 18}, "", "", false);
        row("Label_Mostra", {108, 5, 82, 13}, "Mostra password",
            "Mostra la casella con la richiesta della password", true);
        row("BitBtn1_Leggi", {104, 20, 69, 25}, "Leggi", "Legge gli appunti riservati", false);
        row("BitBtn3_Salva", {174, 20, 69, 25}, "Salva", "Salva gli appunti riservati", false);
        row("BitBtn4_Nasc", {244, 20, 72, 25}, "Nascondi", "Nasconde/Visualizza gli appunti",
            false);
        row("Label4", {317, 3, 36, 13}, "zoom +", "Aumenta la dimensione dei caratteri", false);
        row("SpeedButton1_Trova", {317, 20, 68, 25}, "Trova",
            "Consente la ricerca di una parola all'interno degli appunti", false);
        row("Label5", {386, 3, 32, 13}, "zoom -", "", false);
        row("SpeedButton2_Succ", {386, 20, 79, 25}, "Successivo",
            "Continua la ricerca della parola all'interno degli appunti", false);
        // An empty caption here means a button with a picture alone; the hint is then the text
        // that tells what it does.
        row("BitBtn_copy", {466, 20, 26, 25}, "",
            "Copia negli appunti di windows la parte di testo selezionata", true);
        row("BitBtn5_Par", {493, 20, 26, 25}, "", "Consente la personalizzazione dei dati", true);
        row("SpeedButton3_Help", {520, 20, 26, 25}, "", "Visualizza le informazioni sul programma",
            true);
        row("CheckBox1", {547, 4, 42, 17}, "Auto", "", true);
        // Captions and hints are compared character by character, so the space at the end of this
        // hint counts.
        row("BitBtn2_Chiudi", {547, 20, 69, 25}, "Chiudi", "Consente di uscire dal programma ",
            true);
        row("Label2", {591, 6, 22, 13}, "",
            "Secondi prima della chiusura del programma, fare clic per ripartire con il "
            "conteggio",
            true);
    }
    void strip() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, right);
        // The order in this test matters: place, caption and hint are compared with the design
        // first, and start() comes only afterwards for the check of the anchors.
        QWidget* w = control(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), static_cast<QWidget*>(Form1->Panel1));
        QCOMPARE(w->geometry(), place);
        // Captions are read through the widget's class, since QWidget has no text of its own. The
        // check box is covered by the button branch; a control of some other class would leave the
        // text empty and fail against a row with a caption.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            text = edit->text();
        QCOMPARE(text, caption);
        if (name != QLatin1String("CheckBox1")) // its hint comes from the settings
            QCOMPARE(w->toolTip(), hint);
        // Labels fit their captions in the designed font.
        if (auto* label = qobject_cast<QLabel*>(w); label && !caption.isEmpty())
            QVERIFY2(label->fontMetrics().horizontalAdvance(caption) <= place.width() + 2,
                     qPrintable(QString::number(label->fontMetrics().horizontalAdvance(caption))));

        // Widened by 100, the controls anchored right follow the edge; the rest stay.
        start();
        // Measured again after start(), because start-up may have moved the control from its
        // designed place; the anchor is judged by the shift alone.
        const QPoint before = w->pos();
        Form1->setOuterWidth(Form1->outerWidth() + 100);
        // Both coordinates are compared, so a control that also moved up or down when the window
        // is widened fails too.
        QCOMPARE(w->pos(), before + QPoint(right ? 100 : 0, 0));
    }

    // Some controls are meant to have no hint, while the banner and the tiles must have one.
    void noHints() {
        for (QWidget* w :
             {static_cast<QWidget*>(Form1->RadioGroup1), static_cast<QWidget*>(Form1->Memo1),
              static_cast<QWidget*>(Form1->Label1_Pw), static_cast<QWidget*>(Form1->Edit1_Pw),
              static_cast<QWidget*>(Form1->Label5)})
            QVERIFY2(w->toolTip().isEmpty(), qPrintable(w->objectName()));
        QVERIFY(!Form1->Image1->toolTip().isEmpty());
        // Picture, hint and address of a tile share one index, so reordering one of the lists
        // without the others shows up here as a wrong hint.
        for (int i = 0; i < kTileCount; ++i) {
            QCOMPARE(Form1->Image_Tile[i]->toolTip(), tileHint(i));
            QVERIFY(!TileAddress(i).isEmpty());
            QVERIFY(TileAddress(i).contains(QStringLiteral("example.com")));
        }
    }

    // The pictures come rendered from the build, at the sizes the page shows them.
    void pictures() {
        const qreal ratio = Form1->devicePixelRatio();
        // Turns the pixels of a picture into the size it takes on the page: at a ratio of 2 a
        // banner of 666 x 256 pixels counts as 333 x 128. Comparing raw pixels would fail on a
        // scaled display.
        const auto shown = [&](platform::Picture* p) {
            return (QSizeF(p->picture().size()) / p->picture().devicePixelRatio()).toSize();
        };
        QVERIFY(!Form1->Image1->picture().isNull());
        QCOMPARE(shown(Form1->Image1), QSize(333, 128));
        for (int i = 0; i < kTileCount; ++i) {
            QVERIFY(!Form1->Image_Tile[i]->picture().isNull());
            // The first two tiles are one pixel wider than the rest.
            QCOMPARE(shown(Form1->Image_Tile[i]), QSize(i < 2 ? 77 : 76, 96));
            QCOMPARE(shown(Form1->Image_Badge[i]), QSize(88, 26));
        }
        // The picture must be rendered for the ratio of the window; one made for another ratio
        // could have the right size on the page and still look blurred.
        QCOMPARE(Form1->Image1->picture().devicePixelRatio(), ratio);
    }

    void menu_data() {
        // The row tag is just a label in the test output. The item itself is found by the caption
        // of its menu together with its own caption, spaces included, so a changed caption has to
        // be changed here too.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<int>("icon");
        QTest::newRow("Leggi1") << " File "
                                << "Leggi" << QKeySequence(Qt::Key_F2) << 0;
        // An empty key sequence is an expectation as well: this command must have no shortcut.
        QTest::newRow("Salva1") << " File "
                                << "Salva" << QKeySequence() << 1;
        QTest::newRow("Esci1") << " File "
                               << "Esci" << QKeySequence(Qt::CTRL | Qt::Key_X) << 8;
        QTest::newRow("rova2") << " Trova "
                               << "Trova" << QKeySequence(Qt::CTRL | Qt::Key_F) << 3;
        QTest::newRow("rovasuccessivo1") << " Trova "
                                         << "Trova successivo" << QKeySequence(Qt::Key_F3) << 4;
        QTest::newRow("zoom1") << "Visualizza"
                               << "zoom +" << QKeySequence(Qt::Key_F6) << 10;
        QTest::newRow("zoom2") << "Visualizza"
                               << "zoom -" << QKeySequence(Qt::Key_F5) << 9;
        QTest::newRow("Personalizza1") << " Utilit\u00E0 "
                                       << "Personalizza ..." << QKeySequence() << 6;
        QTest::newRow("Nascondi1") << " Utilit\u00E0 "
                                   << "Nascondi" << QKeySequence(Qt::Key_F8) << 2;
        QTest::newRow("Copianegliappunti1")
            << " Utilit\u00E0 "
            << "Copia negli appunti" << QKeySequence(Qt::Key_F7) << 5;
        QTest::newRow("Visualizzainformazioni1") << "Help"
                                                 << "Informazioni" << QKeySequence(Qt::Key_F1) << 7;
    }
    void menu() {
        QFETCH(QString, entry);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        QFETCH(int, icon);
        // The titles are compared as a list before the item is searched for, so a menu that is
        // missing, added or out of order fails in every row.
        const QList<platform::MenuEntry*> entries = Form1->MainMenu1->entries();
        QStringList entryCaptions;
        for (auto* e : entries)
            entryCaptions << e->caption();
        QCOMPARE(entryCaptions,
                 QStringList({QStringLiteral(" File "), QStringLiteral(" Trova "),
                              QStringLiteral("Visualizza"), QStringLiteral(" Utilit\u00E0 "),
                              QStringLiteral("Help")}));
        // Stays null when no menu holds the wanted pair of captions, and the check after the loops
        // stops the test before the pointer is used.
        platform::MenuItem* item = nullptr;
        for (auto* e : entries)
            for (auto* i : e->items())
                if (i->caption() == caption && e->caption() == entry)
                    item = i;
        QVERIFY(item);
        QCOMPARE(item->shortcutKey(), shortcut);
        QVERIFY(!item->icon().isNull());
        // Copies of a QIcon share their cache key, so this shows that the item uses the very icon
        // at that index of the list, not one that merely looks alike.
        QCOMPARE(item->icon().cacheKey(), Form1->ImageList1[icon].cacheKey());
    }

    void focusOrder() {
        writeNotes(0, QStringLiteral("pw"), {QStringLiteral("nota")});
        start();
        // The order that Tab should follow, beginning at the notes. It is not the order from left
        // to right: the check box comes before "Leggi", and "Chiudi" before the copy button.
        const QList<QWidget*> expected{Form1->Memo1,
                                       Form1->RadioGroup1->button(0),
                                       Form1->RadioGroup1->button(1),
                                       Form1->RadioGroup1->button(2),
                                       Form1->RadioGroup1->button(3),
                                       Form1->Edit1_Pw,
                                       Form1->CheckBox1,
                                       Form1->BitBtn1_Leggi,
                                       Form1->BitBtn3_Salva,
                                       Form1->BitBtn4_Nasc,
                                       Form1->SpeedButton1_Trova,
                                       Form1->SpeedButton2_Succ,
                                       Form1->BitBtn2_Chiudi,
                                       Form1->BitBtn_copy,
                                       Form1->BitBtn5_Par,
                                       Form1->SpeedButton3_Help};
        QList<QWidget*> seen;
        // Qt's focus chain is a ring that also runs through panels, labels and other widgets, so
        // just the expected ones are collected, in the order they are met.
        for (QWidget* w = Form1->Memo1; seen.size() < expected.size(); w = w->nextInFocusChain()) {
            if (expected.contains(w))
                seen << w;
            // Stops after one full round. Without it a control missing from the chain would keep
            // the list short of its full length and the loop would never end.
            if (w->nextInFocusChain() == Form1->Memo1)
                break;
        }
        QCOMPARE(seen, expected);
    }

    void splitterEnlargesTheGroupArea() {
        start();
        const int panel = Form1->Panel_Sotto->height();
        const int group = Form1->RadioGroup1->height();
        // A negative distance drags the splitter upwards. The 30 pixels gained by the lower panel
        // must go to the group box, with the strip of buttons keeping its 51.
        Form1->Splitter1->dragBy(-30);
        QCOMPARE(Form1->Panel_Sotto->height(), panel + 30);
        QCOMPARE(Form1->RadioGroup1->height(), group + 30);
        QCOMPARE(Form1->Panel1->height(), 51);
    }

    void layoutTiles_data() {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<QList<int>>("lefts");
        // In these rows the tiles stand a fifth of the page width apart, rounded down: 627 gives
        // steps of 125, 637 gives 127 and 1000 gives 200. The first left edge grows with the page
        // too, so the row stays about centred.
        QTest::newRow("627") << 627 << QList<int>{15, 140, 265, 390, 515};
        QTest::newRow("637") << 637 << QList<int>{16, 143, 270, 397, 524};
        QTest::newRow("1000") << 1000 << QList<int>{51, 251, 451, 651, 851};
    }
    void layoutTiles() {
        QFETCH(int, pageWidth);
        QFETCH(QList<int>, lefts);
        start();
        // The page alone, since a frameless test window cannot be made that narrow.
        Form1->TabSheet_Info->resize(pageWidth, Form1->TabSheet_Info->height());
        // Resizing the page alone is not a resize of the window, so the layout is asked for
        // directly.
        Form1->FormResize();
        QCOMPARE(tileLefts(), lefts);
        // A badge sits 4 pixels to the right of its tile's left edge and has to move along with
        // it.
        for (int i = 0; i < kTileCount; ++i)
            QCOMPARE(Form1->Image_Badge[i]->x(), lefts[i] + 4);
    }

    // Every change of the window's width lays the tiles out again.
    void tilesFollowTheWidth() {
        start();
        // FormResize() is not called here: the tiles must reach the same places as in the row for
        // 1000 of layoutTiles through the change of the window's width.
        setPageWidth(1000);
        QCOMPARE(Form1->TabSheet_Info->width(), 1000);
        QCOMPARE(tileLefts(), QList<int>({51, 251, 451, 651, 851}));
    }

    // At the smallest window the tiles still do not overlap.
    void tilesAtTheMinimumSize() {
        start();
        // The same 648 x 435, frame included, that minimumSize() expects as the limit.
        Form1->setOuterGeometry(QRect(0, 0, 648, 435));
        const QList<int> lefts = tileLefts();
        QVERIFY(lefts[0] >= 0);
        // A tile may touch its neighbour but not start before the neighbour's right edge. The real
        // widths are used, since they are not all equal.
        for (int i = 1; i < kTileCount; ++i)
            QVERIFY(lefts[i] >= lefts[i - 1] + Form1->Image_Tile[i - 1]->width());
    }

    void tilesFollowTheBottomEdge() {
        start();
        // The starting places are noted first, because the height of the page after start-up is
        // not fixed; just the shift of 50 is known.
        const QList<int> lefts = tileLefts();
        const int top = Form1->Image_Tile[0]->y();
        const int heading = Form1->Label6->y();
        const int banner = Form1->Image1->y();
        Form1->setOuterHeight(Form1->outerHeight() + 50);
        // A change of height alone must leave the horizontal layout untouched.
        QCOMPARE(tileLefts(), lefts);
        QCOMPARE(Form1->Image_Tile[0]->y(), top + 50);
        QCOMPARE(Form1->Label6->y(), heading + 50);
        // The banner is fixed to the top of the page, so the added height opens up between it and
        // the tiles.
        QCOMPARE(Form1->Image1->y(), banner);
        // The heading sits at the very bottom of the page.
        QCOMPARE(Form1->Label6->geometry().bottom() + 1, Form1->TabSheet_Info->height());
    }

    void tilesOpenTheirPages() {
        start();
        for (int i = 0; i < kTileCount; ++i)
            QTest::mouseClick(Form1->Image_Tile[i], Qt::LeftButton);
        QTest::mouseClick(Form1->Image1, Qt::LeftButton);
        // The addresses are compared as one list in the order of the clicks, tiles first and the
        // banner last, so an address opened twice or left out fails as well as a wrong one.
        QStringList expected;
        for (int i = 0; i < kTileCount; ++i)
            expected << TileAddress(i);
        expected << HomeAddress();
        QCOMPARE(platform::fakes::record().openedUrls, expected);
        QVERIFY(Form1->isVisible());
        // The clicks must not have any other effect on the window, such as switching from the
        // information page to the notes.
        QVERIFY(!NotesShown);
    }

    void hoverStretchesATile() {
        start();
        auto* tile = Form1->Image_Tile[2];
        QVERIFY(!tile->stretch());
        // The hover is simulated by sending the enter and leave events straight to the tile, so
        // the result does not depend on where the real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(tile, &enter);
        QVERIFY(tile->stretch());
        // While hovered the picture fills the whole tile; after the leave event it is narrower
        // than the tile again.
        QCOMPARE(tile->pictureRect(), tile->rect());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(tile, &leave);
        QVERIFY(!tile->stretch());
        QVERIFY(tile->pictureRect().width() < tile->width());
        // The banner does not take part in the tiles' hover effect.
        QVERIFY(!Form1->Image1->stretch());
    }

    // The information command never shows the start-up box: F1, the button and a click on the
    // page's background all open the window without it.
    void informationCommand_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("F1") << "F1";
        QTest::newRow("button") << "button";
        QTest::newRow("page background") << "background";
    }
    void informationCommand() {
        QFETCH(QString, how);
        // The text is put in place before the program starts. QFile::copy does not overwrite, so
        // this also fails if the test folder already holds a file of that name.
        QVERIFY(QFile::copy(QStringLiteral(SEALBOOK_SOURCE_DIR "/resources/InfoApp.rtf"),
                            filePath(QStringLiteral("InfoApp.rtf"))));
        start();
        bool shown = false;
        // Both flags start at the failing value, so a callback that never runs, or finds no
        // information window, cannot pass for a success.
        bool boxShown = true;
        // Queued before the command because the information window is modal: the key or click
        // returns only once it is closed. The callback runs inside the window's event loop, notes
        // what is visible and closes it, which lets the test go on.
        QTimer::singleShot(0, Form4, [&] {
            if (!Form4->isModalShowing())
                return;
            shown = true;
            boxShown = platform::isShown(Form4->CheckBox1);
            Form4->close();
        });
        if (how == QLatin1String("F1"))
            QTest::keyClick(Form1->Edit1_Pw, Qt::Key_F1);
        else if (how == QLatin1String("button"))
            Form1->SpeedButton3_Help->click();
        else
            QTest::mouseClick(Form1->JvGradient2, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(shown);
        QVERIFY(!boxShown);
        QVERIFY(SysData.ShowInfo == false); // the returned flag is ignored
        QVERIFY(Form1->isVisible());
    }
};

QTEST_MAIN(MainLayoutTest)
#include "main_layout_test.moc"
