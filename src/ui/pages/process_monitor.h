#pragma once

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/processes/process_view.h"
#include "ui/base/worker_threads.h"
#include "ui/features/process_feed.h"
#include "ui/pages/page.h"
#include "ui/pages/process_drawing.h"
#include "ui/pages/process_table_model.h"
#include "ui/widgets/canvas.h"

class QMenu;
class QTreeView;

namespace velmora::ui {

class ModernVerticalScrollbar;
class SoftButton;

// The processes page over the shared process feed. The state lives as long as
// the main window; the widgets are made again by every build().
class ProcessMonitor : public Page {
public:
    // The metric cards in strip order.
    static constexpr std::array<const char*, 6> CARD_KEYS = {"cpu", "ram", "gpu", "disk", "network", "processes"};

    ProcessMonitor(PageHost& host, ProcessFeed& feed);
    // Waits for the details workers still running; their results are dropped.
    ~ProcessMonitor() override;
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    // Page: fills the frame (at start-up and after every rebuild); shown from the
    // sidebar it goes back to every process; opens resource views.
    void build(QFrame* page) override;
    void on_show(bool resource_view) override;
    bool open_resource_view(const std::string& resource) override;

    // --- views ------------------------------------------------------------
    // Switches to the page narrowed to `resource` (empty: every process).
    void open_resource_processes(const std::string& resource);
    // Shapes the page for a view (empty: every process).
    void configure_resource_view(const std::string& resource);
    // Repaints from the current rows soon, then reloads.
    void queue_process_view_refresh();

    // --- loading -------------------------------------------------------------
    // The feed applied a load: history, table and cards follow.
    void on_rows_loaded(const metrics::MetricMap& snapshot);

    // --- table -----------------------------------------------------------------
    void sort_processes(const std::string& column);
    void apply_process_filter();
    void render_process_table(const std::vector<processes::ListedProcess>& rows);
    void fit_name_column();

    // --- selection and actions -------------------------------------------------
    // The selection of the table changed.
    void on_process_select();
    // The row of a table item: the listed process, or a stand-by row when it has
    // ended; none for an unusable item.
    std::optional<processes::ListedProcess> row_for_item(int item_row) const;
    void kill_selected_process();
    void suspend_selected_process();
    void open_selected_process_folder();
    void copy_selected_process_path();
    // The context menu of the table at a viewport position (null off the rows).
    QMenu* open_context_menu(QPoint viewport_pos, bool show = true);

    // --- drawing ---------------------------------------------------------------
    void draw_process_metric_cards();
    void draw_process_history();
    void draw_process_details();
    // The shared map's entry, 0 when missing.
    double metric_value(const std::string& key) const;
    void set_hover_item(const QString& id);

    // --- state that outlives rebuilds -----------------------------------------
    std::optional<std::string> process_resource;
    std::string process_sort_column = "ram";
    bool process_sort_reverse = true;
    MetricHistory metric_history = {{"cpu", {}}, {"ram", {}}, {"gpu", {}}};
    std::map<long long, Json> process_details_cache;
    std::optional<processes::ListedProcess> selected_process;
    QString process_hover_item;

    // --- widgets of the current build (null before the first and after a rebuild)
    QPointer<QFrame> page;
    QPointer<QLabel> title_label;
    QPointer<QLabel> resource_label;
    std::map<std::string, QPointer<Canvas>> metric_cards;
    QPointer<QFrame> table_card;
    QPointer<QTreeView> process_tree;
    QPointer<ProcessTableModel> process_model;
    QPointer<ModernVerticalScrollbar> process_scrollbar;
    QPointer<QFrame> details_pane;
    QPointer<Canvas> details_canvas;
    QPointer<Canvas> history_canvas;
    std::map<std::string, QPointer<SoftButton>> action_buttons;
    QPointer<QGridLayout> main_grid;
    // The widths the columns have when there is room (the view's own set).
    std::map<std::string, int> preferred_widths;
    // The view the page is shaped for: none before the first configure of a build.
    std::optional<std::optional<std::string>> configured_view;

private:
    bool page_active() const;
    bool table_alive() const { return !process_tree.isNull() && !process_model.isNull(); }
    void reset_column_widths();
    void set_resource_line(const std::optional<std::string>& resource);
    void select_item(int item_row);
    void start_details(long long pid);
    // The selected row for an action, none without a selection.
    std::optional<processes::ListedProcess> action_row() const;
    QString selected_path() const;
    // The protected-process warning; true when `row` is protected.
    bool refuse_protected(const processes::ListedProcess& row, const char* text_key);
    void warn(const QString& title, const QString& text);
    QString heading(const std::string& column) const;

    const std::vector<processes::ListedProcess>& process_rows() const { return feed.rows(); }

    PageHost& app;
    ProcessFeed& feed;
    // Posts from the workers are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    QTimer view_refresh_timer;
    QTimer view_load_timer;
    bool navigating = false;
    bool rendering = false;

    // Last member: its end joins the threads before the state they use goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
