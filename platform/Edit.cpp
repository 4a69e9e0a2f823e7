// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Edit.h"

#include "platform/Appearance.h"
#include "platform/Application.h"
#include "platform/Services.h"
#include "platform/detail/Dispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>
#include <climits>

namespace sealbook::platform {

namespace {

// Qt draws the password mask with the style's character; the windows want a chosen one.
class MaskStyle final : public QProxyStyle {
public:
    explicit MaskStyle(QChar mask) : m_mask(mask) {}

    // Every other hint goes on to the proxied style, so the edit keeps its usual look.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return m_mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QChar m_mask;
};

} // namespace

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    // A handler's error must not unwind through Qt's signal code, so dispatchFromQt runs the
    // handler.
    connect(this, &QLineEdit::textChanged, this, [this] { detail::dispatchFromQt(m_onChange); });
}

// setText emits textChanged before it returns, so the handler has already run when rethrowPending
// raises its error here. Setting the text already shown emits nothing, and the handler does not
// run.
void Edit::changeText(const QString& text) {
    QLineEdit::setText(text);
    detail::rethrowPending();
}

void Edit::setPasswordChar(QChar mask) {
    m_mask = mask;
    if (mask.isNull()) {
        setEchoMode(QLineEdit::Normal);
        return;
    }
    auto* style = new MaskStyle(mask);
    // setStyle does not take ownership; as a child, the style is deleted with the edit.
    style->setParent(this);
    setStyle(style);
    setEchoMode(QLineEdit::Password);
}

void Edit::setColor(const QColor& color) {
    setDesignColor(this, QPalette::Base, color);
}

QColor Edit::color() const {
    return designColor(this, QPalette::Base);
}

void Edit::keyPressEvent(QKeyEvent* event) {
    if (m_onKeyDown) {
        // The handler gets a copy of the key. Only a change to 0 counts: after any other value the
        // base class still handles the original event.
        int key = event->key();
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        QPointer<Edit> self(this);
        detail::dispatchFromQt([&] { m_onKeyDown(key, modifiers); });
        // The handler may have deleted this edit, so no member may be touched before this check.
        if (!self)
            return;
        if (key == 0) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

// The label is the edit's sibling, since a child would be clipped to the edit's own rectangle.
// Both thus share the parent's coordinates, which placeLabel relies on.
LabeledEdit::LabeledEdit(QWidget* parent, const QString& labelCaption)
    : Edit(parent), m_label(new QLabel(labelCaption, parent)) {
    m_label->setTextFormat(Qt::PlainText);
    m_label->setBuddy(this);
    placeLabel();
}

QLabel* LabeledEdit::label() const {
    // A hidden edit gets its move events only when shown: place the label now.
    const_cast<LabeledEdit*>(this)->placeLabel();
    return m_label;
}

void LabeledEdit::placeLabel() {
    const QSize hint = m_label->sizeHint();
    // For an edit at y 40 and a hint 17 high, the label's top is 40 - 17 - 3 = 20.
    m_label->setGeometry(x(), y() - hint.height() - 3, hint.width(), hint.height());
}

void LabeledEdit::moveEvent(QMoveEvent* event) {
    Edit::moveEvent(event);
    placeLabel();
}

void LabeledEdit::resizeEvent(QResizeEvent* event) {
    Edit::resizeEvent(event);
    placeLabel();
}

void LabeledEdit::showEvent(QShowEvent* event) {
    Edit::showEvent(event);
    placeLabel();
    m_label->setVisible(true);
}

void LabeledEdit::hideEvent(QHideEvent* event) {
    Edit::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising, and leaves the label as
    // it is.
    if (!event->spontaneous())
        m_label->setVisible(false);
}

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    // Replaces QSpinBox's own default range of 0 to 99.
    setLimits(0, 0);
    setSingleStep(1);
}

void SpinEdit::setLimits(int minimum, int maximum) {
    if (minimum == 0 && maximum == 0)
        setRange(INT_MIN, INT_MAX);
    else
        setRange(minimum, maximum);
}

int SpinEdit::number() const {
    return valueFromText(cleanText());
}

void SpinEdit::setNumber(int value) {
    // Qt clamps to the limits: with 1 to 10, a value of 50 becomes 10.
    QSpinBox::setValue(value);
}

namespace {

// Digits, signs and the locale's decimal separator: what a spin box lets the user type.
bool spinAccepts(QStringView text) {
    const QString separator = QLocale().decimalPoint();
    // Empty text passes too, so the box can be cleared.
    return std::all_of(text.begin(), text.end(), [&](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
               c == QLatin1Char('-') || separator.contains(c);
    });
}

} // namespace

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        beep();
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    // Keys without printable text, such as arrows and Backspace, pass, as do Ctrl and Alt chords.
    if (!command && !text.isEmpty() && text.at(0).isPrint() && !spinAccepts(text)) {
        beep();
        event->accept();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

// Pasted text bypasses the key filter and is checked here, by its characters alone and not against
// the limits.
QValidator::State SpinEdit::validate(QString& text, int&) const {
    // Whatever the keys let through stays as typed; what is not an integer reads 0.
    return spinAccepts(text) ? QValidator::Acceptable : QValidator::Invalid;
}

// "-5" gives -5; "1-2", empty text and the overflowing "3000000000" give 0.
int SpinEdit::valueFromText(const QString& text) const {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

QString SpinEdit::textFromValue(int value) const {
    // Plain digits with an ASCII minus: the text is read back as typed.
    return QString::number(value);
}

void SpinEdit::fixup(QString&) const {}

} // namespace sealbook::platform
