/*
 * Builds and drives the diagnostic page: a card whose status frame shows a waiting or error text,
 * or, after a run, the UAC card, a scrolling list of check rows and the refresh and install-all
 * buttons. Runs go to a worker through start_diagnostic_refresh; the result is posted back with
 * safe_after against the guard object and lands in finish_diagnostic_refresh, which caches the
 * rows and draws them. Cached rows, their language and the loaded flags survive rebuilds, while
 * the widgets are QPointers recreated by build and dropped by before_rebuild. Clicks defer their
 * work with a zero-delay timer on the guard, and installs and UAC switches go to
 * DiagnosticActions.
 */
#include "ui/pages/diagnostic_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app/palette.h"
#include "core/registry/memory_registry.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/widgets/canvas.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

namespace {

// The drawn widths below which nothing shrinks further (the rows and the card scroll or clip instead).
constexpr int MIN_DRAW_WIDTH = 720;
constexpr int ROW_HEIGHT = 40;
constexpr int ROW_ACTION_WIDTH = 124;
constexpr int UAC_CARD_HEIGHT = 68;
// How long a UAC switch is drawn pressed after a click.
constexpr int PRESSED_MS = 130;
// Fixed colours of the rows: the symbol on its disc, and in the dark theme the value
// line and the hovered action label. Both would vanish on the light theme's pale
// rows, which take palette colours for them instead.
constexpr const char* ROW_SYMBOL_COLOR = "#111827";
constexpr const char* ROW_VALUE_COLOR = "#cbd5e1";
constexpr const char* ROW_ACTION_HOVER_COLOR = "#fde68a";
const QString CHECK_MARK = QString(QChar(10003));

// A bold 9-point wrapped label capped at 760 px, used for the waiting and error texts.
QLabel* bold_text(QWidget* parent, const QString& text, const QString& background, const QString& color) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(label_style_sheet(background, color, 9, true));
    label->setWordWrap(true);
    label->setMaximumWidth(760);
    return label;
}

}  // namespace

// The guard exists before anything can post to it; refresh_system_status and every deferred click
// use it as receiver.
DiagnosticPage::DiagnosticPage(PageHost& host) : app(host), guard(std::make_unique<QObject>()) {
    const AppServices& services = app.app_services();
    if (services.system_checks) {
        checks = services.system_checks;
        registry = &services.system_checks->registry();
    } else {
        // A host without a registry reads an empty one: every check shows its absent state.
        own_registry = std::make_unique<MemoryRegistry>();
        registry = services.registry ? services.registry : own_registry.get();
        own_checks = std::make_unique<SystemChecks>(*registry);
        checks = own_checks.get();
    }
    // The lambda copies the checks pointer, so the worker's copy of run_checks reads no page
    // member.
    run_checks = [checks = checks](const std::string& lang, bool force, double max_age) {
        return checks->get_system_checks(lang, force, max_age);
    };
    diagnostic_actions =
        std::make_unique<DiagnosticActions>(app, *checks, *registry, [this] { refresh_system_status(); });
}

DiagnosticPage::~DiagnosticPage() {
    // A diagnostic still running finishes here; what it posts is dropped with the guard.
    workers.join_all();
    guard.reset();
}

// ----- Page ---------------------------------------------------------------------------

void DiagnosticPage::build(QFrame* frame) {
    page = frame;
    const QString card = app.color("card");
    auto* outer = new QVBoxLayout(frame);
    // The frame's margins move onto the new layout, keeping the card's inset while the frame
    // itself reports none.
    outer->setContentsMargins(frame->contentsMargins());
    frame->setContentsMargins(0, 0, 0, 0);

    auto* card_frame = new QFrame(frame);
    set_style(card_frame, "Card.TFrame");
    card_frame->setObjectName("diagnostic_card");
    auto* body = new QVBoxLayout(card_frame);
    body->setContentsMargins(8, 8, 8, 8);
    body->setSpacing(0);
    auto* title = new QLabel(app.tq("diagnostic"), card_frame);
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card, app.color("text"), 12, true));
    body->addWidget(title);
    body->addSpacing(1);
    auto* summary = new QLabel(app.tq("diagnostic_summary"), card_frame);
    set_style(summary, "CardText.TLabel");
    body->addWidget(summary);
    body->addSpacing(6);

    system_status_frame = new QFrame(card_frame);
    set_style(system_status_frame, "Card.TFrame");
    system_status_frame->setObjectName("system_status_frame");
    auto* status = new QVBoxLayout(system_status_frame);
    status->setContentsMargins(0, 0, 0, 0);
    status->setSpacing(0);
    body->addWidget(system_status_frame, 1);
    outer->addWidget(card_frame, 1);
    show_status_text(app.tq("system_info_wait"));

    // Rows cached before a rebuild are drawn again 20 ms later from the cache, with no new run.
    if (!cached_system_checks.empty()) {
        schedule_cached_render();
        // Rows made in the other language are made again from the last uninstall
        // scan (no new scan); the old ones show meanwhile.
        if (cached_checks_lang != app.language()) start_diagnostic_refresh(false, false, ANY_SCAN_AGE);
    }
}

void DiagnosticPage::on_show(bool) {
    // Cached but not drawn: draw from the cache. Nothing cached and never loaded: a forced run
    // after 20 ms, which start_diagnostic_refresh drops if a run is already under way.
    if (!cached_system_checks.empty() && !_diagnostic_rendered) {
        schedule_cached_render();
    } else if (cached_system_checks.empty() && !diagnostic_loaded) {
        safe_after(20, QPointer<QObject>(guard.get()), [this] { refresh_system_status(); });
    }
}

void DiagnosticPage::before_rebuild() {
    // Hover and pressed states are cleared because the new UAC card draws from them; the old row
    // canvases go with the old widgets.
    _diagnostic_rendered = false;
    uac_hover.reset();
    uac_pressed.reset();
    row_canvases.clear();
}

void DiagnosticPage::schedule_cached_render() {
    // Several calls within 20 ms give one render.
    if (render_pending) return;
    render_pending = true;
    safe_after(20, QPointer<QObject>(guard.get()), [this] {
        render_pending = false;
        // Checked again because a run may have drawn the rows while the timer waited.
        if (!_diagnostic_rendered && !cached_system_checks.empty()) render_system_status(cached_system_checks);
    });
}

// ----- Runs ---------------------------------------------------------------------------

void DiagnosticPage::preload_diagnostic_async() {
    // The page's frame may not be filled yet: the rows are kept and drawn when it is.
    if (diagnostic_loaded || diagnostic_loading) return;
    start_diagnostic_refresh(false, false);
}

void DiagnosticPage::refresh_system_status() {
    start_diagnostic_refresh(true, true);
}

void DiagnosticPage::start_diagnostic_refresh(bool show_loading, bool force, double max_age) {
    // A request during a run is dropped, not queued; diagnostic_runs counts each accepted request,
    // including one whose worker fails to start.
    if (diagnostic_loading) return;
    diagnostic_loading = true;
    ++diagnostic_runs;
    // The waiting text is painted by the event loop before the rows arrive: the
    // run is on a worker, so nothing here needs to force a repaint.
    if (show_loading && system_status_frame) {
        clear_status_frame();
        show_status_text(app.tq("system_info_wait"));
    }
    const std::string lang = app.language();
    const QPointer<QObject> receiver(guard.get());
    // The worker gets its own copies of run_checks and the arguments; `this` is used only in the
    // posted lambda, which runs only while the receiver lives.
    const bool started = workers.start([this, receiver, run = run_checks, lang, force, max_age] {
        std::vector<CheckRow> rows;
        std::optional<std::string> error;
        try {
            rows = run(lang, force, max_age);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            // A non-standard exception and an empty message both end as the fixed text below, so
            // the error line always has a reason.
            error = std::string();
        }
        if (error && error->empty()) error = "Erreur inconnue";
        safe_after(0, receiver, [this, rows = std::move(rows), error = std::move(error), lang]() mutable {
            finish_diagnostic_refresh(std::move(rows), std::move(error), lang);
        });
    });
    // A worker that could not start frees the flag so the next request can run; no message is
    // shown.
    if (!started) diagnostic_loading = false;
}

void DiagnosticPage::finish_diagnostic_refresh(std::vector<CheckRow> rows, std::optional<std::string> error,
                                               const std::string& lang) {
    diagnostic_loading = false;
    if (error) {
        // With no cached rows, the next on_show starts a run again.
        diagnostic_loaded = false;
        if (!system_status_frame) return;
        clear_status_frame();
        show_status_text(QString::fromUtf8(app.fr_en("Diagnostic indisponible", "Diagnostic unavailable")) + " : " +
                         QString::fromStdString(*error));
        // The way to try again stays on screen.
        add_refresh_button(system_status_frame);
        return;
    }
    // The language the run started in, which may differ from the current one by now.
    cached_checks_lang = lang;
    render_system_status(std::move(rows));
    // The language changed while the rows were made: translate them as well.
    if (lang != app.language()) start_diagnostic_refresh(false, false, ANY_SCAN_AGE);
}

// ----- Drawing ------------------------------------------------------------------------

void DiagnosticPage::clear_status_frame() {
    if (!system_status_frame) return;
    QLayout* layout = system_status_frame->layout();
    while (QLayoutItem* item = layout->takeAt(0)) delete item;
    const auto children = system_status_frame->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
    row_canvases.clear();
}

void DiagnosticPage::show_status_text(const QString& text) {
    // Assumes a non-null frame with the QVBoxLayout set in build; callers check or have just built
    // it.
    auto* layout = static_cast<QVBoxLayout*>(system_status_frame->layout());
    auto* label = bold_text(system_status_frame, text, app.color("card"), app.color("text"));
    label->setObjectName("diagnostic_status_text");
    layout->addSpacing(6);
    layout->addWidget(label);
    layout->addSpacing(6);
    // The stretch keeps the text at the top of the frame.
    layout->addStretch(1);
}

std::string DiagnosticPage::neutral_button_color() const {
    // The dark theme's neutral grey; the light theme's is too pale under a white label.
    return app.colors()[app.theme_name() == "light" ? "muted" : "line"];
}

SoftButton* DiagnosticPage::make_refresh_button(QWidget* parent) {
    // Deferred because a refresh clears the status frame, which deletes this very button while its
    // click handler would still be running.
    auto* button = new SoftButton(
        parent, app.tq("refresh_diagnostic"), neutral_button_color(),
        [this] { QTimer::singleShot(0, guard.get(), [this] { refresh_system_status(); }); }, 190, 28,
        app.colors()["card"]);
    button->setObjectName("diagnostic_refresh");
    // Only the last button made is tracked; render_system_status reaches it through this member.
    refresh_button = button;
    return button;
}

void DiagnosticPage::add_refresh_button(QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(make_refresh_button(parent));
    static_cast<QVBoxLayout*>(parent->layout())->addLayout(row);
}

void DiagnosticPage::render_system_status(std::vector<CheckRow> rows) {
    // Rows are cached and marked loaded even without a frame, so build() can draw them later.
    diagnostic_loaded = true;
    cached_system_checks = std::move(rows);
    // Without a frame (the page not filled yet) the rows wait for build().
    if (!system_status_frame) return;
    _diagnostic_rendered = true;
    clear_status_frame();
    auto* layout = static_cast<QVBoxLayout*>(system_status_frame->layout());

    // Rebuilt on every render, so the UAC card rereads the registry each time the rows are drawn.
    uac_card = _uac_control_card(system_status_frame);
    layout->addWidget(uac_card);
    layout->addSpacing(5);

    auto* list = new ScrollFrame(system_status_frame, app.colors(), "Card.TFrame");
    list->setObjectName("diagnostic_rows");
    QVBoxLayout* rows_layout = list->inner_layout();
    rows_layout->setContentsMargins(0, 2, 7, 2);
    rows_layout->setSpacing(4);
    for (const CheckRow& row : cached_system_checks) {
        Canvas* canvas = _diagnostic_row(list->inner, row);
        rows_layout->addWidget(canvas);
        row_canvases.push_back(canvas);
    }
    layout->addWidget(list, 1);
    layout->addSpacing(12);

    auto* actions_row = new QHBoxLayout;
    actions_row->setSpacing(8);
    actions_row->addStretch(1);
    const std::string card = app.colors()["card"];
    make_refresh_button(system_status_frame);
    install_button = new SoftButton(
        system_status_frame, app.tq("install_all"), app.colors()["accent"],
        [this] { QTimer::singleShot(0, guard.get(), [this] { diagnostic_actions->run_vc_all_in_one(); }); }, 184, 28,
        card);
    install_button->setObjectName("diagnostic_install_all");
    actions_row->addWidget(refresh_button);
    actions_row->addWidget(install_button);
    layout->addLayout(actions_row);
}

Canvas* DiagnosticPage::_diagnostic_row(QWidget* parent, const CheckRow& row) {
    auto* canvas = new Canvas(parent, MIN_DRAW_WIDTH, ROW_HEIGHT, app.color("card"));
    canvas->setObjectName("diagnostic_row");
    canvas->setFixedHeight(ROW_HEIGHT);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    canvas->setCursor(Qt::PointingHandCursor);
    canvas->setFocusPolicy(Qt::StrongFocus);
    // The canvas's own callbacks hold a QPointer, not the raw pointer, and skip drawing once it is
    // gone.
    QPointer<Canvas> self(canvas);
    // Shared by the three callbacks, so a resize redraws with the current hover state.
    auto hover = std::make_shared<bool>(false);
    canvas->on_resize = [this, self, row, hover] {
        if (self) draw_row(*self, row, *hover);
    };
    canvas->on_enter = [this, self, row, hover] {
        *hover = true;
        if (self) draw_row(*self, row, true);
    };
    canvas->on_leave = [this, self, row, hover] {
        *hover = false;
        if (self) draw_row(*self, row, false);
    };
    // Run after the event: an action may open a dialog, and a refresh replaces the rows.
    auto act = [this, action = row.action] {
        // The page is its own handler, so the action comes back through open_url or
        // run_vc_runtime_installer.
        QTimer::singleShot(0, guard.get(), [this, action] { run_check_action(action, *this); });
    };
    canvas->on_press = [act](QPointF) { act(); };
    canvas->on_key = [act](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) act();
    };
    draw_row(*canvas, row, false);
    return canvas;
}

void DiagnosticPage::draw_row(Canvas& c, const CheckRow& row, bool hover) {
    const Colors& colors = app.colors();
    // Widths under 720 are drawn as 720 and the right side is clipped.
    const double w = std::max(c.width(), MIN_DRAW_WIDTH);
    // The colour is a palette key, so the symbol stays right after a theme switch.
    const bool ok = row.colour == "good";
    const QString status =
        !row.status.empty() ? QString::fromStdString(row.status) : app.tq(ok ? "installed" : "to_install");
    const QString action_label =
        !row.action_text.empty() ? QString::fromStdString(row.action_text) : app.tq("download");
    const double action_width = ROW_ACTION_WIDTH;
    // At w = 1000: ax = 1000 - 124 - 14 = 862, value_x = 460, wrap = max(862 - 460 - 12, 150) =
    // 390; at w = 720: ax = 582, value_x = 331, wrap = 239.
    const double ax = w - action_width - 14;
    const double value_x = static_cast<int>(w * 0.46);
    const double wrap = std::max(ax - value_x - 12, 150.0);
    const bool light = app.theme_name() == "light";
    const QString value_color = light ? qs(colors["subtext"]) : QString(ROW_VALUE_COLOR);
    const QString hover_color = light ? qs(colors["accent_hover"]) : QString(ROW_ACTION_HOVER_COLOR);
    retained_draw(&c, [&] {
        c.delete_items("all");
        const std::string soft = colors["card_soft"];
        // Hovered rows mix 7% white into card_soft.
        _rounded_rect(c, 0, 3, w - 2, 37, 10, {{"fill", qs(hover ? _mix_color(soft, "#ffffff", 0.07) : soft)}});
        c.create_oval(14, 11, 32, 29, {{"fill", qs(colors[row.colour])}, {"outline", ""}});
        // Only a "good" colour gets the check mark; every other colour gets "!".
        c.create_text(23, 20,
                      {{"text", ok ? CHECK_MARK : QString("!")},
                       {"fill", ROW_SYMBOL_COLOR},
                       {"font", FontDesc{"Segoe UI", 9, "bold"}},
                       {"tags", "symbol"}});
        c.create_text(44, 20,
                      {{"text", QString::fromStdString(row.label)},
                       {"anchor", "w"},
                       {"fill", qs(colors["text"])},
                       {"font", FontDesc{"Segoe UI", 9, "bold"}},
                       {"tags", "label"}});
        c.create_text(value_x, 20,
                      {{"text", status + " - " + QString::fromStdString(row.value)},
                       {"anchor", "w"},
                       {"fill", value_color},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"width", wrap},
                       {"tags", "value"}});
        _rounded_rect(c, ax, 10, w - 16, 30, 10, {{"fill", qs(colors["input"])}});
        // The label sits centred on its button: at w = 1000, (862 + 984) / 2 = 923.
        c.create_text(static_cast<int>((ax + w - 16) / 2), 20,
                      {{"text", action_label},
                       {"fill", hover ? hover_color : qs(colors["accent"])},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"tags", "action"}});
    });
}

Canvas* DiagnosticPage::_uac_control_card(QWidget* parent) {
    // The stored setting, read each time the card is built.
    const auto stored = get_uac_value(*registry);
    // Only a stored value of exactly 1 counts as on; absent or any other value shows the card as
    // off.
    uac_enabled = stored && stored->as_number() == 1u;
    uac_state = check_uac(*registry, app.language());
    auto* canvas = new Canvas(parent, MIN_DRAW_WIDTH, UAC_CARD_HEIGHT, app.color("card"));
    canvas->setObjectName("uac_card");
    canvas->setFixedHeight(UAC_CARD_HEIGHT);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    canvas->setMouseTracking(true);
    // Each resize redraws, which also recomputes the switch bounds used by the hit tests.
    canvas->on_resize = [this] { draw_uac_card(); };
    canvas->on_motion = [this](QPointF p) { uac_motion(p); };
    canvas->on_leave = [this] { uac_leave(); };
    canvas->on_press = [this](QPointF p) { uac_click(p); };
    uac_card = canvas;
    draw_uac_card();
    return canvas;
}

void DiagnosticPage::draw_uac_card() {
    if (!uac_card) return;
    Canvas& c = *uac_card;
    const Colors& colors = app.colors();
    const double w = std::max(c.width(), MIN_DRAW_WIDTH);
    // Recomputed from the width on every draw: at w = 720, off spans x 494 to 598 and on 608 to
    // 706, both y 21 to 49.
    uac_off_bounds = Bounds{w - 226, 21, w - 122, 49};
    uac_on_bounds = Bounds{w - 112, 21, w - 14, 49};
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 0, 3, w - 2, 65, 12, {{"fill", qs(colors["card_soft"])}, {"outline", qs(colors["line"])}});
        c.create_oval(16, 18, 46, 48, {{"fill", qs(colors[uac_state.colour])}, {"outline", ""}});
        c.create_text(31, 33,
                      {{"text", uac_enabled ? CHECK_MARK : QString("i")},
                       {"fill", qs(colors["selected_text"])},
                       {"font", FontDesc{"Segoe UI", 13, "bold"}},
                       {"tags", "symbol"}});
        c.create_text(58, 23,
                      {{"text", app.tq("uac")},
                       {"anchor", "w"},
                       {"fill", qs(colors["text"])},
                       {"font", FontDesc{"Segoe UI", 10, "bold"}}});
        c.create_text(58, 45,
                      {{"text", QString::fromStdString(uac_state.text)},
                       {"anchor", "w"},
                       {"fill", qs(colors[uac_state.colour])},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"tags", "state"}});
        draw_canvas_button(c, *uac_off_bounds, app.tq("uac_disable_action"), colors["good"], uac_hover == "off",
                           uac_pressed == "off", FontDesc{"Segoe UI", 8, "bold"});
        draw_canvas_button(c, *uac_on_bounds, app.tq("uac_enable_action"), neutral_button_color(), uac_hover == "on",
                           uac_pressed == "on", FontDesc{"Segoe UI", 8, "bold"});
    });
}

void DiagnosticPage::uac_motion(QPointF p) {
    // Redraws only when the switch under the pointer changes; the cursor becomes a hand only over
    // a switch.
    const auto under = hit_test_bounds<std::string>(p.x(), p.y(), {{"off", uac_off_bounds}, {"on", uac_on_bounds}});
    if (under == uac_hover) return;
    uac_hover = under;
    if (uac_card) uac_card->setCursor(under ? Qt::PointingHandCursor : Qt::ArrowCursor);
    draw_uac_card();
}

void DiagnosticPage::uac_leave() {
    // Leaving the card clears the hover so no switch stays highlighted.
    uac_hover.reset();
    draw_uac_card();
}

void DiagnosticPage::uac_click(QPointF p) {
    const auto under = hit_test_bounds<std::string>(p.x(), p.y(), {{"off", uac_off_bounds}, {"on", uac_on_bounds}});
    // Clicks outside both switches do nothing.
    if (!under) return;
    uac_pressed = under;
    draw_uac_card();
    // The pressed look is undone PRESSED_MS later, through the guard so a destroyed page is not
    // touched.
    safe_after(PRESSED_MS, QPointer<QObject>(guard.get()), [this] {
        uac_pressed.reset();
        draw_uac_card();
    });
    // "on" enables UAC; "off" disables it.
    const bool enable = *under == "on";
    // The switch asks its questions after the click has been handled.
    QTimer::singleShot(0, guard.get(), [this, enable] { diagnostic_actions->set_uac(enable); });
}

// ----- Row actions --------------------------------------------------------------------

void DiagnosticPage::open_url(const std::string& url, const std::string&) {
    // The label is unused, and nothing opens without an open_url service.
    if (app.app_services().open_url) app.app_services().open_url(url);
}

void DiagnosticPage::run_vc_runtime_installer(const std::string& label, const std::string& arch) {
    // The row's label is handed on as the package version.
    diagnostic_actions->run_vc_runtime_installer(label, arch);
}

}  // namespace velmora::ui
