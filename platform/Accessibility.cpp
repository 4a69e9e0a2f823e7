// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Accessibility.h"

#include "platform/Buttons.h"
#include "platform/Edit.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Panel.h"

#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

namespace sealbook::platform {

namespace {

const char* const ValueLabelProperty = "sealbookValueLabel";
const char* const AnnouncementProperty = "sealbookAnnouncement";

bool canAct(const QWidget* control) {
    return control->isVisible() && control->isEnabled();
}

QString nameOr(const QWidget* control, const QString& fallback) {
    const QString name = control->accessibleName();
    return name.isEmpty() ? fallback : name;
}

// A control a screen reader can press: the press action comes first and does what the user's
// click does, while the control is shown and enabled.
class PressableAccessible : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (offersPress())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (canAct(widget()))
            press();
    }

protected:
    virtual bool offersPress() const { return true; }
    virtual void press() = 0;
};

class FormAccessible final : public QAccessibleWidget {
public:
    explicit FormAccessible(Form* form) : QAccessibleWidget(form, QAccessible::Dialog) {}

    QAccessible::Role role() const override {
        // Qt's bridge to the desktop calls a Border a frame, which is what a screen reader
        // expects of an application's main window (a Window would be a bare "window").
        return widget() == Form::mainForm() ? QAccessible::Border : QAccessible::Dialog;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (static_cast<const Form*>(widget())->isModalShowing())
            state.modal = true;
        return state;
    }
};

// A radio group keeps its items' exclusivity itself, so Qt would see check boxes.
class RadioItemAccessible final : public PressableAccessible {
public:
    explicit RadioItemAccessible(RadioItem* item)
        : PressableAccessible(item, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return nameOr(widget(), item()->text());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = item()->isChecked();
        return state;
    }

private:
    // A press selects the item, as the user's click does; the selected item stays selected.
    void press() override {
        if (!item()->isChecked())
            item()->click();
    }
    RadioItem* item() const { return static_cast<RadioItem*>(widget()); }
};

class LinkAccessible final : public PressableAccessible {
public:
    explicit LinkAccessible(LinkLabel* link) : PressableAccessible(link, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return nameOr(widget(), link()->text());
        if (t == QAccessible::Accelerator)
            return link()->shortcutKey().toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction() && !link()->shortcutKey().isEmpty())
            return {link()->shortcutKey().toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    void press() override { link()->pressFromKeyboard(); }
    LinkLabel* link() const { return static_cast<LinkLabel*>(widget()); }
};

class ValueLabelAccessible final : public PressableAccessible, public QAccessibleValueInterface {
public:
    explicit ValueLabelAccessible(Label* label)
        : PressableAccessible(label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return label()->text();
        return QAccessibleWidget::text(t); // the name is the accessible name
    }

    QVariant currentValue() const override {
        bool ok = false;
        const int value = label()->text().toInt(&ok);
        return ok ? QVariant(value) : QVariant();
    }
    void setCurrentValue(const QVariant&) override {} // shown, not edited
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }

private:
    // A click on the label may mean something (restarting a countdown): a press does the same.
    bool offersPress() const override { return label()->hasOnClick(); }
    void press() override { label()->click(); }
    Label* label() const { return static_cast<Label*>(widget()); }
};

// A picture that opens something when clicked is a link a screen reader can press; the others
// are images.
class PictureAccessible final : public PressableAccessible {
public:
    explicit PictureAccessible(Picture* picture)
        : PressableAccessible(picture, QAccessible::Graphic) {}

    QAccessible::Role role() const override {
        return picture()->hasOnClick() ? QAccessible::Link : QAccessible::Graphic;
    }

private:
    bool offersPress() const override { return picture()->hasOnClick(); }
    void press() override { picture()->click(); }
    Picture* picture() const { return static_cast<Picture*>(widget()); }
};

// What an edit that hides its text shows in place of these characters: its mask, one for every
// character, or nothing at all.
QString maskedText(const QLineEdit* edit, const QString& text) {
    if (edit->echoMode() == QLineEdit::NoEcho)
        return {};
    const auto mask = static_cast<char16_t>(
        edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    return QString(text.size(), QChar(mask));
}

bool hidesText(const QLineEdit* edit) {
    return edit->echoMode() != QLineEdit::Normal;
}

// A single-line edit. While it shows a mask for a password, assistive technology gets the mask
// too, wherever it looks (the text, the characters around an offset, the value), as it does from
// the desktop's own password entries; the role stays "password text". Qt's own answer for a
// password is no text at all, which a screen reader then fills in from the events, and those
// carry the real characters (see maskPasswords).
class EditAccessible final : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(Edit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.passwordEdit = hidesText(edit());
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return shownText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override {
        if (t == QAccessible::Value)
            replaceAll(text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // ---- Text ----

    QString text(int startOffset, int endOffset) const override {
        const QString shown = shownText();
        startOffset = std::clamp(startOffset, 0, int(shown.size()));
        endOffset = std::clamp(endOffset, startOffset, int(shown.size()));
        return shown.mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(shownText().size()); }

    int cursorPosition() const override {
        return std::min(edit()->cursorPosition(), characterCount());
    }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        return QAccessibleTextInterface::textBeforeOffset(atCursor(offset), boundaryType,
                                                          startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        return QAccessibleTextInterface::textAfterOffset(atCursor(offset), boundaryType,
                                                         startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        return QAccessibleTextInterface::textAtOffset(atCursor(offset), boundaryType, startOffset,
                                                      endOffset);
    }

    // Where a character is drawn, in screen coordinates: measured from the caret, whose place Qt
    // knows, along the text as it is shown (the mask, for a password).
    QRect characterRect(int offset) const override {
        const QString shown = shownText();
        if (offset < 0 || offset >= shown.size())
            return {};
        // Qt's caret rectangle is centred on the caret.
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int caretX = caret.x() + caret.width() / 2;
        const QFontMetricsF metrics(edit()->font());
        const qreal x = caretX + metrics.horizontalAdvance(shown.left(offset)) -
                        metrics.horizontalAdvance(shown.left(cursorPosition()));
        const QRectF local(x, caret.y(), metrics.horizontalAdvance(shown.at(offset)),
                           caret.height());
        return QRect(edit()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
    }

    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = edit()->mapFromGlobal(point);
        if (!edit()->rect().contains(local))
            return -1;
        return std::min(edit()->cursorPositionAt(local), characterCount());
    }

    void scrollToSubstring(int startIndex, int endIndex) override {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // A single-line edit has one run of text, with the edit's own font.
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        const int count = characterCount();
        *startOffset = offset < 0 || offset > count ? -1 : 0;
        *endOffset = offset < 0 || offset > count ? -1 : count;
        return {};
    }

    // ---- Editable text ----

    void deleteText(int startOffset, int endOffset) override {
        const auto [start, end] = clampedRange(startOffset, endOffset);
        replaceAll(edit()->text().remove(start, end - start));
    }
    void insertText(int offset, const QString& text) override {
        const auto [start, end] = clampedRange(offset, offset);
        replaceAll(edit()->text().insert(start, text));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        const auto [start, end] = clampedRange(startOffset, endOffset);
        replaceAll(edit()->text().replace(start, end - start, text));
    }

private:
    Edit* edit() const { return static_cast<Edit*>(widget()); }

    QString shownText() const {
        return hidesText(edit()) ? maskedText(edit(), edit()->text()) : edit()->text();
    }

    int atCursor(int offset) const { return offset == -2 ? cursorPosition() : offset; }

    std::pair<int, int> clampedRange(int startOffset, int endOffset) const {
        const int size = int(edit()->text().size());
        const int start = std::clamp(startOffset, 0, size);
        return {start, std::clamp(endOffset, start, size)};
    }

    // The edit's own setText: the change runs OnChange as the user's typing does.
    void replaceAll(const QString& text) { static_cast<QLineEdit*>(edit())->setText(text); }
};

// A notice for a screen reader to speak at once, wherever the focus is: desktop screen readers
// speak a notification as it shows. Qt's own event for a changed description reaches them
// without the text (the bridge sends the object instead), so they say nothing.
class AnnouncementAccessible final : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification) {}
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* form = qobject_cast<Form*>(object))
        return new FormAccessible(form);
    if (auto* item = qobject_cast<RadioItem*>(object))
        return new RadioItemAccessible(item);
    if (auto* link = qobject_cast<LinkLabel*>(object))
        return new LinkAccessible(link);
    if (auto* label = qobject_cast<Label*>(object)) {
        if (label->property(ValueLabelProperty).toBool())
            return new ValueLabelAccessible(label);
        return nullptr; // Qt's own label
    }
    if (auto* picture = qobject_cast<Picture*>(object))
        return new PictureAccessible(picture);
    if (auto* panel = qobject_cast<Panel*>(object))
        return new QAccessibleWidget(panel, QAccessible::Pane);
    if (auto* edit = qobject_cast<Edit*>(object))
        return new EditAccessible(edit);
    if (object->property(AnnouncementProperty).toBool())
        return new AnnouncementAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

QAccessible::UpdateHandler s_nextHandler = nullptr;
void maskPasswords(QAccessibleEvent* event);

void passOn(QAccessibleEvent* event) {
    if (s_nextHandler) {
        s_nextHandler(event);
        return;
    }
    // Qt hands an event to the desktop itself only while no handler is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&maskPasswords);
}

// Qt's edit reports every change of its text with the characters inserted and removed, a
// password's too: to anything that listens on the desktop's accessibility bus, and a screen
// reader reads them aloud. Here they become the mask the edit shows.
void maskPasswords(QAccessibleEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(event->object());
    if (!edit || !hidesText(edit)) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(edit, e->changePosition(),
                                          maskedText(edit, e->textInserted()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(edit, e->changePosition(),
                                          maskedText(edit, e->textRemoved()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(edit, e->changePosition(),
                                          maskedText(edit, e->textRemoved()),
                                          maskedText(edit, e->textInserted()));
        masked.setCursorPosition(e->cursorPosition());
        passOn(&masked);
        return;
    }
    default:
        passOn(event);
    }
}

// The window's notification: hidden, and shown again for every notice, since the showing is
// what a screen reader speaks. It takes no room and draws nothing.
QWidget* announcementOf(QWidget* control, bool create) {
    QWidget* window = control->window();
    const auto name = QStringLiteral("sealbook_announcement");
    auto* announcement = window->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!announcement && create) {
        announcement = new QWidget(window);
        announcement->setObjectName(name);
        announcement->setProperty(AnnouncementProperty, true);
        announcement->setAttribute(Qt::WA_TransparentForMouseEvents);
        announcement->setFocusPolicy(Qt::NoFocus);
        announcement->setGeometry(0, 0, 0, 0);
        announcement->hide();
    }
    return announcement;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&accessibleFor);
    s_nextHandler = QAccessible::installUpdateHandler(&maskPasswords);
}

void setValueLabel(Label* label, const QString& name) {
    label->setProperty(ValueLabelProperty, true);
    // With a name of its own, the label no longer reports every new text as a new name.
    label->setAccessibleName(name);
}

void setAccessibleNotice(QWidget* control, const QString& notice) {
    if (notice.isEmpty() && control->accessibleDescription().isEmpty())
        return; // nothing to take away, nothing to tell
    // Qt sends the event with every description it is given, an unchanged one too: the same
    // mistake made twice is told twice (the end-to-end test counts them).
    control->setAccessibleDescription(notice);
    if (QWidget* announcement = announcementOf(control, !notice.isEmpty())) {
        announcement->hide();
        announcement->setAccessibleName(notice);
        if (!notice.isEmpty())
            announcement->show();
    }
}

} // namespace sealbook::platform
