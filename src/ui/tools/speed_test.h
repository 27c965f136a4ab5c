#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/net/web_services.h"
#include "core/tools/speed_test.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace velmora::net {
class HttpClient;
}

namespace velmora::ui {

class PageHost;
class SpeedMetricCard;

// The window's colours, from the main window's theme when it opens.
struct SpeedTestColors {
    QColor background, surface, text, secondary;
    static SpeedTestColors of(const std::string& theme);  // "light", else dark
};

// What the worker hands to the window: updates and, last, the finish. The
// closed flag is the cancel token of the run: once set, nothing more is queued.
struct SpeedTestChannel {
    struct Item {
        std::optional<tools::SpeedUpdate> update;
        std::optional<tools::SpeedTestResult> finish;
    };
    CancelToken closed = CancelToken::make();
    void push(Item item);
    std::vector<Item> take();

private:
    std::mutex lock;
    std::vector<Item> items;  // guarded by lock
};

// What a window needs from outside.
struct SpeedTestSetup {
    net::HttpClient* client = nullptr;
    net::WebServiceHosts hosts;
    // Runs a job on a thread that outlives the window (the main window's).
    std::function<bool(std::function<void()>)> start_worker;
    std::shared_ptr<tools::SpeedClock> clock;
    std::shared_ptr<tools::SpeedHistory> history;
    std::string theme = "dark";
    QString accent = "#3b82f6", accent_hover = "#2563eb";
};

// The speed test window: three metric cards, a bar, a status line, a notice,
// the previous run and the buttons. Nothing is measured until "Démarrer le
// test"; the run goes on a worker whose updates the window takes from its
// queue every 80 ms. Closing the window ends the transfer under way.
class SpeedTestWindow : public QWidget {
    Q_OBJECT
public:
    SpeedTestWindow(QWidget* parent, SpeedTestSetup setup);
    ~SpeedTestWindow() override;

    // "Démarrer le test": ignored while a run is under way.
    void start();
    // The UI side of the run's updates and end (run from the queue).
    void apply(const tools::SpeedUpdate& update);
    void finish(const tools::SpeedTestResult& result);
    // Runs every item waiting, in order.
    void drain();

    SpeedMetricCard* ping_card = nullptr;
    SpeedMetricCard* download_card = nullptr;
    SpeedMetricCard* upload_card = nullptr;
    QProgressBar* progress = nullptr;  // 0–1000: tenths of a percent
    QLabel* status = nullptr;
    QLabel* previous = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* close_button = nullptr;
    bool running = false;
    const SpeedTestColors colors;
    std::shared_ptr<SpeedTestChannel> channel;

    static constexpr int QUEUE_MS = 80;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void show_previous(std::size_t skip);

    SpeedTestSetup setup;
    QTimer* queue_timer = nullptr;
};

// Opens the window over the host's window (a rebuild closes it) with the
// host's theme, HTTP client, hosts and worker threads; the runs' history
// lives in `history` (kept by the caller across windows). Sends nothing.
SpeedTestWindow* open_speed_test(PageHost& host, std::shared_ptr<tools::SpeedHistory> history = nullptr);

}  // namespace velmora::ui
