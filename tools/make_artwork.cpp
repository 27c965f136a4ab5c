// Draws the program's shipped artwork into resources/. Run once after changing
// the pictures: make_artwork <resources folder>. The images are our own.
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Renders the shipped images with QPainter onto transparent ARGB images and saves them in the
// folder given as the first argument, or resources by default. The window icon and the logo are
// built around the shared mark, and the 396×95 banner carries the mark on its right. Five 64×64
// lettered tiles go into a brand subfolder, one of them as ICO. mark draws in fractions of
// whatever box it gets, and product_icon paints a gradient tile with a centred letter.
QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void mark(QPainter& p, QRectF box) {
    // Two slanted blue bars joined by a bright band: the product mark.
    const double w = box.width(), h = box.height();
    // Coordinates are fractions of the box: for the icon's 48×48 box at (8, 8), at(0.12, 0.14)
    // gives (13.76, 14.72).
    auto at = [&](double x, double y) { return QPointF(box.left() + x * w, box.top() + y * h); };
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#1d4ed8"));
    p.drawRoundedRect(QRectF(at(0.12, 0.14), at(0.36, 0.86)), w * 0.05, w * 0.05);
    p.setBrush(QColor("#60a5fa"));
    p.drawRoundedRect(QRectF(at(0.64, 0.14), at(0.88, 0.86)), w * 0.05, w * 0.05);
    // The band is drawn after both bars, so it lies over them where they meet: it runs from the
    // left bar's right edge at 0.36 to the right bar's far edge at 0.88.
    QPainterPath band;
    band.moveTo(at(0.36, 0.40));
    band.lineTo(at(0.64, 0.24));
    band.lineTo(at(0.88, 0.40));
    band.lineTo(at(0.56, 0.58));
    band.closeSubpath();
    p.setBrush(QColor("#38bdf8"));
    p.drawPath(band);
}

// format goes straight to QImage::save, so the file type comes from this argument, not from the
// file name.
void product_icon(const QString& path, QColor a, QColor b, const QString& letter, const char* format) {
    QImage image = canvas(64, 64);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 64, 64);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    QFont f("DejaVu Sans", 26, QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(4, 4, 56, 56), Qt::AlignCenter, letter);
    p.end();
    image.save(path, format);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : "resources";

    QImage icon = canvas(64, 64);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor("#0b1220"));
        p.setPen(QPen(QColor("#3b82f6"), 2));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
        mark(p, QRectF(8, 8, 48, 48));
    }
    icon.save(dir + "/velmora_window_icon.png");

    QImage logo = canvas(60, 60);
    {
        QPainter p(&logo);
        p.setRenderHint(QPainter::Antialiasing);
        mark(p, QRectF(0, 0, 60, 60));
    }
    logo.save(dir + "/velmora_logo.png");

    QImage banner(396, 95, QImage::Format_ARGB32);
    banner.fill(Qt::transparent);
    {
        QPainter p(&banner);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 396, 95);
        g.setColorAt(0, QColor("#0b1a33"));
        g.setColorAt(1, QColor("#1e3a8a"));
        p.setBrush(g);
        p.setPen(QPen(QColor("#3b82f6"), 1.5));
        p.drawRoundedRect(QRectF(1, 1, 394, 93), 14, 14);
        // The mark takes a 72×72 box at the right end, leaving the left side for three text lines
        // at baselines 28, 58 and 80.
        mark(p, QRectF(300, 12, 72, 72));
        p.setPen(QColor("#93c5fd"));
        p.setFont(QFont("DejaVu Sans", 7, QFont::Bold));
        p.drawText(QPointF(20, 28), QString::fromUtf8("À DÉCOUVRIR"));
        p.setPen(Qt::white);
        p.setFont(QFont("DejaVu Sans", 16, QFont::Bold));
        p.drawText(QPointF(20, 58), "Kestrane");
        p.setPen(QColor("#cbd5e1"));
        p.setFont(QFont("DejaVu Sans", 8));
        p.drawText(QPointF(20, 80), "Les logiciels et services Kestrane");
    }
    banner.save(dir + "/kestrane_default_promo_banner.png");

    const QString brand = dir + "/kestrane-brand/";
    product_icon(brand + "bellquin.png", QColor("#f59e0b"), QColor("#b45309"), "B", "PNG");
    product_icon(brand + "posmar.png", QColor("#22c55e"), QColor("#15803d"), "P", "PNG");
    product_icon(brand + "zorvik.png", QColor("#a78bfa"), QColor("#6d28d9"), "Z", "PNG");
    product_icon(brand + "trindle.ico", QColor("#22d3ee"), QColor("#0e7490"), "T", "ICO");
    product_icon(brand + "velmora.png", QColor("#3b82f6"), QColor("#1d4ed8"), "V", "PNG");
    std::printf("artwork written to %s\n", qPrintable(dir));
    return 0;
}
