#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/app/palette.h"
#include "core/app/placement.h"
#include "core/processes/process_view.h"
#include "ui/draw/kit.h"
#include "ui/shell/app_services.h"
#include "ui/widgets/canvas.h"

class QGridLayout;

namespace velmora::ui {

class Dashboard;
class ProcessMonitor;

// One sidebar button.
struct NavButton {
    Canvas* canvas = nullptr;
    QString label;
    std::string icon;
};

// One page of the registry: its key, labels and builder.
struct PageSpec {
    std::string key;
    const char* label_fr;
    const char* label_en;
    std::string icon;
    // Fills the page frame; the default shows the page's title.
    std::function<void(class HalvexApp&, QFrame* page)> build;
};

// The ten pages in sidebar order.
std::vector<PageSpec> default_pages();
// The icon-font glyph of an icon name (U+E10F for unknown names).
char16_t nav_glyph(const std::string& icon);
// The alias table of page keys.
std::string _canonical_page_key(const std::string& key);

// The main window: owns the shared state and the pages.
class HalvexApp : public QWidget {
    Q_OBJECT
public:
    explicit HalvexApp(AppServices services, std::vector<PageSpec> pages = default_pages());
    ~HalvexApp() override;

    // Settings and texts.
    Json& config_data() { return config.data(); }
    void save_config() { config.save(); }
    std::string t(const std::string& key) const;
    QString tq(const std::string& key) const { return QString::fromStdString(t(key)); }
    const char* fr_en(const char* fr, const char* en) const { return lang == "fr" ? fr : en; }
    void apply_theme_palette() { COLORS.apply(theme); }
    QString color(const char* key) const { return QString::fromStdString(COLORS[key]); }

    // Page registry and navigation.
    QFrame* create_page(const std::string& key, const QString& label, const std::string& icon = "dot");
    void show_page(const std::string& key, bool resource_view = false);
    void draw_nav_button(const std::string& key, bool selected);
    void draw_sidebar_icon(Canvas& canvas, const std::string& icon, double x, double y, const QString& color);
    void rebuild_layout(const std::string& previous_page);
    void switch_theme();
    void switch_language();
    void _build_style();
    void _create_version_badge();
    void _tick();
    void open_velmora_website();
    void draw_promo_card();

    // Posts `callback` to the UI thread, dropped when this window is gone.
    void safe_after(int delay, std::function<void()> callback);

    // State of the shell.
    AppServices services;
    ConfigStore config;
    Colors COLORS;
    std::string theme = "dark";
    std::string lang = "fr";
    Json public_location_cache = Json::object();
    DrawKit kit;

    std::vector<PageSpec> page_specs;
    std::vector<std::string> page_order;
    std::map<std::string, QFrame*> pages;
    std::map<std::string, NavButton> nav_buttons;
    std::string active_page;
    std::string nav_hover;
    int tick_phase = 0;
    QString clock_text, date_text;
    QString geo_text;
    std::string public_ip;
    // The Internet switch: the state it shows, and a disable or enable running.
    bool internet_switch_online = false;
    bool internet_action_in_progress = false;

    // State other features keep across rebuilds.
    bool firewall_loaded = false;
    bool diagnostic_loaded = false;
    Json cached_system_checks = Json::array();
    bool cached_checks_drawn = false;
    std::optional<Json> system_info_data;

    // Widgets of the frame (recreated by every rebuild).
    QFrame* root_frame = nullptr;
    QFrame* sidebar = nullptr;
    QFrame* content = nullptr;
    Canvas* clock_canvas = nullptr;
    int clock_time_item = 0, clock_date_item = 0;
    Canvas* promo_card = nullptr;
    Canvas* logo_canvas = nullptr;
    Canvas* theme_toggle = nullptr;
    Canvas* language_toggle = nullptr;
    QLabel* version_badge = nullptr;
    ImageRef clock_image;

    // Hooks the features fill in: first loads after start, page first loads, the
    // home page's tick drawing. Empty hooks do nothing.
    struct Hooks {
        std::function<void()> refresh_network_status_async, refresh_remote_promotion_async, preload_diagnostic_async,
            refresh_public_location_async, load_processes, schedule_process_refresh, refresh_firewall_rules_async;
        std::function<void()> start_diagnostic, draw_cached_diagnostic, draw_system_info, start_system_info,
            refresh_process_view, reset_process_view, start_uninstaller_refresh, load_firewall_rules;
        std::function<bool()> uninstaller_has_rows;
        std::function<void()> tick_metrics, draw_dashboard_tick, draw_quick_info;
        std::function<void()> save_emails_silently;
        // The processes page in the view of one resource (empty: every process).
        std::function<void(const std::string& resource)> open_resource_processes;
        // After each process load: the home page's most active processes.
        std::function<void(const std::vector<processes::ListedProcess>& rows)> update_top_processes;
        // The Internet switch's actions, given the state before the click, and the
        // home page's scheduled-shutdown card (built into `parent`).
        std::function<void(bool previous_state)> disable_internet, enable_internet;
        std::function<QWidget*(QWidget* parent)> build_dashboard_shutdown_panel;
    } hooks;

    // The normal placement last seen.
    Placement normal_placement;
    bool placement_ready = false;

    // The work area used for placement (platform's, else the screen's available geometry).
    WorkArea current_work_area() const;
    void setup_window_geometry();
    void save_placement();

    // The features with state of their own; they outlive page rebuilds and go
    // before the rest of the window.
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<ProcessMonitor> process_monitor;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_layout();
    void build_header(QGridLayout* grid);
    void build_body(QGridLayout* grid);
    void draw_clock_card();
    void draw_theme_toggle();
    void draw_language_toggle();
    void remember_normal_placement();
    void post_first_loads();
    static void run_hook(const std::function<void()>& hook) {
        if (hook) hook();
    }

    bool destroyed_flag = false;
};

}  // namespace velmora::ui
