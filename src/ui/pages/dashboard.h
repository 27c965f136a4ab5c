#pragma once

#include <QFrame>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/draw/shapes.h"
#include "core/metrics/system_metrics.h"
#include "core/processes/process_view.h"
#include "ui/pages/page.h"
#include "ui/widgets/canvas.h"

namespace velmora::metrics {
class InternetSwitch;
}

namespace velmora::ui {

class ProcessFeed;
class PublicLocation;
class ShutdownPanel;
class SystemInformation;

// The home page: five live metric cards, the Internet card, quick information
// and the most active processes. Its state outlives page rebuilds; the widgets
// are made again by every build.
class Dashboard : public Page {
public:
    Dashboard(PageHost& host, ProcessFeed& feed, metrics::InternetSwitch& internet, PublicLocation& location,
              SystemInformation& info);
    ~Dashboard() override;
    Dashboard(const Dashboard&) = delete;
    Dashboard& operator=(const Dashboard&) = delete;

    // Fills the home page frame; takes the quick system snapshot again.
    void build(QFrame* page) override;
    // While shown: the metric and Internet cards every tick, the quick
    // information card on ticks 1, 11, 21 …
    void on_tick(int phase, bool shown) override;
    // Final once the adapters' first detection has been applied.
    bool settled() const override;

    void draw_dashboard_metric(const std::string& key);
    void draw_dashboard_metrics();
    void draw_dashboard_quick_info();
    void draw_network_card();
    void draw_top_processes();
    void update_top_processes(const std::vector<processes::ListedProcess>& rows);

    void handle_network_card_click(QPointF point);
    void handle_network_card_motion(QPointF point);
    void handle_network_card_leave();
    // Redraws the Internet card while the home page shows, then reschedules itself.
    void _animate_network();

    struct MetricCard {
        QPointer<Canvas> canvas;
        QString label;
        std::string color;
    };
    std::map<std::string, MetricCard> dashboard_metric_cards;
    std::map<std::string, double> dashboard_animated_values;
    Json dashboard_info_data = Json::object();
    std::vector<processes::ListedProcess> top_process_rows;
    std::optional<std::string> network_hover, network_pressed;
    std::optional<Bounds> network_toggle_bounds;
    QPointer<Canvas> network_canvas, quick_canvas, top_canvas;
    // The scheduled-shutdown card of the right column.
    std::unique_ptr<ShutdownPanel> shutdown;

    // Where the live figures come from (the window's metrics by default) and the
    // monotonic clock of the comet; tests replace them.
    std::function<metrics::MetricsSnapshot()> read_metrics;
    std::function<double()> monotonic_seconds;
    // How often each card kind was drawn (for tests and measurements).
    int metric_draws = 0, quick_info_draws = 0, network_draws = 0;

private:
    double metric_target(const std::string& key, const metrics::MetricsSnapshot& m) const;
    void draw_metric(const std::string& key, const metrics::MetricsSnapshot& m);
    std::string color(const char* key) const;

    PageHost& app;
    metrics::InternetSwitch& internet;
    PublicLocation& location;
    SystemInformation& info;
    // Posts and feed signals are dropped once this is gone.
    std::unique_ptr<QObject> guard;
};

}  // namespace velmora::ui
