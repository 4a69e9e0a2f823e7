// SPDX-License-Identifier: GPL-3.0-or-later
// Links in a document that may come from anyone: only web and mail addresses are opened, any
// other link is shown but leads nowhere, and every link tells where it leads before the click.

#include "platform/TestSeams.h"
#include "platform/rtf/RichView.h"

#include <QHelpEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

using sealbook::platform::RichView;

namespace {

// A document with one link, "collegamento", to the address.
QByteArray documentLinkingTo(const QString& address) {
    // The address goes into the RTF as it stands, so it must hold no quote, brace or backslash,
    // which would end or break the field.
    return QByteArrayLiteral("{\\rtf1\\ansi Vedi {\\field{\\*\\fldinst{HYPERLINK \"") +
           address.toUtf8() + QByteArrayLiteral("\"}}{\\fldrslt collegamento}} e basta.\\par}");
}

// A point inside the word of the document.
QPoint pointOn(RichView& view, const QString& word) {
    const QTextCursor found = view.document()->find(word);
    // Two characters in, the cursor's rectangle lies within the word and not on its edge, where a
    // click could miss the link. cursorRect counts in viewport coordinates, so the events must go
    // to the viewport.
    QTextCursor inside(view.document());
    inside.setPosition(found.selectionStart() + 2);
    return view.cursorRect(inside).center();
}

struct ShownView {
    RichView view;
    QList<QUrl> opened;

    explicit ShownView(const QString& address) {
        // Catches what the view would open, in place of the platform's opener. The lambda keeps
        // this, so a ShownView must stay where it was built.
        view.setUrlOpener([this](const QUrl& url) { opened << url; });
        view.loadBytes(documentLinkingTo(address));
        view.resize(500, 200);
        view.show();
    }
};

} // namespace

// Loads a small document with one link, clicks on it or sends a tooltip event over it, and checks
// what reaches the opener or the tooltip. Each address passes through the RTF field first, so the
// tests cover the loading as well as the filter. Only refusedLinksNeverReachTheDesktop needs the
// fakes; the others go through ShownView, which has its own opener.
class LinkPrivacyTest final : public QObject {
    Q_OBJECT

private slots:
    void onlyWebAndMailLinksOpen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://www.example.org/sealbook" << true;
        QTest::newRow("http") << "http://example.net/pagina?a=1#b" << true;
        QTest::newRow("mailto") << "mailto:amico@example.com" << true;
        QTest::newRow("https in capitals") << "HTTPS://EXAMPLE.COM/" << true;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("a network share") << "smb://server/condivisa" << false;
        QTest::newRow("a remote shell") << "ssh://utente@server" << false;
        QTest::newRow("a program's own scheme") << "sealbook-prova:qualcosa" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
        QTest::newRow("inline data") << "data:text/html,<b>ciao</b>" << false;
        QTest::newRow("a relative path") << "documenti/leggimi.txt" << false;
        QTest::newRow("a path upwards") << "../fuori.txt" << false;
        QTest::newRow("an absolute path") << "/etc/passwd" << false;
        // An allowed scheme is not enough: http also needs a host and mailto an address, and in
        // these two rows that part is empty.
        QTest::newRow("a web address with no host") << "http:///etc/passwd" << false;
        QTest::newRow("mail with no address") << "mailto:" << false;
    }
    void onlyWebAndMailLinksOpen() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        ShownView shown(address);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {},
                          pointOn(shown.view, QStringLiteral("collegamento")));
        QCOMPARE(shown.opened, opens ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
        // The static check must agree with what the click did. QUrl holds scheme and host in lower
        // case, so the row in capitals needs no special handling in either comparison.
        QCOMPARE(RichView::opensLink(QUrl(address)), opens);
        // Nothing is followed inside the view either.
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("Vedi collegamento e basta."));
    }

    // Mail programs honour more fields than a message's texts (a file to attach, a reply
    // address): only subject, body, cc and bcc reach them, each as written.
    void mailLinksKeepOnlyTheirTexts_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("opened");
        QTest::newRow("the four texts") << "mailto:a@example.com?subject=Ciao&body=Riga%201&cc="
                                           "b@example.com&bcc=c@example.com"
                                        << "mailto:a@example.com?subject=Ciao&body=Riga%201&cc="
                                           "b@example.com&bcc=c@example.com";
        // With its only field dropped, the question mark goes as well.
        QTest::newRow("a file to attach") << "mailto:a@example.com?attach=/etc/passwd"
                                          << "mailto:a@example.com";
        QTest::newRow("attachment among texts")
            << "mailto:a@example.com?subject=Ciao&Attachment=%2Fetc%2Fshadow&body=x"
            << "mailto:a@example.com?subject=Ciao&body=x";
        // Names match in either case, but a field that is kept stays in the case it came in.
        QTest::newRow("names in capitals") << "mailto:a@example.com?SUBJECT=S&ATTACH=/etc/passwd"
                                           << "mailto:a@example.com?SUBJECT=S";
        // The escapes stand for a and s, so names count in their decoded form: attach is dropped
        // and subject kept.
        QTest::newRow("a name written in escapes")
            << "mailto:a@example.com?%61ttach=/etc/passwd&%73ubject=S"
            << "mailto:a@example.com?subject=S";
        QTest::newRow("more recipients and a reply address")
            << "mailto:a@example.com?to=d@example.com&in-reply-to=x&cc=b@example.com"
            << "mailto:a@example.com?cc=b@example.com";
        // The filter is for mailto alone; in a web address attach is a name like any other.
        QTest::newRow("web addresses keep their query") << "https://example.org/p?attach=1"
                                                        << "https://example.org/p?attach=1";
    }
    void mailLinksKeepOnlyTheirTexts() {
        QFETCH(QString, address);
        QFETCH(QString, opened);
        ShownView shown(address);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.view));
        QTest::mouseClick(shown.view.viewport(), Qt::LeftButton, {},
                          pointOn(shown.view, QStringLiteral("collegamento")));
        QCOMPARE(shown.opened.size(), 1);
        // FullyEncoded keeps the escapes, so Riga%201 can be compared as written; the default form
        // would turn %20 into a space.
        QCOMPARE(shown.opened.constFirst().toString(QUrl::FullyEncoded), opened);
    }

    // The same through the platform's opener, the web browser: what is refused never gets there.
    void refusedLinksNeverReachTheDesktop() {
        sealbook::platform::fakes::install();
        // No opener is set on this view, so a click would go to the platform's, which the fakes
        // record in openedUrls.
        RichView view;
        view.loadBytes(documentLinkingTo(QStringLiteral("file:///etc/passwd")));
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          pointOn(view, QStringLiteral("collegamento")));
        // Taken before the fakes go. uninstall comes ahead of the comparison because a failing
        // QCOMPARE returns at once and would skip it.
        const QStringList opened = sealbook::platform::fakes::record().openedUrls;
        sealbook::platform::fakes::uninstall();
        QCOMPARE(opened, QStringList());
    }

    // Resting the mouse on a link shows its address, as written and never as markup; on the
    // rest of the text, no tooltip.
    void addressIsTheTooltip_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        QTest::newRow("web") << "https://www.example.org/sealbook"
                             << "https://www.example.org/sealbook";
        QTest::newRow("refused") << "file:///etc/passwd"
                                 << "file:///etc/passwd";
        // QToolTip shows text that looks like markup as rich text, so the address must reach it
        // with its brackets as entities to be read as written.
        QTest::newRow("markup in it") << "https://example.com/<b>grassetto</b>"
                                      << "https://example.com/&lt;b&gt;grassetto&lt;/b&gt;";
    }
    void addressIsTheTooltip() {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        ShownView view(address);
        QVERIFY(QTest::qWaitForWindowActive(&view.view));
        QWidget* viewport = view.view.viewport();
        const QPoint onLink = pointOn(view.view, QStringLiteral("collegamento"));
        // Sent straight to the viewport, with no wait for the mouse to rest. A QHelpEvent needs
        // the point in both widget and screen coordinates.
        QHelpEvent onIt(QEvent::ToolTip, onLink, viewport->mapToGlobal(onLink));
        QApplication::sendEvent(viewport, &onIt);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY2(QToolTip::text().contains(shown), qPrintable(QToolTip::text()));
        QVERIFY(!QToolTip::text().contains(QStringLiteral("<b>")));

        // The first tooltip is still up, so this also shows that an event away from the link takes
        // it down. The hiding may take a moment, hence the waiting check.
        const QPoint offLink = pointOn(view.view, QStringLiteral("basta"));
        QHelpEvent offIt(QEvent::ToolTip, offLink, viewport->mapToGlobal(offLink));
        QApplication::sendEvent(viewport, &offIt);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
};

QTEST_MAIN(LinkPrivacyTest)
#include "link_privacy_test.moc"
