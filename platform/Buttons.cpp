// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Buttons.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/detail/Dispatch.h"
#include "platform/detail/FocusRing.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QWheelEvent>

namespace sealbook::platform {

CheckBox::CheckBox(QWidget* parent, const QString& caption) : QCheckBox(caption, parent) {
    // toggled, not clicked: a change made by the program runs the handler as well.
    connect(this, &QAbstractButton::toggled, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void CheckBox::changeChecked(bool checked) {
    QCheckBox::setChecked(checked);
    detail::rethrowPending();
}

namespace {

// A check box or radio button drawn by the style without its faint focus frame, and with the
// platform's ring round its box and caption instead.
void paintWithFocusRing(QAbstractButton* button, QStyleOptionButton& option,
                        QStyle::ControlElement control, QStyle::SubElement indicator,
                        QStyle::SubElement caption) {
    QStylePainter painter(button);
    const bool focused = option.state & QStyle::State_HasFocus;
    option.state &= ~QStyle::State_HasFocus;
    painter.drawControl(control, option);
    if (!focused)
        return;
    QStyle* style = button->style();
    const QRect box = style->subElementRect(indicator, &option, button);
    const QRect around =
        box.united(style->subElementRect(caption, &option, button)).adjusted(-2, -2, 2, 2);
    // A control too narrow for a ring round its caption gets it round its box, so that the
    // ring never crosses the caption.
    const bool fits = around.right() <= button->rect().right();
    const QRect ring = fits ? around : box.adjusted(-2, -2, 2, 2);
    detail::drawFocusRing(painter, ring.intersected(button->rect()));
}

} // namespace

void CheckBox::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);
    paintWithFocusRing(this, option, QStyle::CE_CheckBox, QStyle::SE_CheckBoxIndicator,
                       QStyle::SE_CheckBoxFocusRect);
}

RadioItem::RadioItem(const QString& caption, RadioGroup* group, int index)
    : QRadioButton(caption, group), m_group(group), m_index(index) {
    setAutoExclusive(false); // the group keeps the exclusivity, so that no item may be selected
}

void RadioItem::keyPressEvent(QKeyEvent* event) {
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    int step = 0;
    if (plain && (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down))
        step = 1;
    else if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up))
        step = -1;
    if (step == 0) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    event->accept();
    m_group->moveSelection(m_index, step);
}

void RadioItem::paintEvent(QPaintEvent*) {
    QStyleOptionButton option;
    initStyleOption(&option);
    paintWithFocusRing(this, option, QStyle::CE_RadioButton, QStyle::SE_RadioButtonIndicator,
                       QStyle::SE_RadioButtonFocusRect);
}

RadioGroup::RadioGroup(QWidget* parent, const QString& caption)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)),
      m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    m_group->setExclusive(false); // exclusivity is ours, so that no item may be selected
    m_scrollBar->setFocusPolicy(Qt::NoFocus); // the arrow keys scroll through the selection
    m_scrollBar->hide();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int row) {
        if (row != m_firstRow)
            placeButtons();
    });
}

void RadioGroup::setItems(const QStringList& items) {
    m_items = items;
    if (m_index >= m_items.size())
        m_index = int(m_items.size()) - 1;
    rebuild();
}

void RadioGroup::addItem(const QString& item) {
    m_items.append(item);
    m_buttons.append(makeButton(int(m_items.size()) - 1));
    // Not in sight until placed: a button shown at the top left would flash over the others. (A
    // button made in a shown group is hidden until it is shown; in a hidden group it would show
    // with the group.)
    if (!isVisible())
        m_buttons.last()->hide();
    const bool tabStop = m_buttons.size() == 1 && m_index < 0;
    m_buttons.last()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    schedulePlacement();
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

int RadioGroup::rows() const {
    return (int(m_buttons.size()) + m_columns - 1) / m_columns;
}

QRadioButton* RadioGroup::button(int index) const {
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void RadioGroup::moveSelection(int from, int step) {
    const int count = int(m_buttons.size());
    if (count == 0)
        return;
    const int next = ((from + step) % count + count) % count;
    // A hidden button takes no focus: its row comes into sight first.
    bringIntoSight(next);
    // The focus first, so that a handler that moves it elsewhere has the last word.
    m_buttons.at(next)->setFocus(Qt::TabFocusReason);
    detail::dispatchFromQt([this, next] { setItemIndex(next); });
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
    if (m_placementPending)
        placeButtons();
    bringIntoSight(m_index);
    updateTabStop();
}

// One stop of the tab order, at the selection, or at the first item in sight when the selection
// is scrolled away (a hidden button takes no focus); a click still focuses any item.
void RadioGroup::updateTabStop() {
    int tabStop = m_index >= 0 ? m_index : 0;
    if (!m_placementPending && !rowShown(tabStop) && m_shownRows > 0)
        tabStop = m_firstRow; // the first item in sight: the first column's row
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setFocusPolicy(i == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool RadioGroup::rowShown(int index) const {
    const int allRows = rows();
    if (index < 0 || allRows == 0)
        return false;
    const int row = index % allRows;
    return row >= m_firstRow && row < m_firstRow + m_shownRows;
}

void RadioGroup::bringIntoSight(int index) {
    if (index < 0 || index >= m_buttons.size() || rowShown(index) || m_shownRows == 0)
        return;
    const int row = index % rows();
    scrollToRow(row < m_firstRow ? row : row - m_shownRows + 1);
}

void RadioGroup::scrollToRow(int row) {
    if (m_placementPending)
        placeButtons();
    m_scrollBar->setValue(row); // placed anew through valueChanged when the row changes
}

RadioItem* RadioGroup::makeButton(int index) {
    auto* button = new RadioItem(m_items.at(index), this, index);
    m_group->addButton(button, index);
    connect(button, &QAbstractButton::toggled, this,
            [this, index](bool on) { userToggled(index, on); });
    return button;
}

void RadioGroup::rebuild() {
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_buttons.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_buttons.append(makeButton(i));
    m_firstRow = 0;
    m_scrollBar->setValue(0);
    placeButtons();
    showSelection();
}

void RadioGroup::schedulePlacement() {
    if (m_placementPending)
        return;
    m_placementPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void RadioGroup::placeButtons() {
    m_placementPending = false;
    QRect area = contentsRect();
    const int count = int(m_buttons.size());
    const int allRows = rows();
    // A caption stays readable down to the height of its text or of the button's indicator,
    // whichever is the taller; below that the rows scroll instead of being squeezed.
    const int readable =
        qMax(fontMetrics().height(), style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight));
    int shown = allRows;
    if (allRows > 1 && area.height() / allRows < readable)
        shown = qBound(1, area.height() / qMax(1, readable), allRows);
    {
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setRange(0, allRows - shown);
        m_scrollBar->setPageStep(qMax(1, shown));
        m_scrollBar->setSingleStep(1);
    }
    m_firstRow = m_scrollBar->value();
    m_shownRows = shown;
    if (shown < allRows) {
        const int barWidth = m_scrollBar->sizeHint().width();
        m_scrollBar->setGeometry(area.right() + 1 - barWidth, area.top(), barWidth, area.height());
        m_scrollBar->show();
        area.setRight(area.right() - barWidth);
    } else {
        m_scrollBar->hide();
    }
    if (count == 0)
        return;

    // Filled column by column; the rows in sight share the height evenly, as the classic group
    // does.
    const int columnWidth = area.width() / m_columns;
    const int rowHeight = shown > 0 ? qMax(0, area.height()) / shown : 0;
    const int height = qMin(rowHeight, m_buttons.constFirst()->sizeHint().height());
    for (int i = 0; i < count; ++i) {
        const int column = i / allRows;
        const int row = i % allRows - m_firstRow;
        RadioItem* button = m_buttons.at(i);
        // Shown or hidden only when that changes: hiding a button of a shown group posts an
        // event to the group, and Qt looks through every posted event for one to merge it with,
        // so thousands of needless hides would take time with the square of their number.
        if (row >= 0 && row < shown) {
            button->setGeometry(area.left() + 8 + column * columnWidth,
                                area.top() + row * rowHeight + (rowHeight - height) / 2,
                                qMax(0, columnWidth - 8), height);
            if (button->isHidden())
                button->show();
        } else if (button->isVisibleTo(this)) {
            button->hide();
        }
    }
    updateTabStop();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    placeButtons();
}

void RadioGroup::wheelEvent(QWheelEvent* event) {
    if (m_scrollBar->isHidden()) {
        QGroupBox::wheelEvent(event);
        return;
    }
    QCoreApplication::sendEvent(m_scrollBar, event);
}

bool RadioGroup::event(QEvent* event) {
    const bool result = QGroupBox::event(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange ||
        (event->type() == QEvent::LayoutRequest && m_placementPending))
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

void FlatButton::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || modifiers != Qt::NoModifier) {
        QToolButton::keyPressEvent(event);
        return;
    }
    // Taken, so that Enter on a button never reaches the window as well (where it may mean
    // "OK"); a held key presses once.
    event->accept();
    if (!event->isAutoRepeat())
        click();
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
    fill.setColorAt(0, schemeColor(face.top, QPalette::Button));
    fill.setColorAt(1, schemeColor(face.bottom, QPalette::Button));
    painter.setPen(QPen(schemeColor(face.border, QPalette::ButtonText), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(outline, kRadius, kRadius);
    if (hot) {
        painter.setPen(QPen(schemeColor(kHotGlow, QPalette::ButtonText), 1));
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
        painter.setPen(schemeColor(enabled ? kCaption : kDisabledCaption, QPalette::ButtonText));
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
            shown);
    }
    if (hasFocus())
        detail::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1);
}

} // namespace sealbook::platform
