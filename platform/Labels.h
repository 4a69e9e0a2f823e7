#pragma once

#include <QLabel>

#include <functional>

namespace sealbook::platform {

// A plain-text label (no rich text, no mnemonics); transparent, so it shows its parent's
// background. Caption: setText/text.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent, const QString& caption = {});
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onClick;
};

// A label that acts as a link: Tahoma 11 pixels, navy, underlined, hand cursor.
class LinkLabel final : public Label {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent, const QString& caption = {});
};

} // namespace sealbook::platform
