/*
 * Builds and drives the firewall page: a card holding a sortable six-column rule table, a status
 * line and four buttons that Tab can reach. Rule reads and folder walks run on the page's worker
 * threads. Each one posts its result back to the UI thread through safe_after, keyed on a QPointer
 * to `guard`. The flags firewall_loading, _firewall_refresh_pending and walking keep this work in
 * order: a read requested during a read turns into a single follow-up read, and a folder walk
 * requested during a walk is ignored. Every change runs as an elevated maintenance job, and its
 * finish callback reads the rules again.
 */
#include "ui/pages/firewall_page.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <filesystem>

#include "core/app/constants.h"
#include "core/app/palette.h"
#include "core/app/platform.h"
#include "core/app/texts.h"
#include "core/diagnostic/runtime_report.h"
#include "core/diagnostic/velmora_windows.h"
#include "core/draw/shapes.h"
#include "ui/base/app_services.h"
#include "ui/base/event_hook.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/tools/tool_tree.h"
#include "ui/widgets/modern_vertical_scrollbar.h"

namespace velmora::ui {

using network::FirewallRule;

namespace {

// Frames that spin() shows in turn. The index is taken modulo 4, so this array must keep exactly
// four entries.
constexpr const char* SPINNER_FRAMES[] = {"◐", "◓", "◑", "◒"};

// Width and alignment for each column, looked up by the ids in COLUMNS. build() turns it into the
// tree's width map and per-column alignments.
struct ColumnLayout {
    const char* id;
    int width;
    Qt::Alignment alignment;
};
constexpr ColumnLayout COLUMN_LAYOUT[] = {
    {"folder", 150, Qt::AlignLeft | Qt::AlignVCenter},
    {"app", 150, Qt::AlignLeft | Qt::AlignVCenter},
    {"path", 360, Qt::AlignLeft | Qt::AlignVCenter},
    {"direction", 92, Qt::AlignCenter},
    {"enabled", 118, Qt::AlignCenter},
    {"name", 210, Qt::AlignLeft | Qt::AlignVCenter},
};
// Floor width handed to set_stretch along with the path and name columns.
constexpr int MIN_COLUMN_WIDTH = 54;

// A soft button that Tab reaches and Space or Enter presses.
SoftButton* keyboard_button(SoftButton* button, const QString& name) {
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(name);
    // A key press reuses on_press with an empty point, so the button runs the same action as a
    // click. Keys other than Space, Return and Enter do nothing.
    button->on_key = [button](int key) {
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (button->on_press) button->on_press(QPointF());
        }
    };
    return button;
}

}  // namespace

// `guard` is a plain QObject owned by the page. The spinner's timeout connection and every delayed
// post are tied to it, so resetting it in the destructor cuts them off. The status starts as the
// loading text before any widget exists.
FirewallPage::FirewallPage(PageHost& host) : app(host), guard(std::make_unique<QObject>()) {
    spinner.setInterval(SPINNER_MS);
    QObject::connect(&spinner, &QTimer::timeout, guard.get(), [this] { spin(); });
    status = app.tq("firewall_loading");
}

// The order matters. Cancelling first signals the token held by any running read or walk before
// join_all waits for it. The guard is reset last, so posts queued by the joined workers find it
// gone.
FirewallPage::~FirewallPage() {
    cancel.cancel();
    workers.join_all();
    spinner.stop();
    guard.reset();
}

// True only when a rule source is wired and reports itself available. refused() and build() both
// rely on it.
bool FirewallPage::available() const {
    const network::FirewallRuleSource* source = app.app_services().firewall_rules;
    return source && source->available();
}

// ----- Page ---------------------------------------------------------------------------

void FirewallPage::build(QFrame* frame) {
    // Kept until before_rebuild clears it, because the frame is made again on every rebuild.
    page = frame;
    const Colors& C = app.colors();
    const QString card = app.color("card");
    auto* outer = new QVBoxLayout(frame);
    // The frame's margins move onto the outer layout and the frame's own margins are zeroed. The
    // card keeps the same inset without the margin being applied twice.
    outer->setContentsMargins(frame->contentsMargins());
    frame->setContentsMargins(0, 0, 0, 0);

    auto* card_frame = new QFrame(frame);
    set_style(card_frame, "Card.TFrame");
    card_frame->setObjectName("firewall_card");
    auto* body = new QVBoxLayout(card_frame);
    body->setContentsMargins(8, 8, 8, 0);
    body->setSpacing(0);

    auto* title = new QLabel(app.tq("firewall_title"), card_frame);
    title->setObjectName("firewall_title");
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card, app.color("text"), 12, true));
    body->addWidget(title);
    auto* hint = new QLabel(app.tq("firewall_hint"), card_frame);
    hint->setObjectName("firewall_hint");
    set_style(hint, "CardText.TLabel");
    hint->setWordWrap(true);
    hint->setMaximumWidth(900);
    body->addSpacing(6);
    body->addWidget(hint);
    body->addSpacing(8);

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 6);
    auto* rules_label = new QLabel(app.tq("firewall_rules"), card_frame);
    rules_label->setObjectName("firewall_rules_label");
    rules_label->setStyleSheet(label_style_sheet(card, app.color("text"), 10, true));
    loading_label = new QLabel(card_frame);
    loading_label->setObjectName("firewall_loading_label");
    loading_label->setStyleSheet(label_style_sheet(card, app.color("accent"), 8, true));
    heading->addWidget(rules_label);
    heading->addStretch(1);
    heading->addWidget(loading_label);
    body->addLayout(heading);

    // Heading text for each column id. "Application" reads the same in both languages, so it is
    // not looked up.
    std::map<std::string, QString> headings = {
        {"folder", app.fr_en("Dossier", "Folder")}, {"app", "Application"},
        {"path", app.fr_en("Chemin", "Path")},      {"direction", app.tq("firewall_direction")},
        {"enabled", app.tq("firewall_enabled")},    {"name", app.tq("firewall_name")},
    };
    std::map<std::string, int> widths;
    for (const auto& column : COLUMN_LAYOUT) widths[column.id] = column.width;
    // Column ids come from COLUMNS, which fixes the order of the values that fill_table inserts.
    // COLUMN_LAYOUT only supplies width and alignment by id.
    tree = new ToolTree(card_frame, {std::begin(COLUMNS), std::end(COLUMNS)}, headings, widths);
    tree->setObjectName("firewall_table");
    tree->set_colors(app.color("input"), app.color("text"), app.color("card_soft"), app.color("accent"));
    for (const auto& column : COLUMN_LAYOUT) tree->set_column_alignment(column.id, column.alignment);
    tree->set_stretch({"path", "name"}, MIN_COLUMN_WIDTH);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setAllColumnsShowFocus(true);
    // Room for five 28-pixel rows plus 30: 5 * 28 + 30 = 170 pixels.
    tree->setMinimumHeight(5 * 28 + 30);
    tree->tag_configure("even", app.color("input"), app.color("text"));
    // Odd rows get a mix of the input and card colours at 0.28. fill_table picks even or odd by
    // the rule's index.
    tree->tag_configure("odd", qs(_mix_color(C["input"], C["card"], 0.28)), app.color("text"));
    // The velmora tag passes no background and only sets the accent text colour. fill_table adds
    // it next to the even or odd tag.
    tree->tag_configure("velmora", {}, app.color("accent"));
    tree->on_heading = [this](const std::string& column) { sort_firewall_rules(column); };
    // Delete removes the selected rule, F5 reads again.
    new EventHook(tree, [this](QEvent* e) {
        // Returning true consumes Delete and F5 so the tree does not handle them too. All other
        // keys and events pass through.
        if (e->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Delete) {
            delete_selected_firewall_rule();
            return true;
        }
        if (key == Qt::Key_F5) {
            refresh_firewall_rules_async();
            return true;
        }
        return false;
    });
    auto* table_row = new QHBoxLayout;
    table_row->setSpacing(2);
    table_row->addWidget(tree, 1);
    auto* scrollbar = new ModernVerticalScrollbar(card_frame, {}, C, card);
    scrollbar->setObjectName("firewall_scrollbar");
    // The custom scrollbar tracks the tree's vertical scrolling.
    scrollbar->follow(tree);
    table_row->addWidget(scrollbar);
    body->addLayout(table_row, 1);
    body->addSpacing(6);

    // The bottom bar: status on the left, the buttons on the right.
    auto* bar_frame = new QFrame(card_frame);
    bar_frame->setObjectName("firewall_bar");
    set_style(bar_frame, "Card.TFrame");
    bar_frame->setFixedHeight(36);
    auto* bar = new QHBoxLayout(bar_frame);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    status_label = new QLabel(status, bar_frame);
    status_label->setObjectName("firewall_status");
    set_style(status_label, "CardText.TLabel");
    status_label->setMinimumWidth(80);
    // An Ignored horizontal policy lets a long status shrink instead of widening the bar and
    // pushing the buttons aside. The full text stays available in the tooltip set by set_status.
    status_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(status_label, 1);
    // Each button's text key, palette colour, width, page member to call and object name.
    struct ButtonSpec {
        const char* key;
        const char* color;
        int width;
        void (FirewallPage::*action)();
        const char* name;
    } buttons[] = {
        {"firewall_block_file", "accent", 126, &FirewallPage::block_firewall_file, "firewall_block_file"},
        {"firewall_block_folder", "accent", 136, &FirewallPage::block_firewall_folder, "firewall_block_folder"},
        {"firewall_delete_rule", "danger", 124, &FirewallPage::delete_selected_firewall_rule, "firewall_delete_rule"},
        {"refresh", "warn", 92, &FirewallPage::refresh_firewall_rules_async, "firewall_refresh"},
    };
    for (const auto& spec : buttons) {
        // The member pointer is copied into the lambda because `spec` refers to a local array that
        // ends when build() returns.
        auto action = spec.action;
        auto* button = new SoftButton(
            bar_frame, app.tq(spec.key), C[spec.color], [this, action] { (this->*action)(); }, spec.width, 28, {}, &C);
        button->setObjectName(spec.name);
        bar->addWidget(keyboard_button(button, app.tq(spec.key)), 0, Qt::AlignVCenter);
    }
    body->addWidget(bar_frame);
    outer->addWidget(card_frame, 1);

    // Picks the status at build time. Without a firewall, it says so. A rebuild with a loaded list
    // refills the table at once, and the summary is shown only when no read is running.
    if (!available()) {
        set_status(qs(network::firewall_windows_only_text(app.language())));
    } else if (firewall_loaded) {
        // A rebuild shows the stored list at once.
        fill_table();
        if (!firewall_loading)
            set_status(qs(network::firewall_summary_text(network::firewall_summary(rules), app.language())));
    }
    // A read still running keeps the loading text. spin() draws a glyph at once because the new
    // loading_label starts empty.
    if (firewall_loading) {
        set_status(app.tq("firewall_loading"));
        spin();
    }
}

void FirewallPage::on_show(bool) {
    // Only a showing with nothing loaded and nothing loading schedules a read, SHOW_READ_MS later.
    // The callback checks only firewall_loaded, so a read still running at that moment gets a
    // follow-up read queued through the pending flag.
    if (!firewall_loaded && !firewall_loading)
        safe_after(SHOW_READ_MS, QPointer<QObject>(guard.get()), [this] {
            if (!firewall_loaded) refresh_firewall_rules_async();
        });
}

void FirewallPage::before_rebuild() {
    // Blocks the old tree's signals so that nothing emitted during teardown reaches this page. It
    // then drops every widget pointer, while rules, flags and sort state stay for the next build.
    if (tree) tree->blockSignals(true);
    tree = nullptr;
    loading_label = nullptr;
    status_label = nullptr;
    page = nullptr;
}

void FirewallPage::first_load() {
    // Showing the page may have read the rules already.
    if (!firewall_loaded && !firewall_loading) refresh_firewall_rules_async();
}

// ----- Reading --------------------------------------------------------------------------

void FirewallPage::set_status(const QString& text) {
    // `status` is kept even when no label exists, so the next build() can show it right away.
    status = text;
    if (status_label) {
        status_label->setText(text);
        status_label->setToolTip(text);
    }
}

ToolTree* FirewallPage::table() const {
    return tree;
}

QString FirewallPage::loading_text() const {
    return loading_label ? loading_label->text() : QString();
}

void FirewallPage::start_spinner() {
    // Restarts at frame 0 and draws at once, so the first glyph appears without waiting
    // SPINNER_MS.
    firewall_spinner_index = 0;
    spin();
    spinner.start();
}

void FirewallPage::spin() {
    // A timer tick that arrives after loading stops changes nothing.
    if (!firewall_loading) return;
    const char* glyph = SPINNER_FRAMES[firewall_spinner_index % 4];
    if (loading_label) loading_label->setText(QString::fromUtf8(glyph) + " " + app.tq("firewall_loading"));
    // Cycles 0, 1, 2, 3, 0: after the fourth glyph the next tick shows the first again.
    firewall_spinner_index = (firewall_spinner_index + 1) % 4;
}

void FirewallPage::stop_spinner() {
    // Clearing firewall_loading here makes this the one place where a read counts as finished,
    // failed or never started.
    firewall_loading = false;
    spinner.stop();
    if (loading_label) loading_label->clear();
}

void FirewallPage::refresh_firewall_rules_async() {
    network::FirewallRuleSource* source = app.app_services().firewall_rules;
    if (!source || !source->available()) {
        set_status(qs(network::firewall_windows_only_text(app.language())));
        return;
    }
    // Only one read runs at a time. A request during a read just sets the pending flag, and
    // apply_firewall_rules turns any number of such requests into one later read.
    if (firewall_loading) {
        _firewall_refresh_pending = true;
        return;
    }
    firewall_loading = true;
    set_status(app.tq("firewall_loading"));
    start_spinner();
    const QPointer<QObject> post_guard(guard.get());
    // The worker gets copies of the token and the guard pointer. `this` is used only inside the
    // post, which runs on the UI thread.
    const CancelToken flag = cancel;
    const bool started = workers.start([this, source, post_guard, flag] {
        std::vector<FirewallRule> read;
        std::optional<std::string> error;
        try {
            // Exceptions are caught on the worker and carried as text, so a failing read still
            // posts its result and ends the spinner.
            read = source->read_firewall_rules(flag);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "erreur inconnue";
        }
        safe_after(0, post_guard,
                   [this, read = std::move(read), error]() mutable { apply_firewall_rules(std::move(read), error); });
    });
    // If the worker pool refuses the job, no post will ever come, so the loading state is undone
    // here.
    if (!started) stop_spinner();
}

void FirewallPage::apply_firewall_rules(std::vector<FirewallRule> list, const std::optional<std::string>& error) {
    stop_spinner();
    // On failure, `rules` and the table stay as they were, and any pending refresh is dropped, so
    // a failed read never schedules another.
    if (error) {
        _firewall_refresh_pending = false;
        set_status(qs(app.fr_en("Actualisation impossible ; liste précédente conservée : ",
                                "Refresh failed; previous list retained: ") +
                      *error));
        return;
    }
    // The table shows the list in this default order. A heading sort applies only to rows already
    // shown.
    network::firewall_default_order(list);
    rules = std::move(list);
    fill_table();
    firewall_loaded = true;
    // A pending request becomes one new read 300 ms (PENDING_REFRESH_MS) later. The flag is
    // cleared first, so that read starts fresh.
    if (_firewall_refresh_pending) {
        _firewall_refresh_pending = false;
        safe_after(PENDING_REFRESH_MS, QPointer<QObject>(guard.get()), [this] { refresh_firewall_rules_async(); });
    }
    set_status(qs(network::firewall_summary_text(network::firewall_summary(rules), app.language())));
}

void FirewallPage::fill_table() {
    // row_rules is cleared even when there is no tree, so it never holds ids from a destroyed
    // table. build() refills both.
    row_rules.clear();
    if (!tree) return;
    // Updates are switched off during the inserts so the tree redraws once, not once per row.
    tree->setUpdatesEnabled(false);
    tree->clear_rows();
    const std::string& lang = app.language();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const FirewallRule& rule = rules[i];
        const network::ProgramParts parts = network::firewall_program_parts(rule.program, lang);
        // Values are inserted in COLUMNS order: folder, app, path, direction, enabled, name.
        // Direction and enabled show their display text in the current language.
        const QString iid =
            tree->insert({qs(parts.folder), qs(parts.app), qs(parts.path),
                          qs(network::display_firewall_value("direction", rule.direction, lang)),
                          qs(network::display_firewall_value("enabled", rule.enabled, lang)), qs(rule.name)});
        // Stripes follow the position in `rules`: rule 0 is even, rule 1 is odd, rule 2 is even.
        QStringList tags = {i % 2 == 0 ? "even" : "odd"};
        if (network::is_own_firewall_rule(rule)) tags << "velmora";
        tree->set_tags(iid, tags);
        // Each row id maps to its own FirewallRule, which delete_selected_firewall_rule looks up
        // through rule_of_row.
        row_rules[iid] = rule;
    }
    tree->setUpdatesEnabled(true);
}

const FirewallRule* FirewallPage::rule_of_row(const QString& iid) const {
    auto found = row_rules.find(iid);
    // Null for an id the current table never produced.
    return found == row_rules.end() ? nullptr : &found->second;
}

void FirewallPage::sort_firewall_rules(const std::string& column) {
    if (!tree) return;
    const int index = tree->column_index(column);
    // An unknown column gives -1 and leaves the rows untouched.
    if (index < 0) return;
    // Updates _firewall_sort, so clicking the same column again toggles the direction; the result
    // says whether this click sorts descending.
    const bool descending = network::next_firewall_sort(_firewall_sort, column);
    const std::vector<QString> ids = tree->get_children();
    std::vector<std::string> cells;
    cells.reserve(ids.size());
    // The sort reads the shown cell text, not the FirewallRule, so direction and enabled sort by
    // their displayed labels.
    for (const auto& id : ids) cells.push_back(tree->values(id).value(index).toStdString());
    std::vector<QString> ordered;
    ordered.reserve(ids.size());
    // firewall_sort_order returns row positions, which are mapped back to ids. The ids themselves
    // do not change, so row_rules stays valid after reorder.
    for (std::size_t at : network::firewall_sort_order(cells, descending)) ordered.push_back(ids[at]);
    tree->reorder(ordered);
}

// ----- Changes --------------------------------------------------------------------------

void FirewallPage::info(const QString& text) {
    // Shows nothing when no dialog service is wired.
    if (Dialogs* dialogs = app.app_services().dialogs)
        dialogs->info(app.dialog_parent(), app.tq("firewall_title"), text);
}

bool FirewallPage::refused() {
    if (!available()) {
        info(qs(network::firewall_windows_only_text(app.language())));
        return true;
    }
    // The busy flag belongs to the program-wide job runner, so a job started by any other page
    // refuses here too.
    if (app._maintenance_busy()) {
        if (Dialogs* dialogs = app.app_services().dialogs)
            dialogs->info(app.dialog_parent(), QString::fromUtf8(APP_NAME), qs(maintenance_busy_text(app.language())));
        return true;
    }
    return false;
}

std::optional<std::filesystem::path> FirewallPage::windows_dir() const {
    const Environment* environment = app.app_services().environment;
    if (!environment) return std::nullopt;
    // SystemRoot is tried before windir, and an unset or empty variable falls through. The result
    // is nullopt when neither is set or there is no environment service.
    for (const char* name : {"SystemRoot", "windir"}) {
        if (auto value = environment->get(name); value && !value->empty()) return path_from_utf8(*value);
    }
    return std::nullopt;
}

void FirewallPage::block_firewall_file() {
    if (refused()) return;
    Dialogs* dialogs = app.app_services().dialogs;
    if (!dialogs) return;
    const QString chosen = dialogs->open_file(app.dialog_parent(), app.tq("firewall_block_file"),
                                              "Executables (*.exe);;Tous les fichiers (*.*)");
    // A cancelled dialog gives an empty string, and a path that no longer exists is dropped
    // without a message.
    if (chosen.isEmpty() || !QFileInfo::exists(chosen)) return;
    // The rule names are made from the path as Windows writes it.
    const QString path = QDir::toNativeSeparators(chosen);
    // Files under the Windows folder are refused with a message before any confirmation is asked.
    if (network::under_windows_folder(path_from_utf8(path.toStdString()), windows_dir())) {
        info(app.tq("firewall_windows_file"));
        return;
    }
    const std::string question = format_text(app.t("firewall_confirm_file"), {{"path", path.toStdString()}});
    if (!dialogs->ask_yes_no(app.dialog_parent(), app.tq("firewall_title"), qs(question))) return;
    run_firewall_block_rules({path.toStdString()});
}

void FirewallPage::block_firewall_folder() {
    // A second click while a walk runs returns before refused() can show any dialog.
    if (walking || refused()) return;
    Dialogs* dialogs = app.app_services().dialogs;
    if (!dialogs) return;
    const QString chosen = dialogs->choose_folder(app.dialog_parent(), app.tq("firewall_block_folder"));
    if (chosen.isEmpty()) return;
    const QString folder = QDir::toNativeSeparators(chosen);
    // A drive-sized folder takes a while: the walk runs on a worker.
    walking = true;
    const QString before = status;
    set_status(app.tq("firewall_searching"));
    const QPointer<QObject> post_guard(guard.get());
    const CancelToken flag = cancel;
    // The service values and the Windows folder are read here on the UI thread and copied into the
    // worker, which touches no page member.
    const auto linked = app.app_services().linked;
    const auto windows = windows_dir();
    const std::filesystem::path root = path_from_utf8(folder.toStdString());
    const bool started = workers.start([this, post_guard, flag, linked, windows, root, folder, before] {
        // The copied token lets the destructor's cancel reach this walk.
        std::vector<std::string> paths = network::find_folder_executables(root, linked, windows, flag);
        safe_after(0, post_guard, [this, folder, before, paths = std::move(paths)] {
            walking = false;
            // The earlier status comes back only if nothing replaced the searching text while the
            // walk ran.
            if (status == app.tq("firewall_searching")) set_status(before);
            ask_and_block_folder(folder, paths);
        });
    });
    // If the pool refuses the job, the walk never happened, so the flag and status are restored at
    // once.
    if (!started) {
        walking = false;
        set_status(before);
    }
}

void FirewallPage::ask_and_block_folder(const QString& folder, const std::vector<std::string>& paths) {
    Dialogs* dialogs = app.app_services().dialogs;
    if (!dialogs) return;
    if (paths.empty()) {
        info(app.tq("firewall_no_exe"));
        return;
    }
    // Each executable gets two rules, so the question gives both numbers: 3 executables means 6
    // rules.
    const std::string question =
        format_text(app.t("firewall_confirm_folder"), {{"path", folder.toStdString()},
                                                       {"count", std::to_string(paths.size())},
                                                       {"rules", std::to_string(paths.size() * 2)}});
    if (!dialogs->ask_yes_no(app.dialog_parent(), app.tq("firewall_title"), qs(question))) return;
    run_firewall_block_rules(paths);
}

void FirewallPage::run_firewall_block_rules(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // While another job runs, the runner shows its own busy message and starts nothing.
    app.start_maintenance_job(network::firewall_block_script(paths), [this](const JobResult& result) {
        // A non-zero exit shows an error, but the rules are read again either way, so the table
        // reflects what the firewall holds.
        if (result.code != 0) {
            if (Dialogs* dialogs = app.app_services().dialogs)
                dialogs->error(app.dialog_parent(), QString::fromUtf8(APP_NAME),
                               "Modification non confirmée.\n" + qs(result.error));
        }
        refresh_firewall_rules_async();
    });
}

void FirewallPage::delete_selected_firewall_rule() {
    if (refused() || !tree) return;
    const std::vector<QString> selected = tree->selection();
    if (selected.empty()) return;
    // Only the first selected row is deleted. A row with no rule or no name stops here, and so
    // does a rule for which no delete script can be made.
    const FirewallRule* row = rule_of_row(selected.front());
    if (!row || row->name.empty()) return;
    // Copied so that the later steps no longer depend on row_rules staying unchanged.
    const FirewallRule rule = *row;
    const auto script = network::firewall_delete_script(rule);
    if (!script) return;
    Dialogs* dialogs = app.app_services().dialogs;
    if (!dialogs) return;
    const std::string question = format_text(app.t("firewall_delete_confirm"), {{"name", rule.name}});
    if (!dialogs->ask_yes_no(app.dialog_parent(), app.tq("firewall_title"), qs(question))) return;
    app.start_maintenance_job(*script, [this](const JobResult& result) {
        if (result.code != 0) {
            QString detail = qs(result.error);
            // An empty error with FIREWALL_NONE_MATCHED_EXIT is explained as "no rule matched".
            // Any other failure shows only the script's error text.
            if (detail.isEmpty() && result.code == network::FIREWALL_NONE_MATCHED_EXIT)
                detail = app.tq("firewall_none_matched");
            if (Dialogs* dialogs = app.app_services().dialogs)
                dialogs->error(app.dialog_parent(), QString::fromUtf8(APP_NAME),
                               "Suppression non confirmée.\n" + detail);
        }
        refresh_firewall_rules_async();
    });
}

}  // namespace velmora::ui
