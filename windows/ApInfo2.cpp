// ApInfo2: the information window TForm4, which shows InfoApp.rtf.

#include "windows/ApInfo2.h"

#include "core/AtomicFile.h"
#include "core/Settings.h"
#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/rtf/RichView.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>

namespace sealbook {

TForm4* Form4 = nullptr;

namespace {

const QString InfoDocumentName = QStringLiteral("InfoApp.rtf");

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
    const QString path = buildSuppliedPath(InfoDocumentName);
    if (!QFileInfo::exists(path))
        return; // no document, no window: not an error

    // A file that cannot be read throws a FileError before anything is replaced or shown.
    Form4->NuovoRichEdit->loadBytes(readWholeFile(path));
    Form4->CheckBox1->changeChecked(startupFlag);
    Form4->CheckBox1->setVisible(showCheckBox);
    Form4->showModal();
    startupFlag = Form4->CheckBox1->isChecked();
}

} // namespace sealbook
