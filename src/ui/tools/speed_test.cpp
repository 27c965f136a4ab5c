/*
 * Builds the speed test window and connects a run on a worker thread to it. start() hands
 * run_speed_test to the host's worker. The worker pushes each SpeedUpdate, and then one final
 * SpeedTestResult unless the run ended by closing, into a shared SpeedTestChannel. An 80 ms timer
 * on the UI thread drains that channel in order into apply() and finish(). Both sides share the
 * channel's closed token: closing or destroying the window cancels it, the worker's run receives
 * it, later pushes are dropped and draining stops. finish() records each run in the history and
 * re-enables the start button.
 */
#include "ui/tools/speed_test.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "core/net/http_client.h"
#include "ui/base/app_services.h"
#include "ui/base/styles.h"
#include "ui/pages/page.h"
#include "ui/tools/speed_metric_card.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

// A fallback list of font families pasted as-is into style sheets; the quotes belong to the CSS
// value, so it is not usable as a single font name.
constexpr const char* FONTS = "\"Segoe UI\", \"Noto Sans\", \"DejaVu Sans\"";
// The progress bar's chunk colour, the same value as the download card's colour.
constexpr const char* BAR_COLOR = "#4299ff";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The label is styled only through its own style sheet, with a transparent background so the
// window's colour shows through; QColor::name() gives #rrggbb, so any alpha in the colour is
// dropped.
QLabel* label(QWidget* parent, const QString& text, const QColor& color, int points, bool bold) {
    auto* l = new QLabel(text, parent);
    // The two-argument arg() fills %1 and %2 together; each later single-argument arg() takes the
    // lowest marker left, %3 and then %4.
    l->setStyleSheet(QString("color: %1; font-family: %2; font-size: %3pt; font-weight: %4; background: transparent;")
                         .arg(color.name(), FONTS)
                         .arg(points)
                         .arg(bold ? "bold" : "normal"));
    return l;
}

// Keeps one decimal: 3.456 gives "Gigue : 3.5 ms". snprintf cuts the text to the 64-byte buffer
// rather than writing past it.
std::string jitter_note(double ms) {
    char text[64];
    std::snprintf(text, sizeof text, "Gigue : %.1f ms", ms);
    return text;
}

}  // namespace

// Any name other than exactly "light", including an empty or unknown one, gets the dark palette;
// the four colours fill background, surface, text and secondary in declaration order.
SpeedTestColors SpeedTestColors::of(const std::string& theme) {
    if (theme == "light") return {QColor("#f5f7fb"), QColor("#ffffff"), QColor("#172033"), QColor("#59687c")};
    return {QColor("#141820"), QColor("#202734"), QColor("#f3f6fc"), QColor("#a8b5c9")};
}

// Runs on the worker thread while take() runs on the UI thread, hence the mutex around items.
void SpeedTestChannel::push(Item item) {
    std::lock_guard<std::mutex> guard(lock);
    // Read under the lock: once the window has closed, nothing more goes in.
    if (closed.cancelled()) return;
    // Items keep the worker's order, and take() hands them back in that same order.
    items.push_back(std::move(item));
}

// Swaps the whole backlog out under the lock and leaves an empty vector behind, so the UI handles
// items without holding the lock and the worker can keep pushing meanwhile; with nothing waiting
// it returns an empty vector.
std::vector<SpeedTestChannel::Item> SpeedTestChannel::take() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Item> out;
    out.swap(items);
    return out;
}

// colors is read from setup_in before setup_in is moved; members initialise in declaration order
// (colors, channel, then setup), so this order is valid.
SpeedTestWindow::SpeedTestWindow(QWidget* parent, SpeedTestSetup setup_in)
    : QWidget(parent, Qt::Window),
      colors(SpeedTestColors::of(setup_in.theme)),
      channel(std::make_shared<SpeedTestChannel>()),
      setup(std::move(setup_in)) {
    // A missing clock or history is replaced here, so later code dereferences setup.clock and
    // setup.history without checks; a window given no history keeps its runs to itself.
    if (!setup.clock) setup.clock = std::make_shared<SystemSpeedClock>();
    if (!setup.history) setup.history = std::make_shared<SpeedHistory>();
    setObjectName("speed_test_window");
    // Closing deletes the window, so the destructor's cancel follows closeEvent's; the shared
    // channel lives on for as long as a worker still holds it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString("Velmora — ") + SPEED_TITLE);
    resize(800, 510);
    setMinimumSize(690, 470);
    setAttribute(Qt::WA_StyledBackground, true);
    // %2 (surface) serves the bar track, plain buttons and disabled buttons; %6 (accent) serves
    // hover, focus and the accent button. The accent strings go in as given, so they must be valid
    // style-sheet colours.
    setStyleSheet(QString("QWidget#speed_test_window { background-color: %1; }"
                          "QProgressBar { background-color: %2; border: none; }"
                          "QProgressBar::chunk { background-color: %3; }"
                          "QPushButton { font-family: %4; font-size: 9pt; padding: 7px 14px; border: none;"
                          " background-color: %2; color: %5; }"
                          "QPushButton:hover, QPushButton:focus { background-color: %6; color: #ffffff; }"
                          "QPushButton[vstyle=\"Accent.TButton\"] { font-weight: bold; padding: 7px 12px;"
                          " background-color: %6; color: #ffffff; }"
                          "QPushButton[vstyle=\"Accent.TButton\"]:hover { background-color: %7; }"
                          "QPushButton:disabled, QPushButton[vstyle=\"Accent.TButton\"]:disabled {"
                          " background-color: %2; color: %8; }"
                          "QToolTip { font-family: %4; font-size: 9pt; }")
                      .arg(colors.background.name(), colors.surface.name(), BAR_COLOR, FONTS, colors.text.name(),
                           setup.accent, setup.accent_hover, colors.secondary.name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 26);
    layout->setSpacing(0);
    layout->addWidget(label(this, SPEED_HEADING, colors.text, 22, true));
    layout->addSpacing(5);
    layout->addWidget(label(this, SPEED_SUBTITLE, colors.secondary, 10, false));
    layout->addSpacing(22);

    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    // Each card gets stretch 1, so the three split the row evenly, and each shows its empty
    // placeholder until a run reports a value.
    auto card = [&](const char* caption, const char* color, const char* value) {
        auto* c = new SpeedMetricCard(this, caption, QColor(color), colors.surface, colors.text, colors.secondary);
        c->set_value(value);
        cards->addWidget(c, 1);
        return c;
    };
    ping_card = card(SPEED_PING_CAPTION, "#a78bfa", SPEED_PING_EMPTY);
    download_card = card(SPEED_DOWNLOAD_CAPTION, "#4299ff", SPEED_RATE_EMPTY);
    upload_card = card(SPEED_UPLOAD_CAPTION, "#30cba0", SPEED_RATE_EMPTY);
    ping_card->setObjectName("speed_ping");
    download_card->setObjectName("speed_download");
    upload_card->setObjectName("speed_upload");
    layout->addLayout(cards);
    layout->addSpacing(24);

    progress = new QProgressBar(this);
    progress->setObjectName("speed_progress");
    // A range of 0–1000 lets apply() keep tenths of a percent: 42.35 becomes lround(423.5) = 424.
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setTextVisible(false);
    progress->setFixedHeight(5);
    layout->addWidget(progress);
    layout->addSpacing(15);

    status = label(this, SPEED_READY, colors.secondary, 10, false);
    status->setObjectName("speed_status");
    status->setWordWrap(true);
    status->setMaximumWidth(730);
    layout->addWidget(status);
    layout->addSpacing(15);
    QLabel* notice = label(this, SPEED_NOTICE, colors.secondary, 9, false);
    notice->setObjectName("speed_notice");
    layout->addWidget(notice);
    // The stretch takes any extra height, so the button row stays at the bottom when the window is
    // enlarged.
    layout->addStretch(1);
    layout->addSpacing(24);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    previous = label(this, SPEED_PREVIOUS_NONE, colors.secondary, 9, false);
    previous->setObjectName("speed_previous");
    row->addWidget(previous);
    row->addStretch(1);
    close_button = new QPushButton(SPEED_CLOSE, this);
    close_button->setObjectName("speed_close");
    start_button = new QPushButton(SPEED_START, this);
    start_button->setObjectName("speed_start");
    set_style(start_button, "Accent.TButton");
    // As the default button it is triggered by Enter; start() ignores it while a run is under way.
    start_button->setDefault(true);
    row->addWidget(close_button);
    row->addSpacing(10);
    row->addWidget(start_button);
    layout->addLayout(row);
    connect(start_button, &QPushButton::clicked, this, [this] { start(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    // Escape goes through close() and therefore closeEvent, so it cancels the run just as the
    // Close button does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    // Fills the footer from the history passed in, so a reopened window shows the last run before
    // any new test.
    show_previous(0);

    // Polls the channel on the UI thread, so the worker never touches widgets; the timer runs for
    // the window's whole life, not only during a run.
    queue_timer = new QTimer(this);
    queue_timer->setInterval(QUEUE_MS);
    connect(queue_timer, &QTimer::timeout, this, [this] { drain(); });
    queue_timer->start();
}

SpeedTestWindow::~SpeedTestWindow() {
    // A rebuild deletes the window without a close event: the run stops here too.
    channel->closed.cancel();
}

// Cancelling first drops anything pushed from now on, and stopping the timer ends drain(); the
// base handler accepts the close, after which WA_DeleteOnClose deletes the window.
void SpeedTestWindow::closeEvent(QCloseEvent* event) {
    channel->closed.cancel();
    queue_timer->stop();
    QWidget::closeEvent(event);
}

// skip counts back from the newest run: with three runs, skip 0 shows runs[2] and skip 1 shows
// runs[1]; with skip or fewer runs the placeholder is shown. The tooltip always covers the whole
// history.
void SpeedTestWindow::show_previous(std::size_t skip) {
    const auto& runs = setup.history->runs;
    if (runs.size() > skip) {
        previous->setText(q(previous_line(runs[runs.size() - 1 - skip].second)));
    } else {
        previous->setText(SPEED_PREVIOUS_NONE);
    }
    previous->setToolTip(q(history_tooltip(runs)));
}

// Refuses a second start and any start after closing. The worker lambda copies all it needs (the
// client pointer, hosts by value, shared pointers to the clock and the channel), so it never
// touches the window, which may be deleted mid-run.
void SpeedTestWindow::start() {
    if (running || channel->closed.cancelled()) return;
    running = true;
    start_button->setEnabled(false);
    apply(speed_start_update());
    ping_card->set_note(SPEED_ON_DEMAND);
    // The cards now show this run: the line names the last finished one.
    show_previous(0);

    // One error result serves both early failures; finish() records it in the history like any run
    // and re-enables the button.
    SpeedTestResult refused;
    refused.error = "aucun client HTTP";
    if (!setup.client || !setup.start_worker) {
        finish(refused);
        return;
    }
    net::HttpClient* client = setup.client;
    const net::WebServiceHosts hosts = setup.hosts;
    std::shared_ptr<SpeedClock> clock = setup.clock;
    std::shared_ptr<SpeedTestChannel> to_window = channel;
    // Capturing to_window by value keeps the channel alive until the job ends, even after the
    // window is gone.
    const bool started = setup.start_worker([client, hosts, clock, to_window] {
        // [&] captures the job's own to_window by reference, which is valid because the callback
        // runs only inside run_speed_test.
        SpeedTestResult result = run_speed_test(*client, *clock, hosts, to_window->closed, [&](const SpeedUpdate& u) {
            to_window->push({u, std::nullopt});
        });
        // A run ended by closing posts no final item; any other outcome becomes the last item in
        // the channel.
        if (result.outcome != SpeedTestResult::Outcome::closed) to_window->push({std::nullopt, std::move(result)});
    });
    // A false return means the job will not run; the same error path then resets the window.
    if (!started) {
        refused.error = "le programme se ferme";
        finish(refused);
    }
}

void SpeedTestWindow::apply(const SpeedUpdate& update) {
    // Only the fields an update carries are applied, so a partial update leaves the other widgets
    // as they are.
    if (update.progress) progress->setValue(static_cast<int>(std::lround(*update.progress * 10)));
    if (update.status) status->setText(q(*update.status));
    if (update.ping) ping_card->set_value(q(*update.ping));
    if (update.download) download_card->set_value(q(*update.download));
    if (update.upload) upload_card->set_value(q(*update.upload));
}

void SpeedTestWindow::finish(const SpeedTestResult& result) {
    // speed_finish supplies the final texts. The download card keeps what the last update set, and
    // the ping note changes to the jitter only when the result has one.
    const SpeedFinish f = speed_finish(result);
    if (f.upload) upload_card->set_value(q(*f.upload));
    status->setText(q(f.status));
    progress->setValue(static_cast<int>(std::lround(f.progress * 10)));
    if (result.jitter_ms) ping_card->set_note(q(jitter_note(*result.jitter_ms)));
    // The run is stored with the local time (for example "14:07") before the footer is refreshed,
    // which is why show_previous then skips one.
    setup.history->add(QTime::currentTime().toString("HH:mm").toStdString(), result);
    // The cards show this run; the line, the one before it.
    show_previous(1);
    // running is cleared only after the history is updated, so start() can run again.
    running = false;
    start_button->setEnabled(true);
}

// Handles everything queued since the last tick, in push order. Checking cancelled between items
// stops the batch once the window is closing, so nothing is applied after closeEvent and the rest
// of that batch is discarded.
void SpeedTestWindow::drain() {
    for (SpeedTestChannel::Item& item : channel->take()) {
        if (channel->closed.cancelled()) return;
        if (item.update) apply(*item.update);
        if (item.finish) finish(*item.finish);
    }
}

// start_worker captures host by reference, so the host must outlive every window opened here. A
// null history is replaced in the constructor, so runs are kept across windows only when the
// caller passes one.
SpeedTestWindow* open_speed_test(PageHost& host, std::shared_ptr<SpeedHistory> history) {
    const AppServices& services = host.app_services();
    SpeedTestSetup setup;
    setup.client = services.http_client;
    setup.hosts = services.web_hosts;
    setup.start_worker = [&host](std::function<void()> job) { return host.start_worker(std::move(job)); };
    setup.history = std::move(history);
    setup.theme = host.theme_name();
    setup.accent = host.color("accent");
    setup.accent_hover = host.color("accent_hover");
    // Parented to the host's dialog parent but made top-level by the Qt::Window flag, so Qt
    // deletes it with that parent.
    auto* window = new SpeedTestWindow(host.dialog_parent(), std::move(setup));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace velmora::ui
