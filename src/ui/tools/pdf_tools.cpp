#include "ui/tools/pdf_tools.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app/texts.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/tools/tool_kit.h"
#include "ui/widgets/dialogs.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

// Colours of this window beyond the kit's palette.
const char* PANEL_BG = "#1b2029";
const char* LIST_BG = "#121720";
const char* OPERATION_BG = "#222833";
const char* OPERATION_LINE = "#343c49";
const char* REMOVE_COLOR = "#475569";

constexpr int PROGRESS_MS = 100;
constexpr int LIST_LINES = 12;

QString tr_(const char* key) {
    return QString::fromStdString(t("fr", key));
}
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString window_style() {
    return tool_style_sheet() +
           QString(
               "QFrame#pdf_panel { background-color: %1; border: 1px solid %2; }\n"
               "QFrame#pdf_operation { background-color: %3; border: 1px solid %4; }\n"
               "QLabel#pdf_heading { color: %5; font-size: 10pt; font-weight: bold; }\n"
               "QLabel#pdf_note, QLabel#pdf_description, QLabel#pdf_status { color: %6; font-size: 8pt; }\n"
               "QListWidget#pdf_list { background-color: %7; color: %5; border: none; outline: 0; "
               "font-size: 9pt; }\n"
               "QListWidget#pdf_list::item { border: none; padding: 0px 4px; }\n"
               "QListWidget#pdf_list::item:selected { background-color: %8; color: %5; }\n")
               .arg(PANEL_BG, LINE, OPERATION_BG, OPERATION_LINE, TEXT, MUTED, LIST_BG, BLUE);
}

QLabel* label(QWidget* parent, const QString& text, const char* name, int wrap_width = 0) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (wrap_width > 0) {
        l->setWordWrap(true);
        l->setMaximumWidth(wrap_width);
    }
    return l;
}

QFrame* panel(QWidget* parent, QVBoxLayout*& layout) {
    auto* frame = new QFrame(parent);
    frame->setObjectName("pdf_panel");
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // The columns share the width 1618 : 1000 whatever their contents ask for.
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout = new QVBoxLayout(frame);
    layout->setContentsMargins(S2, S2, S2, S2);
    layout->setSpacing(0);
    return frame;
}

}  // namespace

struct PdfTools::Job {
    explicit Job(PdfOperation op) : operation(op) {}
    const PdfOperation operation;
    QString pages_text;       // extract and delete: the answer to the page prompt
    QString previous_status;  // shown again when nothing was attempted
    const CancelToken cancel = CancelToken::make();
    // Written by the worker, read by the progress timer.
    std::atomic<int> stage{-1};  // -1: opening, else a PdfStage
    std::atomic<long> done{0}, total{0};
    // Written by the worker before it posts its end to the UI thread.
    PdfPageCount count;
    PdfWriteResult result;
};

PdfTools::PdfTools(QWidget* parent, Dialogs& dialogs_, std::shared_ptr<PdfEngine> engine_)
    : dialogs(dialogs_), engine(engine_ ? std::move(engine_) : std::shared_ptr<PdfEngine>(make_absent_pdf_engine())) {
    ToolWindow w = _window(parent, tr_("pdf_tools_title"), tr_("pdf_tools_subtitle"), 980);
    window_widget = w.window;
    setParent(w.window);
    window_widget->setStyleSheet(window_style());
    build_into(w);
}

PdfTools::~PdfTools() {
    // Closing the window stops the work: the engine sees the flag at its next page.
    if (running) running->cancel.cancel();
}

void PdfTools::build_into(const ToolWindow& w) {
    w.layout->setSpacing(0);
    auto* body = new QWidget(w.content);
    auto* columns = new QHBoxLayout(body);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(S2);

    QVBoxLayout* left_layout = nullptr;
    QFrame* left = panel(body, left_layout);
    left_layout->addWidget(label(left, tr_("pdf_documents_heading"), "pdf_heading"));
    left_layout->addSpacing(S2);
    list = new QListWidget(left);
    list->setObjectName("pdf_list");
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFrameShape(QFrame::NoFrame);
    list->setMinimumHeight(list->fontMetrics().lineSpacing() * LIST_LINES);
    left_layout->addWidget(list, 1);
    left_layout->addSpacing(S2);
    auto* list_buttons = new QHBoxLayout;
    list_buttons->setSpacing(S1);
    add_button = _button(
        left, tr_("pdf_add"), [this] { add_documents(); }, BLUE, 17);
    remove_button = _button(
        left, tr_("pdf_remove"), [this] { remove_selected(); }, REMOVE_COLOR, 13);
    for (ToolButton* b : {add_button, remove_button}) {
        b->set_background(PANEL_BG);
        list_buttons->addWidget(b);
    }
    list_buttons->addStretch(1);
    left_layout->addLayout(list_buttons);

    QVBoxLayout* right_layout = nullptr;
    QFrame* right = panel(body, right_layout);
    right_layout->addWidget(label(right, tr_("pdf_actions_heading"), "pdf_heading"));
    right_layout->addSpacing(3);
    right_layout->addWidget(label(right, tr_("pdf_actions_note"), "pdf_note", 290));
    right_layout->addSpacing(S2);
    struct Operation {
        const char *button, *description;
        const char* color;
        void (PdfTools::*action)();
        ToolButton** field;
    } operations[] = {
        {"pdf_merge", "pdf_merge_description", BLUE, &PdfTools::merge, &merge_button},
        {"pdf_extract", "pdf_extract_description", GREEN, &PdfTools::extract, &extract_button},
        {"pdf_delete", "pdf_delete_description", RED, &PdfTools::delete_pages, &delete_button},
        {"pdf_compress", "pdf_compress_description", ORANGE, &PdfTools::compress, &compress_button},
    };
    for (const Operation& op : operations) {
        auto* card = new QFrame(right);
        card->setObjectName("pdf_operation");
        card->setAttribute(Qt::WA_StyledBackground, true);
        auto* inside = new QVBoxLayout(card);
        inside->setContentsMargins(S1, S1, S1, S1);
        inside->setSpacing(4);
        auto action = op.action;
        ToolButton* button = _button(
            card, tr_(op.button), [this, action] { (this->*action)(); }, op.color, 20);
        button->set_background(OPERATION_BG);
        *op.field = button;
        inside->addWidget(button);
        inside->addWidget(label(card, tr_(op.description), "pdf_description", 270));
        right_layout->addWidget(card);
        right_layout->addSpacing(S1);
    }
    right_layout->addStretch(1);

    columns->addWidget(left, 1618);
    columns->addWidget(right, 1000);
    w.layout->addWidget(body, 1);
    w.layout->addSpacing(S2);
    status_label = label(w.content, tr_("pdf_status_start"), "pdf_status");
    w.layout->addWidget(status_label);

    // Keyboard: Delete removes the selected documents, Ctrl+O adds some, Escape
    // cancels a running operation.
    auto* remove_key = new QShortcut(QKeySequence::Delete, list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(remove_key, &QShortcut::activated, this, [this] { remove_selected(); });
    auto* add_key = new QShortcut(QKeySequence::Open, window_widget, nullptr, nullptr, Qt::WindowShortcut);
    connect(add_key, &QShortcut::activated, this, [this] { add_documents(); });
    auto* cancel_key = new QShortcut(Qt::Key_Escape, window_widget, nullptr, nullptr, Qt::WindowShortcut);
    connect(cancel_key, &QShortcut::activated, this, [this] { cancel(); });

    progress_timer = new QTimer(this);
    progress_timer->setInterval(PROGRESS_MS);
    connect(progress_timer, &QTimer::timeout, this, [this] { show_progress(); });
}

QString PdfTools::status() const {
    return status_label->text();
}

void PdfTools::set_status(const QString& text) {
    status_label->setText(text);
}

void PdfTools::set_busy(bool value) {
    for (ToolButton* b : {add_button, remove_button, merge_button, extract_button, delete_button, compress_button}) {
        b->set_enabled(!value);
    }
}

void PdfTools::refresh_list() {
    list->clear();
    for (const std::string& path : document_list.paths()) list->addItem(QDir::toNativeSeparators(qs(path)));
    set_status(qs(document_list.status_text()));
}

void PdfTools::add_paths(const QStringList& paths) {
    std::vector<std::string> chosen;
    for (const QString& path : paths) chosen.push_back(path.toStdString());
    document_list.add(chosen);
    refresh_list();
}

void PdfTools::add_documents() {
    if (busy()) return;
    const QStringList paths = dialogs.open_files(window_widget, tr_("pdf_add"), tr_("pdf_open_filter"));
    if (paths.isEmpty()) return;
    add_paths(paths);
}

void PdfTools::remove_selected() {
    if (busy()) return;
    std::vector<int> rows;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    document_list.remove(rows);
    refresh_list();
}

bool PdfTools::engine_ready() {
    if (engine->available()) return true;
    dialogs.error(window_widget, tr_("pdf_tools_title"), qs(engine_missing_text()));
    return false;
}

void PdfTools::merge() {
    if (busy() || !engine_ready()) return;
    try {
        save_and_write(plan_merge(document_list.paths()));
    } catch (const PdfPlanRefused& e) {
        dialogs.info(window_widget, qs(operation_texts(PdfOperation::merge).title), qs(e.what()));
    }
}

void PdfTools::extract() {
    if (busy() || !engine_ready() || document_list.empty()) return;
    ask_pages(PdfOperation::extract, tr_("pdf_extract_prompt"));
}

void PdfTools::delete_pages() {
    if (busy() || !engine_ready() || document_list.empty()) return;
    ask_pages(PdfOperation::delete_pages, tr_("pdf_delete_prompt"));
}

void PdfTools::compress() {
    if (busy() || !engine_ready()) return;
    if (auto plan = plan_compress(document_list.paths())) save_and_write(*plan);
}

void PdfTools::ask_pages(PdfOperation operation, const QString& prompt) {
    const QString title = qs(operation_texts(operation).title);
    const std::optional<QString> answer = dialogs.ask_text(window_widget, title, prompt, {});
    if (!answer || answer->isEmpty()) return;
    auto job = std::make_shared<Job>(operation);
    job->pages_text = *answer;
    const std::string first = document_list.paths().front();
    auto pdf = engine;
    start(
        job, [pdf, first](Job& j) { j.count = pdf->page_count(first); },
        [this, title](Job& j) {
            set_status(j.previous_status);
            // Escape while the document was being opened: the operation stops here.
            if (j.cancel.cancelled()) return;
            if (!j.count.pages) {
                dialogs.error(window_widget, title, qs(operation_failure_text(j.operation, j.count.error)));
                return;
            }
            std::optional<PdfPlan> plan;
            try {
                const std::string pages = j.pages_text.toStdString();
                plan = j.operation == PdfOperation::extract ? plan_extract(document_list.paths(), pages, *j.count.pages)
                                                            : plan_delete(document_list.paths(), pages, *j.count.pages);
            } catch (const std::exception& e) {
                // A page list the parser refuses, or every page deleted.
                dialogs.error(window_widget, title, qs(e.what()));
                return;
            }
            if (plan) save_and_write(*plan);
        });
}

void PdfTools::save_and_write(const PdfPlan& plan) {
    const QString output =
        dialogs.save_file(window_widget, tr_("pdf_save_title"), qs(operation_texts(plan.operation).suggested_name),
                          tr_("pdf_save_filter"), ".pdf");
    if (output.isEmpty()) return;
    const std::string target = output.toStdString();
    if (auto refusal = output_overwrites_source(plan.sources, target)) {
        dialogs.error(window_widget, tr_("pdf_tools_title"), qs(*refusal));
        return;
    }
    auto job = std::make_shared<Job>(plan.operation);
    auto pdf = engine;
    start(
        job,
        [pdf, plan, target](Job& j) {
            j.result = pdf->write(
                plan.sources, target, plan.compress,
                [&j](PdfStage stage, long done, long total) {
                    j.stage = static_cast<int>(stage);
                    j.done = done;
                    j.total = total;
                },
                j.cancel);
        },
        [this, output](Job& j) { show_result(j, output); });
}

void PdfTools::start(std::shared_ptr<Job> job, std::function<void(Job&)> work, std::function<void(Job&)> done) {
    job->previous_status = status();
    running = job;
    set_busy(true);
    show_progress();
    progress_timer->start();
    // Made here, on the UI thread; the post is dropped when the window is gone by then.
    const QPointer<QObject> guard(this);
    workers.start([this, guard, job, work = std::move(work), done = std::move(done)] {
        work(*job);
        safe_after(0, guard, [this, job, done] {
            running.reset();
            progress_timer->stop();
            set_busy(false);
            done(*job);
            emit finished();
        });
    });
}

void PdfTools::cancel() {
    if (running) running->cancel.cancel();
}

void PdfTools::show_progress() {
    if (!running) return;
    const int stage = running->stage;
    const long done = running->done, total = running->total;
    if (stage == static_cast<int>(PdfStage::pages)) {
        set_status(qs(format_text(t("fr", "pdf_progress_pages"),
                                  {{"done", std::to_string(done)}, {"total", std::to_string(total)}})));
    } else if (stage == static_cast<int>(PdfStage::writing)) {
        set_status(qs(format_text(t("fr", "pdf_progress_write"), {{"percent", std::to_string(done)}})));
    } else {
        set_status(tr_("pdf_progress_open"));
    }
}

void PdfTools::show_result(const Job& job, const QString& output) {
    const PdfWriteResult& r = job.result;
    switch (r.failure) {
        case PdfFailure::none:
            set_status(qs(created_status(QDir::toNativeSeparators(output).toStdString(), r.warnings.size())));
            return;
        case PdfFailure::cancelled:
            set_status(tr_("pdf_create_cancelled"));
            return;
        case PdfFailure::source:
            set_status(tr_("pdf_create_interrupted"));
            dialogs.error(window_widget, qs(operation_texts(job.operation).title),
                          qs(operation_failure_text(job.operation, r.error)));
            return;
        case PdfFailure::output:
            set_status(tr_("pdf_create_interrupted"));
            dialogs.error(window_widget, tr_("pdf_tools_title"), tr_("pdf_create_failed") + "\n\n" + qs(r.error));
            return;
    }
}

PdfTools* open_pdf_tools(QWidget* parent, Dialogs& dialogs, std::shared_ptr<PdfEngine> engine) {
    return new PdfTools(parent, dialogs, std::move(engine));
}

PdfTools* open_pdf_tools(QWidget* parent, const AppServices& services) {
    return open_pdf_tools(parent, *services.dialogs, services.pdf_engine);
}

}  // namespace velmora::ui
