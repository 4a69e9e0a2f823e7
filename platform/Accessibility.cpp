#include "platform/Accessibility.h"

#include "platform/Buttons.h"
#include "platform/Form.h"
#include "platform/Graphics.h"
#include "platform/Labels.h"
#include "platform/Panel.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace sealbook::platform {

namespace {

const char* const ValueLabelProperty = "sealbookValueLabel";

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
    void press() override { link()->click(); }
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
    return nullptr;
}

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&accessibleFor);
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
}

} // namespace sealbook::platform
