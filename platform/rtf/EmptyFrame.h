// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace sealbook::rtf {

// Draws the text objects of one type as a thin frame of the size their format gives
// (QTextFormat::ImageWidth and ImageHeight), with nothing inside: the place of a picture that is
// not decoded, so that the text around it stays where its author put it.
class EmptyFrame final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    // Makes the document draw its objects of objectType so, once.
    static void registerIn(QTextDocument& document, int objectType);

    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;

private:
    explicit EmptyFrame(QObject* parent) : QObject(parent) {}
};

} // namespace sealbook::rtf
