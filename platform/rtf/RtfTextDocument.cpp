// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/rtf/RtfTextDocument.h"

#include "platform/Appearance.h"
#include "platform/rtf/EmptyFrame.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextOption>
#include <QTextTable>
#include <QTextTableFormat>
#include <QUrl>

#include <algorithm>

namespace sealbook::rtf {

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch

// The pixels the pictures of a document may take to decode, together: some seconds of work at
// most, a few dozen full-screen screenshots. A small file can hold pictures of gigapixels (a
// PNG of one colour shrinks a thousandfold); the ones past the budget show as empty frames.
constexpr qint64 kPictureBudget = qint64{64} << 20;
// The longest side a picture is laid out with: the layout's positions end not far above.
constexpr double kMaxShownSide = 16384;
const QString kCutMark = QStringLiteral(" [\u2026]");
const QString kCutNotice =
    QStringLiteral("[\u2026] Il documento \u00E8 troppo lungo: il resto non \u00E8 mostrato.");
// The text objects that stand for pictures past the budget.
constexpr int kEmptyFrameObject = QTextFormat::UserObject + 1;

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
    if (p.lineSpacingMultiple && p.lineSpacing > 0)
        f.setLineHeight(p.lineSpacing * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.lineSpacing > 0)
        f.setLineHeight(p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::MinimumHeight);
    else if (p.lineSpacing < 0)
        f.setLineHeight(-p.lineSpacing / kTwipsPerPixel, QTextBlockFormat::FixedHeight);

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

// Whether a symbol font has a glyph for the character: it has them at the code points of single
// bytes (and at U+F020..U+F0FF, where word processors put them in Unicode), nowhere else. The
// layout does not look past a symbol font for a missing glyph, so other characters would show
// as nothing; without the family they fall back to a font that has them.
bool inSymbolFont(char16_t c) {
    return c < 0x100 || (c >= 0xF020 && c <= 0xF0FF);
}

const Font* fontOf(const Document& doc, const Run& run) {
    const int index = run.format.font >= 0 ? run.format.font : doc.defaultFont;
    return doc.richText && index >= 0 ? &doc.fonts[static_cast<std::size_t>(index)] : nullptr;
}

QTextCharFormat charFormat(const Document& doc, const Run& run) {
    QTextCharFormat f;
    const CharFormat& c = run.format;
    if (doc.richText) {
        if (const Font* font = fontOf(doc, run); font && !font->family.empty())
            f.setFontFamilies({toQString(font->family)});
        f.setFontPointSize(c.halfPoints / 2.0);
    }
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    f.setFontUnderline(c.underline);
    f.setFontStrikeOut(c.strike);
    if (c.position != CharFormat::Position::Normal)
        f.setVerticalAlignment(c.position == CharFormat::Position::Super
                                   ? QTextCharFormat::AlignSuperScript
                                   : QTextCharFormat::AlignSubScript);
    if (c.color)
        f.setForeground(platform::schemeColor(QColor(c.color->red, c.color->green, c.color->blue),
                                              QPalette::Text));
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
// both scaled; no side longer than the layout can place (a larger one keeps its proportions).
QSizeF pictureSize(const Picture& p, QSize own) {
    const double w = p.goalWidth > 0 ? p.goalWidth / kTwipsPerPixel : own.width();
    const double h = p.goalHeight > 0 ? p.goalHeight / kTwipsPerPixel : own.height();
    QSizeF size(w * p.scaleX / 100.0, h * p.scaleY / 100.0);
    if (size.width() > kMaxShownSide || size.height() > kMaxShownSide)
        size.scale(kMaxShownSide, kMaxShownSide, Qt::KeepAspectRatio);
    return size;
}

// The pixels a decoded picture takes; pictures beyond the budget are not decoded.
qint64 pixels(QSize size) {
    return qint64(std::max(size.width(), 0)) * std::max(size.height(), 0);
}

// Tables larger than this are shown as their paragraphs: a layout of millions of cells would
// freeze the window, and no document meant to be read has one.
constexpr qsizetype kMaxTableCells = 20000;

QColor toQColor(const Rgb& c) {
    return QColor(c.red, c.green, c.blue);
}

Qt::Alignment toQt(Alignment a) {
    switch (a) {
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Right:
        return Qt::AlignRight;
    case Alignment::Justify:
        return Qt::AlignJustify;
    case Alignment::Left:
        break;
    }
    return Qt::AlignLeft;
}

class Builder final {
public:
    Builder(const Document& doc, QTextDocument& target)
        : m_doc(doc), m_target(target), m_cursor(&target) {}

    void build() {
        m_cursor.beginEditBlock();
        addPictures();
        const auto& paragraphs = m_doc.paragraphs;
        for (std::size_t i = 0; i < paragraphs.size();) {
            const int table = paragraphs[i].table;
            std::size_t end = i + 1;
            while (table >= 0 && end < paragraphs.size() && paragraphs[end].table == table)
                ++end;
            if (table < 0 || !addTable(m_doc.tables[static_cast<std::size_t>(table)], i, end)) {
                for (std::size_t k = i; k < end && !documentFull(); ++k) {
                    startBlock(blockFormat(paragraphs[k]));
                    addRuns(paragraphs[k], m_cursor);
                }
            }
            i = documentFull() ? paragraphs.size() : end;
        }
        if (documentFull() || m_doc.cut) {
            startBlock(QTextBlockFormat());
            m_cursor.insertText(kCutNotice, QTextCharFormat());
        }
        m_cursor.endEditBlock();
    }

private:
    // Each picture is decoded at the size it is shown (times the screen's pixel ratio), never
    // larger than its own, so that only that much is kept. Decoding still works through the
    // picture's own pixels (JPEG through as little as an eighth of its width and height), which
    // counts against the document's budget, as does what is kept.
    void addPictures() {
        m_shown.resize(m_doc.pictures.size());
        const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        qint64 budget = kPictureBudget;
        for (std::size_t i = 0; i < m_doc.pictures.size(); ++i) {
            const Picture& p = m_doc.pictures[i];
            // The reader reads the picture where the parser left it, without a copy.
            QByteArray data = QByteArray::fromRawData(p.data.data(), qsizetype(p.data.size()));
            QBuffer buffer(&data);
            QImageReader reader(&buffer, p.type == Picture::Type::Png ? "PNG" : "JPEG");
            const QSize own = reader.size();
            if (own.isEmpty())
                continue; // not a picture that decodes: left out
            Shown& shown = m_shown[i];
            shown.size = pictureSize(p, own);
            const QSize wanted = (shown.size * ratio).toSize().expandedTo(QSize(1, 1));
            const QSize target = wanted.width() < own.width() || wanted.height() < own.height()
                                     ? wanted.boundedTo(own)
                                     : own;
            const qint64 work = p.type == Picture::Type::Jpeg ? pixels(own) / 64 : pixels(own);
            const qint64 cost = std::max(work, pixels(target));
            if (cost > budget)
                continue; // an empty frame
            if (target != own)
                reader.setScaledSize(target);
            QImage image = reader.read();
            if (image.isNull()) {
                shown.size = {}; // damaged: left out
                continue;
            }
            budget -= cost;
            image.setDevicePixelRatio(ratio);
            shown.name = QStringLiteral("rtf-picture:%1").arg(i);
            m_target.addResource(QTextDocument::ImageResource, QUrl(shown.name), image);
        }
    }

    // The document starts with an empty block, and so does the text after a table: the next
    // paragraph takes that block instead of adding one.
    void startBlock(const QTextBlockFormat& format) {
        if (m_blockFree)
            m_cursor.setBlockFormat(format);
        else
            m_cursor.insertBlock(format, QTextCharFormat());
        m_blockFree = false;
    }

    bool documentFull() const { return m_characters >= kDocumentCharacters; }

    // How much of a run's text still fits in its paragraph and in the document.
    std::size_t room(std::size_t inParagraph) const {
        return std::min(kParagraphCharacters - std::min(inParagraph, kParagraphCharacters),
                        kDocumentCharacters - std::min(m_characters, kDocumentCharacters));
    }

    void addRuns(const Paragraph& paragraph, QTextCursor& cursor) {
        std::size_t inParagraph = 0;
        for (const Run& run : paragraph.runs) {
            const std::size_t length = run.picture >= 0 ? 1 : run.text.size();
            const std::size_t fits = room(inParagraph);
            if (length > fits) {
                // The part that fits, then the mark that says the paragraph goes on.
                if (fits > 0 && run.picture < 0 && run.bookmark < 0)
                    addRun(run.text.substr(0, fits), run, cursor);
                m_characters += fits;
                cursor.insertText(kCutMark, charFormat(m_doc, run));
                return;
            }
            inParagraph += length;
            m_characters += length;
            addRun(run.text, run, cursor);
        }
    }

    void addRun(const std::u16string& text, const Run& run, QTextCursor& cursor) {
        if (run.bookmark >= 0) {
            m_anchorNames << toQString(m_doc.bookmarks[static_cast<std::size_t>(run.bookmark)]);
            return;
        }
        QTextCharFormat format = charFormat(m_doc, run);
        if (!m_anchorNames.isEmpty()) {
            // A bookmark names the text that follows it, which a "#name" link scrolls to.
            format.setAnchor(true);
            format.setAnchorNames(m_anchorNames);
            m_anchorNames.clear();
        }
        if (run.picture >= 0) {
            const Shown& shown = m_shown[static_cast<std::size_t>(run.picture)];
            if (shown.size.isEmpty())
                return;
            if (shown.name.isEmpty()) {
                EmptyFrame::registerIn(m_target, kEmptyFrameObject);
                QTextCharFormat f = format;
                f.setObjectType(kEmptyFrameObject);
                f.setProperty(QTextFormat::ImageWidth, shown.size.width());
                f.setProperty(QTextFormat::ImageHeight, shown.size.height());
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
                return;
            }
            QTextImageFormat f;
            f.merge(format);
            f.setName(shown.name);
            f.setWidth(shown.size.width());
            f.setHeight(shown.size.height());
            cursor.insertImage(f);
        } else if (const Font* font = fontOf(m_doc, run); font && font->symbol) {
            insertSymbolText(text, format, cursor);
        } else {
            cursor.insertText(toQString(text), format);
        }
    }

    // Text in a symbol font: the characters the font has keep it, the others lose it.
    static void insertSymbolText(const std::u16string& text, const QTextCharFormat& format,
                                 QTextCursor& cursor) {
        QTextCharFormat other = format;
        other.clearProperty(QTextFormat::FontFamilies);
        for (std::size_t start = 0; start < text.size();) {
            const bool own = inSymbolFont(text[start]);
            std::size_t end = start + 1;
            while (end < text.size() && inSymbolFont(text[end]) == own)
                ++end;
            cursor.insertText(toQString(text.substr(start, end - start)), own ? format : other);
            start = end;
        }
    }

    const RowDefinition& rowDefinition(const Table& table, int row) const {
        return m_doc
            .rowDefinitions[static_cast<std::size_t>(table.rows[static_cast<std::size_t>(row)])];
    }

    // Lays out paragraphs [first, end) as the table they fill. False when the table is too large
    // to lay out; its paragraphs are then shown one after the other.
    bool addTable(const Table& table, std::size_t first, std::size_t end) {
        const auto rows = static_cast<int>(table.rows.size());
        const int columns = table.columns;
        if (rows == 0 || columns == 0 || qsizetype(rows) * columns > kMaxTableCells)
            return false;

        // The widest row gives the column widths: \cellx are right edges from the left margin.
        const RowDefinition* widest = &rowDefinition(table, 0);
        int headerRows = 0;
        bool header = true;
        for (int r = 0; r < rows; ++r) {
            const RowDefinition& def = rowDefinition(table, r);
            if (def.cells.size() > widest->cells.size())
                widest = &def;
            header = header && def.header;
            headerRows += header ? 1 : 0;
        }
        QList<QTextLength> widths;
        int left = widest->left;
        for (int c = 0; c < columns; ++c) {
            if (static_cast<std::size_t>(c) < widest->cells.size()) {
                const int right = widest->cells[static_cast<std::size_t>(c)].right;
                widths << QTextLength(QTextLength::FixedLength,
                                      std::max(right - left, 15) / kTwipsPerPixel);
                left = std::max(left, right);
            } else {
                widths << QTextLength(QTextLength::VariableLength, 0);
            }
        }

        QTextTableFormat format;
        format.setBorderCollapse(true);
        format.setBorder(0);
        format.setCellSpacing(0);
        format.setCellPadding(3);
        format.setColumnWidthConstraints(widths);
        format.setHeaderRowCount(headerRows);
        format.setAlignment(toQt(rowDefinition(table, 0).alignment));
        format.setLeftMargin(std::max(rowDefinition(table, 0).left, 0) / kTwipsPerPixel);

        startBlock(QTextBlockFormat());
        QTextTable* qtable = m_cursor.insertTable(rows, columns, format);
        for (int r = 0; r < rows; ++r) {
            const RowDefinition& def = rowDefinition(table, r);
            for (std::size_t c = 0; c < def.cells.size() && c < std::size_t(columns); ++c)
                qtable->cellAt(r, int(c)).setFormat(cellFormat(def.cells[c]));
        }

        std::vector<bool> written(std::size_t(rows) * std::size_t(columns), false);
        for (std::size_t k = first; k < end; ++k) {
            const Paragraph& p = m_doc.paragraphs[k];
            const int row = std::clamp(p.row, 0, rows - 1);
            const int column = std::clamp(p.cell, 0, columns - 1);
            QTextCursor cursor = qtable->cellAt(row, column).lastCursorPosition();
            const std::size_t at = std::size_t(row) * std::size_t(columns) + std::size_t(column);
            if (written[at])
                cursor.insertBlock(blockFormat(p), QTextCharFormat());
            else
                cursor.setBlockFormat(blockFormat(p));
            written[at] = true;
            addRuns(p, cursor);
        }
        mergeCells(table, *qtable);

        m_cursor = qtable->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_blockFree = true;
        return true;
    }

    // Merged cells (\clmrg, \clvmrg), and rows with fewer cells than the table, whose last cell
    // then takes the rest of the row.
    void mergeCells(const Table& table, QTextTable& qtable) const {
        const auto rows = static_cast<int>(table.rows.size());
        const int columns = table.columns;
        for (int r = 0; r < rows; ++r) {
            const RowDefinition& def = rowDefinition(table, r);
            const auto defined =
                static_cast<int>(std::min<std::size_t>(def.cells.size(), std::size_t(columns)));
            for (int c = 0; c < defined; ++c) {
                int span = 1;
                while (c + span < defined &&
                       def.cells[static_cast<std::size_t>(c) + static_cast<std::size_t>(span)]
                           .mergedWithLeft)
                    ++span;
                if (c + span == defined && defined < columns && defined > 0)
                    span += columns - defined;
                int down = 1;
                while (r + down < rows) {
                    const RowDefinition& below = rowDefinition(table, r + down);
                    if (std::size_t(c) >= below.cells.size() ||
                        !below.cells[std::size_t(c)].mergedWithAbove)
                        break;
                    ++down;
                }
                if (def.cells[std::size_t(c)].mergedWithAbove && r > 0) {
                    c += span - 1; // part of a cell above, merged from there
                    continue;
                }
                if (span > 1 || down > 1)
                    qtable.mergeCells(r, c, down, span);
                c += span - 1;
            }
        }
    }

    static QTextTableCellFormat cellFormat(const CellDefinition& cell) {
        QTextTableCellFormat f;
        const QColor automatic = QPalette().color(QPalette::Text);
        const auto border = [&](CellDefinition::Side side) {
            const Border& b = cell.borders[side];
            return std::pair<double, QBrush>(
                b.width > 0 ? std::max(b.width / kTwipsPerPixel, 1.0) : 0.0,
                QBrush(b.color ? platform::schemeColor(toQColor(*b.color), QPalette::Text)
                               : automatic));
        };
        const auto [top, topBrush] = border(CellDefinition::Top);
        const auto [left, leftBrush] = border(CellDefinition::Left);
        const auto [bottom, bottomBrush] = border(CellDefinition::Bottom);
        const auto [right, rightBrush] = border(CellDefinition::Right);
        f.setTopBorder(top);
        f.setTopBorderBrush(topBrush);
        f.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setLeftBorder(left);
        f.setLeftBorderBrush(leftBrush);
        f.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setBottomBorder(bottom);
        f.setBottomBorderBrush(bottomBrush);
        f.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        f.setRightBorder(right);
        f.setRightBorderBrush(rightBrush);
        f.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        if (cell.background)
            f.setBackground(platform::schemeColor(toQColor(*cell.background), QPalette::Base));
        switch (cell.verticalAlignment) {
        case VerticalAlignment::Center:
            f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
            break;
        case VerticalAlignment::Bottom:
            f.setVerticalAlignment(QTextCharFormat::AlignBottom);
            break;
        case VerticalAlignment::Top:
            f.setVerticalAlignment(QTextCharFormat::AlignTop);
            break;
        }
        return f;
    }

    const Document& m_doc;
    QTextDocument& m_target;
    QTextCursor m_cursor;
    bool m_blockFree = true;
    std::size_t m_characters = 0; // of text laid out so far
    // Per picture: its resource name (empty for an empty frame) and the size it is shown at
    // (empty when it is left out).
    struct Shown {
        QString name;
        QSizeF size;
    };
    std::vector<Shown> m_shown;
    QStringList m_anchorNames; // bookmarks waiting for the text they name
};

} // namespace

void buildTextDocument(const Document& doc, QTextDocument& target) {
    target.clear();
    Builder(doc, target).build();
}

} // namespace sealbook::rtf
