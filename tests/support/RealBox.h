// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The real message box, met as a user meets it: once its own loop runs, what it shows is read
// and a key answers it. For the tests of the boxes themselves; every other test answers boxes
// through platform::fakes::answerNextMessage.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

namespace sealbook::testing {

// What a real message box showed.
struct ShownBox {
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QMessageBox::StandardButtons buttons; // every button's standard role
    QStringList buttonTexts;              // sorted
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString defaultText;
};

// Reads the next modal message box into seen and presses key in it. Call it before the code
// that opens the box; context bounds the wait to the test object's life.
inline void answerRealBox(QObject* context, Qt::Key key, ShownBox& seen) {
    QTimer::singleShot(0, context, [key, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return; // seen.shown stays false, and the test says so
        seen.shown = true;
        seen.icon = box->icon();
        seen.caption = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons |= box->standardButton(b);
            seen.buttonTexts << b->text();
        }
        seen.buttonTexts.sort();
        if (QPushButton* d = box->defaultButton()) {
            seen.defaultButton = box->standardButton(d);
            seen.defaultText = d->text();
        }
        QTest::keyClick(box, key);
    });
}

} // namespace sealbook::testing
