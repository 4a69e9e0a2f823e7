// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/rtf/RichView.h"

#include "platform/Services.h"
#include "platform/rtf/RtfTextDocument.h"
#include "rtf/RtfParser.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringList>
#include <QToolTip>
#include <QUrl>

#include <string_view>

namespace sealbook::platform {

RichView::RichView(QWidget* parent)
    : ViewportFocusRing(parent),
      m_openUrl([](const QUrl& url) { platform::openUrl(url.toString()); }) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTabChangesFocus(false);
    // A caret to read by, line by line, and keyboard selection (to copy), still read-only.
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    // Links go to the web browser, never into this view.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // "#name" is a bookmark in this document.
        if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
            scrollToAnchor(url.fragment(QUrl::FullyDecoded));
        else if (opensLink(url) && m_openUrl)
            m_openUrl(linkToOpen(url));
    });
}

bool RichView::opensLink(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"mailto" && !url.path().isEmpty();
}

QUrl RichView::linkToOpen(const QUrl& url) {
    if (url.scheme().toLower() != u"mailto" || !url.hasQuery())
        return url;
    static const QStringList kept{QStringLiteral("subject"), QStringLiteral("body"),
                                  QStringLiteral("cc"), QStringLiteral("bcc")};
    QStringList fields;
    for (const QString& field : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8());
        if (kept.contains(name, Qt::CaseInsensitive))
            fields.append(field);
    }
    QUrl opened = url;
    opened.setQuery(fields.isEmpty() ? QString() : fields.join(u'&'), QUrl::StrictMode);
    return opened;
}

void RichView::loadBytes(const QByteArray& bytes) {
    showDocument(
        rtf::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    m_bytes = bytes;
}

void RichView::showDocument(const rtf::Document& document) {
    m_bytes.clear();
    m_builtFor = QGuiApplication::palette().cacheKey();
    rtf::buildTextDocument(document, *this->document());
    moveCursor(QTextCursor::Start);
}

void RichView::changeEvent(QEvent* event) {
    ViewportFocusRing::changeEvent(event);
    if (event->type() != QEvent::PaletteChange || m_bytes.isEmpty() ||
        QGuiApplication::palette().cacheKey() == m_builtFor)
        return;
    // The document's colours follow the desktop's scheme: built again, where the reader was.
    const int position = textCursor().position();
    const int scrolled = verticalScrollBar()->value();
    const QByteArray bytes = m_bytes;
    loadBytes(bytes);
    QTextCursor cursor = textCursor();
    cursor.setPosition(qMin(position, this->document()->characterCount() - 1));
    setTextCursor(cursor);
    verticalScrollBar()->setValue(scrolled);
}

bool RichView::focusNextPrevChild(bool /*next*/) {
    // A read-only text view would hand Tab on to the next control; this one keeps it, so the
    // focus stays in the document.
    return true;
}

void RichView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        (event->modifiers() & Qt::ControlModifier)) {
        const bool next = key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        event->accept();
        // The window's order, past the browser's own Tab through the links.
        QWidget::focusNextPrevChild(next); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

bool RichView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString address = anchorAt(help->pos());
        if (address.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            // As written, never as markup: the address is the document's, not ours.
            QToolTip::showText(
                help->globalPos(),
                QStringLiteral("<p style='white-space:pre'>%1</p>").arg(address.toHtmlEscaped()),
                viewport(), cursorRect(cursorForPosition(help->pos())));
        }
        return true;
    }
    return QTextBrowser::viewportEvent(event);
}

} // namespace sealbook::platform
