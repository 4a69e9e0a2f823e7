#include "platform/rtf/RtfTextDocument.h"

#include <QByteArray>
#include <QImage>
#include <QLocale>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextOption>
#include <QUrl>

#include <algorithm>

namespace sealbook::rtf {

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch

QString toQString(const std::u16string& s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

QTextOption::TabType tabType(TabStop::Kind kind) {
    switch (kind) {
    case TabStop::Kind::Center:
        return QTextOption::CenterTab;
    case TabStop::Kind::Right:
        return QTextOption::RightTab;
    case TabStop::Kind::Decimal:
        return QTextOption::DelimiterTab;
    case TabStop::Kind::Left:
        break;
    }
    return QTextOption::LeftTab;
}

QChar decimalPoint() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.front();
}

QTextBlockFormat blockFormat(const Paragraph& p) {
    QTextBlockFormat f;
    switch (p.alignment) {
    case Alignment::Left:
        f.setAlignment(Qt::AlignLeft);
        break;
    case Alignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Right:
        f.setAlignment(Qt::AlignRight);
        break;
    case Alignment::Justify:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    f.setLeftMargin(std::max(p.leftIndent, 0) / kTwipsPerPixel);
    f.setRightMargin(std::max(p.rightIndent, 0) / kTwipsPerPixel);
    f.setTextIndent(p.firstIndent / kTwipsPerPixel);
    f.setTopMargin(p.spaceBefore / kTwipsPerPixel);
    f.setBottomMargin(p.spaceAfter / kTwipsPerPixel);

    // Word processors measure tab stops from the margin; the layout measures them from where the
    // first line starts. A hanging indent is a stop of its own unless a stop comes before it.
    const int lineStart = p.leftIndent + p.firstIndent;
    QList<QTextOption::Tab> tabs;
    bool stopBeforeIndent = false;
    for (const TabStop& stop : p.tabStops) {
        if (stop.position <= lineStart)
            continue;
        stopBeforeIndent = stopBeforeIndent || stop.position < p.leftIndent;
        tabs << QTextOption::Tab((stop.position - lineStart) / kTwipsPerPixel, tabType(stop.kind),
                                 stop.kind == TabStop::Kind::Decimal ? decimalPoint() : QChar());
    }
    if (p.firstIndent < 0 && !stopBeforeIndent)
        tabs << QTextOption::Tab(-p.firstIndent / kTwipsPerPixel, QTextOption::LeftTab);
    std::sort(tabs.begin(), tabs.end(), [](const QTextOption::Tab& a, const QTextOption::Tab& b) {
        return a.position < b.position;
    });
    f.setTabPositions(tabs);
    return f;
}

QTextCharFormat charFormat(const Document& doc, const Run& run) {
    QTextCharFormat f;
    const CharFormat& c = run.format;
    if (doc.richText) {
        const int font = c.font >= 0 ? c.font : doc.defaultFont;
        if (font >= 0 && !doc.fonts[static_cast<std::size_t>(font)].family.empty())
            f.setFontFamilies({toQString(doc.fonts[static_cast<std::size_t>(font)].family)});
        f.setFontPointSize(c.halfPoints / 2.0);
    }
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.color)
        f.setForeground(QColor(c.color->red, c.color->green, c.color->blue));
    if (run.link >= 0) {
        f.setAnchor(true);
        f.setAnchorHref(toQString(doc.links[static_cast<std::size_t>(run.link)]));
        // A link the document did not style would look like plain text; mark it as a link.
        if (!c.color && !c.underline) {
            f.setForeground(QPalette().color(QPalette::Link));
            f.setFontUnderline(true);
        }
    }
    return f;
}

// The size the document asks for, in pixels: the goal size when given, else the image's own,
// both scaled.
QSizeF pictureSize(const Picture& p, const QImage& image) {
    const double w = p.goalWidth > 0 ? p.goalWidth / kTwipsPerPixel : image.width();
    const double h = p.goalHeight > 0 ? p.goalHeight / kTwipsPerPixel : image.height();
    return {w * p.scaleX / 100.0, h * p.scaleY / 100.0};
}

} // namespace

void buildTextDocument(const Document& doc, QTextDocument& target) {
    target.clear();
    QTextCursor cursor(&target);
    cursor.beginEditBlock();

    std::vector<QString> pictureNames(doc.pictures.size());
    for (std::size_t i = 0; i < doc.pictures.size(); ++i) {
        const Picture& p = doc.pictures[i];
        const QByteArray data(p.data.data(), static_cast<qsizetype>(p.data.size()));
        const QImage image = QImage::fromData(data, p.type == Picture::Type::Png ? "PNG" : "JPEG");
        if (image.isNull())
            continue;
        pictureNames[i] = QStringLiteral("rtf-picture:%1").arg(i);
        target.addResource(QTextDocument::ImageResource, QUrl(pictureNames[i]), image);
    }

    bool first = true;
    for (const Paragraph& paragraph : doc.paragraphs) {
        if (first)
            cursor.setBlockFormat(blockFormat(paragraph));
        else
            cursor.insertBlock(blockFormat(paragraph), QTextCharFormat());
        first = false;
        for (const Run& run : paragraph.runs) {
            if (run.picture >= 0) {
                const auto index = static_cast<std::size_t>(run.picture);
                if (pictureNames[index].isEmpty())
                    continue;
                const QImage image =
                    target.resource(QTextDocument::ImageResource, QUrl(pictureNames[index]))
                        .value<QImage>();
                const QSizeF size = pictureSize(doc.pictures[index], image);
                QTextImageFormat f;
                f.merge(charFormat(doc, run));
                f.setName(pictureNames[index]);
                f.setWidth(size.width());
                f.setHeight(size.height());
                cursor.insertImage(f);
            } else {
                cursor.insertText(toQString(run.text), charFormat(doc, run));
            }
        }
    }
    cursor.endEditBlock();
}

} // namespace sealbook::rtf
