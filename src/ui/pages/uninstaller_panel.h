#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app/file_tree.h"
#include "core/uninstaller/program_record.h"
#include "ui/base/worker_threads.h"
#include "ui/pages/page.h"

class QFrame;
class QLabel;
class QMenu;
class QPoint;
class QTreeWidget;

namespace velmora::ui {

class ActionButton;
class SoftwareInfoWindow;

// The uninstall page: the installed programs with their icons, the official
// uninstaller of the selected one verified by a new inventory, the quarantine
// of leftover folders, the removal of an invalid current-user entry, and an
// information window. Its texts are French in both languages.
//
// One background job at a time; its result waits in `jobs` until the 100 ms
// poll takes it on the UI thread. The state outlives rebuilds; the widgets are
// made again by every build().
class UninstallerPanel : public Page {
public:
    // Job kinds. "analysis" is the leftover search before the question.
    static constexpr const char* INVENTORY = "inventory";
    static constexpr const char* UNINSTALL = "uninstall";
    static constexpr const char* RESIDUE = "residue";
    static constexpr const char* ANALYSIS = "analysis";
    static constexpr int POLL_MS = 100;

    using JobValue = std::variant<std::monostate, std::vector<uninstaller::ProgramRecord>, int, std::filesystem::path,
                                  std::vector<std::filesystem::path>>;
    using Job = std::function<JobValue(const CancelToken& cancel)>;
    struct JobResult {
        std::string kind;
        JobValue value;
        std::optional<std::string> error;
    };

    // `linked` is the link test of the leftover walks (the services' one unless a test gives its own).
    explicit UninstallerPanel(PageHost& host, LinkTest linked = {});
    // Raises the cancel flag (the Store query ends, a running uninstaller is
    // left to the user) and joins the worker.
    ~UninstallerPanel() override;
    UninstallerPanel(const UninstallerPanel&) = delete;
    UninstallerPanel& operator=(const UninstallerPanel&) = delete;

    // Page.
    void build(QFrame* frame) override;
    void on_show(bool resource_view) override;
    void before_rebuild() override;
    void first_load() override;
    // Settled once the start-up inventory has begun and no job runs.
    bool settled() const override { return !busy && inventory_started; }

    // Starts an inventory unless a job runs.
    void refresh();
    // Rebuilds the table from `rows`.
    void render();
    // Starts `job` on a worker unless one runs; false when one does.
    bool run(const std::string& kind, Job job);
    // Handles at most one finished job.
    void poll();

    // The three user flows and the settings page.
    void remove();
    void residue_dialog();
    void stale_entry();
    void open_windows_settings();

    // The "Autres actions" menu below its button (null while a job runs).
    QMenu* open_actions_menu(bool show = true);
    // The one-entry menu of a table row at a global position (null without a
    // row); `keyboard` uses the selected row.
    QMenu* information_menu(const QPoint& global_pos, bool keyboard, bool show = true);
    SoftwareInfoWindow* show_information(const uninstaller::ProgramRecord& record);

    // The drawn stand-in of a program without an icon.
    static QImage placeholder_icon();
    // The selected record, if any.
    const uninstaller::ProgramRecord* selected_record() const;
    void set_status(const QString& text);

    // --- state that outlives rebuilds -----------------------------------------
    std::vector<uninstaller::ProgramRecord> rows;
    std::map<int, QImage> icons;
    bool busy = false;
    std::string running_kind;
    std::optional<uninstaller::ProgramRecord> previous;
    std::optional<uninstaller::ProgramRecord> completed;
    std::filesystem::path data_dir;
    QString status_text = QString::fromUtf8("Chargement automatique des applications…");
    std::optional<int> selected_index;

    // --- widgets of the current build ------------------------------------------
    QPointer<QFrame> page;
    QPointer<QTreeWidget> table;
    QPointer<QLabel> status_label;
    QPointer<QLabel> selection_label;
    QPointer<ActionButton> uninstall_button;
    QPointer<ActionButton> actions_button;
    QPointer<SoftwareInfoWindow> information_window;

private:
    uninstaller::ProgramSource* programs() const;
    bool manages_programs() const;
    void on_selection_changed();
    void update_uninstall_button();
    void handle(JobResult result);
    void handle_analysis(std::vector<std::filesystem::path> candidates);
    void start_quarantine(const uninstaller::ProgramRecord& app, std::vector<std::filesystem::path> candidates);
    QImage row_image(int index);
    // The link test that also stops a walk when the window closes.
    LinkTest walk_link_test() const;

    PageHost& app;
    LinkTest linked;
    std::unique_ptr<QObject> guard;
    QTimer poll_timer;
    bool rendering = false;
    bool inventory_started = false;
    // Folders moved so far by a quarantine job, for its status line.
    std::shared_ptr<std::atomic<std::size_t>> moved_count = std::make_shared<std::atomic<std::size_t>>(0);
    std::size_t moving_total = 0;
    // The status line an analysis replaced, shown again when it ends.
    QString status_before_analysis;

    std::mutex jobs_lock;
    std::deque<JobResult> jobs;
    CancelToken cancel = CancelToken::make();

    // Last member: its end joins the worker before the state it uses goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
