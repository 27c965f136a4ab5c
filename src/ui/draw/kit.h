#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "core/app/palette.h"
#include "core/app/resources.h"
#include "core/draw/shapes.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

QString qs(const std::string& s);
QColor qcolor(const std::string& hex);
QImage to_qimage(const RgbaImage& image);

// Smoothed twelve-point polygon; no outline unless the options give one.
int _rounded_rect(Canvas& canvas, double x1, double y1, double x2, double y2, double radius,
                  CanvasOptions options = {});
// Two end ovals and a middle rectangle; the id of the (inner) middle rectangle.
int _pill_rect(Canvas& canvas, double x1, double y1, double x2, double y2, const QString& fill,
               const QString& outline = {}, double outline_width = 1);
// A drawn button inside a canvas; the caller keeps hover and pressed and redraws.
void draw_canvas_button(Canvas& canvas, const Bounds& bounds, const QString& text, const std::string& color,
                        bool hover = false, bool pressed = false, FontDesc font = {"Segoe UI", 9, ""},
                        std::optional<double> font_size = std::nullopt);

// True when the icon-glyph font is installed.
bool has_glyph_font();
// An icon glyph centred at (cx, cy): the glyph font's character where the font is
// installed, else a small drawing of the same picture (a dot for unknown glyphs).
void draw_glyph(Canvas& canvas, char16_t glyph, double cx, double cy, double size, const QString& color);

// The generated images, the logo and the brand icons, with their caches. Owned by
// the main window; lives across rebuilds.
class DrawKit {
public:
    DrawKit(const Colors& colors, ResourceDirs dirs) : colors(colors), dirs(std::move(dirs)) {}

    std::filesystem::path resource_path(const std::string& filename) const;
    // A PNG data file, or a null image when missing or unreadable.
    QImage load_photo_image(const std::string& filename) const;

    QImage create_app_icon_image(int size) const;
    // The window icon: the icon file, else the logo file, else the generated icon.
    QImage window_icon_image() const;
    QImage create_clock_icon_photo(int size) const;
    ImageRef _make_switch_photo(int width, int height, bool active = true, bool hover = false, bool pressed = false);
    std::size_t switch_cache_size() const { return switch_cache.size(); }

    void draw_app_logo(Canvas& canvas);
    // At most 32 × 32, or null; hits and misses are cached for the run.
    ImageRef get_brand_icon(const std::string& name);
    // How many times the disk was consulted for brand icons (for tests).
    int brand_icon_lookups() const { return brand_lookups; }

    const Colors& palette() const { return colors; }

private:
    const Colors& colors;
    ResourceDirs dirs;
    std::map<std::tuple<int, int, bool, bool, bool, std::string, std::string>, ImageRef> switch_cache;
    std::map<std::string, ImageRef> brand_icon_images;
    ImageRef logo_image;
    int brand_lookups = 0;
};

// A canvas acting as a soft button: body, shine, white label; acts on press.
class SoftButton : public Canvas {
    Q_OBJECT
public:
    SoftButton(QWidget* parent, const QString& text, const std::string& color, std::function<void()> command,
               int width = 92, int height = 28, const std::string& bg = {}, const Colors* colors = nullptr);
    QString body_fill() const { return text_option(body, "fill"); }
    void set_text(const QString& text);

private:
    std::string color;
    std::function<void()> command;
    int body = 0, label = 0;
};

// One tool row of the downloads and advanced tools pages.
class ToolRow : public Canvas {
    Q_OBJECT
public:
    ToolRow(QWidget* parent, DrawKit& kit, const Colors& colors, const QString& name, const QString& category,
            const std::string& color, const QString& open_text, std::function<void()> command);
    void redraw();
    bool hover = false, pressed = false;
    // The category line takes the palette's text colours on light cards, where
    // the fixed greys of the dark theme cannot be read.
    bool light_theme = false;

private:
    const Colors& colors;
    QString name, category, open_text;
    std::string color;
    std::function<void()> command;
    ImageRef icon;
};

}  // namespace velmora::ui
