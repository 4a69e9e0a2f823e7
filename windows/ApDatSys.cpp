// SPDX-License-Identifier: GPL-3.0-or-later
// ApDatSys: the settings dialog TFormDatSys; the settings file itself is in core/Settings.

#include "windows/ApDatSys.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Layout.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sealbook {

bool SettingsSaved = false;
TFormDatSys* FormDatSys = nullptr;

void resetSettingsDialogState() {
    SettingsSaved = false;
}

namespace {

const QColor kNavy(0, 0, 128);
const QColor kGradientTop(213, 234, 255);
const QColor kGradientBottom(0, 64, 128);

} // namespace

TFormDatSys::TFormDatSys() {

    setCaption(QStringLiteral("Personalizza"));
    // A tool-like dialog: resizable, but only the close box in its title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setPosition(platform::FormPosition::MainFormCenter);
    setColor(platform::buttonFace());
    setFont(platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    setClientSize(397, 328);

    QWidget* area = client();

    Panel2 = new platform::Panel(area);
    Panel2->setColor(platform::buttonFace());
    Panel2->setGeometry(0, 0, 397, 25);
    m_panel2Caption = new platform::Label(
        Panel2, QStringLiteral("Elencare i gruppi in cui suddividere gli appunti"));
    m_panel2Caption->setFont(platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 10));
    platform::setTextColor(m_panel2Caption, kNavy);
    m_panel2Caption->setAlignment(Qt::AlignCenter);
    platform::setAlign(m_panel2Caption, platform::Align::Client);

    Memo1 = new platform::Memo(area);
    Memo1->setFont(platform::fontFromPoints(QStringLiteral("Tahoma"), 8));
    Memo1->setFontSize(8);
    Memo1->setWordWrap(true);
    Memo1->setScrollBars(platform::Memo::ScrollBars::None);
    Memo1->setAccessibleName(m_panel2Caption->text()); // the band above names the editor

    Panel3 = new platform::Panel(area);
    Panel3->setColor(platform::buttonFace());
    Panel3->setGeometry(0, 228, 397, 55);

    CheckBox1 = new platform::CheckBox(Panel3, QStringLiteral("Chiudi programma dopo"));
    // It ends where the spin box begins, so that a click on the spin box never ticks it.
    CheckBox1->setGeometry(8, 8, std::min(CheckBox1->sizeHint().width(), 141 - 8),
                           CheckBox1->sizeHint().height());

    SpinEdit1 = new platform::SpinEdit(Panel3);
    SpinEdit1->setLimits(0, 0); // any 32-bit delay, 0 and negative ones included
    SpinEdit1->setGeometry(141, 6, 65, 22);
    SpinEdit1->setAccessibleName(QStringLiteral("Secondi di inattivit\u00E0 prima della chiusura"));

    Label1 = new platform::Label(Panel3, QStringLiteral("secondi"));
    Label1->move(210, 10);
    Label1->adjustSize();

    CheckBox2 = new platform::CheckBox(
        Panel3, QStringLiteral("Mostra finestra con info all'avvio del programma"));
    CheckBox2->move(8, 32);
    CheckBox2->adjustSize();

    Label4 = new platform::LinkLabel(Panel3, QStringLiteral("zoom +"));
    Label4->move(354, 9);
    Label4->adjustSize();
    Label4->setOnClick([this] { Label4Click(); });
    // The links stay out of the tab order; the keys are the main window's zoom keys.
    Label4->setShortcutKey(QKeySequence(Qt::Key_F6));

    Label5 = new platform::LinkLabel(Panel3, QStringLiteral("zoom -"));
    Label5->move(354, 33);
    Label5->adjustSize();
    Label5->setOnClick([this] { Label5Click(); });
    Label5->setShortcutKey(QKeySequence(Qt::Key_F5));

    Panel1 = new platform::Panel(area);
    Panel1->setGeometry(0, 283, 397, 45);
    JvGradient1 = new platform::Gradient(Panel1, kGradientTop, kGradientBottom);

    BitBtn1_Salva = new platform::FlatButton(Panel1, QStringLiteral("Salva"),
                                             QIcon(QStringLiteral(":/icons/save.svg")));
    BitBtn1_Salva->setGeometry(18, 9, 75, 25);
    BitBtn1_Salva->setToolTip(
        QStringLiteral("Salva i parametri del programma presenti in questa finestra"));
    BitBtn1_Salva->setOnClick([this] { BitBtn1_SalvaClick(); });

    BitBtn3_Ripr = new platform::FlatButton(Panel1, QStringLiteral("Ripristina"),
                                            QIcon(QStringLiteral(":/icons/restore.svg")));
    BitBtn3_Ripr->setGeometry(165, 9, 75, 25);
    BitBtn3_Ripr->setToolTip(
        QStringLiteral("Ripristina i parametri di default presenti all\u2019installazione"));
    BitBtn3_Ripr->setOnClick([this] { BitBtn3_RiprClick(); });

    BitBtn2_Esci = new platform::FlatButton(Panel1, QStringLiteral("Annulla"),
                                            QIcon(QStringLiteral(":/icons/cancel.svg")));
    BitBtn2_Esci->setGeometry(305, 9, 73, 25);
    BitBtn2_Esci->setToolTip(QStringLiteral(
        "Annulla eventuali variazioni sui parametri del programma e chiude la presente finestra"));
    BitBtn2_Esci->setOnClick([this] { BitBtn2_EsciClick(); });
    platform::setAnchors(BitBtn2_Esci, platform::AnchorTop | platform::AnchorRight);

    // The bottom-most panel is aligned first; the group editor takes what the bands leave.
    platform::setAlign(Panel2, platform::Align::Top);
    platform::setAlign(Panel1, platform::Align::Bottom);
    platform::setAlign(Panel3, platform::Align::Bottom);
    platform::setAlign(Memo1, platform::Align::Client);
    platform::relayout(area);
}

QString TFormDatSys::text() const {
    return Memo1->text();
}

void TFormDatSys::setText(const QString& text) {
    Memo1->setText(text);
}

QString TFormDatSys::panel2Caption() const {
    return m_panel2Caption->text();
}

void TFormDatSys::SysDataToDialog() {
    CheckBox1->changeChecked(SysData.AutoClose);
    CheckBox2->changeChecked(SysData.ShowInfo);
    SpinEdit1->setNumber(SysData.CloseSeconds);
    Memo1->setFontSize(fontSizeInRange(SysData.FontSize));
}

void TFormDatSys::DialogToSysData() {
    SysData.AutoClose = CheckBox1->isChecked();
    SysData.ShowInfo = CheckBox2->isChecked();
    SysData.CloseSeconds = SpinEdit1->number();
    SysData.FontSize = Memo1->fontSize();
}

void TFormDatSys::BitBtn1_SalvaClick() {
    DialogToSysData();
    // A failed write throws past the next two lines: the dialog stays open for another try.
    SaveSysData(*this);
    SettingsSaved = true;
    setModalResult(platform::ModalResult::Ok);
}

void TFormDatSys::BitBtn2_EsciClick() {
    close();
}

void TFormDatSys::BitBtn3_RiprClick() {
    DefaultGroups(*this);
    CheckBox1->changeChecked(true);
    SpinEdit1->setNumber(180);
    CheckBox2->changeChecked(true);
}

void TFormDatSys::Label4Click() {
    if (Memo1->fontSize() < MaxFontSize)
        Memo1->setFontSize(Memo1->fontSize() + 1);
}

void TFormDatSys::Label5Click() {
    if (Memo1->fontSize() > 8)
        Memo1->setFontSize(Memo1->fontSize() - 1);
}

bool EditSettings() {
    SettingsSaved = false;
    // An unreadable settings file throws here, before anything is shown.
    LoadSysData(*FormDatSys);
    FormDatSys->SysDataToDialog();
    // The group editor is the group list itself, and a failed "Salva" has already put the
    // dialog's values into SysData: whatever the user gave up on goes back, or the next write
    // of the settings file (the geometry saved at close) would store it after all.
    const QString groupsAtOpening = FormDatSys->text();
    const SysDataValues valuesAtOpening = SysData;
    FormDatSys->showModal();
    if (!SettingsSaved) {
        FormDatSys->setText(groupsAtOpening);
        SysData = valuesAtOpening;
    }
    return SettingsSaved;
}

} // namespace sealbook
