#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostic/checks.h"
#include "core/draw/shapes.h"
#include "ui/base/worker_threads.h"
#include "ui/pages/diagnostic_actions.h"
#include "ui/pages/page.h"

namespace velmora {
class MemoryRegistry;
}

namespace velmora::ui {

class Canvas;
class SoftButton;

// The diagnostic page (key "sante"): the UAC card with its two switches, the 13
// check rows in a scrolling list, and the install-all and refresh buttons. The
// checks run on a worker: 850 ms after start (first_load), on the refresh button,
// after an elevated job, and when the page is first shown without rows. The rows
// outlive rebuilds; a language switch translates them on a worker from the last
// uninstall scan, with the old rows shown meanwhile.
class DiagnosticPage : public Page, public CheckActionHandler {
public:
    // The checks and the registry come from the host's services; without them
    // the page reads an empty registry of its own.
    explicit DiagnosticPage(PageHost& host);
    // Waits for a diagnostic still running; its outcome is dropped.
    ~DiagnosticPage() override;
    DiagnosticPage(const DiagnosticPage&) = delete;
    DiagnosticPage& operator=(const DiagnosticPage&) = delete;

    // --- Page ------------------------------------------------------------------
    void build(QFrame* frame) override;
    void on_show(bool resource_view) override;
    void before_rebuild() override;
    // The start-up run (preload_diagnostic_async).
    void first_load() override { preload_diagnostic_async(); }

    // --- diagnostic runs ---------------------------------------------------------
    // Stores the rows and draws them: UAC card, rows, buttons.
    void render_system_status(std::vector<CheckRow> checks);
    // A forced run with the waiting text (refresh button, end of a job).
    void refresh_system_status();
    // The start-up run: unforced, no waiting text; skipped when rows are loaded or a run is under way.
    void preload_diagnostic_async();
    // Starts a run unless one is under way (then the request is dropped).
    // `max_age`: how old an uninstall scan may serve an unforced run.
    void start_diagnostic_refresh(bool show_loading = true, bool force = false,
                                  double max_age = VC_UNINSTALL_CACHE_MAX_AGE);
    // A run's outcome on the UI thread: the rows (made in `lang`), or the error.
    void finish_diagnostic_refresh(std::vector<CheckRow> checks, std::optional<std::string> error,
                                   const std::string& lang);

    // --- widgets -----------------------------------------------------------------
    Canvas* _diagnostic_row(QWidget* parent, const CheckRow& row);
    Canvas* _uac_control_card(QWidget* parent);
    void draw_uac_card();
    // The UAC card's pointer handling (exposed for tests).
    void uac_motion(QPointF point);
    void uac_leave();
    void uac_click(QPointF point);

    // --- CheckActionHandler ------------------------------------------------------
    void open_url(const std::string& url, const std::string& label) override;
    void run_vc_runtime_installer(const std::string& label, const std::string& arch) override;

    // --- state that outlives rebuilds ---------------------------------------------
    std::vector<CheckRow> cached_system_checks;
    // The language the cached rows were made in.
    std::string cached_checks_lang;
    bool diagnostic_loaded = false;
    bool diagnostic_loading = false;
    // The current widgets show the cached rows (reset by every rebuild).
    bool _diagnostic_rendered = false;
    std::optional<std::string> uac_hover, uac_pressed;
    std::optional<Bounds> uac_off_bounds, uac_on_bounds;
    // How many runs started (for tests and the log of a session).
    int diagnostic_runs = 0;
    // The checks themselves, run on the worker: the SystemChecks by default; tests replace it.
    std::function<std::vector<CheckRow>(const std::string& lang, bool force, double max_age)> run_checks;

    // --- widgets of the current build (null before the first and after a rebuild)
    QPointer<QFrame> page;
    QPointer<QFrame> system_status_frame;
    QPointer<Canvas> uac_card;
    std::vector<QPointer<Canvas>> row_canvases;
    QPointer<Canvas> install_button, refresh_button;

    DiagnosticActions& actions() { return *diagnostic_actions; }

    // An unforced run that takes the last uninstall scan whatever its age.
    static constexpr double ANY_SCAN_AGE = std::numeric_limits<double>::infinity();

private:
    // Empties the content frame.
    void clear_status_frame();
    void show_status_text(const QString& text);
    void add_refresh_button(QWidget* parent);
    SoftButton* make_refresh_button(QWidget* parent);
    // Fill of the buttons that are neither the main action nor a state colour.
    std::string neutral_button_color() const;
    void schedule_cached_render();
    void draw_row(Canvas& canvas, const CheckRow& row, bool hover);

    PageHost& app;
    std::unique_ptr<MemoryRegistry> own_registry;
    std::unique_ptr<SystemChecks> own_checks;
    SystemChecks* checks = nullptr;
    Registry* registry = nullptr;
    std::unique_ptr<DiagnosticActions> diagnostic_actions;
    bool render_pending = false;
    // UAC state as read when the card was built.
    bool uac_enabled = false;
    UacState uac_state;
    // Posts from the worker are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Last member: its end joins the threads before the state they use goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
