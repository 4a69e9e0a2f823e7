// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QFrame>
#include <QGroupBox>

#include <functional>

namespace sealbook::platform {

// A container with a background colour and an optional raised bevel. Children sit at absolute
// positions; use setAlign / setAnchors (Layout.h) for the ones that follow its size.
class Panel final : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent);
    void setColor(const QColor& color);
    QColor color() const;
    void setBevel(bool raised);
    bool bevel() const { return frameShape() != QFrame::NoFrame; }
};

// A framed container with a caption (blanks kept).
class GroupBox final : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent, const QString& caption = {});
    void setCaption(const QString& caption) { setTitle(caption); }
    QString caption() const { return title(); }
};

// A 6-pixel bar that changes the height of a bottom-aligned control by dragging, with the
// vertical-resize cursor. Align it to the bottom just after the control it resizes.
class Splitter final : public QWidget {
    Q_OBJECT
public:
    explicit Splitter(QWidget* parent);
    void setControl(QWidget* resized) { m_control = resized; }
    QWidget* control() const { return m_control; }
    // Moves the bar by dy pixels (negative: up), as a drag does.
    void dragBy(int dy);
    // OnMoved: after a drag changed the height.
    void setOnMoved(std::function<void()> handler) { m_onMoved = std::move(handler); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_control = nullptr;
    // Neither the resized control nor the space left above it gets smaller than this.
    static constexpr int kMinSize = 30;
    bool m_dragging = false;
    int m_startY = 0;
    int m_startHeight = 0;
    std::function<void()> m_onMoved;
};

} // namespace sealbook::platform
