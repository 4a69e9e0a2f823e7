// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Application.h"

#include "platform/Services.h"
#include "platform/detail/Dispatch.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <exception>
#include <utility>

namespace sealbook::platform {

namespace {

// How many handlers are running, one inside the other, in the current event loop level.
int s_depth = 0;
// A failure of a handler that Qt called from inside another handler, waiting to travel on.
std::exception_ptr s_pending;

class DepthGuard {
public:
    DepthGuard() { ++s_depth; }
    ~DepthGuard() { --s_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Runs a handler as one level deeper and hands back what it threw.
std::exception_ptr runCounted(const std::function<void()>& handler) {
    DepthGuard guard;
    try {
        handler();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Errore imprevisto");
    }
}

QString loadFont(const QString& path) {
    if (!QFile::exists(path))
        return {};
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

bool dispatch(const std::function<void()>& handler) {
    if (!handler)
        return true;
    if (s_depth > 0) {
        // Inside another handler: a failure ends the outer command too.
        DepthGuard guard;
        handler();
        return true;
    }
    std::exception_ptr failure = runCounted(handler);
    if (!failure)
        failure = std::exchange(s_pending, nullptr);
    if (!failure)
        return true;
    showError(messageOf(failure));
    return false;
}

void runLater(QObject* context, std::function<void()> handler) {
    QTimer::singleShot(0, context,
                       [handler = std::move(handler)] { detail::dispatchFromQt(handler); });
}

namespace detail {

bool dispatchFromQt(const std::function<void()>& handler) {
    if (s_depth == 0)
        return dispatch(handler);
    if (!handler)
        return true;
    DepthGuard guard;
    try {
        handler();
        return true;
    } catch (...) {
        if (!s_pending)
            s_pending = std::current_exception();
        return false;
    }
}

void rethrowPending() {
    if (s_depth > 0 && s_pending)
        std::rethrow_exception(std::exchange(s_pending, nullptr));
}

std::exception_ptr runKeepingFailure(const std::function<void()>& handler) {
    if (!handler)
        return nullptr;
    // A failure an outer handler is still carrying is not this one's.
    const std::exception_ptr outer = std::exchange(s_pending, nullptr);
    std::exception_ptr failure = runCounted(handler);
    if (!failure)
        failure = s_pending;
    s_pending = outer;
    return failure;
}

NestedLoopLevel::NestedLoopLevel()
    : m_depth(std::exchange(s_depth, 0)), m_pending(std::exchange(s_pending, nullptr)) {}

NestedLoopLevel::~NestedLoopLevel() {
    s_depth = m_depth;
    s_pending = m_pending;
}

} // namespace detail

bool isShown(const QWidget* control) {
    return control && !control->isHidden();
}

bool isEnabledFlag(const QWidget* control) {
    return control && !control->testAttribute(Qt::WA_ForceDisabled);
}

void installFonts() {
    const QString fonts = QStringLiteral("/usr/share/wine/fonts/");
    const QString tahoma = loadFont(fonts + QStringLiteral("tahoma.ttf"));
    loadFont(fonts + QStringLiteral("tahomabd.ttf"));
    // The classic face exists only as bitmaps drawn for 96 dpi; scaled, its glyphs would keep
    // their size on wider spacing. There its platform draws a scalable face of the same
    // metrics instead, as its dialogs do with Tahoma, which is the one installed here.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool unscaled = !screen || qFuzzyCompare(screen->devicePixelRatio(), 1.0);
    const QString sansSerif =
        unscaled ? loadFont(fonts + QStringLiteral("ms_sans_serif.ttf")) : QString();

    const QString liberation = QStringLiteral("Liberation Sans");
    QFont::removeSubstitutions(QStringLiteral("Arial"));
    QFont::insertSubstitution(QStringLiteral("Arial"), liberation);
    if (tahoma.isEmpty()) {
        QFont::removeSubstitutions(QStringLiteral("Tahoma"));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    }
    if (sansSerif.isEmpty() || sansSerif != QStringLiteral("MS Sans Serif")) {
        QFont::removeSubstitutions(QStringLiteral("MS Sans Serif"));
        QFont::insertSubstitutions(
            QStringLiteral("MS Sans Serif"),
            {sansSerif.isEmpty() ? (tahoma.isEmpty() ? liberation : tahoma) : sansSerif,
             liberation});
    }
}

int pixelsFromPoints(int points) {
    // Rounded half away from zero: the pixel sizes the windows were drawn with.
    return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

QFont fontFromPixels(const QString& family, int pixelHeight, bool bold, bool italic) {
    QFont font(family);
    font.setPixelSize(pixelHeight > 0 ? pixelHeight : 1);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

QFont fontFromPoints(const QString& family, int points, bool bold, bool italic) {
    return fontFromPixels(family, pixelsFromPoints(points), bold, italic);
}

QColor colorFromPacked(quint32 packed) {
    return QColor(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF));
}

} // namespace sealbook::platform
