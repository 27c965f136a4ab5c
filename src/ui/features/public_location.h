#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/app/config.h"
#include "core/metrics/public_location.h"
#include "core/net/cancel_token.h"
#include "ui/base/worker_threads.h"

namespace velmora::ui {

class PageHost;

// The public address and its location line, shown by the home page's quick
// information card and read by the IP configuration window; kept across
// rebuilds. A fetch runs on a worker; its result waits in a locked slot that
// the UI thread looks at every 120 ms. Listeners (the quick card, the IP
// configuration window) connect to location_updated().
class PublicLocation : public QObject {
    Q_OBJECT
public:
    explicit PublicLocation(PageHost& host);
    // Cancels a running fetch (its requests end within a few hundred ms) and waits for it.
    ~PublicLocation() override;

    // Back to the waiting line in the current language (start, language switch).
    void show_waiting();
    // Starts a fetch on a worker unless one runs (the call is then dropped) or
    // there is no HTTP client. `force` skips the cache.
    void refresh_public_location_async(bool force = false);
    // The UI thread's side: takes the worker's result when it is there (else
    // looks again 120 ms later), shows it in the current language and tells
    // the listeners.
    void apply_public_location_result();

    QString geo_text;
    std::string public_ip;
    Json public_location_cache = Json::object();
    bool public_location_loading = false;
    // Fetches started (for tests and measurements).
    int fetches_started = 0;

signals:
    // A result was shown (success or not).
    void location_updated();

private:
    PageHost& host;
    net::CancelToken cancel = net::CancelToken::make();
    std::mutex slot_lock;
    std::optional<metrics::PublicLocationFetch> public_location_result;  // guarded by slot_lock
    // Posts are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Last member: its end joins the worker before the state it uses goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
