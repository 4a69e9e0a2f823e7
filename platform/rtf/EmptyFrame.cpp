// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/rtf/EmptyFrame.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

namespace sealbook::rtf {

// Gives a document one handler for its placeholder objects; the layout asks it for their size,
// then has it paint their outline.
void EmptyFrame::registerIn(QTextDocument& document, int objectType) {
    // The handler is a child of the document, which marks it as registered and deletes it; a later
    // call stops here, even for another objectType.
    if (document.findChild<EmptyFrame*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    document.documentLayout()->registerHandler(objectType, new EmptyFrame(&document));
}

QSizeF EmptyFrame::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
    return {format.doubleProperty(QTextFormat::ImageWidth),
            format.doubleProperty(QTextFormat::ImageHeight)};
}

void EmptyFrame::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                            const QTextFormat&) {
    painter->save();
    painter->setPen(QPen(QPalette().color(QPalette::Mid), 1));
    painter->setBrush(Qt::NoBrush);
    // The pen straddles its path, so half a pixel inwards keeps the line inside rect: 100 by 50
    // gives a 99 by 49 path.
    painter->drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    painter->restore();
}

} // namespace sealbook::rtf
