// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/detail/FocusRing.h"

#include <QTextBrowser>

#include <functional>

namespace sealbook::rtf {
struct Document;
}

namespace sealbook::platform {

// A read-only view of a rich-text document: text typed into it is refused, Tab stays in it, and a
// click on a link hands the address to the web browser or the mail program, when it is a web
// (http, https) or mail (mailto) address; any other link (a file, a share, a program's own
// scheme, a path relative to wherever the program runs) is shown but leads nowhere, since the
// document may come from anyone. A link's address is its tooltip, so it is seen before the
// click. The keyboard moves a caret through the text and selects with Shift, and Ctrl+Tab /
// Ctrl+Shift+Tab leave the view, as they do in Qt's views that keep Tab.
class RichView final : public detail::ViewportFocusRing<QTextBrowser> {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit RichView(QWidget* parent = nullptr);

    // Shows rich text (or plain text, when the bytes are not rich text), replacing what was
    // shown. Reading the file is the caller's: its errors are the caller's to report.
    void loadBytes(const QByteArray& bytes);
    void showDocument(const rtf::Document& document);

    // Opens the links that may be opened; the platform's openUrl (the web browser) unless
    // replaced.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // Whether a link to this address is opened.
    static bool opensLink(const QUrl& url);
    // What is handed on for a link that opens: a mail address keeps only the subject, body, cc
    // and bcc of its fields, since some mail programs attach a file named in an "attach" field.
    static QUrl linkToOpen(const QUrl& url);

protected:
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    UrlOpener m_openUrl;
    // What loadBytes showed, built again in the colours of a palette that changes meanwhile.
    QByteArray m_bytes;
    qint64 m_builtFor = 0;
};

} // namespace sealbook::platform
