// SPDX-License-Identifier: GPL-3.0-or-later
// The question with several ways on, the information box, and the file watch: the pieces of the
// platform that notes shared between machines rely on.

#include "platform/FileWatch.h"
#include "platform/Services.h"
#include "platform/TestSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace sealbook::platform;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class ChoiceAndWatchTest : public QObject {
    Q_OBJECT
private slots:
    void init() { setApplicationTitle(QStringLiteral("Seal Book")); }

    void realChoiceQuestion_data() {
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("chosen");
        QTest::newRow("Enter takes the default") << int(Qt::Key_Enter) << 0;
        QTest::newRow("S takes the second way") << int(Qt::Key_S) << 1;
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << -1;
        QTest::newRow("A is Annulla") << int(Qt::Key_A) << -1;
    }
    void realChoiceQuestion() {
        QFETCH(int, press);
        QFETCH(int, chosen);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption;
        QStringList texts;
        QString defaultText;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            defaultText = box->defaultButton()->text();
            QTest::keyClick(box, Qt::Key(press));
        });
        QCOMPARE(askChoice(QStringLiteral("Unire?"),
                           {QStringLiteral("&Unisci"), QStringLiteral("&Sostituisci")}, 0),
                 chosen);
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(caption, QStringLiteral("Seal Book"));
        texts.sort();
        QCOMPARE(texts, (QStringList{"&Annulla", "&Sostituisci", "&Unisci"}));
        QCOMPARE(defaultText, QStringLiteral("&Unisci"));
    }

    // Tests answer it at a button by its caption, or take its default.
    void choiceAnsweredFromTheQueue() {
        fakes::install();
        fakes::answerNextMessage(QStringLiteral("Sostituisci"));
        fakes::answerNextMessage(fakes::Answer::Default);
        fakes::answerNextMessage(fakes::Answer::Close);
        const QStringList ways{QStringLiteral("&Unisci"), QStringLiteral("&Sostituisci")};
        QCOMPARE(askChoice(QStringLiteral("a"), ways, 0), 1);
        QCOMPARE(askChoice(QStringLiteral("b"), ways, 1), 1);
        QCOMPARE(askChoice(QStringLiteral("c"), ways, 0), -1);
        QCOMPARE(fakes::record().messages.size(), 3);
        fakes::uninstall();
    }

    void realInformationBox() {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            icon = box->icon();
            text = box->text();
            QTest::keyClick(box, Qt::Key_Enter);
        });
        showInformation(QStringLiteral("Salvati."));
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(text, QStringLiteral("Salvati."));
    }

    // Every way another program puts a new version in place, and its removal, reaches the
    // handler as one event; nothing does once the watch stopped.
    void fileWatchSeesEveryWayOfChange() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString notes = dir.filePath(QStringLiteral("Vuvuzir.dat"));
        writeBytes(notes, "prima");
        FileWatch watch(nullptr);
        int events = 0;
        watch.setOnChange([&events] { ++events; });
        watch.watch(notes);

        writeBytes(notes, "scritto sul posto");
        QTRY_COMPARE(events, 1);

        // A save by rename, twice: the watch follows the new file each time.
        for (int round = 2; round <= 3; ++round) {
            const QString temp = dir.filePath(QStringLiteral(".nuovo.tmp"));
            writeBytes(temp, QByteArray("rinominato ") + QByteArray::number(round));
            QCOMPARE(std::rename(QFile::encodeName(temp).constData(),
                                 QFile::encodeName(notes).constData()),
                     0);
            QTRY_COMPARE(events, round);
        }

        QVERIFY(QFile::remove(notes));
        QTRY_COMPARE(events, 4);

        watch.stop();
        writeBytes(notes, "dopo");
        QTest::qWait(600); // longer than the watch's settling: an event would have come
        QCOMPARE(events, 4);
    }
};

QTEST_MAIN(ChoiceAndWatchTest)
#include "choice_and_watch_test.moc"
