// SPDX-License-Identifier: GPL-3.0-or-later
// What the program puts on the clipboard keeps out of clipboard managers' history: it carries the
// mark they read for a secret, beside the text. (Whether it is taken away at the end, and the
// primary selection, need the X server's selections: the end-to-end test covers them.)

#include "platform/Services.h"
#include "platform/TestSeams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtTest>

class ClipboardPrivacyTest final : public QObject {
    Q_OBJECT

private slots:
    void copiedTextIsMarkedSecret() {
        sealbook::platform::fakes::uninstall();
        sealbook::platform::setClipboardText(QStringLiteral("riga riservata"));
        const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("riga riservata"));
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")),
                 QByteArrayLiteral("secret"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("riga riservata"));
    }
};

QTEST_MAIN(ClipboardPrivacyTest)
#include "clipboard_privacy_test.moc"
