/*
 * A widget that keeps a list of drawable items (rectangles, ovals, lines, polygons, text and
 * images), each with an id, coordinates and an option map, and paints them in list order. Items
 * are made in one of two ways. Plain creates append items directly. Creates inside a pass between
 * begin_pass() and end_pass() are matched by position against the records of the previous pass, so
 * only changed coordinates and options are applied, and items left over at end_pass() are deleted.
 * Font descriptions are swapped for shared QFont objects from a process-wide pool. Mouse, key and
 * resize events go to optional callbacks, and `count` tallies creations, deletions, moves and
 * reconfigurations.
 */
#include "ui/widgets/canvas.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velmora::ui {

namespace {

// A single pool shared by every canvas; entries are never removed.
std::map<FontDesc, FontRef>& font_pool() {
    static std::map<FontDesc, FontRef> pool;
    return pool;
}

QColor color_of(const QString& name) {
    // An empty name gives an invalid colour, and a name that does not parse paints black.
    if (name.isEmpty()) return {};
    QColor c(name);
    return c.isValid() ? c : QColor(Qt::black);
}

// The quadratic spline through the midpoints of consecutive points, every point a
// control point; closed shapes wrap around, open lines start and end at their ends.
QPainterPath smooth_path(const std::vector<QPointF>& pts, bool closed) {
    QPainterPath path;
    const std::size_t n = pts.size();
    // Fewer than three points cannot be smoothed, so they are joined with straight segments.
    if (n < 3) {
        if (n > 0) path.moveTo(pts[0]);
        for (std::size_t i = 1; i < n; ++i) path.lineTo(pts[i]);
        if (closed) path.closeSubpath();
        return path;
    }
    auto mid = [](QPointF a, QPointF b) { return (a + b) / 2.0; };
    if (closed) {
        // For example, a square P0..P3 starts at the midpoint of P3–P0. Each corner is a control
        // point and each curve ends at the next edge's midpoint, so the shape is rounded and never
        // touches the corners.
        path.moveTo(mid(pts[n - 1], pts[0]));
        for (std::size_t i = 0; i < n; ++i) path.quadTo(pts[i], mid(pts[i], pts[(i + 1) % n]));
        path.closeSubpath();
    } else {
        path.moveTo(pts[0]);
        // Open lines end exactly on the last point; with three points, there is one curve from P0,
        // controlled by P1, ending at P2.
        for (std::size_t i = 1; i + 1 < n; ++i) {
            QPointF end = i + 2 == n ? pts[n - 1] : mid(pts[i], pts[i + 1]);
            path.quadTo(pts[i], end);
        }
    }
    return path;
}

std::vector<QPointF> points_of(const std::vector<double>& c) {
    std::vector<QPointF> pts;
    // A trailing odd coordinate is ignored.
    for (std::size_t i = 0; i + 1 < c.size(); i += 2) pts.emplace_back(c[i], c[i + 1]);
    return pts;
}

// Returns the top-left corner for a box placed at `at`. The box is centred by default; a 'w' or
// 'e' anywhere in the anchor fixes the left or right edge, and a leading 'n' or 's' fixes the top
// or bottom. For example, (100, 50), 40×20 and "ne" give (60, 50).
QPointF anchored(QPointF at, QSizeF size, const QString& anchor) {
    double x = at.x() - size.width() / 2, y = at.y() - size.height() / 2;
    if (anchor == "center" || anchor.isEmpty()) return {x, y};
    if (anchor.contains('w')) x = at.x();
    if (anchor.contains('e')) x = at.x() - size.width();
    if (anchor.startsWith('n')) y = at.y();
    if (anchor.startsWith('s')) y = at.y() - size.height();
    return {x, y};
}

}  // namespace

QString CanvasValue::to_string() const {
    // Other held types convert to an empty string.
    if (auto s = std::get_if<QString>(&value)) return *s;
    if (auto d = std::get_if<double>(&value)) return QString::number(*d);
    return {};
}

double CanvasValue::to_number(double fallback) const {
    if (auto d = std::get_if<double>(&value)) return *d;
    if (auto s = std::get_if<QString>(&value)) {
        bool ok = false;
        double v = s->toDouble(&ok);
        // An unparsable string gives the fallback, as do non-numeric types.
        return ok ? v : fallback;
    }
    return fallback;
}

QFont make_font(const FontDesc& desc) {
    QFont font;
    // The described family comes first, with common UI families as fallbacks. A size of zero or
    // less means 10 pt, and styles match as case-insensitive substrings, so "Bold Italic" sets
    // both.
    font.setFamilies({desc.family, "Segoe UI", "Noto Sans", "DejaVu Sans"});
    font.setPointSizeF(desc.size > 0 ? desc.size : 10);
    const QString styles = desc.styles.toLower();
    if (styles.contains("bold")) font.setWeight(QFont::Bold);
    if (styles.contains("italic")) font.setItalic(true);
    if (styles.contains("underline")) font.setUnderline(true);
    return font;
}

// Equal descriptions share one QFont object, and a new one is built only on the first request.
FontRef pooled_font(const FontDesc& desc) {
    auto& pool = font_pool();
    auto found = pool.find(desc);
    if (found != pool.end()) return found->second;
    auto font = std::make_shared<const QFont>(make_font(desc));
    pool.emplace(desc, font);
    return font;
}

std::size_t font_pool_size() { return font_pool().size(); }

Canvas::Canvas(QWidget* parent, int width, int height, const QString& background) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(true);
    set_configured_size(width, height);
    set_background(background);
}

void Canvas::set_configured_size(int width, int height) {
    cfg_width = width;
    cfg_height = height;
    updateGeometry();
    update();
}

void Canvas::set_background(const QString& color) {
    bg = color;
    update();
}

// The hint is the configured size, at least 1×1. The minimum hint of zero lets layouts shrink the
// canvas below it.
QSize Canvas::sizeHint() const { return {std::max(cfg_width, 1), std::max(cfg_height, 1)}; }
QSize Canvas::minimumSizeHint() const { return {0, 0}; }

// A linear search over items; -1 for an unknown id.
int Canvas::index_of(int id) const {
    for (std::size_t i = 0; i < item_list.size(); ++i) {
        if (item_list[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int Canvas::create_plain(ItemKind kind, std::vector<double> coords, CanvasOptions options) {
    // Every text item of the program uses the shared font objects.
    if (kind == ItemKind::text) {
        auto font = options.find("font");
        if (font != options.end()) {
            if (auto desc = std::get_if<FontDesc>(&font->second.value)) font->second = pooled_font(*desc);
        }
    }
    // Ids come from an ever-growing counter and are never reused. New items go to the end of the
    // list, so they paint above the others.
    ++count.creations;
    int id = next_id++;
    item_list.push_back({id, kind, std::move(coords), std::move(options)});
    update();
    return id;
}

int Canvas::create(ItemKind kind, std::vector<double> coords, CanvasOptions options) {
    // Fonts are pooled before matching, so they are compared in the same pooled form the records
    // keep.
    if (kind == ItemKind::text) {
        auto font = options.find("font");
        if (font != options.end()) {
            if (auto desc = std::get_if<FontDesc>(&font->second.value)) font->second = pooled_font(*desc);
        }
    }
    if (!in_pass) return create_plain(kind, std::move(coords), std::move(options));

    // Each create in a pass claims the next slot. The record there is reused when it has the same
    // kind and its item still exists; coordinates are replaced only when they differ, and only the
    // options whose values changed go to itemconfigure(). For example, redrawing a polygon and
    // then a text item with a new label leaves the polygon untouched and reconfigures only "text"
    // on the second item.
    const std::size_t p = position++;
    if (p < records.size() && records[p].kind == kind && exists(records[p].id)) {
        Record& rec = records[p];
        if (rec.coords != coords) this->coords(rec.id, coords);
        CanvasOptions changed;
        for (const auto& [name, value] : options) {
            auto old = rec.options.find(name);
            if (old == rec.options.end() || !(old->second == value)) changed[name] = value;
        }
        if (!changed.empty()) itemconfigure(rec.id, changed);
        rec.coords = std::move(coords);
        rec.options = std::move(options);
        return rec.id;
    }
    // A kind mismatch or a deleted item replaces the slot's item with a fresh one. The new item is
    // appended, so it paints above items kept from before.
    if (p < records.size()) delete_item(records[p].id);
    int id = create_plain(kind, coords, options);
    Record rec{kind, id, std::move(coords), std::move(options)};
    if (p < records.size()) records[p] = std::move(rec);
    else records.push_back(std::move(rec));
    return id;
}

int Canvas::create_rectangle(double x1, double y1, double x2, double y2, CanvasOptions o) {
    return create(ItemKind::rectangle, {x1, y1, x2, y2}, std::move(o));
}
int Canvas::create_oval(double x1, double y1, double x2, double y2, CanvasOptions o) {
    return create(ItemKind::oval, {x1, y1, x2, y2}, std::move(o));
}
int Canvas::create_line(std::vector<double> c, CanvasOptions o) { return create(ItemKind::line, std::move(c), std::move(o)); }
int Canvas::create_polygon(std::vector<double> c, CanvasOptions o) {
    return create(ItemKind::polygon, std::move(c), std::move(o));
}
int Canvas::create_text(double x, double y, CanvasOptions o) { return create(ItemKind::text, {x, y}, std::move(o)); }
int Canvas::create_image(double x, double y, CanvasOptions o) { return create(ItemKind::image, {x, y}, std::move(o)); }

void Canvas::delete_item(int id) {
    // An unknown id is ignored.
    int i = index_of(id);
    if (i < 0) return;
    item_list.erase(item_list.begin() + i);
    ++count.deletions;
    update();
}

void Canvas::delete_items(const QString& tag_or_id) {
    // Inside a pass, "all" only rewinds the position: items stay to be matched by the pass's
    // creates, and leftovers go at end_pass(). Outside a pass, everything is cleared.
    if (tag_or_id == "all") {
        if (in_pass) {
            position = 0;
            return;
        }
        count.deletions += static_cast<long>(item_list.size());
        item_list.clear();
        update();
        return;
    }
    // A numeric string is taken as an id; for example, "12" deletes item 12 even when a tag is
    // also named "12".
    bool numeric = false;
    int id = tag_or_id.toInt(&numeric);
    if (numeric) {
        delete_item(id);
        return;
    }
    for (int each : find_withtag(tag_or_id)) delete_item(each);
}

void Canvas::coords(int id, std::vector<double> c) {
    int i = index_of(id);
    if (i < 0) return;
    item_list[static_cast<std::size_t>(i)].coords = std::move(c);
    // Counted as a move even when the coordinates are unchanged.
    ++count.moves;
    update();
}

void Canvas::itemconfigure(int id, const CanvasOptions& options) {
    int i = index_of(id);
    if (i < 0) return;
    auto& target = item_list[static_cast<std::size_t>(i)];
    // Merges: the given options overwrite, and all others stay as they were. Font descriptions are
    // pooled as in create().
    for (const auto& [name, value] : options) {
        CanvasValue v = value;
        if (name == "font") {
            if (auto desc = std::get_if<FontDesc>(&v.value)) v = pooled_font(*desc);
        }
        target.options[name] = v;
    }
    ++count.reconfigurations;
    update();
}

void Canvas::itemconfigure(const QString& tag, const CanvasOptions& options) {
    for (int id : find_withtag(tag)) itemconfigure(id, options);
}

std::vector<int> Canvas::items() const {
    std::vector<int> ids;
    for (const auto& item : item_list) ids.push_back(item.id);
    return ids;
}

std::vector<int> Canvas::find_withtag(const QString& tag) const {
    std::vector<int> ids;
    for (const auto& item : item_list) {
        auto tags = item.options.find("tags");
        if (tags == item.options.end()) continue;
        // The "tags" option matches either as a list that contains the tag or as a single value
        // equal to it.
        if (auto list = tags->second.list(); list && list->contains(tag)) ids.push_back(item.id);
        else if (tags->second.to_string() == tag) ids.push_back(item.id);
    }
    return ids;
}

// Only text items are searched, and the match must be exact.
std::vector<int> Canvas::find_text(const QString& text) const {
    std::vector<int> ids;
    for (const auto& item : item_list) {
        if (item.kind != ItemKind::text) continue;
        auto t = item.options.find("text");
        if (t != item.options.end() && t->second.to_string() == text) ids.push_back(item.id);
    }
    return ids;
}

std::optional<ItemKind> Canvas::kind(int id) const {
    int i = index_of(id);
    if (i < 0) return std::nullopt;
    return item_list[static_cast<std::size_t>(i)].kind;
}

std::vector<double> Canvas::item_coords(int id) const {
    int i = index_of(id);
    return i < 0 ? std::vector<double>{} : item_list[static_cast<std::size_t>(i)].coords;
}

CanvasOptions Canvas::item_options(int id) const {
    int i = index_of(id);
    return i < 0 ? CanvasOptions{} : item_list[static_cast<std::size_t>(i)].options;
}

CanvasValue Canvas::option(int id, const QString& name) const {
    int i = index_of(id);
    if (i < 0) return {};
    const auto& o = item_list[static_cast<std::size_t>(i)].options;
    auto found = o.find(name);
    return found == o.end() ? CanvasValue{} : found->second;
}

QString Canvas::text_option(int id, const QString& name) const { return option(id, name).to_string(); }

void Canvas::begin_pass() {
    // `has_records` is never cleared, so only the first pass discards items drawn plainly before
    // it.
    if (!has_records) {
        // A canvas drawn plainly before becomes retained: start from nothing.
        count.deletions += static_cast<long>(item_list.size());
        item_list.clear();
        records.clear();
        has_records = true;
    }
    in_pass = true;
    position = 0;
}

void Canvas::end_pass() {
    in_pass = false;
    // Records past the position were not claimed by this pass. For example, three items last time
    // and two now delete the third.
    for (std::size_t i = position; i < records.size(); ++i) delete_item(records[i].id);
    if (position < records.size()) records.resize(position);
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The background is painted first, then items in list order, so later items appear above
    // earlier ones.
    if (!bg.isEmpty()) p.fillRect(rect(), color_of(bg));
    for (const auto& item : item_list) paint_item(p, item);
}

void Canvas::paint_item(QPainter& p, const Item& item) const {
    auto opt = [&](const char* name) -> const CanvasValue* {
        auto found = item.options.find(name);
        return found == item.options.end() ? nullptr : &found->second;
    };
    auto text_of = [&](const char* name, const QString& fallback) {
        const CanvasValue* v = opt(name);
        return v ? v->to_string() : fallback;
    };
    // A "hidden" state skips the item entirely. A width of zero or less means no outline is drawn.
    if (text_of("state", "normal") == "hidden") return;
    const double width = opt("width") ? opt("width")->to_number(1) : 1;
    auto pen_for = [&](const QString& color) {
        if (color.isEmpty() || width <= 0) return QPen(Qt::NoPen);
        QPen pen(color_of(color), width);
        const QString cap = text_of("capstyle", "butt");
        // "round" maps to round caps, "projecting" to square caps, and anything else to flat caps.
        pen.setCapStyle(cap == "round" ? Qt::RoundCap : cap == "projecting" ? Qt::SquareCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    auto brush_for = [&](const QString& color) { return color.isEmpty() ? QBrush(Qt::NoBrush) : QBrush(color_of(color)); };
    const auto& c = item.coords;

    switch (item.kind) {
    case ItemKind::rectangle:
    case ItemKind::oval: {
        if (c.size() < 4) return;
        // Corners are normalized, so coordinates may come in any order. Rectangles and ovals
        // default to a black outline and no fill.
        QRectF r(QPointF(std::min(c[0], c[2]), std::min(c[1], c[3])), QPointF(std::max(c[0], c[2]), std::max(c[1], c[3])));
        p.setPen(pen_for(text_of("outline", "black")));
        p.setBrush(brush_for(text_of("fill", "")));
        if (item.kind == ItemKind::rectangle) p.drawRect(r);
        else p.drawEllipse(r);
        break;
    }
    case ItemKind::polygon: {
        auto pts = points_of(c);
        if (pts.size() < 2) return;
        const bool smooth = opt("smooth") && opt("smooth")->to_number(0) != 0;
        QPainterPath path;
        if (smooth) {
            path = smooth_path(pts, true);
        } else {
            path.addPolygon(QPolygonF(QList<QPointF>(pts.begin(), pts.end())));
            path.closeSubpath();
        }
        // Polygons default to no outline and a black fill, the reverse of rectangles.
        p.setPen(pen_for(text_of("outline", "")));
        p.setBrush(brush_for(text_of("fill", "black")));
        p.drawPath(path);
        break;
    }
    case ItemKind::line: {
        auto pts = points_of(c);
        if (pts.size() < 2) return;
        const bool smooth = opt("smooth") && opt("smooth")->to_number(0) != 0;
        QPainterPath path;
        if (smooth) {
            path = smooth_path(pts, false);
        } else {
            path.moveTo(pts[0]);
            for (std::size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
        }
        // A line's colour comes from "fill". Qt dash lengths are in pen widths, so each length is
        // divided by the width, with a floor of 0.1. For example, dash {6, 3} at width 2 becomes
        // {3, 1.5}.
        QPen pen = pen_for(text_of("fill", "black"));
        if (const CanvasValue* dash = opt("dash"); dash && dash->list()) {
            QList<qreal> pattern;
            for (const auto& d : *dash->list()) pattern.push_back(std::max(0.1, d.toDouble() / std::max(width, 1.0)));
            pen.setDashPattern(pattern);
        }
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        break;
    }
    case ItemKind::text: {
        if (c.size() < 2) return;
        const QString text = text_of("text", "");
        if (text.isEmpty()) return;
        QFont font;
        // Without a pooled font, the default description gives 10 pt in the fallback families.
        if (const CanvasValue* f = opt("font"); f && f->font() && *f->font()) font = **f->font();
        else font = make_font({});
        QFontMetricsF metrics(font, const_cast<Canvas*>(this));
        const double wrap = opt("width") ? opt("width")->to_number(0) : 0;
        QStringList lines = text.split('\n');
        double w = 0;
        for (const auto& line : lines) w = std::max(w, metrics.horizontalAdvance(line));
        QRectF box;
        int flags = 0;
        const QString justify = text_of("justify", "left");
        flags |= justify == "center" ? Qt::AlignHCenter : justify == "right" ? Qt::AlignRight : Qt::AlignLeft;
        if (wrap > 0) {
            // Measured in a box `wrap` wide and practically unlimited in height; the drawn box is
            // never wider than `wrap`.
            QRectF bounds = metrics.boundingRect(QRectF(0, 0, wrap, 1e6), flags | Qt::TextWordWrap, text);
            box.setSize(QSizeF(std::min(wrap, bounds.width()), bounds.height()));
            flags |= Qt::TextWordWrap;
        } else {
            // Without wrapping, the box is the widest line by one line spacing per line; two lines
            // are two spacings tall.
            box.setSize(QSizeF(w, metrics.lineSpacing() * lines.size()));
        }
        // The anchor places the measured box, and the text is drawn from its top edge.
        box.moveTopLeft(anchored({c[0], c[1]}, box.size(), text_of("anchor", "center")));
        p.setFont(font);
        p.setPen(color_of(text_of("fill", "black")));
        p.drawText(box.adjusted(-1, 0, 1, 0), flags | Qt::AlignTop, text);
        break;
    }
    case ItemKind::image: {
        if (c.size() < 2) return;
        const CanvasValue* v = opt("image");
        if (!v || !v->image() || !*v->image()) return;
        const QImage& image = **v->image();
        // The device-independent size keeps high-DPI images at their logical size.
        QSizeF size = image.deviceIndependentSize();
        p.drawImage(QRectF(anchored({c[0], c[1]}, size, text_of("anchor", "center")), size), image);
        break;
    }
    }
}

void Canvas::mousePressEvent(QMouseEvent* e) {
    // Only the left button reaches the press hook; other buttons, or a missing hook, go to
    // QWidget.
    if (e->button() == Qt::LeftButton && on_press) on_press(e->position());
    else QWidget::mousePressEvent(e);
}
void Canvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && on_release) on_release(e->position());
    else QWidget::mouseReleaseEvent(e);
}
void Canvas::mouseMoveEvent(QMouseEvent* e) {
    // Motion is reported to the hook and still passed on to QWidget.
    if (on_motion) on_motion(e->position());
    QWidget::mouseMoveEvent(e);
}
void Canvas::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends a double-click in place of the second press of a pair. Without a double-click hook,
    // it counts as a press, so fast repeated clicks are not lost.
    if (e->button() == Qt::LeftButton && on_double_click) on_double_click(e->position());
    else if (e->button() == Qt::LeftButton && on_press) on_press(e->position());
    else QWidget::mouseDoubleClickEvent(e);
}
void Canvas::enterEvent(QEnterEvent* e) {
    if (on_enter) on_enter();
    QWidget::enterEvent(e);
}
void Canvas::leaveEvent(QEvent* e) {
    if (on_leave) on_leave();
    QWidget::leaveEvent(e);
}
void Canvas::resizeEvent(QResizeEvent* e) {
    // The base handler runs first so the hook sees the new size; ActionButton redraws at the new
    // width there.
    QWidget::resizeEvent(e);
    if (on_resize) on_resize();
}
void Canvas::keyPressEvent(QKeyEvent* e) {
    // When set, the hook receives every key and nothing is passed on.
    if (on_key) on_key(e->key());
    else QWidget::keyPressEvent(e);
}

}  // namespace velmora::ui
