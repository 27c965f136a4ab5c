/*
 * Builds and runs the main window. The constructor restores placement, theme and language, makes
 * the feature objects and one page object per PageEntry, builds the layout, and starts the 500 ms
 * tick and the staggered first loads. Every page gets an empty frame inside a scroll viewport at
 * once. A page's build() runs the first time it is shown, or one page per event-loop turn after
 * the first paint or the one-second fallback. A theme or language switch saves the choice, calls
 * before_rebuild on each page, deletes every child widget and builds the frame again. Placement is
 * read from and written to window-placement-v1.json.
 */
#include "ui/shell/halvex_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/app/constants.h"
#include "core/app/texts.h"
#include "core/metrics/internet_switch.h"
#include "core/metrics/system_metrics.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/base/worker_threads.h"
#include "ui/features/ip_config_window.h"
#include "ui/features/maintenance_jobs.h"
#include "ui/features/process_feed.h"
#include "ui/features/promotion.h"
#include "ui/features/public_location.h"
#include "ui/features/system_information.h"
#include "ui/features/update_check.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

namespace {
// When the pages not shown are filled if the window has not painted by then.
constexpr int DEFERRED_BUILD_FALLBACK_MS = 1000;
}  // namespace

HalvexApp::HalvexApp(AppServices services_in, std::vector<PageEntry> entries)
    : QWidget(nullptr),
      services(std::move(services_in)),
      config(services.app_data_dir / "config.json", services.resources.resource_dir / "config.json"),
      kit(COLORS, services.resources),
      page_entries(std::move(entries)),
      self_guard(this) {
    setWindowTitle(QString::fromUtf8("%1 — %2").arg(APP_NAME, APP_VERSION));
    if (services.platform) services.platform->set_app_user_model_id(APP_USER_MODEL_ID);
    setup_window_geometry();

    // An unknown stored language falls back to French; the stored theme goes through
    // normalize_theme before the palette is applied.
    const Json stored = config.snapshot();
    theme = normalize_theme(config_string(stored, "theme", "dark"));
    apply_theme_palette();
    setAutoFillBackground(true);
    setWindowOpacity(1.0);
    setWindowIcon(QIcon(QPixmap::fromImage(kit.window_icon_image())));
    QApplication::setWindowIcon(windowIcon());
    const std::string stored_lang = config_string(stored, "language", "fr");
    lang = is_catalogue_language(stored_lang) ? stored_lang : "fr";

    // The features are made before the pages and before any layout, because the page factories
    // receive *this and the header attaches promotion to its card.
    process_feed = std::make_unique<ProcessFeed>(services);
    internet_switch = make_internet_switch();
    public_location = std::make_unique<PublicLocation>(*this);
    promotion = std::make_unique<Promotion>(*this);
    system_information = std::make_unique<SystemInformation>(*this);
    maintenance_jobs = std::make_unique<MaintenanceJobs>(
        services, [this] { return dialog_parent(); }, [this] { return lang; });
    update_check = std::make_unique<UpdateCheck>(*this);
    ip_config = std::make_unique<IpConfigWindow>(*this, *public_location);
    // page_objects is filled in the order of page_entries; page_object, ensure_page_built, _tick
    // and post_first_loads all pair the two by index.
    for (const PageEntry& entry : page_entries) page_objects.push_back(entry.make(*this));

    _build_style();
    _build_layout();
    _create_version_badge();
    // The first tick runs now, so the clock shows the time at once; it then reschedules itself
    // every 500 ms.
    _tick();
    post_first_loads();
    // A window that is never painted (hidden, tests) fills its pages all the same.
    QTimer::singleShot(DEFERRED_BUILD_FALLBACK_MS, this, [this] { build_deferred_pages(); });
}

HalvexApp::~HalvexApp() {
    // The hidden children end now, so the joins below do not wait out their time-outs.
    services.shutdown.cancel();
    // Only the main window's own end stops the sampler, never a child's.
    if (services.metrics) services.metrics->stop_native_sampler();
    // The widgets go first, then the pages whose callbacks they hold, then the
    // features the pages use.
    destroy_frame();
    page_objects.clear();
    // ip_config goes before public_location, which it was given by reference at construction.
    ip_config.reset();
    update_check.reset();
    maintenance_jobs.reset();
    system_information.reset();
    promotion.reset();
    public_location.reset();
    internet_switch.reset();
    process_feed.reset();
}

std::unique_ptr<metrics::InternetSwitch> HalvexApp::make_internet_switch() {
    metrics::InternetSwitchHooks hooks;
    // The switch's workers are joined when the switch goes (it cancels them first).
    auto workers = std::make_shared<WorkerThreads>();
    // The lambda holds the shared pointer, so the WorkerThreads lives as long as the hook, that
    // is, as long as the switch that keeps the hooks.
    hooks.start_worker = [workers](std::function<void()> job) { return workers->start(std::move(job)); };
    // The guard is copied by value, so the hook never reads this to post a callback; scheduling
    // goes through the same guarded helper as HalvexApp::safe_after.
    hooks.post = [guard = self_guard](int delay, std::function<void()> callback) {
        velmora::ui::safe_after(delay, guard, std::move(callback));
    };
    // Without a dialog service, the switch's error and info messages are dropped.
    hooks.error = [this](const std::string& title, const std::string& text) {
        if (services.dialogs)
            services.dialogs->error(dialog_parent(), QString::fromStdString(title), QString::fromStdString(text));
    };
    hooks.info = [this](const std::string& title, const std::string& text) {
        if (services.dialogs)
            services.dialogs->info(dialog_parent(), QString::fromStdString(title), QString::fromStdString(text));
    };
    hooks.language = [this] { return lang; };
    return std::make_unique<metrics::InternetSwitch>(services.adapter_control, &config, services.metrics,
                                                     std::move(hooks));
}

Page* HalvexApp::page_object(const std::string& key) const {
    // The loop stops at the shorter of the two vectors, so a mismatch or an unknown key gives null
    // rather than reading past the end.
    for (std::size_t i = 0; i < page_entries.size() && i < page_objects.size(); ++i) {
        if (page_entries[i].key == key) return page_objects[i].get();
    }
    return nullptr;
}

void HalvexApp::open_resource_processes(const std::string& resource) {
    // The first page that accepts the resource view ends the search; when none does, nothing
    // happens.
    for (const auto& page : page_objects) {
        if (page && page->open_resource_view(resource)) return;
    }
}

void HalvexApp::open_ip_config_window() {
    ip_config->open_ip_config_window();
}

bool HalvexApp::start_maintenance_job(std::string script, std::function<void(const JobResult&)> finish) {
    return maintenance_jobs->start_maintenance_job(std::move(script), std::move(finish));
}

bool HalvexApp::_maintenance_busy() const {
    return maintenance_jobs->_maintenance_busy();
}

void HalvexApp::safe_after(int delay, std::function<void()> callback) {
    // self_guard was made on the UI thread; workers only copy it.
    velmora::ui::safe_after(delay, self_guard, std::move(callback));
}

WorkArea HalvexApp::current_work_area() const {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (services.platform) {
        // The platform's area is the primary monitor's, in physical pixels.
        if (auto area = services.platform->work_area()) {
            // Without a Qt screen, the platform's physical-pixel area is returned unconverted.
            if (!screen) return *area;
            const QPoint origin = screen->geometry().topLeft();
            // The conversion uses the primary screen's origin and device pixel ratio, so on a 150%
            // display a 2880-pixel-wide area becomes about 1920 logical pixels.
            return logical_work_area(*area, origin.x(), origin.y(), screen->devicePixelRatio());
        }
    }
    // With neither a platform area nor a screen, a 1280×800 area at the origin is assumed.
    if (!screen) return {0, 0, 1280, 800};
    QRect r = screen->availableGeometry();
    if (r.isEmpty()) r = screen->geometry();
    // The four values are left, top, right and bottom. For example, an available geometry at (0,0)
    // of 1920×1040 gives {0, 0, 1920, 1040}.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void HalvexApp::setup_window_geometry() {
    const WorkArea area = current_work_area();
    Json stored = Json::object();
    // A missing file leaves stored as an empty object, and restore_placement then chooses the
    // placement from the work area alone.
    if (const auto text = read_file(services.app_data_dir / "window-placement-v1.json"))
        stored = parse_placement_file(*text);
    Placement p = restore_placement(area, stored);
    // std::max keeps both sizes at least 1 even when a stored placement gives zero or a negative
    // value.
    setMinimumSize(std::max(1, p.min_width), std::max(1, p.min_height));
    resize(std::max(1, p.width), std::max(1, p.height));
    move(p.x, p.y);
    normal_placement = p;
    // Until this flag is set, remember_normal_placement ignores move and resize events, so nothing
    // can overwrite normal_placement before it holds the restored values.
    placement_ready = true;
    // Maximizing comes after normal_placement is stored, so the size to restore to stays the
    // normal one; self-test runs never open maximized.
    if (p.maximized && !services.self_test) setWindowState(windowState() | Qt::WindowMaximized);
}

void HalvexApp::remember_normal_placement() {
    if (!placement_ready) return;
    // Only a normal window's geometry is remembered, so a window closed while maximized still
    // keeps its last normal size and position for the next start.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    normal_placement.width = width();
    normal_placement.height = height();
    normal_placement.x = x();
    normal_placement.y = y();
}

void HalvexApp::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    remember_normal_placement();
}

void HalvexApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    remember_normal_placement();
}

void HalvexApp::save_placement() {
    // Self-test runs never write the placement file.
    if (services.self_test) return;
    // The maximized state is saved as a flag beside the normal geometry rather than as the
    // maximized size.
    const bool maximized = windowState() & Qt::WindowMaximized;
    try {
        write_file_atomic(services.app_data_dir / "window-placement-v1.json",
                          placement_file_text(normal_placement.width, normal_placement.height, normal_placement.x,
                                              normal_placement.y, maximized));
    } catch (...) {
        // The window closes all the same.
    }
}

bool HalvexApp::eventFilter(QObject* watched, QEvent* event) {
    // Only the brand labels carry opens_website; a press on one opens the site and is consumed by
    // returning true.
    if (event->type() == QEvent::MouseButtonPress && watched->property("opens_website").toBool()) {
        open_velmora_website();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HalvexApp::closeEvent(QCloseEvent* event) {
    // The placement is saved before the maintenance jobs are closed and the close event is passed
    // on.
    save_placement();
    // A running elevated job goes on alone; its outcome is no longer shown.
    maintenance_jobs->close();
    QWidget::closeEvent(event);
}

void HalvexApp::_build_style() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(color("bg")));
    setPalette(pal);
    // The window background is set in both the palette and the style sheet. Qt style sheets write
    // a namespaced class with "--" in place of "::".
    setStyleSheet(build_style_sheet(COLORS) +
                  QString("velmora--ui--HalvexApp { background-color: %1; }").arg(color("bg")));
}

void HalvexApp::_build_layout() {
    root_frame = new QFrame(this);
    set_style(root_frame, "Root.TFrame");
    // On a rebuild the window already has the vertical layout the first build made, and it is
    // reused; only the first build creates one.
    auto* outer = layout() ? static_cast<QVBoxLayout*>(layout()) : new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root_frame);

    auto* grid = new QGridLayout(root_frame);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    // Column 0 is held at 228 px, the same as the sidebar's fixed width, so the header's logo
    // column lines up with it.
    grid->setColumnMinimumWidth(0, 228);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    build_header(grid);
    build_body(grid);

    // Every page gets its frame now; a page fills it the first time it is shown,
    // or soon after the window first painted (build_deferred_pages).
    page_built.assign(page_entries.size(), false);
    for (const PageEntry& entry : page_entries) create_page(entry);
    // A fresh layout always opens on accueil; rebuild_layout then switches back to the page that
    // was active.
    show_page("accueil");
}

void HalvexApp::build_header(QGridLayout* grid) {
    auto* header = new QFrame(root_frame);
    set_style(header, "Header.TFrame");
    grid->addWidget(header, 0, 0, 1, 2);
    grid->setRowMinimumHeight(0, 0);
    auto* h = new QGridLayout(header);
    h->setContentsMargins(0, 0, 0, 5);
    h->setHorizontalSpacing(0);
    h->setColumnStretch(1, 1);

    logo_canvas = new Canvas(header, 72, 76, color("bg"));
    logo_canvas->setFixedSize(72, 76);
    logo_canvas->setCursor(Qt::PointingHandCursor);
    logo_canvas->on_press = [this](QPointF) { open_velmora_website(); };
    kit.draw_app_logo(*logo_canvas);
    auto* logo_box = new QHBoxLayout;
    logo_box->setContentsMargins(4, 0, 2, 0);
    logo_box->addWidget(logo_canvas);
    h->addLayout(logo_box, 0, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* brand = new QVBoxLayout;
    brand->setContentsMargins(0, 11, 0, 0);
    brand->setSpacing(0);
    auto* title_row = new QHBoxLayout;
    title_row->setSpacing(0);
    const QString name = QString::fromUtf8(APP_NAME);
    // APP_NAME is split after its third character into two differently styled labels.
    auto* primary = new QLabel(name.left(3), header);
    set_style(primary, "BrandPrimary.TLabel");
    auto* accent = new QLabel(name.mid(3), header);
    set_style(accent, "BrandAccent.TLabel");
    for (QLabel* label : {primary, accent}) {
        label->setCursor(Qt::PointingHandCursor);
        // The filter plus the property route a press on either label to eventFilter, which opens
        // the website.
        label->installEventFilter(this);
        label->setProperty("opens_website", true);
        title_row->addWidget(label);
    }
    title_row->addStretch(1);
    brand->addLayout(title_row);
    auto* subtitle = new QLabel(tq("subtitle"), header);
    set_style(subtitle, "Subtitle.TLabel");
    brand->addWidget(subtitle);
    brand->addStretch(1);
    h->addLayout(brand, 0, 1);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 8, 0);
    right->setSpacing(16);
    clock_canvas = new Canvas(header, 190, 48, color("bg"));
    clock_canvas->setFixedSize(190, 48);
    draw_clock_card();
    right->addWidget(clock_canvas, 0, Qt::AlignRight);
    promo_card = new Canvas(header, 400, 99, color("bg"));
    promo_card->setFixedSize(400, 99);
    promo_card->setCursor(Qt::PointingHandCursor);
    promotion->attach(promo_card);
    right->addWidget(promo_card, 0, Qt::AlignRight);
    h->addLayout(right, 0, 2, Qt::AlignRight | Qt::AlignTop);
}

void HalvexApp::draw_clock_card() {
    Canvas& c = *clock_canvas;
    c.delete_items("all");
    _rounded_rect(c, 2, 2, 188, 46, 14, {{"fill", color("card")}, {"outline", color("soft_outline")}});
    QImage icon = kit.create_clock_icon_photo(34);
    // When no clock icon image can be made, a drawn circle with two hands stands in.
    if (!icon.isNull()) {
        clock_image = std::make_shared<const QImage>(icon);
        c.create_image(29, 23, {{"image", clock_image}});
    } else {
        c.create_oval(13, 7, 45, 39, {{"outline", color("accent")}, {"width", 2}});
        c.create_line({29, 23, 29, 14}, {{"fill", color("accent")}, {"width", 2}, {"capstyle", "round"}});
        c.create_line({29, 23, 37, 27}, {{"fill", color("accent")}, {"width", 2}, {"capstyle", "round"}});
    }
    // The two text item ids are kept, so _tick changes only their text instead of redrawing the
    // card.
    clock_time_item = c.create_text(
        172, 16,
        {{"text", clock_text}, {"anchor", "e"}, {"fill", color("text")}, {"font", FontDesc{"Segoe UI", 13, "bold"}}});
    clock_date_item = c.create_text(
        172, 34,
        {{"text", date_text}, {"anchor", "e"}, {"fill", color("muted")}, {"font", FontDesc{"Segoe UI", 8, ""}}});
}

void HalvexApp::build_body(QGridLayout* grid) {
    auto* body = new QFrame(root_frame);
    set_style(body, "Root.TFrame");
    grid->addWidget(body, 1, 0, 1, 2);
    auto* b = new QGridLayout(body);
    b->setContentsMargins(0, 2, 0, 0);
    b->setSpacing(0);
    b->setColumnMinimumWidth(0, 228);
    b->setColumnStretch(1, 1);
    b->setRowStretch(0, 1);

    sidebar = new QFrame(body);
    set_style(sidebar, "Root.TFrame");
    sidebar->setFixedWidth(228);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(0, 4, 0, 18);
    side->setSpacing(0);
    auto* holder = new QVBoxLayout;
    holder->setSpacing(0);
    holder->setContentsMargins(0, 0, 0, 0);
    side->addLayout(holder);
    // The nav-button layout is stored as a raw pointer on the sidebar, so create_page can find it
    // later; it is valid only as long as this sidebar lives.
    sidebar->setProperty("holder", QVariant::fromValue<void*>(holder));
    side->addStretch(1);
    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(13, 8, 0, 0);
    toggles->setSpacing(8);
    theme_toggle = new Canvas(sidebar, 70, 28, color("bg"));
    theme_toggle->setFixedSize(70, 28);
    theme_toggle->setCursor(Qt::PointingHandCursor);
    theme_toggle->setObjectName("theme_toggle");
    // The switch is deferred to the next loop turn because it rebuilds the frame, which deletes
    // this canvas while its press handler would still be running.
    theme_toggle->on_press = [this](QPointF) { QTimer::singleShot(0, this, [this] { switch_theme(); }); };
    language_toggle = new Canvas(sidebar, 70, 30, color("bg"));
    language_toggle->setFixedSize(70, 30);
    language_toggle->setCursor(Qt::PointingHandCursor);
    language_toggle->setObjectName("language_toggle");
    language_toggle->on_press = [this](QPointF) { QTimer::singleShot(0, this, [this] { switch_language(); }); };
    toggles->addWidget(theme_toggle, 0, Qt::AlignVCenter);
    toggles->addWidget(language_toggle, 0, Qt::AlignVCenter);
    toggles->addStretch(1);
    side->addLayout(toggles);
    draw_theme_toggle();
    draw_language_toggle();
    b->addWidget(sidebar, 0, 0);

    auto* shell = new QFrame(body);
    set_style(shell, "Root.TFrame");
    auto* shell_layout = new QVBoxLayout(shell);
    shell_layout->setContentsMargins(7, 4, 0, 0);
    content = new QFrame(shell);
    set_style(content, "Panel.TFrame");
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(0, 0, 0, 0);
    shell_layout->addWidget(content);
    b->addWidget(shell, 0, 1);
}

void HalvexApp::draw_theme_toggle() {
    Canvas& c = *theme_toggle;
    c.delete_items("all");
    _rounded_rect(c, 1, 2, 69, 26, 14, {{"fill", color("card")}, {"outline", color("line")}});
    const bool light = theme == "light";
    // The accent pill covers the right half (x 35–66) in light mode and the left half (x 4–35) in
    // dark mode; the selected letter is drawn white.
    _rounded_rect(c, light ? 35 : 4, 5, light ? 66 : 35, 23, 11, {{"fill", color("accent")}});
    const FontDesc font{"Segoe UI", 8, "bold"};
    // The letters sit at a quarter and three quarters of the 70 px width: x = 17.5 and x = 52.5.
    c.create_text(70 / 4.0, 14, {{"text", "D"}, {"fill", light ? color("text") : "#ffffff"}, {"font", font}});
    c.create_text(70 * 3 / 4.0, 14, {{"text", "L"}, {"fill", light ? "#ffffff" : color("text")}, {"font", font}});
}

void HalvexApp::draw_language_toggle() {
    Canvas& c = *language_toggle;
    c.delete_items("all");
    _rounded_rect(c, 1, 2, 69, 28, 14, {{"fill", color("card")}});
    const bool english = lang == "en";
    // Same geometry as the theme toggle, but both labels keep the text color whichever side is
    // selected.
    _rounded_rect(c, english ? 35 : 4, 5, english ? 66 : 35, 25, 11, {{"fill", color("accent")}});
    const FontDesc font{"Segoe UI", 8, "bold"};
    c.create_text(70 / 4.0, 15, {{"text", "FR"}, {"fill", color("text")}, {"font", font}});
    c.create_text(70 * 3 / 4.0, 15, {{"text", "EN"}, {"fill", color("text")}, {"font", font}});
}

QFrame* HalvexApp::create_page(const PageEntry& entry) {
    const std::string& key = entry.key;
    // Each page sits in a viewport that scrolls only when the page needs more
    // height than the window gives it: a page never pushes the window larger.
    auto* viewport = new QScrollArea(content);
    viewport->setObjectName(QString::fromStdString("viewport_" + key));
    viewport->setFrameShape(QFrame::NoFrame);
    viewport->setWidgetResizable(true);
    viewport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport->viewport()->setAutoFillBackground(false);
    viewport->setStyleSheet(
        QString("QScrollArea#%1 { background-color: %2; border: none; }").arg(viewport->objectName(), color("panel")));
    const QString bar = QString(
                            "QScrollBar { background: %1; border: none; margin: 0; }"
                            "QScrollBar:vertical { width: 12px; } QScrollBar:horizontal { height: 12px; }"
                            "QScrollBar::handle { background: %2; border-radius: 5px; margin: 2px; min-height: 24px; "
                            "min-width: 24px; }"
                            "QScrollBar::handle:hover { background: %3; }"
                            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
                            "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
                            .arg(color("panel"), color("line"), color("accent"));
    viewport->verticalScrollBar()->setStyleSheet(bar);
    viewport->horizontalScrollBar()->setStyleSheet(bar);
    auto* page = new QFrame;
    set_style(page, "Panel.TFrame");
    page->setObjectName(QString::fromStdString("page_" + key));
    // accueil has no top margin; every other page gets 10 px.
    page->setContentsMargins(8, key == "accueil" ? 0 : 10, 8, 8);
    viewport->setWidget(page);
    // The viewport stays hidden and outside the content layout until show_page adds it.
    viewport->hide();
    pages[key] = page;
    page_viewports[key] = viewport;
    // A key enters page_order only once, even if a page is created again under the same key.
    if (std::find(page_order.begin(), page_order.end(), key) == page_order.end()) page_order.push_back(key);

    auto* holder = static_cast<QVBoxLayout*>(sidebar->property("holder").value<void*>());
    // The label is chosen in the current language when the button is made, so a language switch
    // needs the rebuild to relabel it.
    sidebar_nav.add_button(sidebar, holder, key, QString::fromUtf8(fr_en(entry.label_fr, entry.label_en)), entry.icon,
                           [this](const std::string& pressed) { show_page(pressed); });
    return page;
}

bool HalvexApp::ensure_page_built(const std::string& key) {
    for (std::size_t i = 0; i < page_entries.size(); ++i) {
        if (page_entries[i].key != key) continue;
        auto frame = pages.find(key);
        // A known key whose frame is missing, or whose index is past page_built (after
        // destroy_frame cleared it), gives false.
        if (frame == pages.end() || i >= page_built.size()) return false;
        if (!page_built[i]) {
            // The flag is set before build() runs, so a build that leads back here does not build
            // the same page twice.
            page_built[i] = true;
            if (page_objects[i]) page_objects[i]->build(frame->second);
        }
        return true;
    }
    return false;
}

void HalvexApp::build_deferred_pages() {
    // One page per turn of the event loop, so input stays answered meanwhile.
    for (std::size_t i = 0; i < page_entries.size() && i < page_built.size(); ++i) {
        if (page_built[i]) continue;
        ensure_page_built(page_entries[i].key);
        QTimer::singleShot(0, this, [this] { build_deferred_pages(); });
        return;
    }
}

bool HalvexApp::event(QEvent* event) {
    // The first paint of the window starts filling the pages not shown yet.
    if (event->type() == QEvent::Paint && !first_paint_seen) {
        // Only the first paint triggers this; every event, this one included, still goes on to
        // QWidget::event.
        first_paint_seen = true;
        QTimer::singleShot(0, this, [this] { build_deferred_pages(); });
    }
    return QWidget::event(event);
}

void HalvexApp::show_page(const std::string& key_in, bool resource_view) {
    const std::string key = _canonical_page_key(key_in);
    auto found = pages.find(key);
    // An unknown key, even after canonicalization, is ignored.
    if (found == pages.end()) return;
    ensure_page_built(key);
    const std::string previous = active_page;
    // The viewports are swapped only on a change of page, but on_show runs even when the same page
    // is shown again.
    if (previous != key) {
        if (auto old = page_viewports.find(previous); old != page_viewports.end() && old->second) {
            content->layout()->removeWidget(old->second);
            old->second->hide();
        }
        QScrollArea* viewport = page_viewports.at(key);
        content->layout()->addWidget(viewport);
        viewport->show();
    }
    active_page = key;
    sidebar_nav.selected = key;
    // After a rebuild active_page is empty, so there is no previous button to draw unselected.
    if (!previous.empty() && previous != key) sidebar_nav.draw_nav_button(previous, false);
    sidebar_nav.draw_nav_button(key, true);
    if (Page* page = page_object(key)) page->on_show(resource_view);
}

void HalvexApp::destroy_frame() {
    // Every child window goes: widgets of the frame and open tool windows alike.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children include tool windows parented to the main window, so they are deleted
    // together with the frame.
    for (QWidget* child : children) {
        child->hide();
        delete child;
    }
    // The maps and flags are cleared because they point to widgets just deleted; page_built being
    // empty makes ensure_page_built refuse keys until a new layout assigns it again.
    pages.clear();
    page_viewports.clear();
    page_built.clear();
    page_order.clear();
    sidebar_nav.clear();
    active_page.clear();
    root_frame = nullptr;
    sidebar = content = nullptr;
    // Nulling these makes _tick skip the clock while no frame exists.
    clock_canvas = promo_card = logo_canvas = theme_toggle = language_toggle = nullptr;
    version_badge = nullptr;
}

void HalvexApp::rebuild_layout(const std::string& previous_page) {
    for (const auto& page : page_objects) {
        // Each page's before_rebuild runs while its widgets still exist.
        if (page) page->before_rebuild();
    }
    destroy_frame();
    _build_style();
    _build_layout();
    _create_version_badge();
    // If the previous key no longer exists, accueil from _build_layout stays shown.
    if (pages.count(previous_page)) show_page(previous_page);
    // The new layout has every page unbuilt again, so deferred filling is started once more.
    QTimer::singleShot(0, this, [this] { build_deferred_pages(); });
}

// The switch happens whether or not the choice reaches the disk; a failed write
// is said once the window has been rebuilt in the new look.
void HalvexApp::save_choice(const char* key, const std::string& value) {
    try {
        config.set_and_save(key, value);
    } catch (const std::exception& failure) {
        const QString reason = QString::fromUtf8(failure.what());
        // The error is shown on a later loop turn, after the caller has rebuilt the window, with
        // the window as parent.
        safe_after(0, [this, reason] {
            if (services.dialogs)
                services.dialogs->error(this, tq("settings_not_saved_title"), tq("settings_not_saved") + reason);
        });
    }
}

void HalvexApp::switch_theme() {
    // The active page is captured first because the rebuild clears active_page.
    const std::string remembered = active_page;
    theme = theme == "dark" ? "light" : "dark";
    save_choice("theme", theme);
    // The palette changes before the rebuild, so the new widgets take the new colors.
    apply_theme_palette();
    rebuild_layout(remembered);
}

void HalvexApp::switch_language() {
    const std::string remembered = active_page;
    lang = lang == "fr" ? "en" : "fr";
    save_choice("language", lang);
    // The public location shows a waiting state through the rebuild, then is fetched again 250 ms
    // later in the new language.
    public_location->show_waiting();
    rebuild_layout(remembered);
    QTimer::singleShot(250, this, [this] { public_location->refresh_public_location_async(); });
}

void HalvexApp::_create_version_badge() {
    // Deleting a null badge is a no-op, which is the case on the first build and after
    // destroy_frame.
    delete version_badge;
    version_badge = new QLabel(QString::fromUtf8("%1  |  %2").arg(APP_NAME, APP_VERSION), root_frame);
    version_badge->setObjectName("version_badge");
    version_badge->setStyleSheet(
        QString("QLabel { background-color: %1; color: %2; font-size: 8pt; padding: 0; border: none; }")
            .arg(color("bg"), color("muted")));
    auto* grid = static_cast<QGridLayout*>(root_frame->layout());
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(0, 3, 8, 0);
    wrap->addStretch(1);
    wrap->addWidget(version_badge);
    // The badge sits right-aligned under the body, in row 2, column 1 of the root grid.
    grid->addLayout(wrap, 2, 1);
}

void HalvexApp::_tick() {
    // tick_phase grows by one per tick and is passed to every page, along with whether that page
    // is the active one.
    ++tick_phase;
    const QDateTime now = QDateTime::currentDateTime();
    clock_text = now.toString("HH:mm:ss");
    date_text = now.toString("dd/MM/yyyy");
    if (clock_canvas) {
        clock_canvas->itemconfigure(clock_time_item, {{"text", clock_text}});
        clock_canvas->itemconfigure(clock_date_item, {{"text", date_text}});
    }
    if (services.metrics) services.metrics->tick();
    for (std::size_t i = 0; i < page_objects.size(); ++i) {
        if (page_objects[i]) page_objects[i]->on_tick(tick_phase, page_entries[i].key == active_page);
    }
    // Each tick is scheduled 500 ms after the previous one finished, so the period drifts by the
    // tick's own run time.
    QTimer::singleShot(500, this, [this] { _tick(); });
}

void HalvexApp::post_first_loads() {
    // The start-up network, promotion, location and process work is spread from 400 to 1800 ms, so
    // it does not all start in the same turn.
    QTimer::singleShot(400, this, [this] { internet_switch->refresh_network_status_async(); });
    QTimer::singleShot(700, this, [this] { promotion->refresh_remote_promotion_async(); });
    QTimer::singleShot(900, this, [this] { public_location->refresh_public_location_async(); });
    QTimer::singleShot(1300, this, [this] { process_feed->load_processes(); });
    QTimer::singleShot(1800, this, [this] { process_feed->schedule_process_refresh(); });
    // The pages' own first loads (diagnostic preload, firewall rules).
    for (std::size_t i = 0; i < page_entries.size(); ++i) {
        // Pages without a first_load_ms get no first load.
        if (!page_entries[i].first_load_ms) continue;
        Page* page = page_objects[i].get();
        // The page pointer is captured raw; the timer is bound to this window, so it does not fire
        // after the window is gone.
        QTimer::singleShot(*page_entries[i].first_load_ms, this, [page] {
            if (page) page->first_load();
        });
    }
}

void HalvexApp::open_velmora_website() {
    if (!services.open_url) return;
    // An empty configured website host falls back to DEFAULT_WEBSITE_HOST.
    std::string host = services.web_hosts.website.empty() ? DEFAULT_WEBSITE_HOST : services.web_hosts.website;
    while (!host.empty() && host.back() == '/') host.pop_back();
    // Trailing slashes were stripped just above, so "host//" and "host" both give "host" followed
    // by WEBSITE_PATH.
    services.open_url(host + WEBSITE_PATH);
}

}  // namespace velmora::ui
