#include "platform/rtf/RichView.h"

#include "platform/Services.h"
#include "platform/detail/FocusRing.h"
#include "platform/rtf/RtfParser.h"
#include "platform/rtf/RtfTextDocument.h"

#include <QFile>
#include <QKeyEvent>
#include <QPainter>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace sealbook::platform {

namespace {

[[noreturn]] void throwReadError(const QString& path, int errorNumber) {
    throw std::runtime_error(
        (path + QStringLiteral(":\n") + QString::fromLocal8Bit(std::strerror(errorNumber)))
            .toStdString());
}

// Read through the C library so that the error carries the system's own reason.
QByteArray readWholeFile(const QString& path) {
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        std::fopen(QFile::encodeName(path).constData(), "rb"), &std::fclose);
    if (!file)
        throwReadError(path, errno);
    QByteArray bytes;
    char buffer[65536];
    while (true) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, static_cast<qsizetype>(n));
        if (n < sizeof buffer) {
            if (std::ferror(file.get()))
                throwReadError(path, errno != 0 ? errno : EIO);
            break;
        }
    }
    return bytes;
}

} // namespace

RichView::RichView(QWidget* parent)
    : QTextBrowser(parent), m_openUrl([](const QUrl& url) { platform::openUrl(url.toString()); }) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTabChangesFocus(false);
    // A caret to read by, line by line, and keyboard selection (to copy), still read-only.
    setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    // Links go to the web browser, never into this view.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (m_openUrl)
            m_openUrl(url);
    });
}

void RichView::loadFile(const QString& path) {
    loadBytes(readWholeFile(path));
}

void RichView::loadBytes(const QByteArray& bytes) {
    showDocument(
        rtf::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

void RichView::showDocument(const rtf::Document& document) {
    rtf::buildTextDocument(document, *this->document());
    moveCursor(QTextCursor::Start);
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
        QWidget::focusNextPrevChild(next); // the window's order, past this view's own Tab
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void RichView::paintEvent(QPaintEvent* event) {
    QTextBrowser::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(viewport());
    detail::drawFocusRing(painter, viewport()->rect(), 0);
}

void RichView::focusInEvent(QFocusEvent* event) {
    QTextBrowser::focusInEvent(event);
    viewport()->update();
}

void RichView::focusOutEvent(QFocusEvent* event) {
    QTextBrowser::focusOutEvent(event);
    viewport()->update();
}

void RichView::scrollContentsBy(int dx, int dy) {
    QTextBrowser::scrollContentsBy(dx, dy);
    if (hasFocus())
        viewport()->update(); // the scrolled picture carried the ring along
}

} // namespace sealbook::platform
