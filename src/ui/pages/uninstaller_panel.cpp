/*
 * Drives the uninstaller page: it builds the program table and its footer, and runs each long task
 * (inventory, uninstall, residue analysis, quarantine) as a job on a worker, one at a time. run
 * marks the panel busy and gives the job a copy of the cancel token. The worker pushes a JobResult
 * into a mutex-guarded queue. poll, driven by a timer on the UI thread, takes the result off,
 * clears busy and passes it to handle. An uninstall is followed by a new inventory, which decides
 * whether the program is gone and so whether residue analysis is offered.
 */
#include "ui/pages/uninstaller_panel.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <chrono>

#include "core/app/palette.h"
#include "core/app/placement.h"
#include "core/app/shell_open.h"
#include "core/app/text_util.h"
#include "core/registry/registry.h"
#include "core/uninstaller/commands.h"
#include "core/uninstaller/program_icons.h"
#include "core/uninstaller/residue.h"
#include "core/uninstaller/stale_entry.h"
#include "ui/base/app_services.h"
#include "ui/base/event_hook.h"
#include "ui/base/styles.h"
#include "ui/pages/software_info_window.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/modern_vertical_scrollbar.h"

namespace velmora::ui {

using uninstaller::ProgramRecord;
namespace fs = std::filesystem;

namespace {

// Column 0 holds only the icon and the row's index into rows, stored under Qt::UserRole.
constexpr int ICON_COLUMN = 0;
// The text columns are never kept below this width; the resize handler in build snaps them back.
constexpr int TEXT_COLUMN_MIN = 80;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Wall-clock nanoseconds since the epoch, passed as the current time to the quarantine plan and to
// the stale-entry removal.
std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Rows are matched across inventories by what identifies them.
bool same_program(const ProgramRecord& a, const ProgramRecord& b) {
    // Version and publisher are not compared, so a row whose version changed between two
    // inventories still counts as the same program.
    return a.name == b.name && a.scope == b.scope && a.key == b.key && a.package == b.package && a.command == b.command;
}

// Thrown by the walk link test once the token is cancelled; run's catch turns it into the job's
// error text.
struct Cancelled : std::runtime_error {
    Cancelled() : std::runtime_error("cancelled") {}
};

}  // namespace

// The link test is the one passed in, else the service's, else one that accepts every path.
UninstallerPanel::UninstallerPanel(PageHost& host, LinkTest link_test)
    : data_dir(host.app_services().app_data_dir),
      app(host),
      linked(link_test                    ? std::move(link_test)
             : host.app_services().linked ? LinkTest(host.app_services().linked)
                                          : LinkTest([](const fs::path&) { return true; })),
      guard(std::make_unique<QObject>()) {
    // The timer runs only between run starting a job and poll taking its result; its slot is tied
    // to guard, so resetting guard disconnects it.
    poll_timer.setInterval(POLL_MS);
    QObject::connect(&poll_timer, &QTimer::timeout, guard.get(), [this] { poll(); });
}

UninstallerPanel::~UninstallerPanel() {
    // The Store query is ended; a running uninstaller is not ours to stop, so
    // only the hidden PowerShell waiting for it ends and the user keeps it.
    cancel.cancel();
    // Cancelling comes first so jobs that check the token can finish; joining before the timer and
    // guard go ensures no worker is still pushing into the queue when the members are destroyed.
    workers.join_all();
    poll_timer.stop();
    guard.reset();
}

uninstaller::ProgramSource* UninstallerPanel::programs() const {
    return app.app_services().programs;
}

bool UninstallerPanel::manages_programs() const {
    // False when no program source exists, for example on a system without one.
    return programs() && programs()->manages_programs();
}

// --- page --------------------------------------------------------------------------

void UninstallerPanel::build(QFrame* frame) {
    page = frame;
    const Colors& C = app.colors();
    const QString panel = app.color("panel");

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    page->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(q("Désinstallation des programmes"), page);
    title->setObjectName("uninstaller_title");
    title->setStyleSheet(label_style_sheet(panel, app.color("text"), 17, true));
    layout->addWidget(title);
    // A wrapped line of the page, `space` px above and below it.
    auto wrapped = [&](const QString& text, const char* name, int width, const char* color, int space) {
        auto* label = new QLabel(text, page);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setMaximumWidth(width);
        label->setStyleSheet(label_style_sheet(panel, app.color(color), 10, false));
        layout->addSpacing(space);
        layout->addWidget(label);
        layout->addSpacing(space);
        return label;
    };
    wrapped(q("Programmes classiques et Microsoft Store · Désinstallation officielle puis vérification."),
            "uninstaller_subtitle", 850, "subtext", 8);

    auto* table_row = new QHBoxLayout;
    table_row->setSpacing(2);
    table = new QTreeWidget(page);
    table->setObjectName("uninstaller_table");
    table->setColumnCount(5);
    table->setHeaderLabels({"", q("Application"), q("Version"), q("Éditeur"), q("Installation")});
    table->setRootIsDecorated(false);
    table->setItemsExpandable(false);
    table->setUniformRowHeights(true);
    table->setAllColumnsShowFocus(true);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setIconSize(QSize(uninstaller::ICON_SIZE, uninstaller::ICON_SIZE));
    table->setFrameShape(QFrame::NoFrame);
    table->setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* header = table->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(40);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(ICON_COLUMN, QHeaderView::Fixed);
    const int widths[] = {40, 300, 130, 220, 140};
    for (int column = 0; column < 5; ++column) header->resizeSection(column, widths[column]);
    // A text column dragged below 80 px is set back to 80; that resize emits the signal again with
    // 80, which passes the check, so the handler does not loop.
    QObject::connect(header, &QHeaderView::sectionResized, guard.get(), [this](int column, int, int size) {
        if (column != ICON_COLUMN && size < TEXT_COLUMN_MIN && table)
            table->header()->resizeSection(column, TEXT_COLUMN_MIN);
    });
    QObject::connect(table, &QTreeWidget::itemSelectionChanged, guard.get(), [this] { on_selection_changed(); });
    // The information menu: the row under the pointer, or with the keyboard
    // (menu key, Shift+F10) the selected row. The event goes no further.
    auto context = [this](QEvent* e) {
        if (e->type() == QEvent::ContextMenu) {
            auto* menu_event = static_cast<QContextMenuEvent*>(e);
            information_menu(menu_event->globalPos(), menu_event->reason() == QContextMenuEvent::Keyboard);
            return true;
        }
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_F10 && (key->modifiers() & Qt::ShiftModifier)) {
                information_menu(QPoint(), true);
                return true;
            }
        }
        return false;
    };
    // The hook is installed on both the table and its viewport, because context-menu and key
    // events can reach either widget.
    new EventHook(table, context);
    new EventHook(table->viewport(), context);
    table_row->addWidget(table, 1);
    auto* scrollbar = new ModernVerticalScrollbar(page, {}, C, panel);
    scrollbar->follow(table);
    table_row->addWidget(scrollbar);
    layout->addLayout(table_row, 1);

    // The status label starts from status_text, so a status set while the widgets did not exist is
    // shown after a rebuild.
    status_label = wrapped(status_text, "uninstaller_status", 900, "text", 12);
    // The footer: 12 px above it, the selection line 12 px above its buttons.
    layout->addSpacing(12);
    selection_label = wrapped(QString(), "uninstaller_selection", 560, "subtext", 0);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 4);
    actions_button = new ActionButton(
        page, q("Autres actions  ▾"), [this] { open_actions_menu(); }, C, false, 180);
    actions_button->setObjectName("uninstaller_actions");
    actions_button->setFixedWidth(180);
    uninstall_button = new ActionButton(
        page, q("Désinstaller…"), [this] { remove(); }, C, true, 190);
    uninstall_button->setObjectName("uninstaller_remove");
    uninstall_button->setFixedWidth(190);
    buttons->addWidget(actions_button);
    buttons->addStretch(1);
    buttons->addWidget(uninstall_button);
    layout->addLayout(buttons);

    // render restores the kept selection without running on_selection_changed; the explicit call
    // then fills the selection line and sets the button state.
    render();
    on_selection_changed();
}

// Blocking the table's signals keeps selection changes emitted while it is torn down from reaching
// on_selection_changed.
void UninstallerPanel::before_rebuild() {
    // The rebuild destroys the widgets (the information window with them); the
    // rows, the running job and the status stay.
    if (table) table->blockSignals(true);
}

void UninstallerPanel::on_show(bool) {
    // An empty list starts an inventory on each show, including after an inventory that failed.
    if (rows.empty()) refresh();
}

void UninstallerPanel::first_load() {
    // The start-up inventory, unless showing the page already started one.
    if (!inventory_started) refresh();
}

// --- jobs ----------------------------------------------------------------------------

void UninstallerPanel::set_status(const QString& text) {
    status_text = text;
    if (status_label) status_label->setText(text);
}

void UninstallerPanel::refresh() {
    // While any job runs the request is ignored and the status stays as it is.
    if (busy) return;
    // Set before the job starts, so a later first_load does not start a second inventory.
    inventory_started = true;
    set_status(q("Lecture des programmes installés…"));
    uninstaller::ProgramSource* source = programs();
    run(INVENTORY, [source](const CancelToken& flag) -> JobValue {
        // A missing source becomes the job's error, and handle shows it as a failure status.
        if (!source) throw std::runtime_error("aucune source d’inventaire sur ce système.");
        return source->inventory(flag);
    });
}

bool UninstallerPanel::run(const std::string& kind, Job job) {
    // A second job is refused while one is running; callers check busy first as well.
    if (busy) return false;
    busy = true;
    running_kind = kind;
    update_uninstall_button();
    // The worker lambda holds its own copy of the token, taken when the job starts.
    const CancelToken flag = cancel;
    const bool started = workers.start([this, kind, job = std::move(job), flag] {
        // Every path, including any exception and Cancelled, ends with a result in the queue, so
        // poll can always clear busy.
        JobResult result{kind, {}, std::nullopt};
        try {
            result.value = job(flag);
        } catch (const std::exception& e) {
            result.error = e.what();
        } catch (...) {
            result.error = "erreur inconnue";
        }
        std::lock_guard<std::mutex> lock(jobs_lock);
        jobs.push_back(std::move(result));
    });
    if (!started) return false;
    poll_timer.start();
    return true;
}

void UninstallerPanel::poll() {
    std::optional<JobResult> result;
    {
        std::lock_guard<std::mutex> lock(jobs_lock);
        if (!jobs.empty()) {
            result = std::move(jobs.front());
            jobs.pop_front();
        }
    }
    // With no result yet, only the quarantine progress is refreshed from the counter the worker
    // stores into; for example, 3 of 7 folders moved shows 3/7.
    if (!result) {
        if (running_kind == RESIDUE && moving_total > 0)
            set_status(q("Mise en quarantaine : %1/%2 dossiers…").arg(moved_count->load()).arg(moving_total));
        return;
    }
    // busy is cleared before handle so that a job started from it, such as the inventory after an
    // uninstall, is not refused.
    busy = false;
    running_kind.clear();
    poll_timer.stop();
    update_uninstall_button();
    handle(std::move(*result));
}

void UninstallerPanel::handle(JobResult result) {
    // An analysis restores the status it replaced, and its error goes to a dialog rather than to
    // the status line.
    if (result.kind == ANALYSIS) {
        set_status(status_before_analysis);
        if (result.error) {
            app.app_services().dialogs->error(app.dialog_parent(), q("Analyse"), q(*result.error));
            return;
        }
        handle_analysis(std::get<std::vector<fs::path>>(std::move(result.value)));
        return;
    }
    if (result.error) {
        set_status(q("Échec : ") + q(*result.error));
        return;
    }
    if (result.kind == INVENTORY) {
        // The selection is carried over by identity, since row indices change between inventories;
        // when several rows match, the last one wins.
        std::optional<ProgramRecord> kept;
        if (const ProgramRecord* selected = selected_record()) kept = *selected;
        rows = std::get<std::vector<ProgramRecord>>(std::move(result.value));
        // The icon cache is keyed by row index, so it is dropped together with the old rows.
        icons.clear();
        selected_index.reset();
        if (kept) {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (same_program(rows[i], *kept)) selected_index = static_cast<int>(i);
            }
        }
        render();
        on_selection_changed();
        // previous is set only by remove, so this branch is the check after an uninstall. A
        // program still listed under its name is not confirmed; otherwise it becomes completed,
        // which enables residue analysis.
        if (previous) {
            const bool still_listed =
                std::any_of(rows.begin(), rows.end(), [&](const ProgramRecord& r) { return r.name == previous->name; });
            if (still_listed) {
                set_status(q("Toujours présent dans l’inventaire : désinstallation non confirmée."));
                completed.reset();
            } else {
                set_status(
                    q("Le programme n’apparaît plus dans l’inventaire. Les données personnelles ont été "
                      "conservées."));
                completed = previous;
            }
            previous.reset();
        } else {
            set_status(QString::number(rows.size()) + q(" applications détectées."));
        }
    } else if (result.kind == RESIDUE) {
        set_status(q("Quarantaine créée : ") + q(path_to_utf8(std::get<fs::path>(result.value))));
    } else if (result.kind == UNINSTALL) {
        // The uninstall job's own value is not used; the outcome is decided by the inventory that
        // follows.
        refresh();
    }
}

LinkTest UninstallerPanel::walk_link_test() const {
    // Every entry a walk meets goes through the link test first: the place
    // where a closing window stops it.
    return [test = linked, flag = cancel](const fs::path& path) {
        if (flag.cancelled()) throw Cancelled();
        return test(path);
    };
}

// --- table -----------------------------------------------------------------------------

QImage UninstallerPanel::placeholder_icon() {
    QImage image(uninstaller::ICON_SIZE, uninstaller::ICON_SIZE, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(3, 3), QPoint(20, 20)), QColor("#3488ee"));
    painter.fillRect(QRect(QPoint(7, 7), QPoint(16, 16)), QColor("#dcecff"));
    return image;
}

QImage UninstallerPanel::row_image(int index) {
    // Each row's image is decoded once and then cached; a missing, empty or undecodable PNG gets
    // the placeholder instead.
    if (auto found = icons.find(index); found != icons.end()) return found->second;
    QImage image;
    const auto& png = rows[static_cast<std::size_t>(index)].icon_png;
    if (png && !png->empty()) image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
    if (image.isNull()) image = placeholder_icon();
    icons[index] = image;
    return image;
}

void UninstallerPanel::render() {
    if (!table) return;
    // While this is set, on_selection_changed ignores the signals that clear() and the reselection
    // emit.
    rendering = true;
    table->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ProgramRecord& r = rows[i];
        auto* item = new QTreeWidgetItem({"", q(r.name), q(r.version), q(r.publisher), q(r.scope)});
        // The row index is stored on the item so a selection in the table maps back to rows.
        item->setData(ICON_COLUMN, Qt::UserRole, static_cast<int>(i));
        item->setIcon(ICON_COLUMN, QIcon(QPixmap::fromImage(row_image(static_cast<int>(i)))));
        items.push_back(item);
    }
    table->addTopLevelItems(items);
    // A kept index at or beyond the new item count selects nothing.
    if (selected_index && *selected_index < table->topLevelItemCount()) {
        QTreeWidgetItem* item = table->topLevelItem(*selected_index);
        item->setSelected(true);
        table->setCurrentItem(item);
    }
    rendering = false;
}

const ProgramRecord* UninstallerPanel::selected_record() const {
    // A missing, negative or out-of-range index gives null, so callers treat it as no selection.
    if (!selected_index || *selected_index < 0 || static_cast<std::size_t>(*selected_index) >= rows.size())
        return nullptr;
    return &rows[static_cast<std::size_t>(*selected_index)];
}

void UninstallerPanel::on_selection_changed() {
    // Signals emitted by render are skipped; render keeps selected_index itself.
    if (rendering) return;
    if (table) {
        const auto selected = table->selectedItems();
        if (selected.isEmpty())
            selected_index.reset();
        else
            selected_index = selected.front()->data(ICON_COLUMN, Qt::UserRole).toInt();
    }
    if (selection_label) {
        const ProgramRecord* record = selected_record();
        selection_label->setText(record ? q(record->name) : q("Sélectionnez une application dans la liste."));
    }
    update_uninstall_button();
}

void UninstallerPanel::update_uninstall_button() {
    if (!uninstall_button) return;
    // The button is enabled only with a selected record and no running job.
    uninstall_button->configure({{"state", selected_record() && !busy ? "normal" : "disabled"}});
}

// --- menus and the information window ------------------------------------------------------

namespace {
QMenu* styled_menu(QWidget* parent, const Colors& c) {
    auto* menu = new QMenu(parent);
    // Deleted when closed, so each opening builds a new menu.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString("QMenu { background-color: %1; color: %2; font-family: \"Segoe UI\"; font-size: 10pt; "
                                "border: none; }\n"
                                "QMenu::item { padding: 6px 18px; }\n"
                                "QMenu::item:selected { background-color: %3; color: #ffffff; }\n"
                                "QMenu::separator { height: 1px; background: %4; margin: 4px 8px; }\n")
                            .arg(q(c["card"]), q(c["text"]), q(c["accent"]), q(c["line"])));
    return menu;
}
}  // namespace

QMenu* UninstallerPanel::open_actions_menu(bool show) {
    // No menu while a job runs or before build; with show false the menu is returned without being
    // opened.
    if (busy || !actions_button) return nullptr;
    QMenu* menu = styled_menu(actions_button, app.colors());
    menu->setObjectName("uninstaller_actions_menu");
    menu->addAction(q("Analyser les fichiers restants…"), [this] { residue_dialog(); });
    menu->addAction(q("Retirer une entrée invalide…"), [this] { stale_entry(); });
    menu->addSeparator();
    menu->addAction(q("Ouvrir les paramètres Windows"), [this] { open_windows_settings(); });
    if (show) menu->popup(actions_button->mapToGlobal(QPoint(0, actions_button->height())));
    return menu;
}

QMenu* UninstallerPanel::information_menu(const QPoint& global_pos, bool keyboard, bool show) {
    if (!table) return nullptr;
    QTreeWidgetItem* item = nullptr;
    QPoint at = global_pos;
    // From the keyboard the menu targets the selected row and opens at its centre; from the mouse
    // it targets the row under the pointer. Without a row there is no menu.
    if (keyboard) {
        const auto selected = table->selectedItems();
        if (!selected.isEmpty()) item = selected.front();
        if (item) at = table->viewport()->mapToGlobal(table->visualItemRect(item).center());
    } else {
        item = table->itemAt(table->viewport()->mapFromGlobal(global_pos));
    }
    if (!item) return nullptr;
    // The targeted row becomes current and selected, so the menu always refers to the highlighted
    // row.
    table->setCurrentItem(item);
    item->setSelected(true);
    table->setFocus();
    const int index = item->data(ICON_COLUMN, Qt::UserRole).toInt();
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
    QMenu* menu = styled_menu(table, app.colors());
    menu->setObjectName("uninstaller_information_menu");
    // The record is copied into the action, so the window shows it even if rows is replaced before
    // the click.
    const ProgramRecord record = rows[static_cast<std::size_t>(index)];
    menu->addAction(q("Informations sur le logiciel…"), [this, record] { show_information(record); });
    if (show) menu->popup(at);
    return menu;
}

SoftwareInfoWindow* UninstallerPanel::show_information(const ProgramRecord& record) {
    // Only one information window is kept; the previous one is closed before the new one opens.
    if (information_window) information_window->close();
    std::optional<WorkArea> area;
    if (DesktopPlatform* platform = app.app_services().platform) area = platform->work_area();
    // Without a platform work area, the available geometry of the dialog parent's screen, or else
    // the primary screen, is converted to edges; for example, a 1920x1040 area at 0,0 gives right
    // 1920 and bottom 1040. If there is no screen, the window gets no area.
    if (!area) {
        QScreen* screen = app.dialog_parent() ? app.dialog_parent()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect r = screen->availableGeometry();
            area = WorkArea{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        }
    }
    auto* window = new SoftwareInfoWindow(app.dialog_parent(), record, app.colors(), app.theme_name() == "dark",
                                          data_dir, area ? &*area : nullptr);
    information_window = window;
    window->show();
    return window;
}

// --- flows -------------------------------------------------------------------------------

void UninstallerPanel::remove() {
    const ProgramRecord* selected = selected_record();
    if (busy || !selected) return;
    const ProgramRecord record = *selected;
    Dialogs& dialogs = *app.app_services().dialogs;
    // A record whose lowercased name contains this word is never uninstalled from here; only an
    // information dialog is shown.
    if (lower_ascii(record.name).find("velmora") != std::string::npos) {
        dialogs.info(app.dialog_parent(), q("Velmora"),
                     q("La version de test ne se désinstalle pas elle-même et ne modifie pas votre Velmora installé."));
        return;
    }
    if (!manages_programs()) {
        dialogs.info(app.dialog_parent(), q("Désinstaller"), q(uninstaller::WINDOWS_ONLY));
        return;
    }
    if (!dialogs.ask_yes_no(app.dialog_parent(), q("Désinstaller"),
                            q("Lancer le désinstalleur officiel de ") + q(record.name) + q(" ?\n") +
                                q("Vos documents ne seront pas supprimés par Velmora.")))
        return;
    // previous is what the next inventory is checked against in handle.
    previous = record;
    set_status(q("Désinstalleur lancé : suivez ses indications. Vérification à sa fermeture…"));
    uninstaller::ProgramSource* source = programs();
    // source is not null here, because manages_programs checked it above.
    run(UNINSTALL, [source, record](const CancelToken& flag) -> JobValue { return source->uninstall(record, flag); });
}

void UninstallerPanel::residue_dialog() {
    if (busy) return;
    Dialogs& dialogs = *app.app_services().dialogs;
    // Residue analysis is offered only after a desktop uninstall that a later inventory confirmed.
    if (!completed || !completed->is_desktop()) {
        dialogs.info(app.dialog_parent(), q("Analyse des restes"),
                     q("Disponible après une désinstallation classique confirmée par un nouvel inventaire."));
        return;
    }
    const Environment* env = app.app_services().environment;
    if (!env) {
        dialogs.error(app.dialog_parent(), q("Analyse"), q("Environnement indisponible."));
        return;
    }
    // Saved so handle can restore it when the analysis ends, whether or not it succeeded.
    status_before_analysis = status_text;
    set_status(q("Analyse des fichiers restants…"));
    // The job captures its own copy of the completed record; its link test throws Cancelled on the
    // next path once the token is cancelled.
    run(ANALYSIS, [record = *completed, env, dir = data_dir, test = walk_link_test()](const CancelToken&) -> JobValue {
        return uninstaller::residue_candidates(record, *env, dir, test);
    });
}

void UninstallerPanel::handle_analysis(std::vector<fs::path> candidates) {
    Dialogs& dialogs = *app.app_services().dialogs;
    // completed can be reset while the analysis runs, by a newer inventory; the candidates are
    // then dropped.
    if (!completed) return;
    if (candidates.empty()) {
        dialogs.info(app.dialog_parent(), q("Analyse"),
                     q("Aucun dossier résiduel attribuable sans ambiguïté. Aucun dossier partagé ou personnel ne "
                       "sera supprimé."));
        return;
    }
    QString text;
    for (const fs::path& candidate : candidates) text += q(path_to_utf8(candidate)) + "\n";
    text +=
        q("\nCes dossiers peuvent contenir des préférences. Les déplacer dans une quarantaine locale récupérable ?");
    if (!dialogs.ask_yes_no(app.dialog_parent(), q("Restes du logiciel"), text)) return;
    start_quarantine(*completed, std::move(candidates));
}

void UninstallerPanel::start_quarantine(const ProgramRecord& record, std::vector<fs::path> candidates) {
    const Environment* env = app.app_services().environment;
    if (!env) return;
    // Reset before the job starts, so poll's progress line begins at 0 out of the candidate count.
    moved_count->store(0);
    moving_total = candidates.size();
    set_status(q("Mise en quarantaine : 0/%1 dossiers…").arg(moving_total));
    run(RESIDUE,
        [record, candidates = std::move(candidates), env, dir = data_dir, test = walk_link_test(),
         moved = moved_count](const CancelToken&) -> JobValue {
            uninstaller::QuarantinePlan plan{record, candidates, *env, dir, test, now_ns()};
            // The worker stores each done count, and poll reads it on every tick.
            plan.progress = [moved](std::size_t done, std::size_t) { moved->store(done); };
            return uninstaller::quarantine_residue(plan);
        });
}

void UninstallerPanel::stale_entry() {
    const ProgramRecord* selected = selected_record();
    if (busy || !selected) return;
    const ProgramRecord record = *selected;
    const AppServices& services = app.app_services();
    Dialogs& dialogs = *services.dialogs;
    if (!manages_programs()) {
        dialogs.info(app.dialog_parent(), q("Entrée invalide"), q(uninstaller::WINDOWS_ONLY));
        return;
    }
    if (!services.environment) return;
    // Any refusal reason ends the flow and is shown as it is.
    if (auto reason = uninstaller::stale_entry_refusal(record, *services.environment, uninstaller::probe_path)) {
        dialogs.info(app.dialog_parent(), q("Entrée invalide"), q(*reason));
        return;
    }
    if (!dialogs.ask_yes_no(app.dialog_parent(), q("Retirer une entrée invalide"),
                            q(record.name) + "\n" +
                                q("Le désinstalleur et le dossier déclaré sont absents. Sauvegarder puis retirer "
                                  "uniquement cette entrée de la liste ?")))
        return;
    // The removal runs on the UI thread with a backup folder under the data directory; on any
    // error a dialog is shown and no new inventory starts.
    try {
        if (!services.registry) throw std::runtime_error("Registre indisponible.");
        uninstaller::remove_stale_entry(*services.registry, record, data_dir / "uninstall-backups", now_ns());
    } catch (const std::exception& e) {
        dialogs.error(app.dialog_parent(), q("Retrait impossible"), q(e.what()));
        return;
    }
    // A new inventory shows the list without the removed entry.
    refresh();
}

void UninstallerPanel::open_windows_settings() {
    const AppServices& services = app.app_services();
    if (!manages_programs()) {
        services.dialogs->info(app.dialog_parent(), q("Paramètres Windows"), q(uninstaller::WINDOWS_ONLY));
        return;
    }
    if (!services.shell_open) return;
    // The shell answers at once; a failure (no settings app, a policy) is shown.
    if (auto failed = services.shell_open->open("ms-settings:appsfeatures", {}))
        services.dialogs->error(app.dialog_parent(), q("Paramètres Windows"),
                                q(failed->text.empty() ? std::string("Ouverture impossible.") : failed->text));
}

}  // namespace velmora::ui
