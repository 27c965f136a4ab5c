#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velmora::ui {

enum class ItemKind { rectangle, oval, line, polygon, text, image };

// A font given as (family, size in points, styles such as "bold" or "bold italic").
struct FontDesc {
    QString family = "Segoe UI";
    double size = 10;
    QString styles;
    bool operator==(const FontDesc&) const = default;
    bool operator<(const FontDesc& o) const {
        return std::tie(family, size, styles) < std::tie(o.family, o.size, o.styles);
    }
};

using FontRef = std::shared_ptr<const QFont>;
using ImageRef = std::shared_ptr<const QImage>;

// An option value. Fonts and images compare by identity, so one pooled font object
// or one held image compares equal to itself and costs nothing to compare.
struct CanvasValue {
    using Value = std::variant<std::monostate, double, QString, QStringList, FontDesc, FontRef, ImageRef>;
    Value value;
    CanvasValue() = default;
    CanvasValue(int v) : value(static_cast<double>(v)) {}
    CanvasValue(double v) : value(v) {}
    CanvasValue(bool v) : value(v ? 1.0 : 0.0) {}
    CanvasValue(const char* v) : value(QString::fromUtf8(v)) {}
    CanvasValue(const std::string& v) : value(QString::fromStdString(v)) {}
    CanvasValue(QString v) : value(std::move(v)) {}
    CanvasValue(QStringList v) : value(std::move(v)) {}
    CanvasValue(FontDesc v) : value(std::move(v)) {}
    CanvasValue(FontRef v) : value(std::move(v)) {}
    CanvasValue(ImageRef v) : value(std::move(v)) {}
    bool operator==(const CanvasValue&) const = default;
    bool empty() const { return std::holds_alternative<std::monostate>(value); }
    QString to_string() const;  // text, number as text, or empty
    double to_number(double fallback = 0) const;
    const FontRef* font() const { return std::get_if<FontRef>(&value); }
    const ImageRef* image() const { return std::get_if<ImageRef>(&value); }
    const QStringList* list() const { return std::get_if<QStringList>(&value); }
};
using CanvasOptions = std::map<QString, CanvasValue>;

// Item operation counts, for tests and benchmarks of retained drawing.
struct CanvasCounters {
    long creations = 0, deletions = 0, moves = 0, reconfigurations = 0;
    bool operator==(const CanvasCounters&) const = default;
};

// The program's one shared font object per description (never evicted).
FontRef pooled_font(const FontDesc& desc);
std::size_t font_pool_size();
// A QFont for a description with the program's fallback families.
QFont make_font(const FontDesc& desc);

// A drawing surface of items (rectangle, oval, line, polygon, text, image) with ids
// and tags, z-order = creation order. Every creation goes through create(), so a
// retained pass can reuse items instead of making new ones.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr, int width = 0, int height = 0, const QString& background = {});

    // The configured size (what a drawing reads as "width"/"height").
    int configured_width() const { return cfg_width; }
    int configured_height() const { return cfg_height; }
    void set_configured_size(int width, int height);
    void set_background(const QString& color);
    QString background() const { return bg; }

    int create(ItemKind kind, std::vector<double> coords, CanvasOptions options = {});
    int create_rectangle(double x1, double y1, double x2, double y2, CanvasOptions options = {});
    int create_oval(double x1, double y1, double x2, double y2, CanvasOptions options = {});
    int create_line(std::vector<double> coords, CanvasOptions options = {});
    int create_polygon(std::vector<double> coords, CanvasOptions options = {});
    int create_text(double x, double y, CanvasOptions options = {});
    int create_image(double x, double y, CanvasOptions options = {});

    // Deletes "all", one tag's items, or one item id given as text.
    void delete_items(const QString& tag_or_id);
    void delete_item(int id);
    void coords(int id, std::vector<double> coords);
    void itemconfigure(int id, const CanvasOptions& options);
    void itemconfigure(const QString& tag, const CanvasOptions& options);

    // Read-back.
    std::vector<int> items() const;  // z-order
    std::vector<int> find_withtag(const QString& tag) const;
    std::optional<ItemKind> kind(int id) const;
    std::vector<double> item_coords(int id) const;
    CanvasOptions item_options(int id) const;
    CanvasValue option(int id, const QString& name) const;
    QString text_option(int id, const QString& name) const;
    bool exists(int id) const { return index_of(id) >= 0; }
    // The ids of text items showing `text`.
    std::vector<int> find_text(const QString& text) const;

    const CanvasCounters& counters() const { return count; }
    void reset_counters() { count = {}; }

    // Retained drawing: between begin_pass and end_pass, creations reuse the items of
    // the last pass by position and kind, "delete all" rewinds, and end_pass removes
    // what this pass did not draw again.
    void begin_pass();
    void end_pass();
    bool retained() const { return has_records; }

    // Pointer and key handlers of this canvas (the caller's bindings).
    std::function<void(QPointF)> on_press, on_release, on_motion, on_double_click;
    std::function<void()> on_enter, on_leave, on_resize;
    std::function<void(int key)> on_key;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    struct Item {
        int id;
        ItemKind kind;
        std::vector<double> coords;
        CanvasOptions options;
    };
    struct Record {
        ItemKind kind;
        int id;
        std::vector<double> coords;
        CanvasOptions options;
    };
    int create_plain(ItemKind kind, std::vector<double> coords, CanvasOptions options);
    int index_of(int id) const;
    void paint_item(class QPainter& p, const Item& item) const;

    std::vector<Item> item_list;
    int next_id = 1;
    int cfg_width = 0, cfg_height = 0;
    QString bg;
    CanvasCounters count;
    bool has_records = false;
    bool in_pass = false;
    std::size_t position = 0;
    std::vector<Record> records;
};

// Runs `draw` as a retained pass on `canvas`, or plainly when there is no canvas.
// The pass ends (and trims) also when `draw` throws; the failure then goes on.
template <typename Draw>
auto retained_draw(Canvas* canvas, Draw&& draw) -> decltype(draw()) {
    if (!canvas) return draw();
    canvas->begin_pass();
    struct End {
        Canvas* c;
        ~End() { c->end_pass(); }
    } end{canvas};
    return draw();
}

}  // namespace velmora::ui
