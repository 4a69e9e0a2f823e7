#include "platform/Buttons.h"

#include "platform/Application.h"
#include "platform/detail/Dispatch.h"

#include <QButtonGroup>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace sealbook::platform {

CheckBox::CheckBox(QWidget* parent, const QString& caption) : QCheckBox(caption, parent) {
    // toggled, not clicked: a change made by the program runs the handler as well.
    connect(this, &QAbstractButton::toggled, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void CheckBox::changeChecked(bool checked) {
    QCheckBox::setChecked(checked);
    detail::rethrowPending();
}

RadioGroup::RadioGroup(QWidget* parent, const QString& caption)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    m_group->setExclusive(false); // exclusivity is ours, so that no item may be selected
}

void RadioGroup::setItems(const QStringList& items) {
    m_items = items;
    if (m_index >= m_items.size())
        m_index = int(m_items.size()) - 1;
    rebuild();
}

void RadioGroup::addItem(const QString& item) {
    m_items.append(item);
    rebuild();
}

void RadioGroup::clear() {
    m_items.clear();
    m_index = -1;
    rebuild();
}

void RadioGroup::setColumns(int columns) {
    m_columns = qMax(1, columns);
    placeButtons();
}

QRadioButton* RadioGroup::button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void RadioGroup::setItemIndex(int index) {
    if (index < -1 || index >= m_items.size())
        index = -1;
    if (index == m_index)
        return;
    m_index = index;
    showSelection();
    if (index >= 0)
        dispatch(m_onClick);
}

void RadioGroup::userToggled(int index, bool on) {
    if (!on) {
        // A radio button cannot be unchecked by a click; keep showing the selection.
        showSelection();
        return;
    }
    detail::dispatchFromQt([this, index] { setItemIndex(index); });
}

void RadioGroup::showSelection() {
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSignalBlocker blocker(m_buttons.at(i));
        m_buttons.at(i)->setChecked(i == m_index);
    }
}

void RadioGroup::rebuild() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(m_items.at(i), this);
        button->setAutoExclusive(false);
        m_group->addButton(button, i);
        connect(button, &QAbstractButton::toggled, this,
                [this, i](bool on) { userToggled(i, on); });
        button->show();
        m_buttons.append(button);
    }
    showSelection();
    placeButtons();
}

void RadioGroup::placeButtons() {
    if (m_buttons.isEmpty())
        return;
    // Filled column by column; rows share the height evenly, as the classic group does.
    const QRect area = contentsRect();
    const int count = int(m_buttons.size());
    const int rows = (count + m_columns - 1) / m_columns;
    const int columnWidth = area.width() / m_columns;
    const int rowHeight = rows > 0 ? area.height() / rows : 0;
    for (int i = 0; i < count; ++i) {
        const int column = i / rows;
        const int row = i % rows;
        QRadioButton* button = m_buttons.at(i);
        const int height = qMin(rowHeight, button->sizeHint().height());
        button->setGeometry(area.left() + 8 + column * columnWidth,
                            area.top() + row * rowHeight + (rowHeight - height) / 2,
                            qMax(0, columnWidth - 8), height);
    }
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeButtons();
}

bool RadioGroup::event(QEvent* event) {
    const bool result = QGroupBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange)
        placeButtons();
    return result;
}

namespace {

// The flat button's face in each of its states: a light vertical gradient inside a 1-pixel
// rounded border.
struct Face {
    QColor top;
    QColor bottom;
    QColor border;
};

const Face kNormalFace{QColor(255, 255, 255), QColor(220, 230, 242), QColor(127, 157, 185)};
const Face kHotFace{QColor(255, 255, 255), QColor(236, 244, 253), QColor(75, 126, 176)};
const Face kPressedFace{QColor(201, 214, 230), QColor(228, 235, 244), QColor(84, 115, 150)};
const Face kDisabledFace{QColor(246, 247, 249), QColor(229, 233, 238), QColor(170, 181, 193)};
const QColor kHotGlow(248, 179, 48, 150); // the inner ring of the button under the mouse
const QColor kCaption(24, 32, 48);
const QColor kDisabledCaption(150, 158, 168);

constexpr int kGlyphSize = 16;
constexpr int kGap = 4;    // between glyph and caption
constexpr int kMargin = 5; // inside the border, left and right
constexpr int kTightMargin = 2;
constexpr qreal kRadius = 3;

} // namespace

FlatButton::FlatButton(QWidget* parent, const QString& caption, const QIcon& glyph)
    : QToolButton(parent) {
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover); // repaint when the mouse comes and goes
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setGlyph(glyph);
    setCaption(caption);
    connect(this, &QAbstractButton::clicked, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void FlatButton::setCaption(const QString& caption) {
    setText(caption);
    setToolButtonStyle(caption.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void FlatButton::setGlyph(const QIcon& glyph) {
    setIcon(glyph);
    setIconSize(QSize(kGlyphSize, kGlyphSize));
}

bool FlatButton::showsCaption() const {
    return toolButtonStyle() != Qt::ToolButtonIconOnly && !text().isEmpty();
}

bool FlatButton::showsGlyph() const {
    return !icon().isNull();
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int width = 2 * kMargin;
    if (showsGlyph())
        width += kGlyphSize;
    if (showsCaption())
        width += metrics.size(Qt::TextShowMnemonic, text()).width();
    if (showsGlyph() && showsCaption())
        width += kGap;
    return {qMax(width, kGlyphSize + 2 * kMargin), qMax(kGlyphSize, metrics.height()) + 9};
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool enabled = isEnabled();
    const bool pressed = enabled && (isDown() || isChecked());
    const bool hot = enabled && !pressed && underMouse();
    const Face& face = !enabled  ? kDisabledFace
                       : pressed ? kPressedFace
                       : hot     ? kHotFace
                                 : kNormalFace;

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(outline.topLeft(), outline.bottomLeft());
    fill.setColorAt(0, face.top);
    fill.setColorAt(1, face.bottom);
    painter.setPen(QPen(face.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, kRadius, kRadius);
    if (hot) {
        painter.setPen(QPen(kHotGlow, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(outline.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Glyph and caption side by side, centred together; a caption too long for the usual
    // margins takes the tight ones before it is cut short.
    const QFontMetrics metrics = fontMetrics();
    const bool glyph = showsGlyph();
    const bool caption = showsCaption();
    const int glyphWidth = glyph ? kGlyphSize : 0;
    const int gap = glyph && caption ? kGap : 0;
    QString shown = caption ? text() : QString();
    int textWidth = caption ? metrics.size(Qt::TextShowMnemonic, shown).width() : 0;
    int margin = kMargin;
    if (glyphWidth + gap + textWidth > width() - 2 * margin)
        margin = kTightMargin;
    const int room = qMax(0, width() - 2 * margin - glyphWidth - gap);
    if (textWidth > room) {
        shown = metrics.elidedText(shown, Qt::ElideRight, room, Qt::TextShowMnemonic);
        textWidth = metrics.size(Qt::TextShowMnemonic, shown).width();
    }
    const int content = glyphWidth + gap + textWidth;
    int left = margin + qMax(0, (width() - 2 * margin - content) / 2);
    const int shift = pressed ? 1 : 0; // the face seems to go in
    left += shift;

    if (glyph) {
        const QRect glyphRect(left, (height() - kGlyphSize) / 2 + shift, kGlyphSize, kGlyphSize);
        icon().paint(&painter, glyphRect, Qt::AlignCenter,
                     enabled ? QIcon::Normal : QIcon::Disabled,
                     isChecked() ? QIcon::On : QIcon::Off);
    }
    if (caption) {
        const QRect textRect(left + glyphWidth + gap, shift, textWidth, height());
        painter.setPen(enabled ? kCaption : kDisabledCaption);
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
            shown);
    }
    if (hasFocus()) {
        QPen dotted(face.border.darker(130), 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

} // namespace sealbook::platform
