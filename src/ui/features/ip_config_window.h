#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/cancel.h"
#include "core/network/ip_config.h"
#include "ui/base/worker_threads.h"

class QLabel;
class QWidget;

namespace velmora::ui {

class PageHost;
class PublicLocation;
class ScrollFrame;

// The IP configuration window, one at a time, owned by the main window: a card
// per adapter with a copy button per value, the public IP on the first card,
// copy-all and export of the text sheet. A reading runs on a worker; a refresh
// asked while one runs is queued (one at most) and the older result is dropped,
// so the window always shows the latest reading. Each public location result
// redraws the cards with the stored adapters.
class IpConfigWindow : public QObject {
    Q_OBJECT
public:
    IpConfigWindow(PageHost& host, PublicLocation& location);
    ~IpConfigWindow() override;

    // Opens the window, or brings the open one forward and reads again.
    void open_ip_config_window();
    // Reads the configuration again in the background (nothing when closed).
    void refresh_ip_configuration();
    // Draws the cards, or the error; nothing once the window is gone.
    void render_ip_configuration(const std::vector<network::AdapterRecord>& adapters, const std::string& error = {});
    std::string format_ip_configuration_text() const;
    void copy_ip_value(const QString& value);
    void copy_ip_configuration();
    void export_ip_configuration();

    QPointer<QWidget> ip_config_window;
    QPointer<ScrollFrame> ip_config_scroll;
    QPointer<QLabel> status_label;
    QString ip_config_status;
    std::vector<network::AdapterRecord> ip_config_data;
    bool reading = false, refresh_queued = false;
    // Readings started (tests and measurements).
    int readings_started = 0;
    // The local time of the sheet and the export's file name; tests fix it.
    std::function<sysinfo::LocalTime()> clock;

private:
    void set_status(const QString& text);
    void clear_content();
    void show_centred(const QString& text);
    void start_reading();
    void reading_done(std::optional<Result<std::vector<network::AdapterRecord>>> result);

    PageHost& host;
    PublicLocation& location;
    CancelToken cancel = CancelToken::make();
    // Posts from workers are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Last: joined before the rest goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
