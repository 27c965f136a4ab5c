#include "ui/shell/halvex_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include "core/app/constants.h"
#include "core/app/texts.h"
#include "core/metrics/system_metrics.h"
#include "ui/shell/post.h"
#include "ui/pages/dashboard.h"
#include "ui/pages/process_monitor.h"
#include "ui/shell/styles.h"

namespace velmora::ui {

namespace {

void default_page_body(HalvexApp& app, QFrame* page, const QString& title) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(title, page);
    set_style(heading, "Title.TLabel");
    heading->setStyleSheet(QString("background-color: %1;").arg(app.color("panel")));
    layout->addWidget(heading);
    layout->addStretch(1);
}

const std::map<std::string, char16_t>& glyphs() {
    static const std::map<std::string, char16_t> table = {
        {"home", 0xE80F},   {"tools", 0xE90F},    {"health", 0xE9D9}, {"system", 0xE977}, {"process", 0xE9F9},
        {"download", 0xE896}, {"network", 0xE774}, {"wrench", 0xE90F}, {"assist", 0xE946},
    };
    return table;
}

}  // namespace

std::vector<PageSpec> default_pages() {
    return {
        {"accueil", "Accueil", "Home", "home",
         [](HalvexApp& app, QFrame* page) {
             if (app.dashboard) app.dashboard->build(page);
         }},
        {"outils", "Copieur d'email", "Email copier", "tools", {}},
        {"sante", "Diagnostic", "Diagnostic", "health", {}},
        {"systeme", "Système", "System", "system", {}},
        {"processus", "Processus", "Processes", "process",
         [](HalvexApp& app, QFrame* page) {
             if (app.process_monitor) app.process_monitor->build(page);
         }},
        {"telechargements", "Téléchargements", "Downloads", "download", {}},
        {"reseau", "Pare-feu", "Firewall", "network", {}},
        {"desinstallation", "Désinstallation", "Uninstall", "tools", {}},
        {"avances", "Outils avancés", "Advanced tools", "wrench", {}},
        {"assistance", "Assistance", "Assistance", "assist", {}},
    };
}

char16_t nav_glyph(const std::string& icon) {
    auto found = glyphs().find(icon);
    return found == glyphs().end() ? char16_t(0xE10F) : found->second;
}

std::string _canonical_page_key(const std::string& key) {
    static const std::map<std::string, std::string> aliases = {
        {"emails", "accueil"}, {"etat", "sante"},    {"setup", "telechargements"},
        {"moniteur", "processus"}, {"hosts", "reseau"}, {"firewall", "reseau"},
    };
    auto found = aliases.find(key);
    return found == aliases.end() ? key : found->second;
}

HalvexApp::HalvexApp(AppServices services_in, std::vector<PageSpec> specs)
    : QWidget(nullptr),
      services(std::move(services_in)),
      config(services.app_data_dir / "config.json", services.resources.resource_dir / "config.json"),
      kit(COLORS, services.resources),
      page_specs(std::move(specs)) {
    setWindowTitle(QString::fromUtf8("%1 — %2").arg(APP_NAME, APP_VERSION));
    if (services.platform) services.platform->set_app_user_model_id(APP_USER_MODEL_ID);
    setup_window_geometry();

    theme = normalize_theme(config_string(config.data(), "theme", "dark"));
    apply_theme_palette();
    setAutoFillBackground(true);
    setWindowOpacity(1.0);
    setWindowIcon(QIcon(QPixmap::fromImage(kit.window_icon_image())));
    QApplication::setWindowIcon(windowIcon());
    const std::string stored_lang = config_string(config.data(), "language", "fr");
    lang = is_catalogue_language(stored_lang) ? stored_lang : "fr";
    public_location_cache = config_object(config.data(), "public_location_cache");
    geo_text = tq("public_ip_wait");

    dashboard = std::make_unique<Dashboard>(*this);
    process_monitor = std::make_unique<ProcessMonitor>(*this);

    _build_style();
    _build_layout();
    _create_version_badge();
    _tick();
    post_first_loads();
}

HalvexApp::~HalvexApp() {
    destroyed_flag = true;
    // Only the main window's own end stops the sampler, never a child's.
    if (services.metrics) services.metrics->stop_native_sampler();
    // The pages go first, then the features whose callbacks they hold.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
    process_monitor.reset();
    dashboard.reset();
}

std::string HalvexApp::t(const std::string& key) const { return velmora::t(lang, key); }

void HalvexApp::safe_after(int delay, std::function<void()> callback) {
    velmora::ui::safe_after(delay, this, std::move(callback));
}

WorkArea HalvexApp::current_work_area() const {
    if (services.platform) {
        if (auto area = services.platform->work_area()) return *area;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {0, 0, 1280, 800};
    QRect r = screen->availableGeometry();
    if (r.isEmpty()) r = screen->geometry();
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void HalvexApp::setup_window_geometry() {
    const WorkArea area = current_work_area();
    std::string text;
    Json stored = Json::object();
    if (read_file(services.app_data_dir / "window-placement-v1.json", text)) stored = parse_placement_file(text);
    Placement p = restore_placement(area, stored);
    setMinimumSize(std::max(1, p.min_width), std::max(1, p.min_height));
    resize(std::max(1, p.width), std::max(1, p.height));
    move(p.x, p.y);
    normal_placement = p;
    placement_ready = true;
    if (p.maximized && !services.self_test) setWindowState(windowState() | Qt::WindowMaximized);
}

void HalvexApp::remember_normal_placement() {
    if (!placement_ready) return;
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
    if (services.self_test) return;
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
    if (event->type() == QEvent::MouseButtonPress && watched->property("opens_website").toBool()) {
        open_velmora_website();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HalvexApp::closeEvent(QCloseEvent* event) {
    save_placement();
    QWidget::closeEvent(event);
}

void HalvexApp::_build_style() {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(color("bg")));
    setPalette(pal);
    setStyleSheet(build_style_sheet(COLORS) +
                  QString("velmora--ui--HalvexApp { background-color: %1; }").arg(color("bg")));
}

void HalvexApp::_build_layout() {
    root_frame = new QFrame(this);
    set_style(root_frame, "Root.TFrame");
    auto* outer = layout() ? static_cast<QVBoxLayout*>(layout()) : new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root_frame);

    auto* grid = new QGridLayout(root_frame);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setColumnMinimumWidth(0, 228);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    build_header(grid);
    build_body(grid);

    for (const PageSpec& spec : page_specs) {
        QFrame* page = create_page(spec.key, QString::fromUtf8(fr_en(spec.label_fr, spec.label_en)), spec.icon);
        if (spec.build) {
            spec.build(*this, page);
        } else {
            default_page_body(*this, page, QString::fromUtf8(fr_en(spec.label_fr, spec.label_en)));
        }
    }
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
    auto* primary = new QLabel(name.left(3), header);
    set_style(primary, "BrandPrimary.TLabel");
    auto* accent = new QLabel(name.mid(3), header);
    set_style(accent, "BrandAccent.TLabel");
    for (QLabel* label : {primary, accent}) {
        label->setCursor(Qt::PointingHandCursor);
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
    draw_promo_card();
    right->addWidget(promo_card, 0, Qt::AlignRight);
    h->addLayout(right, 0, 2, Qt::AlignRight | Qt::AlignTop);
}

void HalvexApp::draw_clock_card() {
    Canvas& c = *clock_canvas;
    c.delete_items("all");
    _rounded_rect(c, 2, 2, 188, 46, 14, {{"fill", color("card")}, {"outline", color("soft_outline")}});
    QImage icon = kit.create_clock_icon_photo(34);
    if (!icon.isNull()) {
        clock_image = std::make_shared<const QImage>(icon);
        c.create_image(29, 23, {{"image", clock_image}});
    } else {
        c.create_oval(13, 7, 45, 39, {{"outline", color("accent")}, {"width", 2}});
        c.create_line({29, 23, 29, 14}, {{"fill", color("accent")}, {"width", 2}, {"capstyle", "round"}});
        c.create_line({29, 23, 37, 27}, {{"fill", color("accent")}, {"width", 2}, {"capstyle", "round"}});
    }
    clock_time_item = c.create_text(172, 16, {{"text", clock_text}, {"anchor", "e"}, {"fill", color("text")},
                                              {"font", FontDesc{"Segoe UI", 13, "bold"}}});
    clock_date_item = c.create_text(172, 34, {{"text", date_text}, {"anchor", "e"}, {"fill", color("muted")},
                                              {"font", FontDesc{"Segoe UI", 8, ""}}});
}

void HalvexApp::draw_promo_card() {
    if (!promo_card) return;
    Canvas& c = *promo_card;
    c.delete_items("all");
    _rounded_rect(c, 1, 2, 398, 97, 15, {{"fill", "#030b18"}, {"outline", color("accent")}});
    c.create_text(22, 27, {{"text", QString::fromUtf8("À DÉCOUVRIR")}, {"anchor", "w"}, {"fill", color("accent")},
                           {"font", FontDesc{"Segoe UI", 7, "bold"}}});
    c.create_text(22, 56, {{"text", "Kestrane"}, {"anchor", "w"}, {"fill", "#ffffff"}, {"font", FontDesc{"Segoe UI", 17, "bold"}}});
    c.create_text(22, 81, {{"text", "Les logiciels et services Kestrane"}, {"anchor", "w"}, {"fill", color("subtext")},
                           {"font", FontDesc{"Segoe UI", 8, ""}}});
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
    sidebar->setProperty("holder", QVariant::fromValue<void*>(holder));
    side->addStretch(1);
    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(13, 8, 0, 0);
    toggles->setSpacing(8);
    theme_toggle = new Canvas(sidebar, 70, 28, color("bg"));
    theme_toggle->setFixedSize(70, 28);
    theme_toggle->setCursor(Qt::PointingHandCursor);
    theme_toggle->setObjectName("theme_toggle");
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
    _rounded_rect(c, light ? 35 : 4, 5, light ? 66 : 35, 23, 11, {{"fill", color("accent")}});
    const FontDesc font{"Segoe UI", 8, "bold"};
    c.create_text(70 / 4.0, 14, {{"text", "D"}, {"fill", light ? color("text") : "#ffffff"}, {"font", font}});
    c.create_text(70 * 3 / 4.0, 14, {{"text", "L"}, {"fill", light ? "#ffffff" : color("text")}, {"font", font}});
}

void HalvexApp::draw_language_toggle() {
    Canvas& c = *language_toggle;
    c.delete_items("all");
    _rounded_rect(c, 1, 2, 69, 28, 14, {{"fill", color("card")}});
    const bool english = lang == "en";
    _rounded_rect(c, english ? 35 : 4, 5, english ? 66 : 35, 25, 11, {{"fill", color("accent")}});
    const FontDesc font{"Segoe UI", 8, "bold"};
    c.create_text(70 / 4.0, 15, {{"text", "FR"}, {"fill", color("text")}, {"font", font}});
    c.create_text(70 * 3 / 4.0, 15, {{"text", "EN"}, {"fill", color("text")}, {"font", font}});
}

QFrame* HalvexApp::create_page(const std::string& key, const QString& label, const std::string& icon) {
    auto* page = new QFrame(content);
    set_style(page, "Panel.TFrame");
    page->setObjectName(QString::fromStdString("page_" + key));
    page->setContentsMargins(8, key == "accueil" ? 0 : 10, 8, 8);
    page->hide();
    pages[key] = page;
    if (std::find(page_order.begin(), page_order.end(), key) == page_order.end()) page_order.push_back(key);

    auto* holder = static_cast<QVBoxLayout*>(sidebar->property("holder").value<void*>());
    auto* button = new Canvas(sidebar, 216, 40, color("bg"));
    button->setObjectName(QString::fromStdString("nav_" + key));
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(3, 2, 5, 2);
    wrap->addWidget(button);
    holder->addLayout(wrap);
    nav_buttons[key] = NavButton{button, label, icon};
    button->on_enter = [this, key] {
        nav_hover = key;
        draw_nav_button(key, key == active_page);
    };
    button->on_leave = [this, key] {
        nav_hover.clear();
        draw_nav_button(key, key == active_page);
    };
    button->on_press = [this, key](QPointF) { show_page(key); };
    draw_nav_button(key, false);
    return page;
}

void HalvexApp::draw_nav_button(const std::string& key, bool selected) {
    auto found = nav_buttons.find(key);
    if (found == nav_buttons.end() || !found->second.canvas) return;
    Canvas& c = *found->second.canvas;
    const bool hover = nav_hover == key;
    std::string fill, outline, text, icon;
    if (selected) {
        fill = key == "assistance" ? _mix_color(COLORS["accent"], COLORS["warn"], 0.18) : COLORS["accent"];
        outline = _mix_color(fill, "#ffffff", 0.22);
        text = "#ffffff";
        icon = "#dbeafe";
    } else {
        fill = hover ? _mix_color(COLORS["card"], "#ffffff", 0.05) : COLORS["card"];
        outline = hover ? COLORS["soft_outline"] : COLORS["bg"];
        text = hover ? COLORS["text"] : COLORS["nav_text"];
        icon = _mix_color(COLORS["accent"], "#ffffff", 0.18);
    }
    const double width = 216;
    c.delete_items("all");
    _rounded_rect(c, 2, 2, width - 2, 38, 10, {{"fill", qs(fill)}, {"outline", qs(outline)}, {"width", 1}, {"tags", "body"}});
    if (selected) {
        _rounded_rect(c, 3, 8, 7, 32, 3, {{"fill", "#bfdbfe"}, {"tags", "marker"}});
    } else if (hover) {
        _rounded_rect(c, 4, 13, 7, 27, 3, {{"fill", color("accent")}, {"tags", "marker"}});
    }
    draw_sidebar_icon(c, found->second.icon, 22, 20, qs(icon));
    c.create_text(54, 20, {{"text", found->second.label}, {"anchor", "w"}, {"fill", qs(text)},
                           {"font", FontDesc{"Segoe UI", 9, "bold"}}, {"tags", "label"}});
}

void HalvexApp::draw_sidebar_icon(Canvas& c, const std::string& icon, double x, double y, const QString& col) {
    const double cx = x + 8;
    if (has_glyph_font()) {
        c.create_text(cx, y, {{"text", QString(QChar(nav_glyph(icon)))}, {"fill", col},
                              {"font", FontDesc{"Segoe MDL2 Assets", 13, ""}}, {"tags", "icon"}});
        return;
    }
    // The same pictures drawn with items where the glyph font is absent.
    const CanvasOptions line{{"fill", col}, {"width", 1.6}, {"capstyle", "round"}, {"tags", "icon"}};
    const CanvasOptions outline{{"outline", col}, {"width", 1.6}, {"tags", "icon"}};
    const CanvasOptions solid{{"fill", col}, {"outline", ""}, {"tags", "icon"}};
    if (icon == "home") {
        c.create_line({cx - 7, y, cx, y - 6, cx + 7, y}, line);
        c.create_line({cx - 5, y - 1, cx - 5, y + 6, cx + 5, y + 6, cx + 5, y - 1}, line);
    } else if (icon == "health") {
        c.create_line({cx - 7, y, cx - 3, y, cx - 1, y - 5, cx + 2, y + 5, cx + 4, y, cx + 7, y}, line);
    } else if (icon == "system") {
        c.create_rectangle(cx - 7, y - 6, cx + 7, y + 3, outline);
        c.create_line({cx - 3, y + 6, cx + 3, y + 6}, line);
    } else if (icon == "process") {
        c.create_rectangle(cx - 6, y + 1, cx - 3, y + 6, solid);
        c.create_rectangle(cx - 1.5, y - 3, cx + 1.5, y + 6, solid);
        c.create_rectangle(cx + 3, y - 6, cx + 6, y + 6, solid);
    } else if (icon == "download") {
        c.create_line({cx, y - 7, cx, y + 3}, line);
        c.create_line({cx - 4, y - 1, cx, y + 3, cx + 4, y - 1}, line);
        c.create_line({cx - 6, y + 6, cx + 6, y + 6}, line);
    } else if (icon == "network") {
        c.create_oval(cx - 7, y - 7, cx + 7, y + 7, outline);
        c.create_oval(cx - 3, y - 7, cx + 3, y + 7, outline);
        c.create_line({cx - 7, y, cx + 7, y}, line);
    } else if (icon == "tools" || icon == "wrench") {
        c.create_line({cx - 5, y + 5, cx + 2, y - 2}, CanvasOptions{{"fill", col}, {"width", 2.4}, {"capstyle", "round"}, {"tags", "icon"}});
        c.create_oval(cx, y - 7, cx + 7, y, outline);
    } else if (icon == "assist") {
        c.create_oval(cx - 7, y - 7, cx + 7, y + 7, outline);
        c.create_text(cx, y, {{"text", "?"}, {"fill", col}, {"font", FontDesc{"Segoe UI", 9, "bold"}}, {"tags", "icon"}});
    } else {
        c.create_oval(cx - 3, y - 3, cx + 3, y + 3, solid);
    }
}

void HalvexApp::show_page(const std::string& key_in, bool resource_view) {
    const std::string key = _canonical_page_key(key_in);
    if (key == "processus" && !resource_view && pages.count("processus")) run_hook(hooks.reset_process_view);
    if (key == "desinstallation" && hooks.uninstaller_has_rows && !hooks.uninstaller_has_rows()) {
        run_hook(hooks.start_uninstaller_refresh);
    }
    auto found = pages.find(key);
    if (found == pages.end()) return;
    const std::string previous = active_page;
    if (previous != key) {
        if (auto old = pages.find(previous); old != pages.end() && old->second) {
            content->layout()->removeWidget(old->second);
            old->second->hide();
        }
        content->layout()->addWidget(found->second);
        found->second->show();
    }
    active_page = key;
    if (!previous.empty() && previous != key) draw_nav_button(previous, false);
    draw_nav_button(key, true);

    auto later = [this](const std::function<void()>& hook) {
        if (hook) QTimer::singleShot(20, this, hook);
    };
    if (key == "sante") {
        if (!cached_system_checks.empty() && !cached_checks_drawn) later(hooks.draw_cached_diagnostic);
        else if (!diagnostic_loaded) later(hooks.start_diagnostic);
    } else if (key == "systeme") {
        if (system_info_data) later(hooks.draw_system_info);
        else later(hooks.start_system_info);
    } else if (key == "reseau") {
        if (!firewall_loaded) later(hooks.load_firewall_rules);
    } else if (key == "processus" && !resource_view) {
        run_hook(hooks.refresh_process_view);
    }
}

void HalvexApp::rebuild_layout(const std::string& previous_page) {
    const bool kept_firewall = firewall_loaded;
    const bool kept_diagnostic = diagnostic_loaded;
    const Json kept_checks = cached_system_checks;

    // Every child window goes: widgets of the frame and open tool windows alike.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        child->hide();
        delete child;
    }
    pages.clear();
    nav_buttons.clear();
    page_order.clear();
    active_page.clear();
    nav_hover.clear();
    root_frame = nullptr;
    sidebar = content = nullptr;
    clock_canvas = promo_card = logo_canvas = theme_toggle = language_toggle = nullptr;
    version_badge = nullptr;

    firewall_loaded = kept_firewall;
    diagnostic_loaded = kept_diagnostic;
    cached_system_checks = kept_checks;

    _build_style();
    cached_checks_drawn = false;
    _build_layout();
    _create_version_badge();
    if (pages.count(previous_page)) show_page(previous_page);
}

void HalvexApp::switch_theme() {
    run_hook(hooks.save_emails_silently);
    const std::string remembered = active_page;
    theme = theme == "dark" ? "light" : "dark";
    config.set_and_save("theme", theme);
    apply_theme_palette();
    rebuild_layout(remembered);
}

void HalvexApp::switch_language() {
    run_hook(hooks.save_emails_silently);
    const std::string remembered = active_page;
    lang = lang == "fr" ? "en" : "fr";
    config.set_and_save("language", lang);
    geo_text = tq("public_ip_wait");
    rebuild_layout(remembered);
    if (hooks.refresh_public_location_async) QTimer::singleShot(250, this, hooks.refresh_public_location_async);
}

void HalvexApp::_create_version_badge() {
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
    grid->addLayout(wrap, 2, 1);
}

void HalvexApp::_tick() {
    ++tick_phase;
    const QDateTime now = QDateTime::currentDateTime();
    clock_text = now.toString("HH:mm:ss");
    date_text = now.toString("dd/MM/yyyy");
    if (clock_canvas) {
        clock_canvas->itemconfigure(clock_time_item, {{"text", clock_text}});
        clock_canvas->itemconfigure(clock_date_item, {{"text", date_text}});
    }
    if (services.metrics) services.metrics->tick();
    run_hook(hooks.tick_metrics);
    if (active_page == "accueil") {
        run_hook(hooks.draw_dashboard_tick);
        if (tick_phase % 10 == 1) run_hook(hooks.draw_quick_info);
    }
    QTimer::singleShot(500, this, [this] { _tick(); });
}

void HalvexApp::post_first_loads() {
    auto at = [this](int ms, std::function<void()>* hook) {
        QTimer::singleShot(ms, this, [hook] {
            if (*hook) (*hook)();
        });
    };
    at(400, &hooks.refresh_network_status_async);
    at(700, &hooks.refresh_remote_promotion_async);
    at(850, &hooks.preload_diagnostic_async);
    at(900, &hooks.refresh_public_location_async);
    at(1300, &hooks.load_processes);
    at(1800, &hooks.schedule_process_refresh);
    at(3800, &hooks.refresh_firewall_rules_async);
}

void HalvexApp::open_velmora_website() {
    if (!services.open_url) return;
    std::string host = services.website_host.empty() ? DEFAULT_WEBSITE_HOST : services.website_host;
    while (!host.empty() && host.back() == '/') host.pop_back();
    services.open_url(host + WEBSITE_PATH);
}

}  // namespace velmora::ui
