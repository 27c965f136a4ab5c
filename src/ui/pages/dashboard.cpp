/*
 * Builds and repaints the home page, whose cards are canvases redrawn from scratch on each draw.
 * The constructor wires the inputs: process-feed rows refill the top-processes list, location
 * results and the Internet switch trigger redraws, and a self-rescheduling timer animates the
 * Internet card. build() resets every widget pointer and hit area, then makes new canvases whose
 * resize, press and key callbacks call back into the draw and handler methods. State kept between
 * draws (eased metric values, top rows, hover and press flags, the toggle's bounds) lives in
 * members, so handlers and later draws see what the last draw left.
 */
#include "ui/pages/dashboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/app/format.h"
#include "core/dashboard/dashboard_model.h"
#include "core/metrics/internet_switch.h"
#include "core/sysinfo/system_info.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/features/process_feed.h"
#include "ui/features/public_location.h"
#include "ui/features/system_information.h"
#include "ui/pages/shutdown_panel.h"

namespace velmora::ui {

namespace {

// One row of the metric table: the key that selects the card and its target value, the French and
// English labels, the bar colour and the glyph code passed to draw_glyph.
struct MetricSpec {
    const char* key;
    const char* label_fr;
    const char* label_en;
    const char* color;
    char16_t glyph;
};

// The home page's own colours: its GPU purple differs from the processes page's.
constexpr MetricSpec METRICS[] = {
    {"cpu", "CPU", "CPU", "#3b82f6", 0xE950},
    {"ram", "RAM", "RAM", "#22c55e", 0xE8B9},
    {"gpu", "GPU", "GPU", "#8b5cf6", 0xE7F4},
    {"disk", "DISQUE (C:)", "DISK (C:)", "#f59e0b", 0xEDA2},
    {"network", "RÉSEAU", "NETWORK", "#22d3ee", 0xE968},
};

// Linear search over the five METRICS entries; an unknown key gives nullptr, which draw_metric
// treats as nothing to draw.
const MetricSpec* metric_spec(const std::string& key) {
    for (const MetricSpec& spec : METRICS) {
        if (key == spec.key) return &spec;
    }
    return nullptr;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Before layout a canvas may report a width of 0 or 1, so the configured width is used instead;
// the result is never below minimum. For example, width 1 with configured 128 and minimum 128
// gives 128, and a laid-out width of 300 gives 300.
double canvas_width(const Canvas& c, double minimum) {
    const int w = c.width() > 1 ? c.width() : c.configured_width();
    return std::max<double>(minimum, w);
}
double canvas_height(const Canvas& c, double minimum) {
    const int h = c.height() > 1 ? c.height() : c.configured_height();
    return std::max<double>(minimum, h);
}

// The label gets a parent, so Qt deletes it with that parent.
QLabel* styled_label(QWidget* parent, const QString& text, const QString& background, const QString& foreground,
                     int points, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(label_style_sheet(background, foreground, points, bold));
    return label;
}

// A card frame with an inner margin of 8 and its bold title.
QFrame* titled_card(QWidget* parent, const QString& title, QVBoxLayout** body, const QString& card, const QString& text,
                    int title_gap) {
    // The body layout is handed back through body so the caller can add content below the title;
    // title_gap is the spacing between the title and that content.
    auto* frame = new QFrame(parent);
    set_style(frame, "Card.TFrame");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(title_gap);
    layout->addWidget(styled_label(frame, title, card, text, 10, true));
    *body = layout;
    return frame;
}

}  // namespace

Dashboard::Dashboard(PageHost& host, ProcessFeed& feed, metrics::InternetSwitch& internet_in,
                     PublicLocation& location_in, SystemInformation& info_in)
    : shutdown(std::make_unique<ShutdownPanel>(host)),
      app(host),
      internet(internet_in),
      location(location_in),
      info(info_in),
      guard(std::make_unique<QObject>()) {
    // With no metrics service this returns a default snapshot, so the cards still draw, using
    // whatever defaults the snapshot holds.
    read_metrics = [this] {
        return app.app_services().metrics ? app.app_services().metrics->snapshot() : metrics::MetricsSnapshot{};
    };
    // Steady-clock seconds as a double; the clock is monotonic, so the comet phase cannot jump
    // when the wall clock changes.
    monotonic_seconds = [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
    // guard is the connection's context object, so the lambda, which captures this, stops being
    // called once guard is destroyed.
    QObject::connect(&feed, &ProcessFeed::rows_loaded, guard.get(),
                     [this, &feed] { update_top_processes(feed.rows()); });
    // The feed is told that this page wants rows only while the current page is "accueil".
    feed.add_viewer([this] { return app.current_page() == "accueil"; });
    // Every location result redraws the card that shows it.
    QObject::connect(&location, &PublicLocation::location_updated, guard.get(),
                     [this] { draw_dashboard_quick_info(); });
    // Cleared again in the destructor, so the switch never calls into a destroyed Dashboard.
    internet.set_redraw([this] { draw_network_card(); });
    // Starts the animation loop at once; it keeps rescheduling itself for as long as guard lives.
    _animate_network();
}

Dashboard::~Dashboard() {
    internet.set_redraw(nullptr);
}

// True when there is no adapter control at all; otherwise only after at least one detection has
// been applied.
bool Dashboard::settled() const {
    return !app.app_services().adapter_control || internet.detections_applied > 0;
}

std::string Dashboard::color(const char* key) const {
    return app.colors()[key];
}

void Dashboard::on_tick(int phase, bool shown) {
    if (!shown) return;
    draw_dashboard_metrics();
    draw_network_card();
    if (phase % 10 == 1) draw_dashboard_quick_info();
}

// The old canvases belong to the previous page frame, so the pointers and hit areas are cleared
// before the draw methods or the mouse handlers can use them. dashboard_animated_values is kept,
// so the easing continues across rebuilds.
void Dashboard::build(QFrame* page) {
    dashboard_metric_cards.clear();
    network_canvas = quick_canvas = top_canvas = nullptr;
    network_toggle_bounds.reset();
    network_hover.reset();
    network_pressed.reset();

    // Starts from an empty object on each build and keeps the fast snapshot only when a source
    // exists and the result is an object.
    dashboard_info_data = Json::object();
    if (app.app_services().system_info_source) {
        // On an error the rows show their fallbacks.
        Result<Json> snapshot = sysinfo::fetch_system_info_fast(*app.app_services().system_info_source);
        if (snapshot && snapshot->is_object()) dashboard_info_data = std::move(snapshot).value();
    }

    const QString panel = app.color("panel"), card = app.color("card"), text = app.color("text");
    auto* outer = new QVBoxLayout(page);
    // The outer layout takes over the page's margins and the page's own margins are zeroed, so the
    // inset is applied once, not twice.
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(13);

    // Title row.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(
        styled_label(page, QString::fromUtf8(app.fr_en("TABLEAU DE BORD", "DASHBOARD")), panel, text, 14, true));
    titles->addWidget(styled_label(page,
                                   QString::fromUtf8(app.fr_en("Vue d'ensemble de votre système en temps réel",
                                                               "Real-time overview of your system")),
                                   panel, app.color("muted"), 8, false));
    outer->addLayout(titles);

    // Top row: the five metric cards, then the Internet card.
    auto* top = new QHBoxLayout;
    top->setSpacing(13);
    auto* metrics_grid = new QGridLayout;
    metrics_grid->setContentsMargins(0, 0, 0, 0);
    metrics_grid->setHorizontalSpacing(10);
    int column = 0;
    // One canvas per METRICS entry, each with a fixed height of 172 and an expanding width; the
    // equal column stretches give the five cards equal widths.
    for (const MetricSpec& spec : METRICS) {
        auto* canvas = new Canvas(page, 128, 172, panel);
        canvas->setObjectName(QString("dashboard_metric_") + spec.key);
        canvas->setFixedHeight(172);
        canvas->setMinimumWidth(128);
        canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        canvas->setCursor(Qt::PointingHandCursor);
        // Strong focus lets the keyboard reach a card; draw_metric then switches the outline to
        // the accent colour.
        canvas->setFocusPolicy(Qt::StrongFocus);
        // The key is copied, so each lambda owns its own string.
        const std::string key = spec.key;
        canvas->on_resize = [this, key] { draw_dashboard_metric(key); };
        canvas->on_press = [this, key](QPointF) { app.open_resource_processes(key); };
        canvas->on_key = [this, key](int pressed) {
            if (pressed == Qt::Key_Return || pressed == Qt::Key_Enter) app.open_resource_processes(key);
        };
        // The label is localised here, at build time, so it follows a language change only after
        // the next build.
        dashboard_metric_cards[key] = {canvas, QString::fromUtf8(app.fr_en(spec.label_fr, spec.label_en)), spec.color};
        metrics_grid->addWidget(canvas, 0, column);
        metrics_grid->setColumnStretch(column, 1);
        ++column;
    }
    top->addLayout(metrics_grid, 1);

    QVBoxLayout* network_body = nullptr;
    QFrame* network_frame = titled_card(page, QString::fromUtf8(app.fr_en("CONTRÔLE INTERNET", "INTERNET CONTROL")),
                                        &network_body, card, text, 4);
    network_frame->setMinimumWidth(210);
    network_canvas = new Canvas(network_frame, 204, 136, card);
    network_canvas->setObjectName("dashboard_network_card");
    network_canvas->setMinimumSize(188, 136);
    // Mouse tracking delivers motion events with no button pressed, which the hover state of the
    // switch needs.
    network_canvas->setMouseTracking(true);
    network_canvas->on_resize = [this] { draw_network_card(); };
    network_canvas->on_motion = [this](QPointF p) { handle_network_card_motion(p); };
    network_canvas->on_leave = [this] { handle_network_card_leave(); };
    network_canvas->on_press = [this](QPointF p) { handle_network_card_click(p); };
    network_body->addWidget(network_canvas);
    top->addWidget(network_frame, 0, Qt::AlignTop);
    outer->addLayout(top);

    // Main row: quick information, then the shutdown card and the top processes.
    auto* main = new QGridLayout;
    main->setHorizontalSpacing(13);
    // Stretch 10 against 4 splits spare width between the quick-information column and the right
    // column, with minimums of 450 and 305.
    main->setColumnStretch(0, 10);
    main->setColumnStretch(1, 4);
    main->setColumnMinimumWidth(0, 450);
    main->setColumnMinimumWidth(1, 305);

    QVBoxLayout* quick_body = nullptr;
    QFrame* quick_frame = titled_card(page, QString::fromUtf8(app.fr_en("INFORMATIONS RAPIDES", "QUICK INFORMATION")),
                                      &quick_body, card, text, 6);
    quick_canvas = new Canvas(quick_frame, 340, 300, card);
    quick_canvas->setObjectName("dashboard_quick_info");
    quick_canvas->setMinimumSize(340, 300);
    quick_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    quick_canvas->on_resize = [this] { draw_dashboard_quick_info(); };
    quick_body->addWidget(quick_canvas, 1);
    main->addWidget(quick_frame, 0, 0);

    auto* right = new QVBoxLayout;
    right->setSpacing(13);
    QVBoxLayout* top_body = nullptr;
    QFrame* top_frame =
        titled_card(page, QString::fromUtf8(app.fr_en("PROCESSUS LES PLUS ACTIFS", "MOST ACTIVE PROCESSES")), &top_body,
                    card, text, 4);
    top_canvas = new Canvas(top_frame, 260, 168, card);
    top_canvas->setObjectName("dashboard_top_processes");
    top_canvas->setMinimumSize(260, 140);
    top_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    top_canvas->on_resize = [this] { draw_top_processes(); };
    top_body->addWidget(top_canvas, 1);
    // The shutdown panel sits above the top-processes card, which alone takes the column's
    // stretch.
    right->addWidget(shutdown->_build_dashboard_shutdown_panel(page));
    right->addWidget(top_frame, 1);
    main->addLayout(right, 0, 1);
    outer->addLayout(main, 1);

    // The first draw happens here; after that the draws come from resizes, ticks, signals and the
    // animation timer.
    draw_dashboard_metrics();
    draw_network_card();
    draw_dashboard_quick_info();
    draw_top_processes();
}

// CPU and RAM use the snapshot's percentages directly. GPU passes the "gpu" process metric to
// gpu_card_target, or nullopt when that metric is absent. Disk and network convert their levels,
// and any other key gives 0.
double Dashboard::metric_target(const std::string& key, const metrics::MetricsSnapshot& m) const {
    if (key == "cpu") return m.cpu_percent;
    if (key == "ram") return m.ram_percent;
    if (key == "gpu") {
        auto found = m.process_metric_values.find("gpu");
        return dashboard::gpu_card_target(
            found == m.process_metric_values.end() ? std::nullopt : std::optional<double>(found->second));
    }
    if (key == "disk") return dashboard::disk_card_target(m.disk_level);
    if (key == "network") return dashboard::network_card_target(m.network_level);
    return 0;
}

void Dashboard::draw_dashboard_metric(const std::string& key) {
    draw_metric(key, read_metrics());
}

void Dashboard::draw_dashboard_metrics() {
    const metrics::MetricsSnapshot m = read_metrics();
    for (const MetricSpec& spec : METRICS) draw_metric(spec.key, m);
}

void Dashboard::draw_metric(const std::string& key, const metrics::MetricsSnapshot& m) {
    auto found = dashboard_metric_cards.find(key);
    const MetricSpec* spec = metric_spec(key);
    // Nothing is drawn if the card was never built, its canvas was destroyed (the QPointer is
    // null) or the key is not in METRICS; metric_draws counts only real draws.
    if (found == dashboard_metric_cards.end() || !found->second.canvas || !spec) return;
    Canvas& c = *found->second.canvas;
    ++metric_draws;

    const double target = metric_target(key, m);
    auto previous = dashboard_animated_values.find(key);
    // ease_towards gets the last shown value, or nullopt on a card's first draw, and the result is
    // stored for the next draw, so the number moves step by step towards the target.
    const double shown = dashboard::ease_towards(
        previous == dashboard_animated_values.end() ? std::nullopt : std::optional<double>(previous->second), target);
    dashboard_animated_values[key] = shown;

    std::string detail;
    if (key == "cpu")
        detail = app.fr_en("Charge système", "System load");
    else if (key == "ram")
        detail = dashboard::ram_detail(m.ram_text, app.fr_en("Mémoire utilisée", "Memory used"));
    else if (key == "gpu")
        detail = app.fr_en("Activité GPU", "GPU activity");
    else if (key == "disk")
        detail = app.fr_en("Disque système", "System disk");
    else
        detail = m.network_online ? m.network_detail : app.fr_en("Hors ligne", "Offline");

    // Used as drawing bounds; the 126 floor applies only when the canvas reports a smaller height.
    const double w = canvas_width(c, 128), h = canvas_height(c, 126);
    const std::string metric_color = found->second.color;
    const std::string outline = c.hasFocus() ? color("accent") : color("soft_outline");
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 1, 2, w - 1, h - 2, 18, {{"fill", q(color("card"))}, {"outline", q(outline)}});
        _rounded_rect(c, 14, 16, 42, 44, 9, {{"fill", q(_mix_color(color("card"), metric_color, 0.16))}});
        draw_glyph(c, spec->glyph, 28, 30, 12, q(metric_color));
        c.create_text(51, 30,
                      {{"text", found->second.label},
                       {"anchor", "w"},
                       {"fill", q(color("subtext"))},
                       {"font", FontDesc{"Segoe UI", 9, "bold"}},
                       {"width", std::max(60.0, w - 60)},
                       {"tags", "label"}});
        c.create_text(16, 77,
                      {{"text", q(dashboard::percent_text(shown))},
                       {"anchor", "w"},
                       {"fill", q(color("text"))},
                       {"font", FontDesc{"Segoe UI", 25, ""}},
                       {"tags", "value"}});
        c.create_text(16, 111,
                      {{"text", q(detail)},
                       {"anchor", "w"},
                       {"fill", q(color("muted"))},
                       {"font", FontDesc{"Segoe UI", 8, ""}},
                       {"width", w - 30},
                       {"tags", "detail"}});
        _rounded_rect(c, 16, h - 23, w - 16, h - 19, 2, {{"fill", q(color("input"))}});
        // The track is w - 32 wide and the value is clamped to 0–100, so the bar never overruns.
        // For example, w = 160 and shown = 45 gives 128 × 0.45 = 57.6 pixels; a fill of 1 pixel or
        // less is skipped.
        const double filled = (w - 32) * std::clamp(shown, 0.0, 100.0) / 100;
        if (filled > 1)
            _rounded_rect(c, 16, h - 23, 16 + filled, h - 19, 2, {{"fill", q(metric_color)}, {"tags", "bar"}});
    });
}

void Dashboard::draw_dashboard_quick_info() {
    if (!quick_canvas) return;
    Canvas& c = *quick_canvas;
    ++quick_info_draws;
    // The full system information is used once SystemInformation has it; until then the fast
    // snapshot from build fills the rows.
    const Json& data = info.system_info_data ? *info.system_info_data : dashboard_info_data;
    const metrics::MetricsSnapshot m = read_metrics();
    // The rows also take the RAM text, the location's geo text and public IP, and the current
    // language.
    const auto rows = dashboard::quick_info_rows(
        data, {m.ram_text, location.geo_text.toStdString(), location.public_ip}, app.language());

    const double w = canvas_width(c, 340), h = canvas_height(c, 292);
    // Row height comes from the canvas height; rows start at y = 14 and each one advances by row_h
    // + 6.
    const double row_h = dashboard::quick_row_height(h);
    const std::string row_outline = _mix_color(color("line"), color("card"), 0.22);
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 2, 2, w - 2, h - 2, 13, {{"fill", q(color("input"))}, {"outline", q(color("line"))}});
        double y = 14;
        for (const auto& row : rows) {
            _rounded_rect(c, 14, y, w - 14, y + row_h, 9,
                          {{"fill", q(color("card_soft"))}, {"outline", q(row_outline)}});
            _rounded_rect(c, 24, y + 8, 45, y + 29, 7, {{"fill", q(_mix_color(row.color, color("card"), 0.24))}});
            draw_glyph(c, row.glyph, 34.5, y + 18.5, 10, q(row.color));
            c.create_text(54, y + 10,
                          {{"text", q(row.label)},
                           {"anchor", "w"},
                           {"fill", q(color("text"))},
                           {"font", FontDesc{"Segoe UI", 8, "bold"}},
                           {"tags", "label"}});
            // The value is shortened by canvas width and also given a wrap width of w - 64.
            c.create_text(54, y + 27,
                          {{"text", q(dashboard::cut_quick_value(row.value, w))},
                           {"anchor", "w"},
                           {"fill", q(color("subtext"))},
                           {"font", FontDesc{"Segoe UI", 8, ""}},
                           {"width", w - 64},
                           {"tags", "value"}});
            y += row_h + 6;
        }
    });
}

void Dashboard::draw_network_card() {
    if (!network_canvas) return;
    Canvas& c = *network_canvas;
    ++network_draws;
    // The status text, its colour, the strip colour, the comet and the switch state all follow
    // this one flag.
    const bool on = internet.internet_switch_online;
    const double w = canvas_width(c, 188), h = canvas_height(c, 134);
    const std::string accent = color("accent"), input = color("input"), line = color("line"), muted = color("muted");
    const bool fr = app.language() == "fr";
    const char* status = on ? (fr ? "ACTIF" : "ACTIVE") : (fr ? "INACTIF" : "INACTIVE");

    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 2, 2, w - 2, h - 2, 16, {{"fill", q(input)}, {"outline", q(_mix_color(line, accent, 0.10))}});
        // The inner tint is slightly stronger while online (0.028 against 0.008).
        _rounded_rect(c, 3, 3, w - 3, h - 3, 16, {{"fill", q(_mix_color(input, "#0b5cff", on ? 0.028 : 0.008))}});
        _rounded_rect(c, 12, 17, 50, 55, 11,
                      {{"fill", q(_mix_color(accent, color("card"), 0.30))},
                       {"outline", q(_mix_color(accent, "#ffffff", 0.15))}});
        draw_glyph(c, 0xE968, 31, 36, 16, q(accent));
        c.create_text(62, 23,
                      {{"text", status},
                       {"anchor", "w"},
                       {"fill", q(color(on ? "good" : "danger"))},
                       {"font", FontDesc{"Segoe UI", 11, "bold"}},
                       {"tags", "status"}});
        c.create_text(62, 43,
                      {{"text", QString::fromUtf8(app.fr_en("Connexion Internet", "Internet connection"))},
                       {"anchor", "w"},
                       {"fill", q(color("text"))},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"width", w - 74}});

        // Link strip: a monitor, then the track to the Internet.
        const double mid = 77.5;
        // The monitor icon and, while online, the comet's end colour use this.
        const std::string strip = on ? accent : muted;
        _rounded_rect(
            c, 12, 67, w - 12, 88, 9,
            {{"fill", q(_mix_color(color("card"), "#000000", 0.06))}, {"outline", q(_mix_color(line, accent, 0.035))}});
        _rounded_rect(c, 21, mid - 6, 37, mid + 4, 2, {{"outline", q(strip)}, {"width", 1.4}});
        c.create_line({29, mid + 4, 29, mid + 7}, {{"fill", q(strip)}, {"width", 1.4}});
        c.create_line({25, mid + 7, 33, mid + 7}, {{"fill", q(strip)}, {"width", 1.4}, {"capstyle", "round"}});
        // The track runs from x = 48 to w - 21. Offline, it is split at its centre with a 10-pixel
        // gap: for w = 188 that means 48–102.5 and 112.5–167.
        const double left = 48, right = w - 21;
        const std::string track = _mix_color(line, muted, 0.12);
        if (on) {
            c.create_line({left, mid, right, mid},
                          {{"fill", q(track)}, {"width", 3}, {"capstyle", "round"}, {"tags", "track"}});
            // The phase comes from the monotonic clock, so each redraw from _animate_network moves
            // the comet segments along the track.
            const double phase = dashboard::comet_phase(monotonic_seconds());
            for (const auto& segment : dashboard::comet_segments(left, right, phase)) {
                c.create_line({segment.x1, mid, segment.x2, mid},
                              {{"fill", q(_mix_color(track, strip, segment.mix))}, {"width", 3}, {"tags", "comet"}});
            }
        } else {
            const double centre = (left + right) / 2;
            c.create_line({left, mid, centre - 5, mid},
                          {{"fill", q(track)}, {"width", 3}, {"capstyle", "round"}, {"tags", "track"}});
            c.create_line({centre + 5, mid, right, mid},
                          {{"fill", q(track)}, {"width", 3}, {"capstyle", "round"}, {"tags", "track"}});
        }

        // The switch.
        const double sw = 62, sh = 22, x1 = w - 12 - sw, y1 = h - 33;
        const bool hover = network_hover.has_value(), pressed = network_pressed.has_value();
        // When the draw kit gives no usable image, the switch falls back to two pill shapes, a
        // shell and an inset fill.
        ImageRef image =
            app.draw_kit()._make_switch_photo(static_cast<int>(sw), static_cast<int>(sh), on, hover, pressed);
        if (image && !image->isNull()) {
            c.create_image(x1, y1, {{"image", image}, {"anchor", "nw"}, {"tags", "switch"}});
        } else {
            const std::string shell = _mix_color(input, "#ffffff", hover ? 0.13 : 0.075);
            _pill_rect(c, x1, y1, x1 + sw, y1 + sh, q(shell));
            const std::string fill = on ? _mix_color(accent, color("good"), 0.20) : _mix_color(line, "#000000", 0.06);
            _pill_rect(c, x1 + 2, y1 + 2, x1 + sw - 2, y1 + sh - 2, q(fill));
        }
        // The label sits left of centre when on (x1 + 18) and right of centre when off (x1 + sw -
        // 20).
        c.create_text(on ? x1 + 18 : x1 + sw - 20, y1 + sh / 2,
                      {{"text", on ? "ON" : "OFF"},
                       {"fill", "#ffffff"},
                       {"font", FontDesc{"Segoe UI", 6, "bold"}},
                       {"tags", "switch_label"}});
        // Recorded on each draw, so hit tests use the latest geometry. For example, w = 188 and h
        // = 134 gives x1 = 114 and y1 = 101, so the toggle spans 114–176 by 101–123.
        network_toggle_bounds = Bounds{x1, y1, x1 + sw, y1 + sh};
    });
}

// Only the toggle is hit-tested. The card is redrawn only when the hover state changes, not on
// every mouse move.
void Dashboard::handle_network_card_motion(QPointF p) {
    const auto hit = hit_test_bounds<std::string>(p.x(), p.y(), {{"toggle", network_toggle_bounds}});
    if (network_canvas) network_canvas->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit != network_hover) {
        network_hover = hit;
        draw_network_card();
    }
}

void Dashboard::handle_network_card_leave() {
    // Clearing hover and redrawing puts the switch back to its normal look when the pointer
    // leaves.
    if (network_canvas) network_canvas->unsetCursor();
    network_hover.reset();
    draw_network_card();
}

// Clicks outside the toggle, or while an Internet action is running, are ignored. The pressed look
// is shown at once and cleared 130 ms later by a delayed call tied to guard, and only then is the
// switch told about the click.
void Dashboard::handle_network_card_click(QPointF p) {
    const auto hit = hit_test_bounds<std::string>(p.x(), p.y(), {{"toggle", network_toggle_bounds}});
    if (!hit || internet.internet_action_in_progress) return;
    network_pressed = "toggle";
    draw_network_card();
    safe_after(130, QPointer<QObject>(guard.get()), [this] {
        network_pressed.reset();
        draw_network_card();
    });
    internet.switch_clicked();
}

// Polls every 80 ms while the home page shows and the switch is online, so the comet moves;
// otherwise every 250 ms. It draws only on the home page but keeps polling while hidden, so the
// loop never stops on its own.
void Dashboard::_animate_network() {
    const bool home = app.current_page() == "accueil";
    if (home) draw_network_card();
    safe_after(home && internet.internet_switch_online ? 80 : 250, QPointer<QObject>(guard.get()),
               [this] { _animate_network(); });
}

void Dashboard::update_top_processes(const std::vector<processes::ListedProcess>& rows) {
    // dashboard::top_processes picks the rows to show from the full feed list.
    top_process_rows = dashboard::top_processes(rows);
    draw_top_processes();
}

void Dashboard::draw_top_processes() {
    if (!top_canvas) return;
    Canvas& c = *top_canvas;
    const double w = canvas_width(c, 260), h = canvas_height(c, 140);
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 2, 2, w - 2, h - 2, 13, {{"fill", q(color("input"))}, {"outline", q(color("line"))}});
        // With no rows yet, a single "ready" line is drawn and the lambda returns early.
        if (top_process_rows.empty()) {
            c.create_text(18, 24,
                          {{"text", app.tq("ready")},
                           {"anchor", "w"},
                           {"fill", q(color("muted"))},
                           {"font", FontDesc{"Segoe UI", 9, ""}},
                           {"tags", "ready"}});
            return;
        }
        // Row spacing depends on the canvas height; the first row's centre is at y = 22.
        const double step = dashboard::top_row_step(h);
        double y = 22;
        for (const auto& row : top_process_rows) {
            // An empty icon shows as "APP", and "WIN" gets its own blue tile; badges are cut to
            // three characters.
            const std::string badge = row.icon.empty() ? "APP" : row.icon;
            const std::string tile = badge == "WIN" ? "#60a5fa" : color("accent");
            _rounded_rect(c, 14, y - 11, 40, y + 9, 6,
                          {{"fill", q(tile)}, {"outline", q(_mix_color(tile, "#ffffff", 0.35))}});
            c.create_text(27, y - 1,
                          {{"text", q(badge.substr(0, 3))},
                           {"fill", "#ffffff"},
                           {"font", FontDesc{"Segoe UI", 6, "bold"}},
                           {"tags", "badge"}});
            c.create_text(48, y,
                          {{"text", q(dashboard::cut_process_name(row.name, w))},
                           {"anchor", "w"},
                           {"fill", q(color("subtext"))},
                           {"font", FontDesc{"Segoe UI", 8, "bold"}},
                           {"tags", "name"}});
            // A process with no RAM figure is shown as 0 bytes.
            c.create_text(w - 16, y,
                          {{"text", q(format_bytes(static_cast<double>(row.ram_bytes.value_or(0))))},
                           {"anchor", "e"},
                           {"fill", q(color("text"))},
                           {"font", FontDesc{"Segoe UI", 8, ""}},
                           {"tags", "size"}});
            y += step;
        }
    });
}

}  // namespace velmora::ui
