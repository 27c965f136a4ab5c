#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/app/palette.h"
#include "core/app/placement.h"
#include "ui/base/app_services.h"
#include "ui/draw/kit.h"
#include "ui/base/worker_threads.h"
#include "ui/pages/page.h"
#include "ui/shell/page_list.h"
#include "ui/shell/sidebar.h"

class QFrame;
class QGridLayout;
class QLabel;
class QScrollArea;

namespace velmora::metrics {
class InternetSwitch;
}

namespace velmora::ui {

class Canvas;
class IpConfigWindow;
class MaintenanceJobs;
class ProcessFeed;
class Promotion;
class PublicLocation;
class SystemInformation;
class UpdateCheck;

// The main window: the header, the sidebar, the pages and the state they share.
// Pages see it only as their PageHost.
class HalvexApp : public QWidget, public PageHost {
    Q_OBJECT
public:
    explicit HalvexApp(AppServices services, std::vector<PageEntry> pages = default_pages());
    ~HalvexApp() override;

    // --- PageHost -------------------------------------------------------------
    const AppServices& app_services() const override { return services; }
    ConfigStore& settings() override { return config; }
    const Colors& colors() const override { return COLORS; }
    DrawKit& draw_kit() override { return kit; }
    const std::string& language() const override { return lang; }
    const std::string& theme_name() const override { return theme; }
    const std::string& current_page() const override { return active_page; }
    void show_page(const std::string& key, bool resource_view = false) override;
    void open_resource_processes(const std::string& resource) override;
    void safe_after(int delay, std::function<void()> callback) override;
    QWidget* dialog_parent() override { return this; }
    bool start_worker(std::function<void()> job) override { return workers.start(std::move(job)); }
    bool start_maintenance_job(std::string script, std::function<void(const JobResult&)> finish) override;
    bool _maintenance_busy() const override;
    void open_ip_config_window() override;

    // --- shell ----------------------------------------------------------------
    void apply_theme_palette() { COLORS.apply(theme); }
    void rebuild_layout(const std::string& previous_page);
    void switch_theme();
    void switch_language();
    void save_choice(const char* key, const std::string& value);
    void _build_style();
    void _create_version_badge();
    void _tick();
    void open_velmora_website();
    // The page object of `key` (null for an unknown key).
    Page* page_object(const std::string& key) const;
    // Fills the frame of `key` if it was not filled since the last (re)build;
    // false for an unknown key.
    bool ensure_page_built(const std::string& key);
    // Fills the next page not filled yet, then schedules the one after.
    void build_deferred_pages();

    // The work area used for placement, in logical pixels: the platform's, converted
    // by the primary screen's ratio, else that screen's available geometry.
    WorkArea current_work_area() const;
    void setup_window_geometry();
    void save_placement();

    // --- state ------------------------------------------------------------------
    AppServices services;
    ConfigStore config;
    Colors COLORS;
    std::string theme = "dark";
    std::string lang = "fr";
    DrawKit kit;

    // Shared features, made before the pages and gone after them.
    std::unique_ptr<ProcessFeed> process_feed;
    std::unique_ptr<metrics::InternetSwitch> internet_switch;
    std::unique_ptr<PublicLocation> public_location;
    std::unique_ptr<Promotion> promotion;
    std::unique_ptr<SystemInformation> system_information;
    std::unique_ptr<MaintenanceJobs> maintenance_jobs;
    std::unique_ptr<UpdateCheck> update_check;
    std::unique_ptr<IpConfigWindow> ip_config;

    // The pages in sidebar order, made once; their frames are made by every build.
    std::vector<PageEntry> page_entries;
    std::vector<std::unique_ptr<Page>> page_objects;
    std::vector<std::string> page_order;
    std::map<std::string, QFrame*> pages;
    // The scrolling viewport of each page frame.
    std::map<std::string, QScrollArea*> page_viewports;
    // Per page (entry order): filled since the last (re)build.
    std::vector<bool> page_built;
    bool first_paint_seen = false;
    // This window, guarded; made in the constructor on the UI thread so that
    // safe_after from a worker only copies it.
    QPointer<QObject> self_guard;
    std::string active_page;
    SidebarNav sidebar_nav{COLORS};
    int tick_phase = 0;
    QString clock_text, date_text;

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

    // The normal placement last seen.
    Placement normal_placement;
    bool placement_ready = false;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build_layout();
    void build_header(QGridLayout* grid);
    void build_body(QGridLayout* grid);
    QFrame* create_page(const PageEntry& entry);
    void draw_clock_card();
    void draw_theme_toggle();
    void draw_language_toggle();
    void remember_normal_placement();
    void post_first_loads();
    std::unique_ptr<metrics::InternetSwitch> make_internet_switch();
    // Drops every widget of the frame (and open tool windows).
    void destroy_frame();

    // Last: the tool windows' jobs are joined before anything else goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
