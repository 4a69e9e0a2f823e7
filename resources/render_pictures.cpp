// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the information page's pictures from their SVG sources into PNG files, at the size
// the main window shows them and at twice that for high-density screens (NAME@2x.png), once at
// build time: at start-up the program then neither parses nor renders SVG for them.
// Usage: render_pictures OUTDIR NAME=WIDTHxHEIGHT=SOURCE.svg ...

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: render_pictures OUTDIR NAME=WxH=SOURCE.svg ...\n");
        return 1;
    }
    const QDir out(arguments[1]);
    for (const QString& picture : arguments.mid(2)) {
        const QStringList parts = picture.split(QLatin1Char('='));
        const QStringList size = parts.value(1).split(QLatin1Char('x'));
        if (parts.size() != 3 || size.size() != 2) {
            std::fprintf(stderr, "render_pictures: bad picture %s\n", qPrintable(picture));
            return 1;
        }
        // The same rendering the program did at run time, so the pixels are the same.
        const QIcon icon(parts[2]);
        for (const int ratio : {1, 2}) {
            const QString file = parts[0] + (ratio == 1 ? QString() : QStringLiteral("@2x")) +
                                 QStringLiteral(".png");
            const QPixmap rendered =
                icon.pixmap(QSize(size[0].toInt(), size[1].toInt()), qreal(ratio));
            if (rendered.isNull() || !rendered.toImage().save(out.filePath(file), "PNG")) {
                std::fprintf(stderr, "render_pictures: cannot render %s\n", qPrintable(picture));
                return 1;
            }
        }
    }
    return 0;
}
