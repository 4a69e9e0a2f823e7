// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace sealbook::platform {

// A picture control: the image at its natural size, centred (or at the top left), or stretched
// to fill the control without keeping its proportions.
class Picture final : public QWidget {
    Q_OBJECT
public:
    explicit Picture(QWidget* parent);

    void setPicture(const QPixmap& picture);
    QPixmap picture() const { return m_picture; }
    void setCenter(bool on);
    bool center() const { return m_center; }
    void setStretch(bool on);
    bool stretch() const { return m_stretch; }
    // Where the image is drawn, in the control's coordinates.
    QRect pictureRect() const;

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    bool hasOnClick() const { return bool(m_onClick); }
    // Runs the click handler as a click does (assistive technology's press).
    void click();
    void setOnMouseEnter(std::function<void()> handler) { m_onEnter = std::move(handler); }
    void setOnMouseLeave(std::function<void()> handler) { m_onLeave = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_picture;
    bool m_center = true;
    bool m_stretch = false;
    std::function<void()> m_onClick;
    std::function<void()> m_onEnter;
    std::function<void()> m_onLeave;
};

// A vertical two-colour gradient that fills its parent behind every other control.
class Gradient final : public QWidget {
    Q_OBJECT
public:
    Gradient(QWidget* parent, const QColor& top, const QColor& bottom);
    void setColors(const QColor& top, const QColor& bottom);
    QColor topColor() const { return m_top; }
    QColor bottomColor() const { return m_bottom; }
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_top;
    QColor m_bottom;
    std::function<void()> m_onClick;
};

} // namespace sealbook::platform
