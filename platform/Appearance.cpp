// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace sealbook::platform {

namespace {

// Dark renditions: backgrounds at most this luminance (a dark desktop's own window colour, such
// as 53,53,53, stays as it is), text at least that one: 5.5:1 at the very least, 7.3:1 on the
// darkest.
constexpr double kDarkBackgroundMax = 0.05;
constexpr double kDarkTextMin = 0.50;
constexpr double kStep = 0.005;

bool paintsBackground(QPalette::ColorRole role) {
    switch (role) {
    case QPalette::Window:
    case QPalette::Base:
    case QPalette::AlternateBase:
    case QPalette::Button:
    case QPalette::Highlight:
    case QPalette::ToolTipBase:
        return true;
    default:
        return false;
    }
}

// The role of the desktop's palette that a high-contrast scheme uses instead.
QPalette::ColorRole desktopRole(QPalette::ColorRole role) {
    switch (role) {
    case QPalette::Base:
    case QPalette::AlternateBase:
        return QPalette::Base;
    case QPalette::Button:
        return QPalette::Button;
    case QPalette::Highlight:
        return QPalette::Highlight;
    case QPalette::Text:
        return QPalette::Text;
    case QPalette::ButtonText:
        return QPalette::ButtonText;
    case QPalette::HighlightedText:
        return QPalette::HighlightedText;
    default:
        return paintsBackground(role) ? QPalette::Window : QPalette::WindowText;
    }
}

QColor withLightness(const QColor& color, double lightness) {
    const QColor hsl = color.toHsl();
    QColor result = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                     float(qBound(0.0, lightness, 1.0)), color.alphaF());
    return result.toRgb();
}

// The same hue and saturation, the lightness mirrored into the dark half and lowered until
// the colour is dark enough to carry light text.
QColor darkBackground(const QColor& design) {
    double lightness = design.toHsl().lightnessF();
    if (lightness > 0.5)
        lightness = 1.0 - lightness;
    QColor color = withLightness(design, lightness);
    while (relativeLuminance(color) > kDarkBackgroundMax && lightness > 0) {
        lightness -= kStep;
        color = withLightness(design, lightness);
    }
    return color;
}

// The same hue and saturation, the lightness mirrored into the light half and raised until the
// colour reads on every dark background.
QColor lightForeground(const QColor& design) {
    double lightness = design.toHsl().lightnessF();
    if (lightness < 0.5)
        lightness = 1.0 - lightness;
    QColor color = withLightness(design, lightness);
    while (relativeLuminance(color) < kDarkTextMin && lightness < 1) {
        lightness += kStep;
        color = withLightness(design, lightness);
    }
    return color;
}

using Designs = QHash<int, QColor>;

QHash<const QWidget*, Designs>& registry() {
    static QHash<const QWidget*, Designs> controls;
    return controls;
}

void apply(QWidget* control, const Designs& designs) {
    QPalette palette = control->palette();
    for (auto it = designs.cbegin(); it != designs.cend(); ++it) {
        const auto role = QPalette::ColorRole(it.key());
        palette.setColor(role, schemeColor(it.value(), role));
    }
    control->setPalette(palette);
}

// Shows every control's design colours anew when the desktop's palette changes, so that no
// window is left in a mixture of two schemes.
class SchemeWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp) {
            for (auto it = registry().cbegin(); it != registry().cend(); ++it)
                apply(const_cast<QWidget*>(it.key()), it.value());
            // The controls that paint design colours themselves (gradients, flat buttons,
            // the focus ring) paint again.
            for (QWidget* widget : QApplication::allWidgets())
                widget->update();
        }
        return false;
    }
};

void ensureWatcher() {
    static QPointer<SchemeWatcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new SchemeWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace

Scheme currentScheme() {
    const QPalette palette = QGuiApplication::palette();
    const QColor window = palette.color(QPalette::Window).toRgb();
    const QColor text = palette.color(QPalette::WindowText).toRgb();
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb w = window.rgb();
    const QRgb t = text.rgb();
    if ((w == black && t == white) || (w == white && t == black))
        return Scheme::HighContrast;
    return relativeLuminance(window) < relativeLuminance(text) ? Scheme::Dark : Scheme::Light;
}

QColor schemeColor(const QColor& design, QPalette::ColorRole role) {
    switch (currentScheme()) {
    case Scheme::Light:
        return design;
    case Scheme::HighContrast:
        return QGuiApplication::palette().color(desktopRole(role));
    case Scheme::Dark:
        break;
    }
    return paintsBackground(role) ? darkBackground(design) : lightForeground(design);
}

double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

void setDesignColor(QWidget* control, QPalette::ColorRole role, const QColor& design) {
    ensureWatcher();
    auto& controls = registry();
    if (!controls.contains(control))
        QObject::connect(control, &QObject::destroyed, control,
                         [control] { registry().remove(control); });
    Designs& designs = controls[control];
    designs.insert(role, design);
    apply(control, designs);
}

QColor designColor(const QWidget* control, QPalette::ColorRole role) {
    const auto found = registry().constFind(control);
    if (found != registry().cend() && found->contains(role))
        return found->value(role);
    return control->palette().color(role);
}

void setTextColor(QWidget* control, const QColor& design) {
    setDesignColor(control, QPalette::WindowText, design);
    setDesignColor(control, QPalette::Text, design);
}

} // namespace sealbook::platform
