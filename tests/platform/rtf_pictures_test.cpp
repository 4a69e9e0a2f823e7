// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of a rich-text document: decoded at the size they are shown, and within a budget for
// the whole document, however small the file that asks for gigapixels.

#include "platform/rtf/RtfTextDocument.h"
#include "rtf/RtfParser.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextObjectInterface>
#include <QtTest>

#include <algorithm>

namespace rtf = sealbook::rtf;

namespace {

// A picture of one colour, as a file of that format holds it: a few kilobytes that decode to
// width x height pixels.
QByteArray encodedPicture(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A document of `count` copies of the picture, each shown at `goal` twips square, text between.
QByteArray documentWith(const QByteArray& picture, const char* blip, int count, int goal) {
    QByteArray doc = "{\\rtf1\\ansi ";
    const QByteArray hex = picture.toHex();
    for (int i = 0; i < count; ++i)
        doc += "testo " + QByteArray::number(i) + " {\\pict\\" + blip + "\\picwgoal" +
               QByteArray::number(goal) + "\\pichgoal" + QByteArray::number(goal) + " " + hex +
               "}\\par ";
    return doc + "fine\\par}";
}

void build(const QByteArray& bytes, QTextDocument& target) {
    rtf::buildTextDocument(
        rtf::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
        target);
}

// What the document shows where a picture was asked for: an image, with its decoded size, or
// an object of another kind (an empty frame), with the size it takes in the text.
struct Shown {
    bool image = false;
    QSize decoded;
    QSizeF size;
    QTextFormat format;
};

QList<Shown> picturesOf(QTextDocument& doc) {
    QList<Shown> found;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QTextImageFormat f = format.toImageFormat();
                const QImage image =
                    doc.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>();
                found << Shown{true, image.size(), QSizeF(f.width(), f.height()), f};
            } else if (format.objectType() != QTextFormat::NoObject) {
                QTextObjectInterface* handler =
                    doc.documentLayout()->handlerForObject(format.objectType());
                if (!handler)
                    qFatal("an object nobody draws");
                found << Shown{false, {}, handler->intrinsicSize(&doc, 0, format), format};
            }
        }
    }
    return found;
}

} // namespace

class RtfPicturesTest final : public QObject {
    Q_OBJECT

private slots:
    // A large picture shown small is decoded small; JPEG decodes at that size directly, so a
    // whole row of them costs next to nothing.
    void largePicturesAreKeptAtTheSizeShown() {
        const QByteArray jpeg = encodedPicture(QSize(3000, 3000), "JPEG");
        QTextDocument doc;
        build(documentWith(jpeg, "jpegblip", 12, 1500), doc); // 100 x 100 pixels each
        const QList<Shown> shown = picturesOf(doc);
        QCOMPARE(shown.size(), 12);
        for (const Shown& s : shown) {
            QVERIFY(s.image);
            QCOMPARE(s.size, QSizeF(100, 100));
            QVERIFY2(
                s.decoded.width() <= 100 && s.decoded.height() <= 100,
                qPrintable(QStringLiteral("%1x%2").arg(s.decoded.width()).arg(s.decoded.height())));
        }
        QCOMPARE(doc.toPlainText().count(QChar::ObjectReplacementCharacter), 12);
    }

    // Decoding a PNG works through all its pixels, however small it is shown: a few of 4,096 x
    // 4,096 (from a file of some kilobytes each) fit the document's budget, the rest are empty
    // frames of the size asked for, and the text around them stays.
    void picturesBeyondTheBudgetAreEmptyFrames() {
        const QByteArray png = encodedPicture(QSize(4096, 4096), "PNG");
        QVERIFY(png.size() < 200'000);
        QTextDocument doc;
        build(documentWith(png, "pngblip", 8, 1440), doc); // an inch: 96 x 96 pixels each
        const QList<Shown> shown = picturesOf(doc);
        QCOMPARE(shown.size(), 8);
        qint64 decodedPixels = 0;
        int frames = 0;
        for (const Shown& s : shown) {
            QCOMPARE(s.size, QSizeF(96, 96));
            if (s.image) {
                QVERIFY(s.decoded.width() <= 96 && s.decoded.height() <= 96);
                decodedPixels += qint64{4096} * 4096; // what decoding it took
            } else {
                ++frames;
            }
        }
        QVERIFY(frames > 0);
        QVERIFY(frames < 8); // the budget holds some of them
        QVERIFY(decodedPixels <= qint64{64} << 20);
        for (int i = 0; i < 8; ++i)
            QVERIFY(doc.toPlainText().contains(QStringLiteral("testo %1").arg(i)));
        QVERIFY(doc.toPlainText().contains(QStringLiteral("fine")));

        // The frame is drawn: a thin outline, nothing inside.
        QImage area(100, 100, QImage::Format_RGB32);
        area.fill(Qt::white);
        {
            QPainter painter(&area);
            const Shown& frame =
                *std::find_if(shown.begin(), shown.end(), [](const Shown& s) { return !s.image; });
            doc.documentLayout()
                ->handlerForObject(frame.format.objectType())
                ->drawObject(&painter, QRectF(2, 2, 96, 96), &doc, 0, frame.format);
        }
        QVERIFY(area.pixelColor(2, 50) != Qt::white);
        QVERIFY(area.pixelColor(97, 50) != Qt::white);
        QCOMPARE(area.pixelColor(50, 50), QColor(Qt::white));
        QCOMPARE(area.pixelColor(0, 50), QColor(Qt::white));
    }

    // A size asked for beyond any screen is laid out at most 16,384 pixels long, proportions
    // kept; the picture itself is not enlarged to it.
    void aHugeSizeAskedForIsBounded() {
        const QByteArray png = encodedPicture(QSize(40, 20), "PNG");
        QTextDocument doc;
        build("{\\rtf1 {\\pict\\pngblip\\picwgoal1000000\\pichgoal500000 " + png.toHex() + "}}",
              doc);
        const QList<Shown> shown = picturesOf(doc);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown[0].image);
        QCOMPARE(shown[0].decoded, QSize(40, 20));
        QCOMPARE(shown[0].size, QSizeF(16384, 8192));
    }
};

QTEST_MAIN(RtfPicturesTest)
#include "rtf_pictures_test.moc"
