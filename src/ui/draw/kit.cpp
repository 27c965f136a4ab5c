/*
 * Drawing helpers for the canvas-based widgets. It covers colour and image conversions and rounded
 * and pill shapes assembled from canvas items. DrawKit loads resource images and paints generated
 * icons, caching switches and brand icons. Two self-drawing widgets, SoftButton and ToolRow,
 * restyle themselves on hover and press and run a command on click. Glyphs fall back to hand-drawn
 * shapes when the icon font is not installed.
 */
#include "ui/draw/kit.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "core/app/platform.h"

namespace velmora::ui {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}
QColor qcolor(const std::string& hex) {
    return QColor(qs(hex));
}

// Copies pixel by pixel through at() into a new ARGB32 image and carries each pixel's alpha across
// unchanged.
QImage to_qimage(const RgbaImage& image) {
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            out.setPixel(x, y, qRgba(p.r, p.g, p.b, p.a));
        }
    }
    return out;
}

// Draws the rectangle as a smoothed polygon built from rounded_rect_points. When no outline is
// given, it is set empty so only the fill shows; a caller's outline is kept. Returns the polygon's
// item id.
int _rounded_rect(Canvas& canvas, double x1, double y1, double x2, double y2, double radius, CanvasOptions options) {
    options["smooth"] = 1;
    if (!options.count("outline")) options["outline"] = "";
    return canvas.create_polygon(rounded_rect_points(x1, y1, x2, y2, radius), std::move(options));
}

// A pill is two end ovals joined by a middle rectangle. With an outline, the outline colour is
// drawn at full size first, then the fill on top, inset by the outline width with a minimum of 1.
// E.g. width 2 on (0,0)-(100,20) fills (2,2)-(98,18). Returns the id of the last middle rectangle
// drawn.
int _pill_rect(Canvas& canvas, double x1, double y1, double x2, double y2, const QString& fill, const QString& outline,
               double outline_width) {
    auto draw = [&canvas](double a1, double b1, double a2, double b2, const QString& color) {
        PillShapes s = pill_shapes(a1, b1, a2, b2);
        CanvasOptions o{{"fill", color}, {"outline", ""}};
        canvas.create_oval(s.left_oval.x1, s.left_oval.y1, s.left_oval.x2, s.left_oval.y2, o);
        canvas.create_oval(s.right_oval.x1, s.right_oval.y1, s.right_oval.x2, s.right_oval.y2, o);
        return canvas.create_rectangle(s.middle.x1, s.middle.y1, s.middle.x2, s.middle.y2, o);
    };
    if (outline.isEmpty()) return draw(x1, y1, x2, y2, fill);
    draw(x1, y1, x2, y2, outline);
    const double inset = std::max(1.0, outline_width);
    return draw(x1 + inset, y1 + inset, x2 - inset, y2 - inset, fill);
}

void draw_canvas_button(Canvas& canvas, const Bounds& b, const QString& text, const std::string& color, bool hover,
                        bool pressed, FontDesc font, std::optional<double> font_size) {
    // Pressed overrides hover: the fill is then the base colour mixed with black at 0.12, not the
    // lightened hover colour.
    std::string fill = hover ? _mix_color(color, "#ffffff", 0.10) : color;
    if (pressed) fill = _mix_color(color, "#000000", 0.12);
    _rounded_rect(canvas, b.x1, b.y1, b.x2, b.y2, 10, {{"fill", qs(fill)}, {"outline", ""}});
    // A given font size replaces the whole font with Segoe UI at that size and no weight, ignoring
    // the `font` argument.
    if (font_size) font = FontDesc{"Segoe UI", *font_size, ""};
    canvas.create_text((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, {{"text", text}, {"fill", "#ffffff"}, {"font", font}});
}

std::filesystem::path DrawKit::resource_path(const std::string& filename) const {
    return velmora::resource_path(dirs, filename);
}

QImage DrawKit::load_photo_image(const std::string& filename) const {
    QImage image;
    const auto path = resource_path(filename);
    // A missing or unreadable file yields a null image, which callers check with isNull.
    if (!image.load(QString::fromStdString(path_to_utf8(path)))) return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage DrawKit::create_app_icon_image(int size) const {
    return to_qimage(velmora::create_app_icon_image(size));
}

QImage DrawKit::window_icon_image() const {
    // Tries the dedicated window icon first, then the logo. Only when both fail does it draw a
    // 32-pixel icon.
    for (const char* name : {"velmora_window_icon.png", "velmora_logo.png"}) {
        QImage image = load_photo_image(name);
        if (!image.isNull()) return image;
    }
    return create_app_icon_image(32);
}

QImage DrawKit::create_clock_icon_photo(int size) const {
    // A size of zero or less gives a null image rather than an empty painter target.
    if (size <= 0) return {};
    // The icon is painted at four times its size and then scaled down smoothly, which softens thin
    // strokes. k converts units at the final size into pixels of the big image, e.g. size 32 gives
    // side 128 and k(2.2) = 8.
    const int S = 4;
    const int side = size * S;
    QImage big(side, side, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    auto k = [S](double v) { return static_cast<int>(v * S); };
    const int cx = side / 2, cy = side / 2;
    // The radius is 0.41 of the final size, e.g. 52 pixels on the 128-pixel canvas for size 32.
    const int r = static_cast<int>(size * S * 0.41);
    const QRect outer(cx - r, cy - r, 2 * r, 2 * r);
    auto ring = [&](const QRect& box, QColor color, int width) {
        p.setPen(QPen(color, std::max(1, width)));
        p.setBrush(Qt::NoBrush);
        // The box is inset by half the pen width so the whole stroke stays inside it rather than
        // being cut off at the image edge.
        p.drawEllipse(QRectF(box).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
    };
    ring(outer, qcolor(_mix_color(colors["accent"], "#ffffff", 0.22)), k(2.2));
    QColor inner("#22d3ee");
    inner.setAlpha(230);
    const int inset = k(3.2);
    ring(outer.adjusted(inset, inset, -inset, -inset), inner, k(1.1));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#e0f2fe"));
    const int dot = k(1.35);
    p.drawEllipse(QRect(cx - dot, cy - dot, 2 * dot, 2 * dot));
    QPen hand(QColor("#e0f2fe"), std::max(1, k(1.8)));
    hand.setCapStyle(Qt::RoundCap);
    p.setPen(hand);
    // One hand points straight up from the centre and the other towards the lower right.
    p.drawLine(cx, cy, cx, cy - k(8.0));
    p.drawLine(cx, cy, cx + k(6.8), cy + k(3.8));
    QColor tick("#60a5fa");
    tick.setAlpha(235);
    p.setPen(QPen(tick, std::max(1, k(1.0))));
    // Four ticks sit at the ring's top, bottom, left and right, each running from 3 to 6 units
    // inside the outer box.
    const int a = k(3), b = k(6);
    p.drawLine(cx, outer.top() + a, cx, outer.top() + b);
    p.drawLine(cx, outer.top() + outer.height() - a, cx, outer.top() + outer.height() - b);
    p.drawLine(outer.left() + a, cy, outer.left() + b, cy);
    p.drawLine(outer.left() + outer.width() - a, cy, outer.left() + outer.width() - b, cy);
    p.end();
    return big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

ImageRef DrawKit::_make_switch_photo(int width, int height, bool active, bool hover, bool pressed) {
    // Sizes are clamped to at least 24 by 14 so the knob, which is height minus 7 units, stays
    // positive: height 14 gives a 7-unit knob.
    width = std::max(24, width);
    height = std::max(14, height);
    const std::string shell = _mix_color(colors["input"], "#ffffff", hover ? 0.13 : 0.075);
    std::string track =
        active ? _mix_color(colors["accent"], colors["good"], 0.20) : _mix_color(colors["line"], "#000000", 0.06);
    if (hover) track = _mix_color(track, "#ffffff", 0.10);
    if (pressed) track = _mix_color(track, "#000000", 0.14);
    // The key includes the computed shell and track colours, so a palette change produces new
    // cache entries instead of returning switches in old colours.
    auto key = std::make_tuple(width, height, active, hover, pressed, shell, track);
    if (auto hit = switch_cache.find(key); hit != switch_cache.end()) return hit->second;

    const int S = 4, W = width * S, H = height * S;
    QImage big(W, H, QImage::Format_ARGB32);
    big.fill(Qt::transparent);
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    auto rounded = [&](double x1, double y1, double x2, double y2, double r, const std::string& color) {
        p.setBrush(qcolor(color));
        p.drawRoundedRect(QRectF(x1, y1, x2 - x1 + 1, y2 - y1 + 1), r, r);
    };
    rounded(0, 0, W - 1, H - 1, H / 2, shell);
    // The track sits two units inside the shell. The knob is centred vertically and placed 1.4
    // units from the track's right end when active, or its left end otherwise. E.g. width 40,
    // height 20: W=160, i=8, knob=52, gap=5, and the active knob's left edge = 160-8-52-5 = 95.
    const int i = 2 * S;
    rounded(i, i, W - i - 1, H - i - 1, (H - 2 * i) / 2, track);
    const int knob = (height - 7) * S;
    const int top = (H - knob) / 2;
    const int gap = static_cast<int>(1.4 * S);
    const int left = active ? W - i - knob - gap : i + gap;
    p.setBrush(QColor("#f8fafc"));
    p.drawEllipse(QRect(left, top, knob, knob));
    // A slightly darker disc, inset two units, sits on top of the knob to give it some depth.
    p.setBrush(qcolor(_mix_color("#f8fafc", "#000000", 0.035)));
    p.drawEllipse(QRect(left + 2 * S, top + 2 * S, knob - 4 * S, knob - 4 * S));
    p.end();
    auto image =
        std::make_shared<const QImage>(big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    switch_cache.emplace(key, image);
    return image;
}

void DrawKit::draw_app_logo(Canvas& canvas) {
    // The canvas is cleared first, so repeated calls redraw the logo instead of stacking copies.
    canvas.delete_items("all");
    int cx = std::max(1, canvas.configured_width() / 2);
    int cy = std::max(1, canvas.configured_height() / 2);
    // A canvas with no configured size centres the logo on (26,26).
    if (canvas.configured_width() <= 0 || canvas.configured_height() <= 0) cx = cy = 26;
    QImage logo = load_photo_image("velmora_logo.png");
    if (!logo.isNull()) {
        // Kept in logo_image, which replaces the previous logo on each call.
        logo_image = std::make_shared<const QImage>(logo);
        canvas.create_image(cx, cy, {{"image", logo_image}});
        return;
    }
    // Without the logo file, a fallback mark is drawn from two bars and two crossing polygons
    // around the centre.
    canvas.create_rectangle(cx - 19, cy - 18, cx - 8, cy + 18, {{"fill", "#1d4ed8"}, {"outline", "#60a5fa"}});
    canvas.create_rectangle(cx + 8, cy - 18, cx + 19, cy + 18, {{"fill", "#60a5fa"}, {"outline", "#bfdbfe"}});
    canvas.create_polygon({double(cx - 8), double(cy - 5), double(cx + 8), double(cy - 14), double(cx + 19),
                           double(cy - 5), double(cx + 3), double(cy + 4)},
                          {{"fill", "#38bdf8"}, {"outline", ""}});
    canvas.create_polygon({double(cx - 19), double(cy + 5), double(cx - 3), double(cy + 14), double(cx + 8),
                           double(cy + 5), double(cx - 8), double(cy - 4)},
                          {{"fill", "#2563eb"}, {"outline", ""}});
}

ImageRef DrawKit::get_brand_icon(const std::string& name) {
    // Results are cached by name, including failures stored as null, so a name is resolved only
    // once. brand_lookups counts the cache misses.
    if (auto hit = brand_icon_images.find(name); hit != brand_icon_images.end()) return hit->second;
    ++brand_lookups;
    ImageRef icon;
    const std::string stem = brand_stem(name);
    if (!stem.empty()) {
        auto folder = resource_path("kestrane-brand");
        auto file = folder / (stem + ".png");
        std::error_code ec;
        // The PNG is preferred, and the ICO is tried only when no PNG exists. An error from exists
        // counts as absent.
        if (!std::filesystem::exists(file, ec)) file = folder / (stem + ".ico");
        QImage image;
        if (image.load(QString::fromStdString(path_to_utf8(file)))) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            // Larger images shrink to fit 32 by 32 while keeping their aspect ratio, e.g. 64x48
            // becomes 32x24. Smaller images are left as they are.
            if (image.width() > 32 || image.height() > 32) {
                image = image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            icon = std::make_shared<const QImage>(image);
        }
    }
    // When the brand folder gave nothing, including for an empty stem, it falls back to the
    // resource file named by brand_icon_filename.
    if (!icon) {
        QImage image = load_photo_image(brand_icon_filename(name));
        if (!image.isNull()) icon = std::make_shared<const QImage>(image);
    }
    brand_icon_images[name] = icon;
    return icon;
}

SoftButton::SoftButton(QWidget* parent, const QString& text, const std::string& color_in,
                       std::function<void()> command_in, int width, int height, const std::string& bg,
                       const Colors* palette)
    : Canvas(parent, width, height), color(color_in), command(std::move(command_in)) {
    // An empty bg takes the palette's card colour when a palette is given; otherwise the empty
    // string is passed to set_background.
    std::string background = bg;
    if (background.empty() && palette) background = (*palette)["card"];
    set_background(qs(background));
    setFixedSize(width, height);
    setCursor(Qt::PointingHandCursor);
    // Draws a rounded body with a lighter highlight over its upper half. Only the body's fill
    // changes on hover and press, so the highlight stays the same.
    body = _rounded_rect(*this, 1, 2, width - 1, height - 2, 12, {{"fill", qs(color)}});
    _rounded_rect(*this, 5, 5, width - 5, height / 2, 9, {{"fill", qs(_mix_color(color, "#ffffff", 0.10))}});
    label = create_text(width / 2.0, height / 2.0,
                        {{"text", text}, {"fill", "#ffffff"}, {"font", FontDesc{"Segoe UI", 8, "bold"}}});
    // Hover uses _mix_color with its default arguments, and leaving restores the plain colour.
    on_enter = [this] { itemconfigure(body, {{"fill", qs(_mix_color(color))}}); };
    on_leave = [this] { itemconfigure(body, {{"fill", qs(color)}}); };
    on_press = [this](QPointF) {
        itemconfigure(body, {{"fill", qs(_mix_color(color, "#000000", 0.12))}});
        // The command may destroy this button (a rebuild, a closed window): it runs
        // from a copy, and the button is touched again only if it is still there.
        const QPointer<SoftButton> self(this);
        if (const std::function<void()> run = command) run();
        if (!self) return;
        // After 130 ms the body goes back to the hover fill. The timer is parented to the button,
        // so it is dropped if the button is destroyed first.
        QTimer::singleShot(130, this, [this] { itemconfigure(body, {{"fill", qs(_mix_color(color))}}); });
    };
}

void SoftButton::set_text(const QString& text) {
    itemconfigure(label, {{"text", text}});
}

ToolRow::ToolRow(QWidget* parent, DrawKit& kit, const Colors& palette, const QString& name_in,
                 const QString& category_in, const std::string& color_in, const QString& open,
                 std::function<void()> command_in)
    : Canvas(parent, 320, 58, qs(palette["card"])),
      colors(palette),
      name(name_in),
      category(category_in),
      open_text(open),
      color(color_in),
      command(std::move(command_in)) {
    setFixedHeight(58);
    setCursor(Qt::PointingHandCursor);
    // The brand icon is fetched once here and reused by every redraw. A null icon makes redraw
    // draw the tool's initials in a circle instead.
    icon = kit.get_brand_icon(name.toStdString());
    on_resize = [this] { redraw(); };
    on_enter = [this] {
        hover = true;
        redraw();
    };
    on_leave = [this] {
        // Leaving clears both flags, so a press that ends outside the row does not stay drawn as
        // pressed.
        hover = pressed = false;
        redraw();
    };
    on_press = [this](QPointF) {
        pressed = true;
        redraw();
        // As for SoftButton: the command may destroy this row.
        const QPointer<ToolRow> self(this);
        if (const std::function<void()> run = command) run();
        if (!self) return;
        // Resets the pressed look after 120 ms. The row is the timer's context, so the reset never
        // runs on a destroyed row.
        QTimer::singleShot(120, this, [this] {
            pressed = false;
            redraw();
        });
    };
    redraw();
}

void ToolRow::redraw() {
    // Each redraw deletes every item and rebuilds the row from the current hover and pressed flags
    // and the widget's width.
    delete_items("all");
    // The row is laid out at least 320 pixels wide even when the widget is narrower. E.g. at width
    // 500, the open button spans x 398 to 488 while the texts start at 54.
    const double w = std::max(width(), 320);
    std::string back = colors["card_soft"];
    if (hover) back = _mix_color(back, "#ffffff", 0.085);
    if (pressed) back = _mix_color(back, "#000000", 0.10);
    // On hover, the outline mixes in 0.20 of the row's colour; otherwise the mix weight is 0.0.
    const std::string outline = _mix_color(colors["soft_outline"], color, hover ? 0.20 : 0.0);
    _rounded_rect(*this, 0, 3, w - 2, 55, 12, {{"fill", qs(back)}, {"outline", qs(outline)}});
    if (hover) {
        _rounded_rect(*this, 4, 6, w - 6, 28, 10, {{"fill", qs(_mix_color(back, "#ffffff", 0.055))}});
        create_line({7, 54, w - 10, 54}, {{"fill", qs(_mix_color(color, "#ffffff", 0.18))}, {"width", 1}});
    }
    if (icon) {
        create_image(26, 29, {{"image", icon}});
    } else {
        create_oval(10, 14, 42, 46,
                    {{"fill", qs(hover ? _mix_color(color, "#ffffff", 0.10) : color)},
                     {"outline", qs(_mix_color(color, "#ffffff", hover ? 0.28 : 0.20))}});
        create_text(26, 30,
                    {{"text", qs(tool_initials(name.toStdString()))},
                     {"fill", "#ffffff"},
                     {"font", FontDesc{"Segoe UI", 9, "bold"}}});
    }
    create_text(
        54, 22,
        {{"text", name}, {"anchor", "w"}, {"fill", qs(colors["text"])}, {"font", FontDesc{"Segoe UI", 11, "bold"}}});
    // The category text follows the palette's colours in the light theme and uses fixed light
    // greys otherwise, brightening on hover in both.
    create_text(54, 40,
                {{"text", category},
                 {"anchor", "w"},
                 {"fill", light_theme ? qs(hover ? colors["text"] : colors["subtext"]) : (hover ? "#e5e7eb" : "#cbd5e1")},
                 {"font", FontDesc{"Segoe UI", 8, "bold"}}});
    std::string button = hover ? _mix_color(colors["accent"], "#ffffff", 0.12) : colors["accent"];
    if (pressed) button = _mix_color(button, "#000000", 0.13);
    // The open button is 90 pixels wide and ends 12 pixels from the right edge. It is always drawn
    // at 9pt through the font_size override.
    draw_canvas_button(*this, {w - 102, 16, w - 12, 42}, open_text, button, hover, pressed, {"Segoe UI", 9, ""}, 9);
}

}  // namespace velmora::ui

namespace velmora::ui {

bool has_glyph_font() {
    // The static is initialised once, so the font database is queried only on the first call.
    static const bool present = QFontDatabase::families().contains("Segoe MDL2 Assets");
    return present;
}

// With the icon font installed, the glyph is drawn as a single character. Otherwise, a few known
// code points get simple line drawings and any other code point gets a filled dot.
void draw_glyph(Canvas& c, char16_t glyph, double cx, double cy, double size, const QString& col) {
    if (has_glyph_font()) {
        c.create_text(
            cx, cy,
            {{"text", QString(QChar(glyph))}, {"fill", col}, {"font", FontDesc{"Segoe MDL2 Assets", size, ""}}});
        return;
    }
    // Drawn pictures scaled to the glyph size (a 12 pt glyph spans about 16 px).
    const double u = size / 12.0 * 8;  // half extent
    const CanvasOptions line{{"fill", col}, {"width", 1.5}, {"capstyle", "round"}};
    const CanvasOptions outline{{"outline", col}, {"width", 1.5}};
    const CanvasOptions solid{{"fill", col}, {"outline", ""}};
    switch (glyph) {
        case 0xE950:  // processor: a chip with pins
            c.create_rectangle(cx - u * 0.6, cy - u * 0.6, cx + u * 0.6, cy + u * 0.6, outline);
            c.create_rectangle(cx - u * 0.25, cy - u * 0.25, cx + u * 0.25, cy + u * 0.25, solid);
            // Two pins per side, 0.3u either side of the centre, each running from the body edge
            // at 0.6u out to u.
            for (double k : {-0.3, 0.3}) {
                c.create_line({cx + k * u, cy - u, cx + k * u, cy - u * 0.6}, line);
                c.create_line({cx + k * u, cy + u * 0.6, cx + k * u, cy + u}, line);
                c.create_line({cx - u, cy + k * u, cx - u * 0.6, cy + k * u}, line);
                c.create_line({cx + u * 0.6, cy + k * u, cx + u, cy + k * u}, line);
            }
            break;
        case 0xE8B9:  // memory: a module with chips
            c.create_rectangle(cx - u, cy - u * 0.45, cx + u, cy + u * 0.35, outline);
            // Three chips spaced evenly across the module, 0.55u apart, each 0.36u wide.
            for (double k : {-0.55, 0.0, 0.55}) {
                c.create_rectangle(cx + k * u - u * 0.18, cy - u * 0.2, cx + k * u + u * 0.18, cy + u * 0.1, solid);
            }
            c.create_line({cx - u * 0.8, cy + u * 0.65, cx + u * 0.8, cy + u * 0.65}, line);
            break;
        case 0xE7F4:  // display
            c.create_rectangle(cx - u, cy - u * 0.7, cx + u, cy + u * 0.45, outline);
            c.create_line({cx, cy + u * 0.45, cx, cy + u * 0.8}, line);
            c.create_line({cx - u * 0.45, cy + u * 0.85, cx + u * 0.45, cy + u * 0.85}, line);
            break;
        case 0xEDA2:  // drive
            c.create_rectangle(cx - u, cy - u * 0.45, cx + u, cy + u * 0.45, outline);
            c.create_oval(cx + u * 0.45, cy - u * 0.12, cx + u * 0.7, cy + u * 0.12, solid);
            c.create_line({cx - u * 0.7, cy, cx + u * 0.1, cy}, line);
            break;
        case 0xE968:  // network: a globe
            c.create_oval(cx - u * 0.85, cy - u * 0.85, cx + u * 0.85, cy + u * 0.85, outline);
            c.create_oval(cx - u * 0.35, cy - u * 0.85, cx + u * 0.35, cy + u * 0.85, outline);
            c.create_line({cx - u * 0.85, cy, cx + u * 0.85, cy}, line);
            break;
        case 0xE782:  // operating system: four panes
            // Four squares, each centred 0.42u diagonally off the centre with a half side of
            // 0.35u, leaving a 0.14u gap between panes.
            for (double dx : {-1.0, 1.0}) {
                for (double dy : {-1.0, 1.0}) {
                    const double x = cx + dx * u * 0.42, y = cy + dy * u * 0.42;
                    c.create_rectangle(x - u * 0.35, y - u * 0.35, x + u * 0.35, y + u * 0.35, solid);
                }
            }
            break;
        case 0xE964:  // motherboard: a board with a socket and a slot
            c.create_rectangle(cx - u * 0.85, cy - u * 0.85, cx + u * 0.85, cy + u * 0.85, outline);
            c.create_rectangle(cx - u * 0.45, cy - u * 0.45, cx + u * 0.05, cy + u * 0.05, solid);
            c.create_line({cx - u * 0.45, cy + u * 0.5, cx + u * 0.5, cy + u * 0.5}, line);
            break;
        case 0xE946:  // information
            c.create_oval(cx - u * 0.85, cy - u * 0.85, cx + u * 0.85, cy + u * 0.85, outline);
            c.create_line({cx, cy - u * 0.1, cx, cy + u * 0.45}, line);
            c.create_oval(cx - u * 0.1, cy - u * 0.45, cx + u * 0.1, cy - u * 0.25, solid);
            break;
        case 0xE8B7:  // folder: a tab and its body
            // An unfilled polygon: the tab rises at the upper left and the body spans the full
            // width below it.
            c.create_polygon({cx - u * 0.9, cy - u * 0.6, cx - u * 0.3, cy - u * 0.6, cx - u * 0.1, cy - u * 0.4,
                              cx + u * 0.9, cy - u * 0.4, cx + u * 0.9, cy + u * 0.7, cx - u * 0.9, cy + u * 0.7},
                             {{"fill", ""}, {"outline", col}, {"width", 1.5}});
            c.create_line({cx - u * 0.9, cy - u * 0.15, cx + u * 0.9, cy - u * 0.15}, line);
            break;
        default:
            // Any code point without its own drawing gets a small filled dot so that something
            // still shows.
            c.create_oval(cx - u * 0.3, cy - u * 0.3, cx + u * 0.3, cy + u * 0.3, solid);
            break;
    }
}

}  // namespace velmora::ui
