// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QList>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QButtonGroup;
class QScrollBar;

namespace sealbook::platform {

// A check box whose click handler runs on every real change of its state: the user's click and
// the program's changeChecked alike. changeChecked also hands a failing handler's error to the
// calling command; Qt's setChecked would keep it back, so a CheckBox does not offer it.
class CheckBox final : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent, const QString& caption = {});
    void changeChecked(bool checked);
    void setChecked(bool) = delete;
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onClick;
};

class RadioGroup;

// An item of a RadioGroup: the arrow keys move the group's selection from it, as a click would.
class RadioItem final : public QRadioButton {
    Q_OBJECT
public:
    RadioItem(const QString& caption, RadioGroup* group, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RadioGroup* m_group;
    int m_index;
};

// A framed group of radio buttons in columns (filled column by column), with a caption (blanks
// kept). The click handler runs whenever the selection really changes to an item, by the user or
// by setItemIndex; clearing or deselecting (-1) runs nothing. The group is one stop of the tab
// order, at its selected item (the first shown one when that is scrolled out of sight); the
// arrow keys move the selection and the focus to the next item (Right, Down) or the previous
// one (Left, Up), round at the ends, and a selection moved so runs the click handler like the
// user's click.
// The rows share the group's height evenly. When they do not fit at the height a caption needs,
// the group shows as many whole rows as fit, with a scroll bar at its right for the others (the
// wheel scrolls too); the selected item's row is always brought into sight.
class RadioGroup final : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent, const QString& caption = {});

    void setCaption(const QString& caption) { setTitle(caption); }
    QString caption() const { return title(); }

    // Replaces the items; the selection stays when still in range, else goes to the last item.
    void setItems(const QStringList& items);
    QStringList items() const { return m_items; }
    // Adds one item. The items are placed anew once the event loop runs (or at the next resize),
    // so that a group filled item by item costs time in proportion to its items.
    void addItem(const QString& item);
    void clear(); // no items, no selection
    int count() const { return m_items.size(); }
    void setColumns(int columns);
    int columns() const { return m_columns; }

    int itemIndex() const { return m_index; } // -1 when nothing is selected
    void setItemIndex(int index);             // -1 deselects
    QRadioButton* button(int index) const;
    // Selects the item step places after (negative: before) the item at from, as a click on it.
    void moveSelection(int from, int step);
    // The rows in sight: the first of them and how many; all rows unless the group scrolls.
    int firstShownRow() const { return m_firstRow; }
    int shownRows() const { return m_shownRows; }
    int rows() const;
    // Scrolls the group so that its rows from row on are in sight, as far as there are rows.
    void scrollToRow(int row);

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuild();
    RadioItem* makeButton(int index);
    void schedulePlacement();
    void placeButtons();
    void showSelection();
    void updateTabStop();
    bool rowShown(int index) const;
    void bringIntoSight(int index);
    void userToggled(int index, bool on);

    QStringList m_items;
    QList<RadioItem*> m_buttons;
    QButtonGroup* m_group;
    QScrollBar* m_scrollBar;
    int m_columns = 1;
    int m_index = -1;
    int m_firstRow = 0;
    int m_shownRows = 0;
    bool m_placementPending = false;
    std::function<void()> m_onClick;
};

// A flat push button: a glyph, an optional caption beside it, and a tooltip (setToolTip).
// Space and Enter press it while it has the focus, as every desktop's push buttons do. It draws its
// own light rounded face, so that it reads the same on any background (the gradients behind the
// buttons run down to dark blue): hover lights it up, a press darkens it, and a disabled button
// greys its caption and glyph.
class FlatButton final : public QToolButton {
    Q_OBJECT
public:
    explicit FlatButton(QWidget* parent, const QString& caption = {}, const QIcon& glyph = {});
    void setCaption(const QString& caption);
    QString caption() const { return text(); }
    void setGlyph(const QIcon& glyph);
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool showsCaption() const;
    bool showsGlyph() const;

    std::function<void()> m_onClick;
};

} // namespace sealbook::platform
