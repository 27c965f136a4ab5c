/*
 * Fetches the public IP and its location line on a worker, one fetch at a time. The worker writes
 * its result into a mutex-guarded slot and may persist a refreshed cache through the settings
 * store. The UI thread polls that slot every 120 ms until a result appears, then applies the
 * cache, the IP and the text and emits location_updated.
 */
#include "ui/features/public_location.h"

#include <QTimer>

#include <chrono>

#include "core/net/http_client.h"
#include "ui/base/app_services.h"
#include "ui/pages/page.h"

namespace velmora::ui {

namespace {
constexpr int POLL_MS = 120;

double seconds_since_epoch() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

PublicLocation::PublicLocation(PageHost& host_in) : host(host_in), guard(std::make_unique<QObject>()) {
    // The persisted cache is read once here; later fetches replace the in-memory copy from their
    // own results.
    public_location_cache = config_object(host.settings().snapshot(), "public_location_cache");
    show_waiting();
}

PublicLocation::~PublicLocation() {
    // The members go in reverse order: the worker is joined first, and it
    // returns soon because its requests see the cancel.
    cancel.cancel();
}

void PublicLocation::show_waiting() {
    geo_text = host.tq("public_ip_wait");
}

void PublicLocation::refresh_public_location_async(bool force) {
    const AppServices& services = host.app_services();
    if (public_location_loading || !services.http_client) return;
    net::HttpClient* client = services.http_client;
    const net::WebServiceHosts hosts = services.web_hosts;
    // The worker gets a copy, so it never reads the member that the UI thread rewrites when
    // applying.
    const Json cache = public_location_cache;
    ConfigStore& settings = host.settings();
    {
        std::lock_guard<std::mutex> lock(slot_lock);
        // The slot is emptied before the start so the polling never picks up a result left by an
        // earlier fetch.
        public_location_result.reset();
    }
    const bool started = workers.start([this, client, hosts, cache, force, &settings] {
        metrics::PublicLocationFetch out =
            metrics::fetch_public_location_data(*client, hosts, cache, force, seconds_since_epoch(), cancel);
        if (out.cache) {
            try {
                settings.update([&](Json& config) { config["public_location_cache"] = *out.cache; });
            } catch (...) {
                // The result and the in-memory cache stand; the file catches up at the next save.
            }
        }
        std::lock_guard<std::mutex> lock(slot_lock);
        public_location_result = std::move(out);
    });
    if (!started) return;
    public_location_loading = true;
    ++fetches_started;
    // Polling starts only if the worker really started; otherwise loading stays false and a later
    // call can try again.
    QTimer::singleShot(POLL_MS, guard.get(), [this] { apply_public_location_result(); });
}

void PublicLocation::apply_public_location_result() {
    std::optional<metrics::PublicLocationFetch> out;
    {
        std::lock_guard<std::mutex> lock(slot_lock);
        out.swap(public_location_result);
    }
    if (!out) {
        QTimer::singleShot(POLL_MS, guard.get(), [this] { apply_public_location_result(); });
        return;
    }
    public_location_loading = false;
    if (out->cache) public_location_cache = *out->cache;
    const Json& result = out->result;
    const auto ok = result.find("ok");
    const auto ip = result.find("ip");
    // public_ip changes only when the result has ok set to true and a string ip. A failed fetch
    // keeps the last known address, while geo_text is still rewritten.
    if (ok != result.end() && ok->is_boolean() && ok->get<bool>() && ip != result.end() && ip->is_string())
        public_ip = ip->get<std::string>();
    geo_text = QString::fromStdString(metrics::public_location_line(result, host.language()));
    emit location_updated();
}

}  // namespace velmora::ui
