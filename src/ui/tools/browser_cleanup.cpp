/*
 * Runs the detailed browser cleanup window. analyse() and clean_selection() each hand one job to a
 * worker through start(), which queues one JobResult per job, whether the job returns, throws or
 * cannot be started. A 100 ms poll() takes results from that queue on the UI thread, and handle()
 * updates the rows, table, status and buttons. running allows one job at a time, analysed gates
 * cleaning on a successful scan, and closed lets a hidden window wait for its job before deleting
 * itself.
 */
#include "ui/tools/browser_cleanup.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <stdexcept>

#include "core/app/palette.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/pages/page.h"
#include "ui/widgets/dialogs.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Default for services.now_ns: nanoseconds since the system clock's epoch, the age reference for
// temporary files.
std::int64_t system_now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Maximum width in pixels of the wrapped notice and status labels.
constexpr int WRAP_WIDTH = 830;

struct Column {
    const char* heading;
    int width;
};
// Headings and starting widths in pixels; the last column stretches and no section goes below 60.
constexpr Column COLUMNS[] = {
    {"Navigateur", 120}, {"Profil", 160}, {"Catégorie", 140}, {"Fichiers", 80}, {"Taille", 110},
};

}  // namespace

BrowserCleanupDialog::BrowserCleanupDialog(QWidget* parent, const Colors& colors, CleanupRoots roots_in,
                                           CleanupServices services_in)
    : QFrame(parent, Qt::Window), roots(std::move(roots_in)), services(std::move(services_in)) {
    // An empty clock from the caller falls back to the system clock, so analyse() can always call
    // now_ns.
    if (!services.now_ns) services.now_ns = system_now_ns;
    setObjectName("browser_cleanup");
    setWindowTitle(q(CLEANUP_TITLE));
    set_style(this, "Panel.TFrame");
    resize(920, 560);
    setMinimumSize(680, 420);
    const QString panel = q(colors["panel"]);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);

    auto* title = new QLabel(q(CLEANUP_HEADING), this);
    title->setStyleSheet(label_style_sheet(panel, q(colors["text"]), 16, true));
    layout->addWidget(title);
    layout->addSpacing(8);
    auto* subtitle = new QLabel(q(CLEANUP_SUBTITLE), this);
    subtitle->setStyleSheet(label_style_sheet(panel, q(colors["subtext"]), 9, false));
    subtitle->setWordWrap(true);
    layout->addWidget(subtitle);
    layout->addSpacing(4);
    auto* notice = new QLabel(q(CLEANUP_NOTICE), this);
    notice->setObjectName("cleanup_notice");
    notice->setStyleSheet(label_style_sheet(panel, q(colors["warn"]), 9, false));
    notice->setWordWrap(true);
    notice->setMaximumWidth(WRAP_WIDTH);
    layout->addWidget(notice);
    layout->addSpacing(12);

    table = new QTreeWidget(this);
    table->setObjectName("cleanup_table");
    table->setColumnCount(static_cast<int>(std::size(COLUMNS)));
    QStringList headings;
    for (const Column& column : COLUMNS) headings << q(column.heading);
    table->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(std::size(COLUMNS)); ++i) table->setColumnWidth(i, COLUMNS[i].width);
    table->header()->setMinimumSectionSize(60);
    table->header()->setStretchLastSection(true);
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setUniformRowHeights(true);
    // Several rows can be chosen; clean_selection reads the selected state of each item.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setAllColumnsShowFocus(true);
    layout->addWidget(table, 1);

    layout->addSpacing(10);
    status = new QLabel(q(STATUS_FIRST), this);
    status->setObjectName("cleanup_status");
    status->setStyleSheet(label_style_sheet(panel, q(colors["accent"]), 9, false));
    status->setWordWrap(true);
    status->setMaximumWidth(WRAP_WIDTH);
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status);
    layout->addSpacing(10);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    analyse_button = new QPushButton("Analyser", this);
    close_button = new QPushButton("Fermer", this);
    clean_button = new QPushButton("Nettoyer la sélection", this);
    clean_button->setObjectName("cleanup_clean");
    clean_button->setStyleSheet(QString("QPushButton#cleanup_clean:enabled { background-color: %1; color: #ffffff; }"
                                        "QPushButton#cleanup_clean:enabled:hover { background-color: %2; }")
                                    .arg(q(colors["danger"]), q(colors["accent"])));
    // Stays disabled until handle() accepts a successful analysis.
    clean_button->setEnabled(false);
    footer->addWidget(analyse_button);
    footer->addStretch(1);
    footer->addWidget(close_button);
    footer->addSpacing(8);
    footer->addWidget(clean_button);
    layout->addLayout(footer);

    connect(analyse_button, &QPushButton::clicked, this, [this] { analyse(); });
    connect(clean_button, &QPushButton::clicked, this, [this] { clean_selection(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    setTabOrder(analyse_button, table);
    setTabOrder(table, close_button);
    setTabOrder(close_button, clean_button);

    // Runs for the dialog's whole life, also while idle; poll() returns at once when nothing is
    // queued.
    poll_timer.setInterval(POLL_MS);
    connect(&poll_timer, &QTimer::timeout, this, [this] { poll(); });
    poll_timer.start();
}

// The worker's lambda locks jobs_lock and pushes onto jobs of this object, so it must end before
// they do. Cancelling first makes that join short.
BrowserCleanupDialog::~BrowserCleanupDialog() {
    // The program is closing (or rebuilding its windows): a clean stops between
    // two files rather than keeping it up.
    cancel.cancel();
    workers.join_all();
}

void BrowserCleanupDialog::set_jobs_enabled(bool analyse_enabled, bool clean_enabled) {
    analyse_button->setEnabled(analyse_enabled);
    clean_button->setEnabled(clean_enabled);
}

// running is set and both buttons are disabled before the worker starts, so no second job can
// begin. An exception becomes an error result of the same kind, so poll() always receives one and
// clears running. Only the push is locked, never the job itself.
void BrowserCleanupDialog::start(const std::string& kind, Job job) {
    running = true;
    running_kind = kind;
    set_jobs_enabled(false, false);
    const bool started = workers.start([this, kind, job = std::move(job)] {
        JobResult result;
        try {
            result = job();
        } catch (const std::exception& e) {
            result = JobResult{kind, std::nullopt, std::nullopt, std::string(e.what())};
        } catch (...) {
            result = JobResult{kind, std::nullopt, std::nullopt, std::string("erreur inconnue")};
        }
        std::lock_guard lock(jobs_lock);
        jobs.push_back(std::move(result));
    });
    // With no worker, a failure result is queued here, so the next poll still ends the running
    // state.
    if (!started) {
        std::lock_guard lock(jobs_lock);
        jobs.push_back(JobResult{kind, std::nullopt, std::nullopt, std::string("tâche impossible à démarrer")});
    }
}

// The roots, the current time and the token are copied into the job, so the worker reads no dialog
// member. A missing file access throws inside the job and reaches the user as a failure status.
void BrowserCleanupDialog::analyse() {
    if (running) return;
    status->setText(q(STATUS_SCANNING));
    FileAccess* files = services.files;
    const CleanupRoots scan_roots = roots;
    const std::int64_t now = services.now_ns();
    const CancelToken token = cancel;
    start(SCAN, [files, scan_roots, now, token] {
        if (!files) throw std::runtime_error("accès aux fichiers indisponible");
        return JobResult{SCAN, analyze_with_temp(*files, scan_roots, now, token), std::nullopt, std::nullopt};
    });
}

// Needs a finished, successful analysis and no running job.
void BrowserCleanupDialog::clean_selection() {
    if (running || !analysed) return;
    std::vector<AnalysisRow> chosen;
    // In table order, whatever the order of the clicks.
    for (int i = 0; i < table->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = table->topLevelItem(i);
        // Each item carries its index into rows from render(); indices out of range are skipped.
        const int index = item->data(0, Qt::UserRole).toInt();
        if (item->isSelected() && index >= 0 && index < static_cast<int>(rows.size())) chosen.push_back(rows[index]);
    }
    if (chosen.empty()) return;
    // With no dialogs service nothing is asked and nothing is cleaned; a No answer also stops
    // here.
    if (!services.dialogs || !services.dialogs->ask_yes_no(this, q(CONFIRM_TITLE), q(confirmation_text(chosen))))
        return;
    // Example: chosen rows of 10, 5 and 0 files give cleaning_total 15. The counter is reset so a
    // previous clean's count never shows.
    cleaning_total = 0;
    for (const AnalysisRow& row : chosen) cleaning_total += row.files.size();
    cleaned_count->store(0);
    status->setText(q(STATUS_CLEANING));
    FileAccess* files = services.files;
    processes::ProcessTable* process_table = services.process_table;
    const CancelToken token = cancel;
    // Shared ownership keeps the counter alive for the worker's progress callback.
    const std::shared_ptr<std::atomic<std::size_t>> counter = cleaned_count;
    start(CLEAN, [files, process_table, token, counter, chosen = std::move(chosen)] {
        if (!files) throw std::runtime_error("accès aux fichiers indisponible");
        CleanOptions options{*files, process_table};
        options.cancel = token;
        options.progress = [counter](std::size_t handled) { counter->store(handled); };
        return JobResult{CLEAN, std::nullopt, clean(options, chosen), std::nullopt};
    });
}

void BrowserCleanupDialog::poll() {
    // The result is moved out under the lock and handled after the lock is released, so the worker
    // never waits on UI work.
    std::optional<JobResult> result;
    {
        std::lock_guard lock(jobs_lock);
        if (!jobs.empty()) {
            result = std::move(jobs.front());
            jobs.pop_front();
        }
    }
    if (!result) {
        // Progress shows only for a running clean with files to count. For 7 handled of 15, the
        // status shows the cleaning text followed by "7 / 15 fichiers".
        if (running && running_kind == CLEAN && !closed && cleaning_total > 0)
            status->setText(q(std::string(STATUS_CLEANING) + " " + std::to_string(cleaned_count->load()) + " / " +
                              std::to_string(cleaning_total) + " fichiers"));
        return;
    }
    running = false;
    running_kind.clear();
    // A hidden window was kept only for this result, so it is dropped and the window deletes
    // itself.
    if (closed) {
        // Nobody to show it to.
        deleteLater();
        return;
    }
    handle(std::move(*result));
}

// A clean, successful or not, discards the rows and disables cleaning, so each deletion needs a
// new analysis. A failed scan keeps the earlier rows and allows cleaning only if they came from a
// successful analysis. A successful scan replaces them and enables cleaning even with no rows,
// since an empty selection is ignored.
void BrowserCleanupDialog::handle(JobResult result) {
    if (result.kind == CLEAN) {
        // Every deletion needs a fresh analysis, whatever this one did.
        analysed = false;
        rows.clear();
        render();
        set_jobs_enabled(true, false);
        status->setText(result.error ? q(failure_status(*result.error)) : q(clean_status(*result.cleaned)));
        return;
    }
    if (result.error) {
        status->setText(q(failure_status(*result.error)));
        set_jobs_enabled(true, analysed);
        return;
    }
    rows = std::move(*result.rows);
    analysed = true;
    render();
    status->setText(q(scan_status(rows.size())));
    set_jobs_enabled(true, true);
}

// Each new item stores its row index in column 0's user data. The selection is cleared so a clean
// always needs a fresh choice.
void BrowserCleanupDialog::render() {
    table->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const AnalysisRow& row = rows[i];
        auto* item = new QTreeWidgetItem({q(row.browser), q(row.profile), q(row.category),
                                          QString::number(row.files.size()), q(size_text(row.total_size()))});
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        items << item;
    }
    table->addTopLevelItems(items);
    table->clearSelection();
}

// The close is always accepted, but the window is only hidden. While a job runs, deletion waits
// for poll() to take the result, and a second close does nothing.
void BrowserCleanupDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    if (closed) return;
    closed = true;
    hide();
    if (!running) deleteLater();
}

// The dialog deletes itself after being closed, so the returned pointer is not valid past that.
BrowserCleanupDialog* open_cleanup(QWidget* parent, const Colors& colors, CleanupRoots roots,
                                   CleanupServices services) {
    auto* dialog = new BrowserCleanupDialog(parent, colors, std::move(roots), std::move(services));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

BrowserCleanupDialog* open_cleanup_tool(PageHost& host) {
    const AppServices& services = host.app_services();
    // Both services are required, since the cleanup roots are built from them.
    if (!services.file_access || !services.environment)
        throw std::runtime_error("accès aux fichiers indisponible dans cette version");
    // now_ns is left empty, so the dialog's constructor uses the system clock.
    CleanupServices cleanup{services.file_access, services.process_table, services.dialogs, {}};
    return open_cleanup(host.dialog_parent(), host.colors(),
                        cleanup_roots(*services.environment, *services.file_access), std::move(cleanup));
}

}  // namespace velmora::ui
