// SPDX-License-Identifier: GPL-3.0-or-later
// Vuvuzir: the main window's controls and menu, start-up and close, state rules, information page.

#include "windows/Vuvuzir.h"

#include "core/Secrets.h"
#include "core/Settings.h"
#include "platform/Accessibility.h"
#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/Services.h"
#include "windows/Addresses.h"
#include "windows/ApDatSys.h"
#include "windows/ApInfo2.h"

#include <QApplication>
#include <QPalette>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <type_traits>
#include <variant>

namespace sealbook {

TForm1* Form1 = nullptr;
bool ReadOk = false;
bool NotesShown = false;

namespace {

using platform::Align;
using platform::AnchorBottom;
using platform::AnchorLeft;
using platform::AnchorRight;
using platform::AnchorTop;

const QColor kWindowColor(230, 240, 251);
const QColor kTitleBlue(0, 0, 255);
const QColor kHeadingGrey(128, 128, 128);

// Sizes of the window as designed; the controls are placed in these before they are anchored.
constexpr int kDesignClientWidth = 635;
constexpr int kDesignClientHeight = 443;
constexpr int kDesignPanelSottoHeight = 92;
constexpr int kStripHeight = 51;
constexpr int kSplitterHeight = 6;
constexpr int kDesignPageWidth = 627;
constexpr int kDesignPageHeight = 317;
// The notice under the notes: three lines of the notes' own small font.
constexpr int kNoticeHeight = 42;

// Where the window's size and position are brought back into range at start-up.
constexpr int kMinStoredWidth = 651;
constexpr int kMinStoredHeight = 502;
constexpr int kMaxStoredSize = 9999;
constexpr int kPanelHeightThreshold = 52;
constexpr int kGroupRowStep = 21;
constexpr int kGroupBase = 41;
// What the pages above the bottom panel keep of the window's height, however high a stored or
// computed panel height is: a dozen lines of notes, the information page's banner and titles.
constexpr int kMinPagesHeight = 200;

QPixmap picture(const QString& name, QSize size) {
    // Rendered from SVG at build time at 1x and 2x (name@2x.png, which the icon picks up on a
    // dense screen); at any other ratio (125%, 150%) a scaled PNG would be soft, so the SVG
    // itself is drawn at that ratio.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const bool rendered = qFuzzyCompare(ratio, 1.0) || qFuzzyCompare(ratio, 2.0);
    const QString file =
        rendered ? QStringLiteral(":/pictures/%1.png") : QStringLiteral(":/pictures/%1.svg");
    return QIcon(file.arg(name)).pixmap(size, ratio);
}

void place(QWidget* w, int left, int top, int width, int height,
           platform::Anchors anchors = AnchorLeft | AnchorTop) {
    w->setGeometry(left, top, width, height);
    platform::setAnchors(w, anchors);
}

platform::FlatButton* flatButton(QWidget* parent, const QString& caption, const QString& icon,
                                 const QString& hint) {
    auto* b = new platform::FlatButton(parent, caption, QIcon(icon));
    b->setToolTip(hint);
    return b;
}

platform::LinkLabel* linkLabel(QWidget* parent, const QString& caption, const QString& hint) {
    auto* l = new platform::LinkLabel(parent, caption);
    if (!hint.isEmpty())
        l->setToolTip(hint);
    return l;
}

// The group list held by the settings dialog's editor, one group a line; a final line break
// starts no further line.
QStringList groupLines(const QString& text) {
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// The bottom panel takes the height the settings ask for as far as the pages above it keep
// a usable height; the strip at its bottom always fits.
void fitBottomPanel(TForm1& form) {
    const int room = form.client()->height() - form.Splitter1->height() - kMinPagesHeight;
    const auto height = static_cast<int>(std::clamp<std::int64_t>(
        WantedPanelHeight, form.Panel1->height(), std::max(room, form.Panel1->height())));
    form.Panel_Sotto->resize(form.Panel_Sotto->width(), height);
    platform::relayout(form.client());
}

} // namespace

std::int64_t WantedPanelHeight = kDesignPanelSottoHeight;
bool CloseQuestionPending = false;

void resetMainWindowState() {
    IdleSeconds = 0;
    ReadOk = false;
    NotesShown = false;
    NotesGroup = -1;
    NotesGroupName.clear();
    NotesFileSeen = FileIdentity();
    wipe(NotesBase);
    NotesConflicts = ConflictCopies();
    MergedCopies.clear();
    CodingRead = NotesCoding::Classic;
    CodingChosen.reset();
    DiscardConfirmed = false;
    SearchWord.clear();
    WordUpper.clear();
    WordLen = 0;
    TextUpper.clear();
    TextLen = 0;
    SearchPos = 0;
    WantedPanelHeight = kDesignPanelSottoHeight;
    CloseQuestionPending = false;
    RestoringGroup = false;
}

std::int32_t FitInRange(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value <= low)
        return low;
    if (high <= low)
        return low;
    return std::min(value, high);
}

TForm1::TForm1() {
    CloseQuestionPending = false; // one asked of a window gone before could not run
    setObjectName(QStringLiteral("Form1"));
    setCaption(mainCaption());
    setFont(platform::fontFromPoints(QStringLiteral("Tahoma"), 8));
    setColor(kWindowColor);
    setClientSize(kDesignClientWidth, kDesignClientHeight);
    setMinimumOuterSize(QSize(648, 435));

    const QString icons[11] = {
        QStringLiteral(":/icons/read.svg"),     QStringLiteral(":/icons/save.svg"),
        QStringLiteral(":/icons/hide.svg"),     QStringLiteral(":/icons/find.svg"),
        QStringLiteral(":/icons/findnext.svg"), QStringLiteral(":/icons/copy.svg"),
        QStringLiteral(":/icons/settings.svg"), QStringLiteral(":/icons/info.svg"),
        QStringLiteral(":/icons/close.svg"),    QStringLiteral(":/icons/zoomout.svg"),
        QStringLiteral(":/icons/zoomin.svg")};
    for (std::size_t i = 0; i < ImageList1.size(); ++i)
        ImageList1[i] = QIcon(icons[i]);

    createMenu();
    createBottomPanel();
    createStrip();

    Splitter1 = new platform::Splitter(client());
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setGeometry(0, kDesignClientHeight - kDesignPanelSottoHeight - kSplitterHeight,
                           kDesignClientWidth, kSplitterHeight);
    Splitter1->setControl(Panel_Sotto);
    platform::setAlign(Splitter1, Align::Bottom);

    PageControl1 = new platform::PageControl(client());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 0, kDesignClientWidth,
                              kDesignClientHeight - kDesignPanelSottoHeight - kSplitterHeight);
    platform::setAlign(PageControl1, Align::Client);
    createInfoPage();
    createNotesPage();

    Timer1 = new platform::Timer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));

    platform::relayout(client());
    connectHandlers();
    applyTabOrder();
}

void TForm1::createMenu() {
    MainMenu1 = new platform::MainMenu(this);
    File1 = MainMenu1->addEntry(QStringLiteral(" File "));
    Leggi1 = File1->addItem(QStringLiteral("Leggi"), QKeySequence(Qt::Key_F2), ImageList1[0]);
    Salva1 = File1->addItem(QStringLiteral("Salva"), {}, ImageList1[1]);
    File1->addSeparator();
    Esci1 =
        File1->addItem(QStringLiteral("Esci"), QKeySequence(Qt::CTRL | Qt::Key_X), ImageList1[8]);

    rova1 = MainMenu1->addEntry(QStringLiteral(" Trova "));
    rova2 =
        rova1->addItem(QStringLiteral("Trova"), QKeySequence(Qt::CTRL | Qt::Key_F), ImageList1[3]);
    rovasuccessivo1 =
        rova1->addItem(QStringLiteral("Trova successivo"), QKeySequence(Qt::Key_F3), ImageList1[4]);

    // The higher key enlarges.
    Visualizza1 = MainMenu1->addEntry(QStringLiteral("Visualizza"));
    zoom1 =
        Visualizza1->addItem(QStringLiteral("zoom +"), QKeySequence(Qt::Key_F6), ImageList1[10]);
    zoom2 = Visualizza1->addItem(QStringLiteral("zoom -"), QKeySequence(Qt::Key_F5), ImageList1[9]);

    Utilit1 = MainMenu1->addEntry(QStringLiteral(" Utilit\u00E0 "));
    Personalizza1 = Utilit1->addItem(QStringLiteral("Personalizza ..."), {}, ImageList1[6]);
    Utilit1->addSeparator();
    Nascondi1 =
        Utilit1->addItem(QStringLiteral("Nascondi"), QKeySequence(Qt::Key_F8), ImageList1[2]);
    Copianegliappunti1 = Utilit1->addItem(QStringLiteral("Copia negli appunti"),
                                          QKeySequence(Qt::Key_F7), ImageList1[5]);
    createCodingCommand();
    Utilit1->addSeparator();
    Uniscicopie1 = Utilit1->addItem(QStringLiteral("Unisci copie in conflitto"),
                                    QKeySequence(Qt::CTRL | Qt::Key_U), QIcon());
    Uniscicopie1->setEnabledFlag(false); // until a read finds copies

    Help1 = MainMenu1->addEntry(QStringLiteral("Help"));
    Visualizzainformazioni1 =
        Help1->addItem(QStringLiteral("Informazioni"), QKeySequence(Qt::Key_F1), ImageList1[7]);
}

void TForm1::createBottomPanel() {
    Panel_Sotto = new platform::Panel(client());
    Panel_Sotto->setObjectName(QStringLiteral("Panel_Sotto"));
    Panel_Sotto->setBevel(false);
    Panel_Sotto->setColor(kWindowColor);
    Panel_Sotto->setGeometry(0, kDesignClientHeight - kDesignPanelSottoHeight, kDesignClientWidth,
                             kDesignPanelSottoHeight);
    platform::setAlign(Panel_Sotto, Align::Bottom);

    Panel1 = new platform::Panel(Panel_Sotto);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setBevel(false);
    Panel1->setColor(kWindowColor);
    Panel1->setGeometry(0, kDesignPanelSottoHeight - kStripHeight, kDesignClientWidth,
                        kStripHeight);
    platform::setAlign(Panel1, Align::Bottom);
    JvGradient1 = new platform::Gradient(Panel1, QColor(213, 234, 255), QColor(0, 64, 128));
    JvGradient1->setObjectName(QStringLiteral("JvGradient1"));

    RadioGroup1 = new platform::RadioGroup(Panel_Sotto,
                                           QStringLiteral(" Vuvuzir riservati da visualizzare "));
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setGeometry(0, 0, kDesignClientWidth, kDesignPanelSottoHeight - kStripHeight);
    RadioGroup1->setColumns(4);
    RadioGroup1->setItems(defaultGroupNames());
    RadioGroup1->setItemIndex(0); // no handler yet: the design state
    platform::setAlign(RadioGroup1, Align::Client);
}

void TForm1::createStrip() {
    // Each control of the strip, made in this order (the order a screen reader lists them in),
    // as {control, caption, icon, hint, rectangle}; what only one control needs follows below.
    using Member = std::variant<platform::Label * TForm1::*, platform::Edit * TForm1::*,
                                platform::LinkLabel * TForm1::*, platform::FlatButton * TForm1::*,
                                platform::CheckBox * TForm1::*>;
    struct StripControl {
        Member control;
        const char* name;
        const char* caption;
        const char* icon;
        const char* hint;
        QRect rectangle;
        bool anchoredRight = false;
    };
    // Glyph-only buttons have no caption: they are named after their menu items below.
    const StripControl strip[] = {
        {&TForm1::Label1_Pw, "Label1_Pw", "Inserire password", "", "", {16, 7, 86, 13}},
        {&TForm1::Edit1_Pw, "Edit1_Pw", "", "", "", {16, 24, 86, 18}},
        {&TForm1::Label_Mostra,
         "Label_Mostra",
         "Mostra password",
         "",
         "Mostra la casella con la richiesta della password",
         {108, 5, 82, 13},
         true},
        {&TForm1::BitBtn1_Leggi,
         "BitBtn1_Leggi",
         "Leggi",
         ":/icons/read.svg",
         "Legge gli appunti riservati",
         {104, 20, 69, 25}},
        {&TForm1::BitBtn3_Salva,
         "BitBtn3_Salva",
         "Salva",
         ":/icons/save.svg",
         "Salva gli appunti riservati",
         {174, 20, 69, 25}},
        {&TForm1::BitBtn4_Nasc,
         "BitBtn4_Nasc",
         "Nascondi",
         ":/icons/hide.svg",
         "Nasconde/Visualizza gli appunti",
         {244, 20, 72, 25}},
        {&TForm1::Label4,
         "Label4",
         "zoom +",
         "",
         "Aumenta la dimensione dei caratteri",
         {317, 3, 36, 13}},
        {&TForm1::SpeedButton1_Trova,
         "SpeedButton1_Trova",
         "Trova",
         ":/icons/find.svg",
         "Consente la ricerca di una parola all'interno degli appunti",
         {317, 20, 68, 25}},
        {&TForm1::Label5, "Label5", "zoom -", "", "", {386, 3, 32, 13}},
        {&TForm1::SpeedButton2_Succ,
         "SpeedButton2_Succ",
         "Successivo",
         ":/icons/findnext.svg",
         "Continua la ricerca della parola all'interno degli appunti",
         {386, 20, 79, 25}},
        {&TForm1::BitBtn_copy,
         "BitBtn_copy",
         "",
         ":/icons/copy.svg",
         "Copia negli appunti di windows la parte di testo selezionata",
         {466, 20, 26, 25},
         true},
        {&TForm1::BitBtn5_Par,
         "BitBtn5_Par",
         "",
         ":/icons/settings.svg",
         "Consente la personalizzazione dei dati",
         {493, 20, 26, 25},
         true},
        {&TForm1::SpeedButton3_Help,
         "SpeedButton3_Help",
         "",
         ":/icons/info.svg",
         "Visualizza le informazioni sul programma",
         {520, 20, 26, 25},
         true},
        {&TForm1::CheckBox1, "CheckBox1", "Auto", "", "", {547, 4, 42, 17}, true},
        {&TForm1::BitBtn2_Chiudi,
         "BitBtn2_Chiudi",
         "Chiudi",
         ":/icons/close.svg",
         "Consente di uscire dal programma ",
         {547, 20, 69, 25},
         true},
        {&TForm1::Label2,
         "Label2",
         "",
         "",
         "Secondi prima della chiusura del programma, fare clic per ripartire con il conteggio",
         {591, 6, 22, 13},
         true},
    };

    QWidget* p = Panel1;
    for (const StripControl& c : strip) {
        // An empty column stays a null string, as a caption or hint never given.
        const QString caption = *c.caption ? QString::fromUtf8(c.caption) : QString();
        const QString hint = *c.hint ? QString::fromUtf8(c.hint) : QString();
        QWidget* made = std::visit(
            [&](auto member) -> QWidget* {
                using Control =
                    std::remove_pointer_t<std::remove_reference_t<decltype(this->*member)>>;
                Control* control = nullptr;
                if constexpr (std::is_same_v<Control, platform::FlatButton>) {
                    control = flatButton(p, caption, QString::fromLatin1(c.icon), hint);
                } else if constexpr (std::is_same_v<Control, platform::LinkLabel>) {
                    control = linkLabel(p, caption, hint);
                } else if constexpr (std::is_same_v<Control, platform::Edit>) {
                    control = new platform::Edit(p);
                } else {
                    control = new Control(p, caption);
                    if (!hint.isEmpty())
                        control->setToolTip(hint);
                }
                this->*member = control;
                return control;
            },
            c.control);
        made->setObjectName(QString::fromLatin1(c.name));
        place(made, c.rectangle.x(), c.rectangle.y(), c.rectangle.width(), c.rectangle.height(),
              c.anchoredRight ? AnchorRight | AnchorTop : AnchorLeft | AnchorTop);
    }

    Edit1_Pw->setPasswordChar(QLatin1Char('*'));
    Edit1_Pw->setFont(platform::fontFromPixels(QStringLiteral("Arial"), 8));
    Edit1_Pw->setAccessibleName(Label1_Pw->text());
    // Not a stop of the tab order: Alt+M, for "Mostra", shows the password prompt again and
    // goes into the field, so that what the keyboard types next cannot land in the notes.
    Label_Mostra->setShortcutKey(QKeySequence(Qt::ALT | Qt::Key_M));
    Label_Mostra->setShortcutTarget(Edit1_Pw);
    // The glyph-only buttons are named after their menu items; the hints stay descriptions.
    BitBtn_copy->setAccessibleName(QStringLiteral("Copia negli appunti"));
    BitBtn5_Par->setAccessibleName(QStringLiteral("Personalizza"));
    SpeedButton3_Help->setAccessibleName(QStringLiteral("Informazioni"));
    CheckBox1->changeChecked(true); // no handler yet: the design state
    // A fixed name and the count as its value: a screen reader is not told a new name each second.
    platform::setValueLabel(Label2, QStringLiteral("Secondi prima della chiusura"));
}

void TForm1::createInfoPage() {
    TabSheet_Info = PageControl1->addPage(QStringLiteral("Info"));
    TabSheet_Info->setObjectName(QStringLiteral("TabSheet_Info"));
    QWidget* p = TabSheet_Info;
    // Anchors keep the distances of the designed page.
    p->resize(kDesignPageWidth, kDesignPageHeight);

    JvGradient2 = new platform::Gradient(p, QColor(253, 254, 255), QColor(91, 173, 255));
    JvGradient2->setObjectName(QStringLiteral("JvGradient2"));

    Image1 = new platform::Picture(p);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPicture(picture(QStringLiteral("banner"), QSize(333, 128)));
    Image1->setCenter(true);
    Image1->setCursor(Qt::PointingHandCursor);
    Image1->setToolTip(bannerHint());
    Image1->setAccessibleName(bannerName());
    place(Image1, 146, 0, 333, 128, AnchorLeft | AnchorTop | AnchorRight);

    const auto titleFont = [](int pixels) {
        return platform::fontFromPixels(QStringLiteral("Arial"), pixels, true, true);
    };
    Label3 = new platform::Label(p, QStringLiteral("SealBook"));
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label3->setFont(titleFont(16));
    platform::setTextColor(Label3, kTitleBlue);
    place(Label3, 20, 128, 585, 20, AnchorLeft | AnchorTop | AnchorRight);

    Label1 = new platform::Label(p, QStringLiteral("I tuoi appunti al sicuro!"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(titleFont(15));
    platform::setTextColor(Label1, kTitleBlue);
    place(Label1, 19, 147, 585, 21, AnchorLeft | AnchorTop | AnchorRight);

    const int tileWidths[kTileCount] = {97, 97, 96, 96, 96};
    const int imageWidths[kTileCount] = {77, 77, 76, 76, 76};
    for (int i = 0; i < kTileCount; ++i) {
        auto* tile = new platform::Picture(p);
        tile->setObjectName(QStringLiteral("Image_Tile%1").arg(i + 1));
        tile->setPicture(picture(QStringLiteral("tile%1").arg(i + 1), QSize(imageWidths[i], 96)));
        tile->setCenter(true);
        tile->setStretch(false);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setToolTip(tileHint(i));
        tile->setAccessibleName(tileName(i));
        // Left places as the layout gives them on the designed page; LayoutTiles moves them.
        place(tile, 15 + i * 125, 178, tileWidths[i], 116, AnchorLeft | AnchorBottom);
        Image_Tile[i] = tile;

        auto* badge = new platform::Picture(p);
        badge->setObjectName(QStringLiteral("Image_Badge%1").arg(i + 1));
        badge->setPicture(picture(QStringLiteral("badge%1").arg(i + 1), QSize(88, 26)));
        badge->setCenter(true);
        badge->setCursor(Qt::PointingHandCursor);
        badge->setToolTip(tileHint(i));
        badge->setAccessibleName(tileName(i));
        place(badge, 19 + i * 125, 272, 88, 26, AnchorLeft | AnchorBottom);
        Image_Badge[i] = badge;
    }

    Label6 = new platform::Label(p, QStringLiteral("Altri nostri Software Gratuiti"));
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label6->setFont(titleFont(15));
    platform::setTextColor(Label6, kHeadingGrey);
    place(Label6, 12, 297, 585, 20, AnchorLeft | AnchorRight | AnchorBottom);
}

void TForm1::createNotesPage() {
    TabSheet_Dati = PageControl1->addPage(QStringLiteral("Dati"));
    TabSheet_Dati->setObjectName(QStringLiteral("TabSheet_Dati"));
    TabSheet_Dati->resize(kDesignPageWidth, kDesignPageHeight);

    GroupBox1 = new platform::GroupBox(TabSheet_Dati);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, kDesignPageWidth, kDesignPageHeight);
    platform::setAlign(GroupBox1, Align::Client);

    Memo1 = new platform::Memo(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setBorder(false);
    Memo1->setScrollBars(platform::Memo::ScrollBars::Both);
    Memo1->setWordWrap(false);
    Memo1->setFontSize(8);

    // Under the notes, shown only while there is something to tell about their file.
    Label_Avviso = new platform::LinkLabel(GroupBox1);
    Label_Avviso->setObjectName(QStringLiteral("Label_Avviso"));
    Label_Avviso->setWordWrap(true);
    Label_Avviso->setGeometry(0, kDesignPageHeight - kNoticeHeight, kDesignPageWidth,
                              kNoticeHeight);
    Label_Avviso->setVisible(false);
    // Known by a fixed name, its notice read as the value, so an empty one is still named.
    platform::setValueLabel(Label_Avviso, QStringLiteral("Avviso sugli appunti"));
    platform::setAlign(Label_Avviso, Align::Bottom);
    platform::setAlign(Memo1, Align::Client);

    FileWatch1 = new platform::FileWatch(this);
    FileWatch1->setObjectName(QStringLiteral("FileWatch1"));
}

void TForm1::connectHandlers() {
    setOnShow([this] { FormShow(); });
    setOnClose([this](bool& allow) { FormClose(allow); });
    setOnResize([this] { FormResize(); });

    RadioGroup1->setOnClick([this] { RadioGroup1Click(); });
    Edit1_Pw->setOnChange([this] { Edit1_PwChange(); });
    Edit1_Pw->setOnKeyDown(
        [this](int& key, Qt::KeyboardModifiers modifiers) { Edit1_PwKeyDown(key, modifiers); });
    Label_Mostra->setOnClick([this] { Label_MostraClick(); });
    BitBtn1_Leggi->setOnClick([this] { BitBtn1_LeggiClick(); });
    BitBtn3_Salva->setOnClick([this] { BitBtn3_SalvaClick(); });
    BitBtn4_Nasc->setOnClick([this] { BitBtn4_NascClick(); });
    Label4->setOnClick([this] { Label4Click(); });
    SpeedButton1_Trova->setOnClick([this] { SpeedButton1_TrovaClick(); });
    Label5->setOnClick([this] { Label5Click(); });
    SpeedButton2_Succ->setOnClick([this] { SpeedButton2_SuccClick(); });
    BitBtn_copy->setOnClick([this] { BitBtn_copyClick(); });
    BitBtn5_Par->setOnClick([this] { BitBtn5_ParClick(); });
    SpeedButton3_Help->setOnClick([this] { SpeedButton3_HelpClick(); });
    CheckBox1->setOnClick([this] { CheckBox1Click(); });
    BitBtn2_Chiudi->setOnClick([this] { BitBtn2_ChiudiClick(); });
    Label2->setOnClick([this] { Label2Click(); });

    TabSheet_Info->setOnShow([this] { TabSheet_InfoShow(); });
    TabSheet_Dati->setOnShow([this] { TabSheet_DatiShow(); });
    JvGradient2->setOnClick([this] { SpeedButton3_HelpClick(); });
    Image1->setOnClick([this] { Image1Click(); });
    for (int i = 0; i < kTileCount; ++i) {
        const int tile = i + 1;
        Image_Tile[i]->setOnClick([this, tile] { Image_TileClick(tile); });
        Image_Badge[i]->setOnClick([this, tile] { Image_TileClick(tile); });
        Image_Tile[i]->setOnMouseEnter([this, tile] { Image_TileMouseEnter(tile); });
        Image_Tile[i]->setOnMouseLeave([this, tile] { Image_TileMouseLeave(tile); });
    }
    Memo1->setOnClick([this] { Memo1Click(); });
    Memo1->setOnTextEdited([this] { Memo1TextEdited(); });
    Label_Avviso->setOnClick([this] { Label_AvvisoClick(); });
    FileWatch1->setOnChange([this] { FileWatch1Change(); });
    Timer1->setOnTimer([this] { Timer1Timer(); });

    // A menu item and its button are one command.
    Leggi1->setOnClick([this] { BitBtn1_LeggiClick(); });
    Salva1->setOnClick([this] { BitBtn3_SalvaClick(); });
    Esci1->setOnClick([this] { BitBtn2_ChiudiClick(); });
    rova2->setOnClick([this] { SpeedButton1_TrovaClick(); });
    rovasuccessivo1->setOnClick([this] { SpeedButton2_SuccClick(); });
    zoom1->setOnClick([this] { Label4Click(); });
    zoom2->setOnClick([this] { Label5Click(); });
    Personalizza1->setOnClick([this] { BitBtn5_ParClick(); });
    Nascondi1->setOnClick([this] { BitBtn4_NascClick(); });
    Uniscicopie1->setOnClick([this] { Uniscicopie1Click(); });
    Copianegliappunti1->setOnClick([this] { BitBtn_copyClick(); });
    Visualizzainformazioni1->setOnClick([this] { SpeedButton3_HelpClick(); });
}

// The pages before the bottom panel, the group selector before the strip, and the strip in its
// own order. The selector's buttons are made anew with its items, so this runs again then.
void TForm1::applyTabOrder() {
    QList<QWidget*> chain{Memo1};
    for (int i = 0; i < RadioGroup1->count(); ++i)
        chain << RadioGroup1->button(i);
    chain << Edit1_Pw << CheckBox1 << BitBtn1_Leggi << BitBtn3_Salva << BitBtn4_Nasc
          << SpeedButton1_Trova << SpeedButton2_Succ << BitBtn2_Chiudi << BitBtn_copy << BitBtn5_Par
          << SpeedButton3_Help;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// ---- Start-up and lifecycle ----

void TForm1::FormShow() {
    // A step that fails is reported once the window is fully set up: a window left half set up
    // (tab headers showing, commands offered with nothing read) is worse than the error itself.
    std::exception_ptr failure;
    const auto step = [&failure](const std::function<void()>& action) {
        try {
            action();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };

    BitBtn1_Leggi->setVisible(false);
    Leggi1->setVisible(false);
    BitBtn3_Salva->setVisible(false);
    Salva1->setVisible(false);
    BitBtn4_Nasc->setVisible(false);
    Nascondi1->setVisible(false);
    BitBtn3_Salva->setEnabled(false);
    Salva1->setEnabledFlag(platform::isEnabledFlag(BitBtn3_Salva));
    Label2->setText(QString());
    ShowNotesPage(false);
    step([this] { ApplySettings(); });
    step([this] { UpdateControls(); });
    step([this] { RadioGroup1->setItemIndex(0); });
    ShowGroupCaption();

    if (SysData.ShowInfo) {
        step([] {
            bool startupFlag = true;
            ShowInfoWindow(true, startupFlag);
            if (startupFlag != SysData.ShowInfo) {
                SysData.ShowInfo = startupFlag;
                SaveSysData(*FormDatSys);
            }
        });
    }

    TabSheet_Info->setTabVisible(false);
    TabSheet_Dati->setTabVisible(false);
    ShowNotesPage(false);

    const QRect desktop = platform::desktopRect();
    // No larger than the desktop either, so that the strip, the close box and the window's edges
    // stay where the user can reach them; a desktop below the minimum size leaves the minimum.
    setOuterWidth(
        FitInRange(SysData.FormWidth, kMinStoredWidth, std::min(kMaxStoredSize, desktop.width())));
    // The upper bounds leave the desktop's own left and top out, as the stored values expect.
    setOuterLeft(FitInRange(SysData.FormLeft, desktop.left(), desktop.width() - outerWidth()));
    setOuterHeight(FitInRange(SysData.FormHeight, kMinStoredHeight,
                              std::min(kMaxStoredSize, desktop.height())));
    setOuterTop(FitInRange(SysData.FormTop, desktop.top(), desktop.height() - outerHeight()));
    // The bottom panel again, now in the window's own height.
    fitBottomPanel(*this);

    for (platform::Picture* badge : Image_Badge)
        badge->setVisible(false);
    Label6->setText(QStringLiteral("Altri nostri Software Gratuiti"));
    LayoutTiles();
    Memo1->setFontSize(fontSizeInRange(SysData.FontSize));
    Label_Mostra->move(Label1_Pw->x(), Label1_Pw->y() + 8);
    Edit1_Pw->setFocus();
    warnAboutUserFolders();
    if (failure)
        std::rethrow_exception(failure);
}

void TForm1::ApplySettings() {
    // A settings file that cannot be read is reported, after the window is built from what
    // memory holds (at start-up, the first run's values): never a group selector half rebuilt.
    std::exception_ptr failure;
    try {
        LoadSysData(*FormDatSys);
    } catch (...) {
        failure = std::current_exception();
    }
    const QStringList groups = groupLines(FormDatSys->text());
    const qsizetype n = groups.size();

    CheckBox1->changeChecked(SysData.AutoClose);

    const int previous = RadioGroup1->itemIndex();
    RadioGroup1->clear();
    std::int64_t extra = kGroupBase;
    QStringList items = groups;
    if (n < 1) {
        RadioGroup1->setColumns(4);
        items = defaultGroupNames();
    } else if (n <= 4) {
        RadioGroup1->setColumns(static_cast<int>(n));
    } else {
        RadioGroup1->setColumns(4);
        extra = kGroupBase + kGroupRowStep * std::int64_t{n / 4};
    }
    // All at once, and still without a selection (the selector was cleared): the index is set
    // below.
    RadioGroup1->setItems(items);
    applyTabOrder();

    WantedPanelHeight = SysData.PanelHeight >= kPanelHeightThreshold ? SysData.PanelHeight
                                                                     : Panel1->height() + extra;
    fitBottomPanel(*this);

    RadioGroup1->setVisible(RadioGroup1->count() > 1);
    RadioGroup1->setItemIndex(previous < RadioGroup1->count() ? previous : 0);
    CheckBox1->setToolTip(QStringLiteral("Chiude la finestra dopo %1 secondi di inattivit\u00E0")
                              .arg(SysData.CloseSeconds));
    if (failure)
        std::rethrow_exception(failure);
}

void TForm1::ShowGroupCaption() {
    const int index = RadioGroup1->itemIndex();
    if (index >= 0)
        GroupBox1->setCaption(QLatin1Char(' ') + RadioGroup1->items().at(index) +
                              codingCaption(index) + QLatin1Char(' '));
    else
        GroupBox1->setCaption(QString());
}

void TForm1::FormClose(bool& allow) {
    if (unsavedEdits() && !DiscardConfirmed) {
        // The close box asks as "Chiudi" does, once this close is over: a question waiting
        // inside the close would hold it, and the auto-close could not end the program then.
        allow = false;
        if (!CloseQuestionPending) {
            CloseQuestionPending = true;
            platform::runLater(this, [this] {
                CloseQuestionPending = false;
                BitBtn2_ChiudiClick();
            });
        }
        return;
    }
    const int width = outerWidth();
    const int left = outerLeft();
    const int height = outerHeight();
    const int top = outerTop();
    const int panelHeight = Panel_Sotto->height();
    if (width == SysData.FormWidth && left == SysData.FormLeft && height == SysData.FormHeight &&
        top == SysData.FormTop && panelHeight == SysData.PanelHeight)
        return;
    SysData.FormWidth = width;
    SysData.FormLeft = left;
    SysData.FormHeight = height;
    SysData.FormTop = top;
    SysData.PanelHeight = panelHeight;
    // A settings file that cannot be written keeps the window open; the error reaches the user.
    allow = false;
    SaveSysData(*FormDatSys);
    allow = true;
}

void TForm1::FormResize() {
    LayoutTiles();
}

void TForm1::BitBtn2_ChiudiClick() {
    if (!mayDiscardEdits())
        return;
    DiscardConfirmed = true;
    close();
    DiscardConfirmed = false;
}

// ---- Control state rules ----

void TForm1::UpdateControls() {
    using platform::isEnabledFlag;
    using platform::isShown;
    BitBtn1_Leggi->setVisible(!Edit1_Pw->text().isEmpty());
    Leggi1->setVisible(isShown(BitBtn1_Leggi));
    BitBtn3_Salva->setVisible(isShown(BitBtn1_Leggi));
    Salva1->setVisible(isShown(BitBtn3_Salva));
    SpeedButton1_Trova->setVisible(isShown(BitBtn1_Leggi) && isEnabledFlag(BitBtn3_Salva));
    const bool found = isShown(SpeedButton1_Trova);
    SpeedButton2_Succ->setVisible(found);
    rova2->setVisible(found);
    rovasuccessivo1->setVisible(found);
    rova1->setVisible(rova2->isVisible() || rovasuccessivo1->isVisible());
    BitBtn4_Nasc->setVisible(found);
    BitBtn_copy->setVisible(found);
    Nascondi1->setVisible(found);
    Copianegliappunti1->setVisible(found);
    CheckBox1->setVisible(SysData.AutoClose);
    if (!isShown(CheckBox1))
        CheckBox1->changeChecked(false); // a real change runs CheckBox1Click, one level deep
    Label2->setVisible(CheckBox1->isChecked());
    Label_Mostra->setVisible(!isShown(Label1_Pw));
    updateCodingControls();
}

void TForm1::ShowNotesPage(bool show) {
    NotesShown = show;
    PageControl1->setActivePage(show ? TabSheet_Dati : TabSheet_Info);
    BitBtn4_Nasc->setCaption(show ? QStringLiteral("Nascondi") : QStringLiteral("Visualizza"));
}

void TForm1::BitBtn4_NascClick() {
    ShowNotesPage(!NotesShown);
    IdleSeconds = 0;
}

void TForm1::BitBtn_copyClick() {
    platform::setClipboardText(Memo1->selText());
}

void TForm1::CheckBox1Click() {
    IdleSeconds = 0;
    UpdateControls();
}

void TForm1::Edit1_PwChange() {
    UpdateControls();
}

void TForm1::Label4Click() {
    if (Memo1->fontSize() < MaxFontSize)
        Memo1->setFontSize(Memo1->fontSize() + 1);
}

void TForm1::Label5Click() {
    if (Memo1->fontSize() > 8)
        Memo1->setFontSize(Memo1->fontSize() - 1);
}

void TForm1::Label_MostraClick() {
    Label1_Pw->setVisible(true);
    Edit1_Pw->setVisible(platform::isShown(Label1_Pw));
    Label_Mostra->setVisible(!platform::isShown(Label1_Pw));
}

void TForm1::Memo1Click() {
    IdleSeconds = 0;
}

void TForm1::TabSheet_DatiShow() {
    Label4->setVisible(true);
    Label5->setVisible(true);
    Visualizza1->setVisible(true);
}

void TForm1::TabSheet_InfoShow() {
    Label4->setVisible(false);
    Label5->setVisible(false);
    Visualizza1->setVisible(false);
}

// ---- Information page ----

void TForm1::LayoutTiles() {
    const std::int32_t w = Image_Tile[0]->width();
    const std::int32_t t = TabSheet_Info->width();
    const std::int32_t room = t - 5 * w;
    const std::int32_t gap = room / 5;
    const std::int32_t margin = (room - 4 * gap) / 2;
    for (int n = 0; n < kTileCount; ++n) {
        const int left = margin + n * (w + gap);
        Image_Tile[n]->move(left, Image_Tile[n]->y());
        Image_Badge[n]->move(left + 4, Image_Badge[n]->y());
    }
}

void TForm1::Image_TileClick(int tile) {
    platform::openUrl(TileAddress(tile - 1));
}

void TForm1::Image1Click() {
    platform::openUrl(HomeAddress());
}

void TForm1::Image_TileMouseEnter(int tile) {
    Image_Tile[tile - 1]->setStretch(true);
}

void TForm1::Image_TileMouseLeave(int tile) {
    Image_Tile[tile - 1]->setStretch(false);
}

void TForm1::SpeedButton3_HelpClick() {
    bool unused = false;
    ShowInfoWindow(false, unused);
}

} // namespace sealbook
