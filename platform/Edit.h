// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLineEdit>
#include <QSpinBox>

#include <functional>

class QLabel;

namespace sealbook::platform {

// A single-line edit. OnChange runs after every change of the text, by the user or by the
// program. changeText also hands a failing handler's error to the calling command; Qt's setText
// would keep it back, so an Edit does not offer it.
class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent);

    void changeText(const QString& text);
    void setText(const QString&) = delete;
    // Shows every character as this one (e.g. '*'); a null QChar shows the text.
    void setPasswordChar(QChar mask);
    QChar passwordChar() const { return m_mask; }
    void setColor(const QColor& color);
    QColor color() const;

    void setOnChange(std::function<void()> handler) { m_onChange = std::move(handler); }
    // OnKeyDown: before the edit handles the key; set key to 0 to swallow it.
    void setOnKeyDown(std::function<void(int& key, Qt::KeyboardModifiers modifiers)> handler) {
        m_onKeyDown = std::move(handler);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QChar m_mask;
    std::function<void()> m_onChange;
    std::function<void(int&, Qt::KeyboardModifiers)> m_onKeyDown;
};

// An edit with its label 3 pixels above it; the label follows the edit's place and visibility.
class LabeledEdit final : public Edit {
    Q_OBJECT
public:
    LabeledEdit(QWidget* parent, const QString& labelCaption);
    QLabel* label() const; // placed above the edit's present geometry

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeLabel();
    QLabel* m_label;
};

// An integer spin box. Limits 0 and 0 (the default) mean no limit: any 32-bit integer. Arrows
// and Up/Down add or subtract 1. Typed characters other than digits, + - and the locale's
// decimal separator are refused with a beep, and so is Enter. number() reads the text as an
// integer; a text that is not one (empty, or holding the separator) reads 0. Qt's value() is the
// last text that was valid, so a SpinEdit offers neither it nor its setValue.
class SpinEdit final : public QSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent);

    void setLimits(int minimum, int maximum);
    int number() const;
    void setNumber(int value);
    int value() const = delete;
    void setValue(int) = delete;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QValidator::State validate(QString& text, int& pos) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString& text) const override;
};

} // namespace sealbook::platform
