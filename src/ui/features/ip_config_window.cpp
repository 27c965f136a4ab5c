/*
 * Builds and runs a separate window that lists the network configuration of each adapter, with
 * copy and export actions. Opening the window builds a header with a status label, a scroll frame
 * for the cards and three footer buttons, then asks for a reading. The reading runs on a worker
 * thread through the app services' ip_config_source and is posted back to the UI thread, where
 * reading_done hands it to render_ip_configuration. That call rebuilds the cards and keeps the
 * adapters in ip_config_data, which the copy and export actions and the rerender on a
 * public-location update then use. The reading and refresh_queued flags keep at most one reading
 * running and fold extra clicks into one more.
 */
#include "ui/features/ip_config_window.h"

#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/launcher.h"
#include "core/app/palette.h"
#include "core/app/platform.h"
#include "core/app/shell_open.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/features/public_location.h"
#include "ui/pages/page.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

using network::AdapterRecord;

namespace {

// WIDTH and HEIGHT are the opening size and are also used to centre the window over the main
// window; the minimums stop the two-column cards from being squeezed.
constexpr int WIDTH = 960, HEIGHT = 600, MIN_WIDTH = 760, MIN_HEIGHT = 480;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Used as the window's clock, so the copied text and the export file name carry the time of the
// copy or export, not the time of the reading.
sysinfo::LocalTime local_now() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(),  now.date().day(),
            now.time().hour(), now.time().minute(), now.time().second()};
}

QLabel* text_label(QWidget* parent, const QString& text, const QString& bg, const QString& fg, int points, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(label_style_sheet(bg, fg, points, bold));
    return label;
}

// A 4 px colour marker at the left of a box.
QFrame* marker(QWidget* parent, const char* color, int height = 0) {
    auto* bar = new QFrame(parent);
    bar->setFixedWidth(4);
    // A height of zero leaves the bar's height to the layout it sits in.
    if (height) bar->setFixedHeight(height);
    bar->setStyleSheet(QString("background-color: %1; border: none;").arg(color));
    return bar;
}

// Pairs a translation key for a field's caption with the colour of its marker bar.
struct Field {
    const char* label_key;
    const char* color;
};
// The order must match the values array in render_ip_configuration (IPv4, IPv6, gateway, DNS,
// DHCP, MAC), because one index k walks both, and that loop reads exactly six entries.
constexpr Field FIELDS[] = {
    {"ip_ipv4", "#3b82f6"}, {"ip_ipv6", "#8b5cf6"}, {"ip_gateway", "#f59e0b"},
    {"ip_dns", "#22d3ee"},  {"ip_dhcp", "#22c55e"}, {"ip_mac", "#64748b"},
};

}  // namespace

IpConfigWindow::IpConfigWindow(PageHost& host_in, PublicLocation& location_in)
    : clock(local_now), host(host_in), location(location_in), guard(std::make_unique<QObject>()) {
    // A new public IP shows on the first card at once.
    connect(&location, &PublicLocation::location_updated, this, [this] {
        // An error or a reading with no adapters leaves ip_config_data empty, so those screens are
        // not redrawn here; a filled list is rebuilt so the first card picks up the new public IP.
        if (ip_config_window && ip_config_scroll && !ip_config_data.empty()) render_ip_configuration(ip_config_data);
    });
}

IpConfigWindow::~IpConfigWindow() {
    // Cancelling first lets a running collection stop early, and joining the workers makes sure no
    // worker thread is still running when the members are destroyed.
    cancel.cancel();
    workers.join_all();
    // If the user already closed the window, WA_DeleteOnClose has deleted it and the guarded
    // pointer reads null, so this delete does nothing.
    delete ip_config_window.data();
}

void IpConfigWindow::set_status(const QString& text) {
    // The text is kept even when no label exists yet, so the latest status is not lost.
    ip_config_status = text;
    if (status_label) status_label->setText(text);
}

void IpConfigWindow::open_ip_config_window() {
    // A second open does not build another window; it brings the existing one forward and starts a
    // fresh reading.
    if (ip_config_window) {
        if (ip_config_window->isMinimized()) ip_config_window->showNormal();
        ip_config_window->raise();
        ip_config_window->activateWindow();
        ip_config_window->setFocus(Qt::ActiveWindowFocusReason);
        refresh_ip_configuration();
        return;
    }
    const Colors& colors = host.colors();
    QWidget* main = host.dialog_parent();
    auto* window = new QWidget(main, Qt::Window);
    window->setObjectName("ip_config_window");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_StyledBackground, true);
    window->setWindowTitle(QString::fromUtf8(APP_NAME) + " - " + host.tq("ip_window_title"));
    if (main) window->setWindowIcon(main->windowIcon());
    window->setStyleSheet(build_style_sheet(colors) +
                          QString("QWidget#ip_config_window { background-color: %1; }").arg(host.color("bg")));
    window->setMinimumSize(MIN_WIDTH, MIN_HEIGHT);
    window->resize(WIDTH, HEIGHT);
    if (main) {
        const QRect frame = main->geometry();
        // Centres over the main window and clamps at 0. Example: a main window at x = 100 and 1200
        // wide gives 100 + (1200 − 960) / 2 = 220.
        window->move(std::max(0, frame.x() + (frame.width() - WIDTH) / 2),
                     std::max(0, frame.y() + (frame.height() - HEIGHT) / 2));
    }

    auto* root = new QVBoxLayout(window);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(0);
    const QString bg = host.color("bg");
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text_label(window, host.tq("ip_window_title"), bg, host.color("text"), 18, true));
    titles->addWidget(text_label(window, host.tq("ip_window_subtitle"), bg, host.color("muted"), 9, false));
    header->addLayout(titles, 1);
    QLabel* status = text_label(window, host.tq("ip_loading"), bg, host.color("accent"), 9, true);
    status->setObjectName("ip_config_status");
    header->addWidget(status, 0, Qt::AlignTop);
    root->addLayout(header);
    root->addSpacing(12);

    // Each render empties and refills this frame's inner layout; the header and footer stay as
    // they are.
    auto* scroll = new ScrollFrame(window, colors, "Card.TFrame");
    scroll->setObjectName("ip_config_scroll");
    root->addWidget(scroll, 1);
    root->addSpacing(12);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(7);
    footer->addStretch(1);
    // The window background is passed to each footer button as its bg argument.
    const std::string bg_key = colors["bg"];
    auto* refresh = new SoftButton(
        window, host.tq("refresh"), colors["accent"], [this] { refresh_ip_configuration(); }, 112, 30, bg_key);
    refresh->setObjectName("ip_config_refresh");
    auto* copy = new SoftButton(
        window, host.tq("ip_copy"), "#64748b", [this] { copy_ip_configuration(); }, 154, 30, bg_key);
    copy->setObjectName("ip_config_copy");
    auto* save = new SoftButton(
        window, host.tq("ip_export"), colors["good"], [this] { export_ip_configuration(); }, 128, 30, bg_key);
    save->setObjectName("ip_config_export");
    footer->addWidget(refresh);
    footer->addWidget(copy);
    footer->addWidget(save);
    root->addLayout(footer);

    // The pointers are stored only once everything is built; refresh_ip_configuration returns at
    // once while they are null, so it must come after these lines.
    ip_config_window = window;
    ip_config_scroll = scroll;
    status_label = status;
    // Clears the list kept from any earlier window, so a location update cannot redraw old cards
    // before the new reading arrives.
    ip_config_data.clear();
    window->show();
    window->raise();
    window->activateWindow();
    refresh_ip_configuration();
}

void IpConfigWindow::clear_content() {
    if (!ip_config_scroll) return;
    QLayout* layout = ip_config_scroll->inner_layout();
    // takeAt(0) until it returns null empties the layout; spacer and stretch items have no widget,
    // so deleting their widget() deletes nothing.
    while (QLayoutItem* item = layout->takeAt(0)) {
        // Nothing inside runs this (the buttons that rerender sit outside the frame).
        delete item->widget();
        delete item;
    }
}

void IpConfigWindow::show_centred(const QString& text) {
    // Expects ip_config_scroll to be set; every caller checks it first.
    auto* label = text_label(ip_config_scroll->inner, text, host.color("card"), host.color("text"), 10, true);
    label->setObjectName("ip_config_message");
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(0, 50, 0, 50);
    ip_config_scroll->inner_layout()->addWidget(label);
}

void IpConfigWindow::refresh_ip_configuration() {
    if (!ip_config_window || !ip_config_scroll) return;
    set_status(host.tq("ip_loading"));
    location.refresh_public_location_async(true);
    // The loading message replaces the cards on every click, even when the click is only queued
    // below.
    clear_content();
    show_centred(host.tq("ip_loading"));
    // One reading runs at a time; a click meanwhile asks for one more, whose
    // result replaces the older one.
    if (reading) {
        // Example: a click while a reading runs sets this flag; when that reading finishes,
        // reading_done starts another reading and drops the older result.
        refresh_queued = true;
        return;
    }
    start_reading();
}

void IpConfigWindow::start_reading() {
    network::IpConfigSource* source = host.app_services().ip_config_source;
    if (!source) {
        // With no source there is no thread, and the error screen is shown at once.
        render_ip_configuration(
            {}, host.fr_en("Aucune source de configuration réseau.", "No network configuration source."));
        return;
    }
    reading = true;
    refresh_queued = false;
    ++readings_started;
    const std::string lang = host.language();
    // The token and the guarded receiver are copied into the task, so the worker does not read
    // them from this object.
    const CancelToken token = cancel;
    const QPointer<QObject> receiver(guard.get());
    const bool started = workers.start([this, source, lang, token, receiver] {
        std::optional<Result<std::vector<AdapterRecord>>> result;
        try {
            result = source->collect_ip_configuration(lang, token);
        } catch (const LaunchCancelled&) {
            // Nothing is posted in this case, so reading stays set.
            return;  // the program is closing
        } catch (const std::exception& e) {
            // Any other exception becomes an os_error result, so the window shows its text instead
            // of staying on the loading message.
            result = Result<std::vector<AdapterRecord>>(Error{ErrorKind::os_error, e.what()});
        }
        // The result is posted with no delay to the guard object and handled on the UI thread; the
        // task touches this object only inside that posted call.
        safe_after(0, receiver, [this, result = std::move(result)] { reading_done(result); });
    });
    // If the worker could not start, the flag is cleared so a later refresh can try again; the
    // loading message stays until then.
    if (!started) reading = false;
}

void IpConfigWindow::reading_done(std::optional<Result<std::vector<AdapterRecord>>> result) {
    reading = false;
    // If the window has been closed meanwhile, the queued click is dropped and the result goes on
    // to rendering, which then returns early because the window pointer is null.
    if (refresh_queued && ip_config_window) {
        start_reading();  // this result is older than the last click
        return;
    }
    refresh_queued = false;
    // An empty optional renders nothing and leaves the screen as it is.
    if (!result) return;
    if (*result) {
        render_ip_configuration(**result);
    } else {
        const std::string& text = result->error().text;
        // An error with empty text still gets a fixed message, so the error screen is never blank.
        render_ip_configuration({}, text.empty() ? "PowerShell error" : text);
    }
}

// Rebuilds the whole content. An error stores an empty adapter list and shows only the error text;
// a successful reading shows one card per adapter.
void IpConfigWindow::render_ip_configuration(const std::vector<AdapterRecord>& adapters, const std::string& error) {
    if (!ip_config_window || !ip_config_scroll) return;
    clear_content();
    ip_config_data = adapters;
    QVBoxLayout* layout = ip_config_scroll->inner_layout();
    QWidget* inner = ip_config_scroll->inner;
    const QString card = host.color("card"), soft = host.color("card_soft");
    if (!error.empty()) {
        set_status(host.fr_en("Erreur", "Error"));
        auto* label = text_label(inner, q(error), card, host.color("text"), 9, false);
        label->setObjectName("ip_config_error");
        label->setWordWrap(true);
        // Caps the error text at 796 px, so long messages wrap instead of widening the window.
        label->setMaximumWidth(760 + 36);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(18, 30, 18, 30);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
        return;
    }
    set_status(q(network::ip_adapter_count_text(adapters.size(), host.language())));
    if (adapters.empty()) {
        show_centred(host.tq("ip_no_adapter"));
        return;
    }
    const Colors& colors = host.colors();
    const std::string soft_key = colors["card_soft"];
    const QString copy_text = host.fr_en("Copier", "Copy");
    // copy_text and soft_key are captured by reference and used only while this render runs; each
    // button's command keeps its own copy of the value, so it still works after render returns.
    auto copy_button = [&](QWidget* parent, const QString& value) {
        auto* button = new SoftButton(
            parent, copy_text, "#475569", [this, value] { copy_ip_value(value); }, 62, 25, soft_key);
        button->setObjectName("ip_config_copy_value");
        button->setProperty("copies", value);
        return button;
    };
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(0);
    // Read once per render; the public IP shows only on the first adapter's card, and only when it
    // is known.
    const std::string public_ip = location.public_ip;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const AdapterRecord& adapter = adapters[i];
        // 10 px above the first card and 4 px between cards, plus the 6 px added after each card.
        layout->addSpacing(i == 0 ? 10 : 4);
        auto* box = new QFrame(inner);
        box->setObjectName("ip_config_card");
        set_style(box, "SoftCard.TFrame");
        box->setAttribute(Qt::WA_StyledBackground, true);
        auto* grid = new QGridLayout(box);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(0);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        grid->addWidget(
            text_label(box, host.tq("ip_adapter") + " " + QString::number(i + 1), soft, host.color("text"), 11, true),
            0, 0, 1, 2);
        QLabel* description = text_label(box, q(adapter.description), soft, host.color("subtext"), 9, true);
        description->setObjectName("ip_config_description");
        description->setContentsMargins(0, 2, 0, 10);
        grid->addWidget(description, 1, 0, 1, 2);
        int row = 2;
        if (i == 0 && !public_ip.empty()) {
            auto* ip_box = new QFrame(box);
            ip_box->setObjectName("ip_config_public_ip");
            // The same colour as the card and the labels on it.
            set_style(ip_box, "SoftCard.TFrame");
            ip_box->setAttribute(Qt::WA_StyledBackground, true);
            auto* line = new QHBoxLayout(ip_box);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(0);
            line->addWidget(marker(ip_box, "#0ea5e9"));
            auto* column = new QVBoxLayout;
            column->setContentsMargins(10, 5, 10, 5);
            column->addWidget(text_label(ip_box, host.tq("public_ip"), soft, host.color("muted"), 8, true));
            auto* value_line = new QHBoxLayout;
            value_line->setSpacing(12);
            QLabel* value = text_label(ip_box, q(public_ip), soft, host.color("text"), 9, true);
            value->setObjectName("ip_config_public_ip_value");
            value_line->addWidget(value);
            value_line->addWidget(copy_button(ip_box, q(public_ip)));
            value_line->addStretch(1);
            column->addLayout(value_line);
            line->addLayout(column, 1);
            // row++ moves the six fields down one row when the public-IP box is present, so they
            // start at row 3 instead of row 2.
            grid->addWidget(ip_box, row++, 0, 1, 2);
        }
        const std::string values[] = {
            network::ip_box_list(adapter.ipv4),
            network::ip_box_list(adapter.ipv6),
            network::ip_box_list(adapter.gateway),
            network::ip_box_list(adapter.dns),
            host.t(adapter.dhcp ? "ip_enabled" : "ip_disabled"),
            adapter.mac.empty() ? "-" : adapter.mac,
        };
        for (int k = 0; k < 6; ++k) {
            auto* field = new QFrame(box);
            field->setObjectName("ip_config_field");
            set_style(field, "SoftCard.TFrame");
            field->setAttribute(Qt::WA_StyledBackground, true);
            field->setProperty("field", FIELDS[k].label_key);
            auto* line = new QHBoxLayout(field);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(0);
            line->addWidget(marker(field, FIELDS[k].color, 44), 0, Qt::AlignVCenter);
            auto* column = new QVBoxLayout;
            column->setContentsMargins(10, 5, 10, 5);
            column->setSpacing(1);
            column->addWidget(text_label(field, host.tq(FIELDS[k].label_key), soft, host.color("muted"), 8, true));
            QLabel* value = text_label(field, q(values[k]), soft, host.color("text"), 9, true);
            value->setObjectName("ip_config_value");
            value->setWordWrap(true);
            value->setMaximumWidth(360);
            value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            column->addWidget(value);
            line->addLayout(column, 1);
            line->addSpacing(6);
            line->addWidget(copy_button(field, q(values[k])), 0, Qt::AlignVCenter);
            // Lays the fields out two per row. Example with row = 2: k = 0 (IPv4) goes to row 2,
            // column 0; k = 1 (IPv6) to row 2, column 1; k = 4 (DHCP) to row 4, column 0; k = 5
            // (MAC) to row 4, column 1.
            grid->addWidget(field, row + k / 2, k % 2);
        }
        layout->addWidget(box);
        layout->addSpacing(6);
    }
    // The final stretch keeps the cards at the top when they don't fill the frame.
    layout->addStretch(1);
}

std::string IpConfigWindow::format_ip_configuration_text() const {
    // Formats the last rendered list, which is empty after an error or before the first result
    // arrives.
    return network::format_ip_configuration_text(ip_config_data, clock(), host.language());
}

void IpConfigWindow::copy_ip_value(const QString& value) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(value);
    // The status still says the value was copied when no clipboard is available.
    set_status(host.fr_en("Valeur copiée", "Value copied"));
}

void IpConfigWindow::copy_ip_configuration() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(q(format_ip_configuration_text()));
    set_status(host.tq("ip_copied"));
}

void IpConfigWindow::export_ip_configuration() {
    Dialogs* dialogs = host.app_services().dialogs;
    // Without a dialogs service, or when the save dialog is cancelled, nothing is written and
    // nothing is shown.
    if (!dialogs) return;
    const QString title = host.tq("ip_export_title");
    const QString path = dialogs->save_file(ip_config_window, title, q(network::ip_config_file_name(clock())),
                                            "Text (*.txt);;All files (*.*)", ".txt");
    if (path.isEmpty()) return;
    const ShellOpen* shell = host.app_services().shell_open;
    // Windows line endings are used only when a shell service is present and reports Windows;
    // otherwise the file is written with plain newlines.
    const bool crlf = shell && shell->is_windows();
    try {
        // Written whole to a temporary file, then renamed over the old one.
        write_file_atomic(path_from_utf8(path.toStdString()),
                          network::ip_config_file_bytes(format_ip_configuration_text(), crlf));
    } catch (const std::exception& e) {
        // On failure the error dialog shows the exception text and the status line is left
        // unchanged.
        dialogs->error(ip_config_window, title,
                       host.fr_en("Impossible d’écrire le fichier :\n", "Could not write the file:\n") +
                           QString::fromUtf8(e.what()));
        return;
    }
    // Reached only after the write has finished without throwing.
    set_status(host.tq("ip_export_saved"));
}

}  // namespace velmora::ui
