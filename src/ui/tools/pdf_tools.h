#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

#include "core/tools/pdf_tools.h"
#include "ui/base/worker_threads.h"

class QLabel;
class QListWidget;
class QTimer;
class QWidget;

namespace velmora::ui {

class Dialogs;
class ToolButton;
struct AppServices;
struct ToolWindow;

// The "Outils PDF" window: a list of documents and four operations that each write a
// new file. The engine runs on a worker; the status line shows its progress and
// Escape (or closing the window) cancels it. Lives as a child of its window.
class PdfTools : public QObject {
    Q_OBJECT
public:
    PdfTools(QWidget* parent, Dialogs& dialogs, std::shared_ptr<tools::PdfEngine> engine);
    ~PdfTools() override;

    QWidget* window() const { return window_widget; }

    // What the buttons do.
    void add_documents();
    void remove_selected();
    void merge();
    void extract();
    void delete_pages();
    void compress();

    // Appends paths as "Ajouter des PDF" does, without the dialog.
    void add_paths(const QStringList& paths);
    // Cancels the running operation, if any.
    void cancel();

    bool busy() const { return running != nullptr; }
    QString status() const;
    const tools::PdfDocumentList& documents() const { return document_list; }

    QListWidget* list = nullptr;
    ToolButton *add_button = nullptr, *remove_button = nullptr;
    ToolButton *merge_button = nullptr, *extract_button = nullptr, *delete_button = nullptr, *compress_button = nullptr;

signals:
    // An operation ended (written, failed or cancelled) and the buttons are back.
    void finished();

private:
    struct Job;

    void build_into(const ToolWindow& w);
    bool engine_ready();
    void set_status(const QString& text);
    void set_busy(bool value);
    void refresh_list();
    // Extract and delete: the page count on a worker, then the plan.
    void ask_pages(tools::PdfOperation operation, const QString& prompt);
    void save_and_write(const tools::PdfPlan& plan);
    void start(std::shared_ptr<Job> job, std::function<void(Job&)> work, std::function<void(Job&)> done);
    void show_progress();
    void show_result(const Job& job, const QString& output);

    Dialogs& dialogs;
    std::shared_ptr<tools::PdfEngine> engine;
    tools::PdfDocumentList document_list;
    QWidget* window_widget = nullptr;
    QLabel* status_label = nullptr;
    QTimer* progress_timer = nullptr;
    std::shared_ptr<Job> running;
    // Last: joined first when the window goes, while the state the jobs use is alive.
    WorkerThreads workers;
};

// Opens the window as a child of `parent` (the main window, whose rebuild closes it).
// A null engine is the absent one.
PdfTools* open_pdf_tools(QWidget* parent, Dialogs& dialogs, std::shared_ptr<tools::PdfEngine> engine);
// The same with the program's dialogs and engine.
PdfTools* open_pdf_tools(QWidget* parent, const AppServices& services);

}  // namespace velmora::ui
