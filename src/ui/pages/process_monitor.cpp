/*
 * The processes page: it builds a title, a strip of metric cards, a table card and a details pane,
 * then fills the table from the feed's rows, filtered to the current resource view and sorted by
 * the chosen column. Each snapshot from the feed arrives in on_rows_loaded, which extends the cpu,
 * ram and gpu histories and, while the page is current, runs apply_process_filter, which calls
 * render_process_table. A view switch goes through open_resource_processes or
 * configure_resource_view, then queue_process_view_refresh, whose two single-shot timers first
 * re-filter and then ask the feed to load. The flags `navigating` and `rendering` hold back
 * filtering during a navigation and selection handling during a model render. Most connections and
 * posted calls use `guard` as their receiver, so resetting it cuts them off.
 */
#include "ui/pages/process_monitor.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/constants.h"
#include "core/app/texts.h"
#include "core/draw/column_fit.h"
#include "core/processes/process_control.h"
#include "ui/base/app_services.h"
#include "ui/base/event_hook.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/widgets/modern_vertical_scrollbar.h"

namespace velmora::ui {

using processes::ListedProcess;

namespace {

// Samples kept for each of cpu, ram and gpu; on_rows_loaded drops the oldest, so the history shows
// the last 60 snapshots at most.
constexpr std::size_t HISTORY_LENGTH = 60;
// Width the name column asks for before fit_columns takes any of it for the other columns.
constexpr int NAME_COLUMN_MIN = 180;
// Below its minimum the name column still keeps this much.
constexpr int NAME_COLUMN_FLOOR = 120;
// A heading's column is at least its text plus this: the section's padding of
// 10 px each side and a little air.
constexpr int HEADING_PADDING = 28;
// Lowest width of any non-name column however short its heading; it matches the header's minimum
// section size.
constexpr int HEADING_MIN = 44;
// The details drawing's own floor: below it the box would reach past the canvas.
constexpr int DETAILS_MIN_HEIGHT = 220;

// Preferred widths right after a build; build sets these after reset_column_widths, so only a
// later view change brings in VIEW_WIDTHS.
const std::map<std::string, int> INITIAL_WIDTHS = {{"name", 190}, {"cpu", 60},      {"ram", 86}, {"gpu", 60},
                                                   {"disk", 100}, {"network", 100}, {"pid", 66}};
// Preferred widths restored by reset_column_widths on each view change; fit_name_column starts
// from them.
const std::map<std::string, int> VIEW_WIDTHS = {{"name", 220}, {"cpu", 62},     {"ram", 90}, {"gpu", 62},
                                                {"disk", 92},  {"network", 88}, {"pid", 66}};

// Keys that open a filtered view; anything else, "processes" and the empty string included, means
// the unfiltered view.
bool is_resource_key(const std::string& key) {
    return key == "cpu" || key == "ram" || key == "gpu" || key == "disk" || key == "network";
}

// Bold label on the panel background in the text colour, at the given point size.
QString bold_label_sheet(const Colors& colors, int points) {
    return label_style_sheet(QString::fromStdString(colors["panel"]), QString::fromStdString(colors["text"]), points,
                             true);
}

}  // namespace

// Both timers are single-shot: the refresh timer re-filters the rows, then starts the load timer,
// which asks the feed for new rows 80 ms later.
ProcessMonitor::ProcessMonitor(PageHost& host, ProcessFeed& feed_in)
    : app(host), feed(feed_in), guard(std::make_unique<QObject>()) {
    for (QTimer* timer : {&view_refresh_timer, &view_load_timer}) timer->setSingleShot(true);
    QObject::connect(&view_refresh_timer, &QTimer::timeout, guard.get(), [this] {
        // A timer that fires after the user left the page, or after the table is gone, does
        // nothing.
        if (!page_active()) return;
        apply_process_filter();
        view_load_timer.start(80);
    });
    QObject::connect(&view_load_timer, &QTimer::timeout, guard.get(), [this] {
        if (page_active()) feed.load_processes();
    });
    QObject::connect(&feed, &ProcessFeed::rows_loaded, guard.get(),
                     [this](const metrics::MetricMap& snapshot) { on_rows_loaded(snapshot); });
    // Registers with the feed a predicate that is true while "processus" is the current page.
    feed.add_viewer([this] { return app.current_page() == "processus"; });
}

// Workers are joined before the guard goes, so a worker that finishes during the join still posts
// to a live receiver.
ProcessMonitor::~ProcessMonitor() {
    // A details worker still running finishes here; what it posts is dropped
    // with the guard below.
    workers.join_all();
    // Deleting the guard disconnects every connection made with it as context and cancels timers
    // and posted calls aimed at it.
    guard.reset();
}

// A resource view opened from elsewhere keeps its setup; a plain show goes back to the full view
// and queues a refresh.
void ProcessMonitor::on_show(bool resource_view) {
    if (resource_view) return;
    configure_resource_view("");
    queue_process_view_refresh();
}

// Always reports the view as opened.
bool ProcessMonitor::open_resource_view(const std::string& resource) {
    open_resource_processes(resource);
    return true;
}

// Header text of each column; disk and network follow the language through fr_en, and an unknown
// key shows as it stands.
QString ProcessMonitor::heading(const std::string& column) const {
    if (column == "name") return "Application";
    if (column == "cpu") return "CPU %";
    if (column == "ram") return "RAM";
    if (column == "gpu") return "GPU %";
    if (column == "disk") return QString::fromUtf8(app.fr_en("E/S /s", "I/O /s"));
    if (column == "network") return QString::fromUtf8(app.fr_en("Connexions", "Connections"));
    if (column == "pid") return "PID";
    return QString::fromStdString(column);
}

// True only while this page is current and the table widgets exist.
bool ProcessMonitor::page_active() const {
    return app.current_page() == "processus" && table_alive();
}

// --- page build ---------------------------------------------------------------

void ProcessMonitor::build(QFrame* page_in) {
    // Forgetting the configured view makes the next configure_resource_view lay out the new
    // widgets even if the view is unchanged.
    page = page_in;
    configured_view.reset();
    // The hover id, cards and buttons belong to the previous build's widgets; the maps are filled
    // again below.
    process_hover_item.clear();
    metric_cards.clear();
    action_buttons.clear();
    const Colors& C = app.colors();
    const QString panel = app.color("panel");

    // The layout takes over the page's margins and the page's own are zeroed, so the padding is
    // applied once.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    title_label = new QLabel(app.tq("running_processes"), page);
    title_label->setObjectName("process_title");
    title_label->setStyleSheet(bold_label_sheet(C, 16));
    layout->addWidget(title_label);

    // Metric strip: six equal cards, 6 px apart.
    auto* strip = new QWidget(page);
    // 60 px cards plus the strip's 3 px top and bottom margins.
    strip->setFixedHeight(66);
    auto* strip_row = new QHBoxLayout(strip);
    strip_row->setContentsMargins(0, 3, 0, 3);
    strip_row->setSpacing(6);
    // One card per key of CARD_KEYS, each given an equal stretch of 1.
    for (const char* key_c : CARD_KEYS) {
        const std::string key = key_c;
        auto* card = new Canvas(strip, 120, 60, panel);
        card->setObjectName(QString::fromStdString("process_card_" + key));
        card->setFixedHeight(60);
        card->setCursor(Qt::PointingHandCursor);
        // The "processes" card maps to the empty resource, which opens the unfiltered view.
        card->on_press = [this, key](QPointF) {
            const std::string resource = key == "processes" ? "" : key;
            // After the press handler: the view switch may hide this very card.
            QTimer::singleShot(0, guard.get(), [this, resource] { open_resource_processes(resource); });
        };
        // A card redraws all cards on resize, since each draw uses the card's current size.
        card->on_resize = [this] { draw_process_metric_cards(); };
        strip_row->addWidget(card, 1);
        metric_cards[key] = card;
    }
    layout->addWidget(strip);

    resource_label = new QLabel(QString::fromUtf8(app.fr_en("Tous les processus", "All processes")), page);
    resource_label->setObjectName("process_resource_line");
    set_style(resource_label, "PanelText.TLabel");
    layout->addWidget(resource_label);

    auto* main = new QWidget(page);
    main_grid = new QGridLayout(main);
    main_grid->setContentsMargins(0, 0, 0, 0);
    main_grid->setHorizontalSpacing(8);
    // Column 0 and row 0 take the spare space, so the table grows while the details column keeps
    // its minimum.
    main_grid->setColumnStretch(0, 1);
    main_grid->setRowStretch(0, 1);

    // Table card: the table, its drawn vertical scrollbar, its own horizontal one.
    table_card = new QFrame(main);
    set_style(table_card, "Card.TFrame");
    auto* card_grid = new QGridLayout(table_card);
    card_grid->setContentsMargins(8, 8, 4, 8);
    card_grid->setSpacing(2);
    process_tree = new QTreeView(table_card);
    process_tree->setObjectName("process_tree");
    // The model gets `heading` as a callback, so its header texts follow the current language.
    process_model = new ProcessTableModel(
        app.colors(), [this](const std::string& c) { return heading(c); }, process_tree);
    process_tree->setModel(process_model);
    process_tree->setItemDelegate(new ProcessRowDelegate(process_tree));
    process_tree->setRootIsDecorated(false);
    process_tree->setItemsExpandable(false);
    process_tree->setUniformRowHeights(true);
    process_tree->setAllColumnsShowFocus(true);
    process_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    process_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    process_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    process_tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    process_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    process_tree->setFrameShape(QFrame::NoFrame);
    process_tree->setMouseTracking(true);
    process_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are 34 px high; the selected row uses the accent colour.
    process_tree->setStyleSheet(
        QString("QTreeView { background-color: %1; color: %2; border: none; font-size: 9pt; outline: 0; }\n"
                "QTreeView::item { height: 34px; border: none; }\n"
                "QTreeView::item:selected { background-color: %3; color: %4; }\n")
            .arg(app.color("input"), app.color("text"), app.color("accent"), app.color("selected_text")));
    QHeaderView* header = process_tree->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    // Same floor as HEADING_MIN, so the header never lets a section go below what fit_name_column
    // assumes.
    header->setMinimumSectionSize(44);
    header->setHighlightSections(false);
    header->setTextElideMode(Qt::ElideRight);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The sort state lives in process_sort_column and process_sort_reverse, not in the header.
    header->setSortIndicatorShown(false);
    // A section's index is its position in PROCESS_COLUMNS; clicking the same heading twice flips
    // the order, and an index out of range is ignored.
    QObject::connect(header, &QHeaderView::sectionClicked, guard.get(), [this](int section) {
        if (section >= 0 && section < static_cast<int>(PROCESS_COLUMNS.size()))
            sort_processes(PROCESS_COLUMNS[static_cast<std::size_t>(section)]);
    });
    // render_process_table sets `rendering` while it restores the selection, so a refresh does not
    // reload the details or start a worker.
    QObject::connect(process_tree->selectionModel(), &QItemSelectionModel::selectionChanged, guard.get(), [this] {
        if (!rendering) on_process_select();
    });
    QObject::connect(process_tree, &QWidget::customContextMenuRequested, guard.get(),
                     [this](const QPoint& at) { open_context_menu(at); });
    // The viewport's own resize: by then its width is the new one.
    new EventHook(process_tree->viewport(), [this](QEvent* e) {
        if (e->type() == QEvent::Resize) {
            fit_name_column();
        } else if (e->type() == QEvent::MouseMove && process_tree && process_model) {
            const QModelIndex at = process_tree->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            // The hover is tracked by item id rather than row, so it survives a re-render that
            // moves the row.
            set_hover_item(at.isValid() ? process_model->at(at.row()).id : QString());
        } else if (e->type() == QEvent::Leave) {
            set_hover_item({});
        }
        return false;
    });
    card_grid->addWidget(process_tree, 0, 0);
    process_scrollbar = new ModernVerticalScrollbar(table_card, {}, app.colors(), app.color("card"));
    // The drawn scrollbar tracks the tree's vertical scroll range and position.
    process_scrollbar->follow(process_tree);
    card_grid->addWidget(process_scrollbar, 0, 1);
    main_grid->addWidget(table_card, 0, 0);

    // Details pane.
    details_pane = new QFrame(main);
    details_pane->setObjectName("process_details_pane");
    set_style(details_pane, "Panel.TFrame");
    // Same 350 as the grid's minimum for column 1 in the full view.
    details_pane->setMinimumWidth(350);
    auto* pane = new QVBoxLayout(details_pane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(8);
    auto* details_title = new QLabel(app.tq("process_details"), details_pane);
    details_title->setStyleSheet(bold_label_sheet(C, 11));
    pane->addWidget(details_title);
    details_canvas = new Canvas(details_pane, 320, 260, panel);
    details_canvas->setObjectName("process_details");
    details_canvas->setMinimumWidth(320);
    // Tall enough for every line it draws; it grows up to 260 when there is room.
    details_canvas->setMinimumHeight(DETAILS_MIN_HEIGHT);
    // Between 220 and 260 px high; the Expanding policy lets it use the room in that range.
    details_canvas->setMaximumHeight(260);
    details_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    details_canvas->on_resize = [this] { draw_process_details(); };
    pane->addWidget(details_canvas, 3);
    auto* buttons_row = new QHBoxLayout;
    buttons_row->addStretch(1);
    auto* buttons = new QGridLayout;
    buttons->setSpacing(6);
    // Each action: a text key that is also the button's object name, a palette colour key and the
    // member to call.
    const struct {
        const char* key;
        const char* color;
        void (ProcessMonitor::*action)();
    } actions[] = {{"process_stop", "danger", &ProcessMonitor::kill_selected_process},
                   {"process_suspend", "line", &ProcessMonitor::suspend_selected_process},
                   {"process_open_folder", "accent", &ProcessMonitor::open_selected_process_folder},
                   {"process_copy_path", "line", &ProcessMonitor::copy_selected_process_path}};
    // Four actions in a 2 × 2 grid: i = 0 stop at row 0 column 0, 1 suspend at 0,1, 2 open folder
    // at 1,0, 3 copy path at 1,1.
    for (int i = 0; i < 4; ++i) {
        auto action = actions[i].action;
        auto* button = new SoftButton(
            details_pane, app.tq(actions[i].key), C[actions[i].color],
            [this, action] {
                // After the press: an action may open a dialog box.
                QTimer::singleShot(0, guard.get(), [this, action] { (this->*action)(); });
            },
            102, 26, C["panel"], &C);
        // The text key also names the button and keys it in action_buttons.
        button->setObjectName(actions[i].key);
        buttons->addWidget(button, i / 2, i % 2);
        action_buttons[actions[i].key] = button;
    }
    buttons_row->addLayout(buttons);
    pane->addLayout(buttons_row);
    auto* history_title = new QLabel(app.tq("process_history"), details_pane);
    set_style(history_title, "PanelText.TLabel");
    pane->addWidget(history_title);
    history_canvas = new Canvas(details_pane, 320, 96, panel);
    history_canvas->setObjectName("process_history");
    history_canvas->setMinimumHeight(96);
    history_canvas->on_resize = [this] { draw_process_history(); };
    pane->addWidget(history_canvas, 2);
    main_grid->addWidget(details_pane, 0, 1);
    main_grid->setColumnMinimumWidth(1, 350);
    layout->addWidget(main, 1);

    // VIEW_WIDTHS first, then INITIAL_WIDTHS over them, so a fresh build shows the initial widths.
    reset_column_widths();
    preferred_widths = INITIAL_WIDTHS;
    for (const auto& [column, width] : preferred_widths)
        process_tree->setColumnWidth(process_column_index(column), width);

    // Drawn once here with whatever is known; later snapshots and resizes redraw them.
    draw_process_metric_cards();
    draw_process_history();
    draw_process_details();
    // The rows already loaded show at once, also after a rebuild.
    apply_process_filter();
}

// Restores the view widths as both the preferred widths and the columns' current widths; without
// the tree it does nothing.
void ProcessMonitor::reset_column_widths() {
    if (!process_tree) return;
    preferred_widths = VIEW_WIDTHS;
    for (const auto& [column, width] : preferred_widths)
        process_tree->setColumnWidth(process_column_index(column), width);
}

// Skips widths under 50 px, which a viewport not yet laid out reports.
void ProcessMonitor::fit_name_column() {
    if (!process_tree) return;
    const int width = process_tree->viewport()->width();
    if (width < 50) return;
    // The other columns give up width down to their headings before the name
    // column goes below its minimum, so the table scrolls sideways only when
    // not even the headings fit.
    // The header's font comes from the style sheet, known once it is polished.
    process_tree->header()->ensurePolished();
    // Minimums come from the headings measured in bold.
    QFont bold = process_tree->header()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    std::vector<int> shown;
    std::vector<FittedColumn> others;
    // Starts at 1: column 0 is the name column, which gets the stretch width from fit_columns.
    for (int i = 1; i < static_cast<int>(PROCESS_COLUMNS.size()); ++i) {
        if (process_tree->isColumnHidden(i)) continue;
        const std::string& column = PROCESS_COLUMNS[static_cast<std::size_t>(i)];
        const auto preferred = preferred_widths.find(column);
        // A heading 30 px wide gives max(44, 30 + 28) = 58 as that column's minimum.
        const int minimum = std::max(HEADING_MIN, metrics.horizontalAdvance(heading(column)) + HEADING_PADDING);
        // A column with no preferred width asks only for its minimum.
        others.push_back({preferred == preferred_widths.end() ? minimum : preferred->second, minimum});
        shown.push_back(i);
    }
    const ColumnFit fit = fit_columns(width, NAME_COLUMN_MIN, NAME_COLUMN_FLOOR, others);
    // fit.widths follows the order of `shown`, so hidden columns keep their widths untouched.
    for (std::size_t k = 0; k < shown.size(); ++k) process_tree->setColumnWidth(shown[k], fit.widths[k]);
    process_tree->setColumnWidth(0, fit.stretch);
}

// --- views ----------------------------------------------------------------------

void ProcessMonitor::set_resource_line(const std::optional<std::string>& resource) {
    // Absent, empty or unknown keys all give the "all resources" line.
    if (!resource_label) return;
    const std::string key = resource.value_or("");
    const char* text = key == "cpu"       ? app.fr_en("CPU actif", "Active CPU")
                       : key == "ram"     ? app.fr_en("Mémoire utilisée", "Memory in use")
                       : key == "gpu"     ? app.fr_en("GPU actif", "Active GPU")
                       : key == "disk"    ? app.fr_en("E/S actives (tous disques)", "Active I/O (all disks)")
                       : key == "network" ? app.fr_en("Connexions réseau ouvertes", "Open network connections")
                                          : app.fr_en("Toutes les ressources", "All resources");
    resource_label->setText(QString::fromUtf8(text));
}

// Keys outside is_resource_key open the full view; a resource such as "disk" sorts by disk,
// largest first, and shows only the name and disk columns.
void ProcessMonitor::open_resource_processes(const std::string& resource) {
    const std::optional<std::string> view =
        is_resource_key(resource) ? std::optional<std::string>(resource) : std::nullopt;
    // While `navigating` is set, apply_process_filter returns early, so the calls from show_page
    // and configure_resource_view do not render; the queued refresh renders once afterwards.
    navigating = true;
    process_resource = view;
    process_sort_column = view.value_or("ram");
    process_sort_reverse = true;
    // Shown first: the page may fill its frame only now.
    app.show_page("processus", true);
    set_resource_line(view);
    configure_resource_view(view.value_or(""));
    navigating = false;
    queue_process_view_refresh();
}

// process_resource is stored before the early returns, so a later filter uses the new view even
// when the widgets are not built yet.
void ProcessMonitor::configure_resource_view(const std::string& resource) {
    const std::optional<std::string> view =
        is_resource_key(resource) ? std::optional<std::string>(resource) : std::nullopt;
    process_resource = view;
    if (!table_alive() || !page || !main_grid) return;
    // The same view as last configured changes no layout and keeps the user's column widths.
    if (configured_view && *configured_view == view) return;
    configured_view = view;

    const std::string key = view.value_or("");
    const char* title = key == "cpu"       ? "CPU — utilisation du processeur"
                        : key == "ram"     ? "RAM — mémoire utilisée"
                        : key == "gpu"     ? "GPU — applications actives"
                        : key == "disk"    ? "Disque — entrées et sorties"
                        : key == "network" ? "Réseau — connexions ouvertes"
                                           : nullptr;
    if (title_label) title_label->setText(title ? QString::fromUtf8(title) : app.tq("running_processes"));

    for (int i = 0; i < static_cast<int>(PROCESS_COLUMNS.size()); ++i) {
        const std::string column = PROCESS_COLUMNS[static_cast<std::size_t>(i)];
        // With a view such as "gpu", every column but name and gpu is hidden; the full view shows
        // all of them.
        process_tree->setColumnHidden(i, view && column != "name" && column != key);
    }
    // The table card is re-added with a column span: two columns when the details pane is hidden,
    // one otherwise.
    main_grid->removeWidget(table_card);
    if (view) {
        details_pane->hide();
        // A zero minimum lets the emptied column take no width.
        main_grid->setColumnMinimumWidth(1, 0);
        main_grid->addWidget(table_card, 0, 0, 1, 2);
    } else {
        details_pane->show();
        main_grid->setColumnMinimumWidth(1, 350);
        main_grid->addWidget(table_card, 0, 0, 1, 1);
        set_resource_line(std::nullopt);
    }
    for (const auto& [card_key, card] : metric_cards) {
        // In a resource view only that resource's card stays visible; the "processes" card matches
        // no resource and is hidden.
        if (card) card->setVisible(!view || card_key == key);
    }
    // Widths go back to VIEW_WIDTHS and are fitted to the viewport, and the table scrolls back to
    // its left edge.
    reset_column_widths();
    fit_name_column();
    process_tree->horizontalScrollBar()->setValue(0);
    // The rows follow the new view at once (a resource navigation renders later).
    apply_process_filter();
}

// Repeated calls within 15 ms come down to one refresh, and any pending load waits for it.
void ProcessMonitor::queue_process_view_refresh() {
    view_refresh_timer.stop();
    view_load_timer.stop();
    view_refresh_timer.start(15);
}

// --- loading -----------------------------------------------------------------------

void ProcessMonitor::on_rows_loaded(const metrics::MetricMap& snapshot) {
    // A key missing from the snapshot adds 0.0, so the three histories keep the same length.
    for (const char* key : {"cpu", "ram", "gpu"}) {
        auto& history = metric_history[key];
        auto found = snapshot.find(key);
        history.push_back(found == snapshot.end() ? 0.0 : found->second);
        // At 61 values, one erase removes the oldest and leaves 60.
        if (history.size() > HISTORY_LENGTH) history.erase(history.begin(), history.end() - HISTORY_LENGTH);
    }
    // The rows are re-filtered only while the page is current; cards and history are redrawn in
    // any case.
    if (page_active()) apply_process_filter();
    draw_process_metric_cards();
    draw_process_history();
}

// --- table -------------------------------------------------------------------------

void ProcessMonitor::sort_processes(const std::string& column) {
    // The same column flips the order; a new column starts in the order sorts_descending_first
    // gives for it.
    if (column == process_sort_column) {
        process_sort_reverse = !process_sort_reverse;
    } else {
        process_sort_column = column;
        process_sort_reverse = processes::sorts_descending_first(column);
    }
    apply_process_filter();
}

// The feed's rows are copied into a new vector, filtered by the current resource, sorted, then
// handed to the model.
void ProcessMonitor::apply_process_filter() {
    if (navigating || !table_alive()) return;
    const std::string resource = process_resource.value_or("");
    std::vector<ListedProcess> rows;
    rows.reserve(process_rows().size());
    for (const ListedProcess& row : process_rows())
        if (processes::matches_resource(row, resource)) rows.push_back(row);
    processes::sort_process_rows(rows, process_sort_column, process_sort_reverse);
    render_process_table(rows);
}

void ProcessMonitor::render_process_table(const std::vector<ListedProcess>& rows) {
    if (!table_alive()) return;
    // Set across the render and reselection so selectionChanged does not reach on_process_select.
    rendering = true;
    process_model->render(rows);
    if (selected_process) {
        // The selected process is found again by pid; if the filter left it out (row -1) no row is
        // reselected.
        const int row = process_model->row_of(ProcessTableModel::item_id(selected_process->pid));
        if (row >= 0 && !process_tree->selectionModel()->isRowSelected(row, {})) select_item(row);
    }
    rendering = false;
}

void ProcessMonitor::select_item(int item_row) {
    if (!table_alive()) return;
    process_tree->selectionModel()->select(process_model->index(item_row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The old item loses its hover tag only when the id changes; an empty id clears the hover without
// tagging a row.
void ProcessMonitor::set_hover_item(const QString& id) {
    if (!process_model) return;
    if (!process_hover_item.isEmpty() && process_hover_item != id) {
        const int old = process_model->row_of(process_hover_item);
        if (old >= 0) process_model->set_tag(old, "hover", false);
    }
    process_hover_item = id;
    if (id.isEmpty()) return;
    const int row = process_model->row_of(id);
    if (row >= 0) process_model->set_tag(row, "hover", true);
}

// --- selection and details -------------------------------------------------------------

std::optional<ListedProcess> ProcessMonitor::row_for_item(int item_row) const {
    // Reads the item's texts: icon at 0, name at 1, pid at 5 and state at 7; fewer than six texts
    // or a pid that does not parse gives no row.
    if (!process_model || item_row < 0 || item_row >= process_model->size()) return std::nullopt;
    const QStringList& values = process_model->at(item_row).values;
    if (values.size() < 6) return std::nullopt;
    bool ok = false;
    const long long pid = values[5].trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    // The live row from the feed when the pid is still listed.
    for (const ListedProcess& row : process_rows())
        if (row.pid == pid) return row;
    // The process has ended since the table was drawn: what the item shows.
    ListedProcess standby;
    standby.pid = pid;
    standby.name = values[1].toStdString();
    standby.icon = values[0].toStdString();
    if (values.size() > 7) standby.state = values[7].toStdString();
    standby.path.clear();
    standby.cpu = 0.0;
    standby.ram_bytes = 0;
    standby.gpu = 0.0;
    // Publisher "-", with path empty and every counter zero, as for a process with nothing known.
    standby.publisher.assign(1, '-');
    standby.threads = 0;
    return standby;
}

// An empty selection keeps the previous selected_process and draws nothing.
void ProcessMonitor::on_process_select() {
    if (!table_alive()) return;
    const QModelIndexList selected = process_tree->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    selected_process = row_for_item(selected.first().row());
    // Drawn at once with whatever the cache holds for this pid; the worker below redraws when its
    // result arrives.
    draw_process_details();
    if (selected_process) start_details(selected_process->pid);
}

// Without a process control service no details are fetched and the pane keeps what the cache
// holds.
void ProcessMonitor::start_details(long long pid) {
    processes::ProcessControl* control = app.app_services().process_control;
    if (!control) return;
    const QPointer<QObject> receiver(guard.get());
    // The lookup runs on a worker; a throwing call or a non-object result both give an empty
    // object.
    workers.start([this, receiver, control, pid] {
        Json details = Json::object();
        try {
            if (Result<Json> found = control->details(pid); found && found->is_object()) details = std::move(*found);
        } catch (...) {
            details = Json::object();
        }
        // The result is posted back with `guard` as receiver, cached by pid, and drawn only if
        // that pid is still the selection.
        safe_after(0, receiver, [this, pid, details] {
            process_details_cache[pid] = details;
            if (selected_process && selected_process->pid == pid) draw_process_details();
        });
    });
}

// --- actions -----------------------------------------------------------------------------

std::optional<ListedProcess> ProcessMonitor::action_row() const {
    // Returns the selection only if its pid is among the rows of the last load.
    if (!selected_process) return std::nullopt;
    // A stand-by row is a process the last load no longer found: its identifier may
    // already belong to another process, so it is never stopped or suspended.
    const long long pid = selected_process->pid;
    const bool listed = std::any_of(process_rows().begin(), process_rows().end(),
                                    [pid](const ListedProcess& row) { return row.pid == pid; });
    return listed ? selected_process : std::nullopt;
}

// Without a dialogs service the warning is not shown.
void ProcessMonitor::warn(const QString& title, const QString& text) {
    if (app.app_services().dialogs) app.app_services().dialogs->warning(app.dialog_parent(), title, text);
}

// True means the action is refused: the name is protected and the warning, with the app and
// process names filled in, has been shown.
bool ProcessMonitor::refuse_protected(const ListedProcess& row, const char* text_key) {
    if (!processes::is_protected_process(row.name)) return false;
    warn(app.tq("protected_process"),
         QString::fromStdString(format_text(app.t(text_key), {{"app", APP_NAME}, {"name", row.name}})));
    return true;
}

// Order: listed check, protected check, confirmation, then stop; success reloads the rows, failure
// shows the control's message.
void ProcessMonitor::kill_selected_process() {
    const auto row = action_row();
    if (!row) return;
    // Refused before any question.
    if (refuse_protected(*row, "protected_process_stop")) return;
    Dialogs* dialogs = app.app_services().dialogs;
    const std::string question =
        format_text(app.t("terminate_process_confirm"), {{"name", row->name}, {"pid", std::to_string(row->pid)}});
    // No dialogs service counts as a "no".
    if (!dialogs || !dialogs->ask_yes_no(app.dialog_parent(), app.tq("confirm"), QString::fromStdString(question)))
        return;
    processes::ProcessControl* control = app.app_services().process_control;
    if (!control) return;
    const processes::StopResult result = control->stop(row->pid);
    if (result.ok) {
        feed.load_processes();
    } else {
        warn(app.tq("action_denied"), QString::fromStdString(result.message));
    }
}

void ProcessMonitor::suspend_selected_process() {
    const auto row = action_row();
    if (!row) return;
    if (refuse_protected(*row, "protected_process_suspend")) return;
    Dialogs* dialogs = app.app_services().dialogs;
    const std::string question =
        format_text(app.t("suspend_process_confirm"), {{"name", row->name}, {"pid", std::to_string(row->pid)}});
    if (!dialogs || !dialogs->ask_yes_no(app.dialog_parent(), app.tq("confirm"), QString::fromStdString(question)))
        return;
    processes::ProcessControl* control = app.app_services().process_control;
    if (!control) return;
    // Each denial shows its own text; success reloads the rows.
    switch (control->suspend(row->pid)) {
        case processes::SuspendResult::done:
            feed.load_processes();
            break;
        case processes::SuspendResult::open_denied:
            warn(app.tq("action_denied"), app.tq("windows_open_denied"));
            break;
        case processes::SuspendResult::suspend_denied:
            warn(app.tq("action_denied"), app.tq("windows_suspend_denied"));
            break;
    }
}

// Prefers the trimmed "Path" string from the cached details; else the row's path, which is empty
// for a stand-by row.
QString ProcessMonitor::selected_path() const {
    if (!selected_process) return {};
    if (auto found = process_details_cache.find(selected_process->pid); found != process_details_cache.end()) {
        const Json& details = found->second;
        if (details.is_object() && details.contains("Path") && details["Path"].is_string()) {
            const QString path = QString::fromStdString(details["Path"].get<std::string>()).trimmed();
            if (!path.isEmpty()) return path;
        }
    }
    return QString::fromStdString(selected_process->path).trimmed();
}

void ProcessMonitor::open_selected_process_folder() {
    const QString path = selected_path();
    // Nothing happens without a path or a process control service.
    if (path.isEmpty() || !app.app_services().process_control) return;
    app.app_services().process_control->reveal_in_folder(path.toStdString());
}

void ProcessMonitor::copy_selected_process_path() {
    const QString path = selected_path();
    if (path.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(path);
}

// Selects the row under the cursor first, so the menu's actions act on it; a point outside any row
// gives no menu and returns null.
QMenu* ProcessMonitor::open_context_menu(QPoint viewport_pos, bool show) {
    if (!table_alive()) return nullptr;
    const QModelIndex at = process_tree->indexAt(viewport_pos);
    if (!at.isValid()) return nullptr;
    select_item(at.row());
    auto* menu = new QMenu(process_tree);
    menu->setObjectName("process_menu");
    // The menu deletes itself once closed; when not shown it stays a child of the tree.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString("QMenu { background-color: %1; color: %2; border: 1px solid %3; }\n"
                                "QMenu::item { padding: 5px 18px; }\n"
                                "QMenu::item:selected { background-color: %4; color: #ffffff; }\n"
                                "QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }\n")
                            .arg(app.color("card"), app.color("text"), app.color("line"), app.color("accent")));
    // With the guard as receiver, the actions stop working once the guard is deleted.
    QObject* receiver = guard.get();
    menu->addAction(app.tq("process_stop"), receiver, [this] { kill_selected_process(); });
    menu->addAction(app.tq("process_suspend"), receiver, [this] { suspend_selected_process(); });
    menu->addSeparator();
    menu->addAction(app.tq("process_open_folder"), receiver, [this] { open_selected_process_folder(); });
    menu->addAction(app.tq("process_copy_path"), receiver, [this] { copy_selected_process_path(); });
    if (show) menu->popup(process_tree->viewport()->mapToGlobal(viewport_pos));
    return menu;
}

// --- drawing --------------------------------------------------------------------------------

double ProcessMonitor::metric_value(const std::string& key) const {
    // The cards show the feed's current values, not the last history sample.
    return feed.metric_value(key);
}

void ProcessMonitor::draw_process_metric_cards() {
    for (const auto& [key, card] : metric_cards) {
        if (!card) continue;
        // Any key other than the five resources, such as "processes", takes the translated
        // "processes" label.
        const QString label = key == "cpu"       ? QString("CPU")
                              : key == "ram"     ? QString("RAM")
                              : key == "gpu"     ? QString("GPU")
                              : key == "disk"    ? QString::fromUtf8(app.fr_en("Disque", "Disk"))
                              : key == "network" ? QString::fromUtf8(app.fr_en("Réseau", "Network"))
                                                 : app.tq("processes");
        draw_process_metric_card(*card, app.colors(), key, label, metric_value(key));
    }
}

void ProcessMonitor::draw_process_history() {
    // Qualified to reach the free drawing function rather than this member of the same name.
    if (history_canvas) velmora::ui::draw_process_history(*history_canvas, app.colors(), metric_history);
}

void ProcessMonitor::draw_process_details() {
    if (!details_canvas) return;
    const DetailsTexts texts{app.tq("process_select_hint"), app.tq("process_publisher"), app.tq("process_signature"),
                             app.tq("process_runtime"),     app.tq("process_threads"),   app.tq("process_path")};
    // A shared empty object stands for "no details yet", so the drawing always gets a reference
    // that outlives the call.
    static const Json empty = Json::object();
    const Json* details = &empty;
    if (selected_process) {
        if (auto found = process_details_cache.find(selected_process->pid); found != process_details_cache.end())
            details = &found->second;
    }
    velmora::ui::draw_process_details(*details_canvas, app.colors(), texts,
                                      selected_process ? &*selected_process : nullptr, *details);
}

}  // namespace velmora::ui
