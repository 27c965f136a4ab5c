/*
 * Builds the system information page and replaces its body as SystemInformation's collection
 * progresses. build lays out a fixed title, a scrolling body and a refresh button. The body is
 * replaced whole, either by a wait message or by the rendered map. The rendered map holds summary
 * tiles, the temperature line, extra graphics tiles, disk tiles and an export button. Signals from
 * info, bound to the guard, start the wait view, full renders and temperature-only updates.
 * on_show starts a collection when no map exists yet. Each body replacement clears the tile lists,
 * so they hold only widgets of the current body.
 */
#include "ui/pages/system_page.h"

#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/constants.h"
#include "core/app/format.h"
#include "core/app/texts.h"
#include "core/sysinfo/report.h"
#include "core/sysinfo/system_info.h"
#include "core/sysinfo/tiles.h"
#include "ui/base/app_services.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/features/system_information.h"
#include "ui/pages/disk_tile.h"
#include "ui/pages/system_tile.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

namespace {

// The same left and right inset is used by the title, body and button rows.
constexpr int SIDE_MARGIN = 34;
// The drawn scrollbar takes this much of the right margin.
constexpr int SCROLLBAR_WIDTH = 12;
// The temperature line wraps at this width.
constexpr int TEMPERATURE_WRAP = 850;

QLabel* card_label(QWidget* parent, const QString& text, const PageHost& app, const char* fg, int points, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(label_style_sheet(app.color("card"), app.color(fg), points, bold));
    return label;
}

// Converts Qt's current local date and time into the plain fields used for report names and report
// contents.
sysinfo::LocalTime local_now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// A two-column or three-column grid of equal columns.
QGridLayout* tile_grid(int columns, int spacing) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(6);  // 3 px above and below each tile
    // A stretch of 1 on every column makes all columns the same width.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    return grid;
}

}  // namespace

SystemPage::SystemPage(PageHost& host, SystemInformation& info_in)
    : app(host), info(info_in), guard(std::make_unique<QObject>()) {
    // The guard is the receivers' context, so these connections end when the page is destroyed.
    QObject::connect(&info, &SystemInformation::collection_started, guard.get(), [this] { show_system_info_wait(); });
    QObject::connect(&info, &SystemInformation::map_arrived, guard.get(), [this] {
        // The signal can arrive while the stored map is empty, in which case nothing is rendered.
        if (info.system_info_data) render_system_info(*info.system_info_data);
    });
    QObject::connect(&info, &SystemInformation::temperature_line_changed, guard.get(),
                     [this] { render_system_temperatures(); });
}

SystemPage::~SystemPage() = default;

void SystemPage::build(QFrame* page_in) {
    page = page_in;
    // The tiles of an earlier build went with the old page, so the flags and lists restart empty.
    body_rendered = false;
    summary_tiles.clear();
    gpu_tiles.clear();
    disk_tiles.clear();

    auto* outer = new QVBoxLayout(page);
    // The page's margins move onto the outer layout and the page's own are zeroed, so the spacing
    // is kept and the card fills it.
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(page);
    card->setObjectName("system_card");
    set_style(card, "Card.TFrame");
    outer->addWidget(card);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto* title = card_label(card, app.tq("system_info_title"), app, "text", 12, true);
    title->setObjectName("system_title");
    title->setContentsMargins(SIDE_MARGIN, 0, SIDE_MARGIN, 6);
    column->addWidget(title);

    // The body scrolls once its content is taller than the card: with many disks
    // the export line would otherwise fall below the window.
    body_scroll = new ScrollFrame(card, app.colors(), "Card.TFrame");
    body_scroll->setObjectName("system_body_scroll");
    auto* body_row = new QHBoxLayout;
    // The right margin is 34 - 12 = 22 px, leaving room in the margin for the drawn scrollbar.
    body_row->setContentsMargins(SIDE_MARGIN, 2, SIDE_MARGIN - SCROLLBAR_WIDTH, 8);
    body_row->addWidget(body_scroll);
    column->addLayout(body_row, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(SIDE_MARGIN, 6, SIDE_MARGIN, 0);
    bottom->addStretch(1);
    refresh_button = new SoftButton(
        card, app.tq("refresh"), app.colors()["line"], [this] { info.refresh_system_info_async(); }, 104, 28, {},
        &app.colors());
    refresh_button->setObjectName("system_refresh");
    bottom->addWidget(refresh_button);
    column->addLayout(bottom);

    // The wait view always comes first. A map that already exists is rendered 20 ms later, checked
    // again at that moment, on a timer bound to the guard.
    show_system_info_wait();
    if (info.system_info_data) {
        QTimer::singleShot(20, guard.get(), [this] {
            if (info.system_info_data) render_system_info(*info.system_info_data);
        });
    }
}

void SystemPage::on_show(bool) {
    // The 20 ms delay lets the page finish showing. The map is read again when the timer fires,
    // not when it is set.
    QTimer::singleShot(20, guard.get(), [this] {
        if (!info.system_info_data) {
            // One collection at a time from here; the refresh button may start more.
            if (info.collections_running() == 0) info.refresh_system_info_async();
        } else if (!body_rendered) {
            render_system_info(*info.system_info_data);
        }
    });
}

bool SystemPage::settled() const {
    // The page counts as settled only when the collection has settled and a body from a map is on
    // screen.
    return info.settled() && body_rendered;
}

QFrame* SystemPage::replace_body() {
    if (!body_scroll) return nullptr;
    // Deleting the old body deletes every widget inside it, so the tile pointers are cleared in
    // the same step.
    delete system_info_body;
    summary_tiles.clear();
    gpu_tiles.clear();
    disk_tiles.clear();
    system_info_body = new QFrame(body_scroll->inner);
    system_info_body->setObjectName("system_info_body");
    set_style(system_info_body, "Card.TFrame");
    body_scroll->inner_layout()->addWidget(system_info_body);
    // Each new body starts scrolled to the top.
    body_scroll->yview_moveto(0);
    return system_info_body;
}

void SystemPage::show_system_info_wait() {
    QFrame* body = replace_body();
    if (!body) return;
    body_rendered = false;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 0, 4);
    wait_label = card_label(body, app.tq("system_info_wait"), app, "subtext", 9, false);
    wait_label->setObjectName("system_info_wait");
    layout->addWidget(wait_label);
    layout->addStretch(1);
}

void SystemPage::render_system_info(const Json& data) {
    QFrame* body = replace_body();
    if (!body) return;
    // An error map also counts as rendered and as one more render.
    body_rendered = true;
    ++render_count;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // An error map shows only its "Erreur" text, or "-" when the data is not an object; no tiles
    // and no export button are built.
    if (sysinfo::is_error_map(data)) {
        const std::string message = data.is_object() ? sysinfo::map_text(data, "Erreur") : std::string("-");
        error_label = card_label(body, qs(message), app, "text", 9, false);
        error_label->setObjectName("system_info_error");
        error_label->setWordWrap(true);
        error_label->setContentsMargins(0, 6, 0, 6);
        layout->addWidget(error_label);
        layout->addStretch(1);
        return;
    }

    const Colors& colors = app.colors();
    // Each tile copies its icon name, so a click opens the process list for that resource. Gaining
    // focus scrolls the tile into view.
    auto make_tile = [&](QWidget* parent, const sysinfo::SystemTileSpec& spec) {
        const std::string resource = spec.icon;
        auto* tile = new SystemTile(parent, colors, spec, [this, resource] { app.open_resource_processes(resource); });
        tile->on_focus_in = [this, tile] { scroll_into_view(tile); };
        return tile;
    };

    // Six summary tiles in three equal columns, 10 px apart.
    auto* summary = tile_grid(3, 10);
    summary->setContentsMargins(0, 3, 0, 3);
    const auto specs = sysinfo::summary_tiles(data, app.language());
    for (std::size_t i = 0; i < specs.size(); ++i) {
        SystemTile* tile = make_tile(body, specs[i]);
        tile->setObjectName(QString("system_tile_%1").arg(qs(specs[i].icon)));
        // Row i / 3 and column i % 3: the fifth tile (i = 4) goes to row 1, column 1.
        summary->addWidget(tile, static_cast<int>(i / 3), static_cast<int>(i % 3));
        summary_tiles.push_back(tile);
    }
    layout->addLayout(summary);

    // The temperature block.
    layout->addSpacing(5);
    auto* temperature_title = card_label(body, app.tq("system_temperatures_title"), app, "text", 10, true);
    layout->addWidget(temperature_title);
    layout->addSpacing(3);
    // The text reflects the temperature state at render time; later changes arrive through
    // render_system_temperatures.
    system_temperature_text = card_label(body, temperature_text(), app, "subtext", 9, false);
    system_temperature_text->setObjectName("system_temperature_text");
    system_temperature_text->setWordWrap(true);
    system_temperature_text->setMaximumWidth(TEMPERATURE_WRAP);
    system_temperature_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(system_temperature_text);
    layout->addSpacing(3);

    // Further graphics cards, two to a row, 5 px inside each side.
    const auto extra = sysinfo::extra_gpu_tiles(data);
    if (!extra.empty()) {
        auto* grid = tile_grid(2, 10);
        // 5 px inside each side, plus 3 px above and below the tiles on top of 2 and 4 px.
        grid->setContentsMargins(5, 2 + 3, 5, 4 + 3);
        for (std::size_t i = 0; i < extra.size(); ++i) {
            SystemTile* tile = make_tile(body, extra[i]);
            // Object names for these tiles count from 2.
            tile->setObjectName(QString("system_gpu_tile_%1").arg(i + 2));
            grid->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
            gpu_tiles.push_back(tile);
        }
        layout->addLayout(grid);
    }

    // Storage: one tile per disk, two to a row.
    layout->addSpacing(4);
    auto* storage_title = card_label(body, app.tq("system_storage"), app, "text", 10, true);
    layout->addWidget(storage_title);
    layout->addSpacing(2);
    auto* disks = tile_grid(2, 5);
    disks->setContentsMargins(0, 3, 0, 3);
    const auto disk_specs = sysinfo::disk_tiles(data, app.language());
    for (std::size_t i = 0; i < disk_specs.size(); ++i) {
        auto* tile = new DiskTile(body, colors, disk_specs[i]);
        // Disk tiles count from 1, two to a row, with 5 px between the columns.
        tile->setObjectName(QString("system_disk_tile_%1").arg(i + 1));
        disks->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
        disk_tiles.push_back(tile);
    }
    layout->addLayout(disks);

    // The export line.
    auto* export_row = new QHBoxLayout;
    export_row->setContentsMargins(0, 9, 0, 0);
    export_row->addStretch(1);
    export_button = new SoftButton(
        body, app.tq("export_system_info"), colors["accent"], [this] { export_system_info(); }, 178, 30, {}, &colors);
    export_button->setObjectName("system_export");
    export_row->addWidget(export_button);
    layout->addLayout(export_row);
    layout->addStretch(1);
}

QString SystemPage::temperature_text() const {
    const TemperatureLine& line = info.temperature_line;
    // The reading state, and anything this switch does not return for, ends with the "reading"
    // text.
    switch (line.state) {
        case TemperatureLine::State::readings: {
            QStringList parts;
            for (const sysinfo::TemperatureReading& r : line.readings) {
                // Each reading is joined into one line as "kind — sensor: value", and the readings
                // are separated by bullets.
                parts << qs(single_line(r.kind + " — " + r.sensor + ": " + r.value));
            }
            return parts.join(QString::fromUtf8("   •   "));
        }
        case TemperatureLine::State::no_sensor:
            return app.tq("system_temperatures_none");
        case TemperatureLine::State::timed_out:
            return app.tq("system_temperatures_timeout");
        case TemperatureLine::State::reading:
            break;
    }
    return app.tq("system_temperatures_reading");
}

void SystemPage::render_system_temperatures() {
    // Until a rendered body holds the label there is nothing to update.
    if (!system_temperature_text) return;
    system_temperature_text->setText(temperature_text());
}

void SystemPage::scroll_into_view(QWidget* widget) {
    if (!body_scroll || !widget) return;
    const int content = body_scroll->content_height();
    const int view = body_scroll->canvas->height();
    // Content that fits in the view has nothing to scroll, and a zero height would make the
    // divisions below meaningless.
    if (content <= view || content <= 0) return;
    const int top = widget->mapTo(body_scroll->inner, QPoint(0, 0)).y();
    const int bottom = top + widget->height();
    const int offset = body_scroll->view_offset();
    // With content 1000, view 400 and offset 200, a top at 100 moves to 100 / 1000 = 0.1. A bottom
    // at 700 moves to (700 - 400) / 1000 = 0.3.
    if (top < offset) {
        body_scroll->yview_moveto(static_cast<double>(top) / content);
    } else if (bottom > offset + view) {
        body_scroll->yview_moveto(static_cast<double>(bottom - view) / content);
    }
}

void SystemPage::export_system_info() {
    const AppServices& services = app.app_services();
    Dialogs* dialogs = services.dialogs;
    if (!info.system_info_data || sysinfo::is_error_map(*info.system_info_data)) {
        // A missing or failed map starts a new collection before the warning.
        info.refresh_system_info_async();
        // The collection runs in the background: the map is not there yet.
        if (!info.system_info_data || sysinfo::is_error_map(*info.system_info_data)) {
            if (dialogs) dialogs->warning(app.dialog_parent(), APP_NAME, app.tq("system_info_unavailable"));
            return;
        }
    }
    // The save dialog needs the dialog service, so without it the export stops here.
    if (!dialogs) return;
    // The map is copied, so the report is built from the data as it was when the export began.
    const Json data = *info.system_info_data;
    const sysinfo::LocalTime now = local_now();
    const std::filesystem::path folder =
        services.environment ? services.environment->desktop() : std::filesystem::path();
    const std::filesystem::path suggested = folder / path_from_utf8(sysinfo::default_report_file_name(data, now));
    const QString filter =
        app.tq("system_export_text_file") + " (*.txt);;" + app.tq("system_export_all_files") + " (*.*)";
    QString chosen =
        dialogs->save_file(app.dialog_parent(), app.tq("system_export_title"), qs(path_to_utf8(suggested)), filter);
    if (chosen.isEmpty()) return;
    std::filesystem::path target = path_from_utf8(chosen.toStdString());
    // The default extension, as the dialog of the other platforms adds it.
    if (!target.has_extension()) target += ".txt";

    sysinfo::ReportContext context;
    context.language = app.language();
    context.time = now;
    context.version = APP_VERSION;
    if (services.environment) context.architecture = services.environment->architecture();
    // The uptime is 0 when there is no source or it gives no value.
    if (services.system_info_source) context.uptime_ms = services.system_info_source->get_tick_count_ms().value_or(0);
    context.app_folder = path_to_utf8(services.resources.base_dir);
    context.config_file = path_to_utf8(app.settings().path());
    // Any exception from building or writing the report is shown with the target path and the
    // error text.
    try {
        sysinfo::write_system_info_report(target, sysinfo::build_system_info_report(data, context));
    } catch (const std::exception& error) {
        dialogs->error(
            app.dialog_parent(), APP_NAME,
            qs(format_text(app.t("system_export_failed"), {{"path", path_to_utf8(target)}, {"reason", error.what()}})));
    }
}

}  // namespace velmora::ui
