// dxicon_png SVG FOLDER: the program's icon as PNG files for the desktop's icon theme,
// FOLDER/<n>x<n>/apps/w_dx610.png for each size the theme asks for, drawn from the SVG
// that is installed beside them (and that the windows draw their icon from). The PNG
// files carry no date, so two builds give the same bytes.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dxicon_png SVG FOLDER\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "dxicon_png: %s is not a usable SVG\n", argv[1]);
        return 1;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder =
            QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        if (!QDir().mkpath(folder) || !picture.save(folder + "/w_dx610.png", "PNG")) {
            std::fprintf(stderr, "dxicon_png: cannot write %s/w_dx610.png\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
