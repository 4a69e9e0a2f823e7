#include "platform/Buttons.h"

#include "platform/Application.h"
#include "platform/detail/Dispatch.h"

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace sealbook::platform {

CheckBox::CheckBox(QWidget* parent, const QString& caption) : QCheckBox(caption, parent) {
    // toggled, not clicked: a change made by the program runs the handler as well.
    connect(this, &QAbstractButton::toggled, this, [this] { detail::dispatchFromQt(m_onClick); });
}

void CheckBox::setChecked(bool checked) {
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

FlatButton::FlatButton(QWidget* parent, const QString& caption, const QIcon& glyph)
    : QToolButton(parent) {
    setAutoRaise(true);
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
}

} // namespace sealbook::platform
