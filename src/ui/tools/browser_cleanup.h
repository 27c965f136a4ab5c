#pragma once

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/cancel.h"
#include "core/tools/browser_cleanup.h"
#include "ui/base/worker_threads.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora {
class Colors;
}
namespace velmora::processes {
class ProcessTable;
}

namespace velmora::ui {

class Dialogs;
class PageHost;

// What the dialog's jobs use; everything must outlive the dialog.
struct CleanupServices {
    tools::FileAccess* files = nullptr;
    // Null: the running browsers cannot be known and no browser row is cleaned.
    processes::ProcessTable* process_table = nullptr;
    Dialogs* dialogs = nullptr;
    // Nanoseconds since 1970 (the temporary files' age); the system clock by default.
    std::function<std::int64_t()> now_ns;
};

// "Velmora — Nettoyage détaillé": an analysis on a worker lists what can be
// erased, the user selects rows and confirms, and a clean on a worker deletes
// those rows' files only. The program's themed widgets; French texts.
//
// Results wait in a queue that a 100 ms poll takes one at a time. Closing the
// window hides it: a running job finishes, its result is dropped and the
// window then deletes itself. Destroying it (the main window closing or being
// rebuilt) cancels a clean between two files and joins the worker.
class BrowserCleanupDialog : public QFrame {
    Q_OBJECT
public:
    static constexpr int POLL_MS = 100;
    static constexpr const char* SCAN = "scan";
    static constexpr const char* CLEAN = "clean";

    // `colors`: the program's palette, for the labels' own colours.
    BrowserCleanupDialog(QWidget* parent, const Colors& colors, tools::CleanupRoots roots, CleanupServices services);
    ~BrowserCleanupDialog() override;

    // "Analyser" and "Nettoyer la sélection".
    void analyse();
    void clean_selection();
    // Takes at most one finished job.
    void poll();

    bool busy() const { return running; }
    const std::vector<tools::AnalysisRow>& analysis() const { return rows; }

    QLabel* status = nullptr;
    QTreeWidget* table = nullptr;
    QPushButton* analyse_button = nullptr;
    QPushButton* clean_button = nullptr;
    QPushButton* close_button = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct JobResult {
        std::string kind;
        std::optional<std::vector<tools::AnalysisRow>> rows;
        std::optional<tools::CleanResult> cleaned;
        std::optional<std::string> error;
    };
    using Job = std::function<JobResult()>;

    void start(const std::string& kind, Job job);
    void handle(JobResult result);
    void render();
    void set_jobs_enabled(bool analyse_enabled, bool clean_enabled);

    tools::CleanupRoots roots;
    CleanupServices services;
    std::vector<tools::AnalysisRow> rows;
    bool running = false;
    bool analysed = false;  // the rows come from a successful analysis
    bool closed = false;
    std::string running_kind;
    std::size_t cleaning_total = 0;
    QTimer poll_timer;

    std::mutex jobs_lock;
    std::deque<JobResult> jobs;
    std::shared_ptr<std::atomic<std::size_t>> cleaned_count = std::make_shared<std::atomic<std::size_t>>(0);
    CancelToken cancel = CancelToken::make();
    // Last member: its end joins the worker before the state it uses goes.
    WorkerThreads workers;
};

// Builds and shows the dialog over `parent`.
BrowserCleanupDialog* open_cleanup(QWidget* parent, const Colors& colors, tools::CleanupRoots roots,
                                   CleanupServices services);

// The opener of the advanced tools card "__cleanup__": the browsers' folders
// and the temporary folder of the user, over the main window. Throws when the
// program has no file access to give it.
BrowserCleanupDialog* open_cleanup_tool(PageHost& host);

}  // namespace velmora::ui
