// SPDX-License-Identifier: GPL-3.0-or-later
// ApInfo2: the information window TForm4, which shows InfoApp.rtf.

#include "windows/ApInfo2.h"

#include "core/RegularFile.h"
#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/rtf/RichView.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

#include <optional>

namespace sealbook {

TForm4* Form4 = nullptr;

namespace {

const QString kInfoDocumentName = QStringLiteral("InfoApp.rtf");

// Far above any document written to be read (the one supplied is a few kilobytes, one with many
// photographs a few megabytes), and small enough that reading and laying it out stays within
// memory. A larger file is an error the user is told about, not a missing document: it is there,
// and silence would leave the information command doing nothing without a word.
constexpr qsizetype kInfoDocumentLimit = qsizetype{64} << 20;

} // namespace

TForm4::TForm4() {

    setCaption(QStringLiteral("Informazioni "));
    setColor(platform::buttonFace());
    setFont(platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    setPosition(platform::FormPosition::ScreenCenter);
    setClientSize(774, 531);

    Panel1 = new platform::Panel(client());
    Panel1->setColor(platform::buttonFace());
    Panel1->setBevel(false);
    Panel1->resize(774, 29);
    platform::setAlign(Panel1, platform::Align::Bottom);

    CheckBox1 = new platform::CheckBox(
        Panel1, QStringLiteral("Mostra questa finestra all'avvio del programma"));
    CheckBox1->setGeometry(11, 6, 246, 17);

    BitBtn2_Esci = new platform::FlatButton(Panel1, QStringLiteral("Chiudi"),
                                            QIcon(QStringLiteral(":/icons/close.svg")));
    BitBtn2_Esci->setGeometry(350, 2, 75, 25);
    BitBtn2_Esci->setOnClick([this] { BitBtn2_EsciClick(); });

    NuovoRichEdit = new platform::RichView(client());
    NuovoRichEdit->setFont(platform::fontFromPoints(QStringLiteral("MS Sans Serif"), 8));
    NuovoRichEdit->setAccessibleName(QStringLiteral("Informazioni sul programma"));
    platform::setAlign(NuovoRichEdit, platform::Align::Client);
}

void TForm4::BitBtn2_EsciClick() {
    setModalResult(platform::ModalResult::Cancel);
}

void ShowInfoWindow(bool showCheckBox, bool& startupFlag) {
    const QString path = buildSuppliedPath(kInfoDocumentName);
    // A pipe, a device or a folder of that name is no document either: reading it could wait or
    // never end. A file that cannot be read (or is too large) throws a FileError before anything
    // is replaced or shown.
    const std::optional<QByteArray> document = readRegularFile(path, kInfoDocumentLimit);
    if (!document)
        return; // no document, no window: not an error

    Form4->NuovoRichEdit->loadBytes(*document);
    Form4->CheckBox1->changeChecked(startupFlag);
    Form4->CheckBox1->setVisible(showCheckBox);
    Form4->showModal();
    startupFlag = Form4->CheckBox1->isChecked();
}

} // namespace sealbook
