#pragma once

// The speed test: the latency of a web request, then the download and upload
// rates, each timed from the program over plain HTTPS requests of a known size.
// The run is a function of its client, its clock and its cancel token, so that
// it runs without a window and without a network; the window (ui/tools/
// speed_test.*) queues its updates and shows them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/cancel.h"

namespace velmora::net {
class HttpClient;
enum class HttpError;
struct WebServiceHosts;
}  // namespace velmora::net

namespace velmora::tools {

inline constexpr const char* SPEED_TITLE = "Test Internet";
inline constexpr const char* SPEED_HEADING = "Test de connexion";
inline constexpr const char* SPEED_SUBTITLE = "Latence · Téléchargement · Envoi";
inline constexpr const char* SPEED_PING_CAPTION = "LATENCE HTTP";
inline constexpr const char* SPEED_DOWNLOAD_CAPTION = "TÉLÉCHARGEMENT";
inline constexpr const char* SPEED_UPLOAD_CAPTION = "ENVOI";
inline constexpr const char* SPEED_ON_DEMAND = "Mesure à la demande";
inline constexpr const char* SPEED_PING_EMPTY = "— ms";
inline constexpr const char* SPEED_RATE_EMPTY = "— Mbit/s";
inline constexpr const char* SPEED_UNAVAILABLE = "Indisponible";
inline constexpr const char* SPEED_READY = "Prêt. Aucun test ne démarre automatiquement.";
inline constexpr const char* SPEED_SEARCHING = "Recherche du serveur de mesure le plus fiable…";
inline constexpr const char* SPEED_NOTICE =
    "Mesures HTTP indicatives, pas un débit maximal garanti.\n"
    "Le test utilise une petite quantité de données et des serveurs externes.";
inline constexpr const char* SPEED_START = "Démarrer le test";
inline constexpr const char* SPEED_CLOSE = "Fermer";
inline constexpr const char* SPEED_CLOSED = "Test fermé";
inline constexpr const char* SPEED_PREVIOUS_NONE = "Précédent : aucun test";

// The sizes of the samples, in bytes.
inline constexpr std::uint64_t DOWNLOAD_SMALL = 1000000;
inline constexpr std::uint64_t DOWNLOAD_LARGE = 5000000;
inline constexpr std::uint64_t DOWNLOAD_FALLBACK_MINIMUM = 1000000;
// The fall-back file's nominal size, for the bar only.
inline constexpr std::uint64_t DOWNLOAD_FALLBACK_NOMINAL = 10 * 1024 * 1024;
inline constexpr std::uint64_t UPLOAD_SMALL = 500000;
inline constexpr std::uint64_t UPLOAD_LARGE = 1500000;
inline constexpr int LATENCY_REQUESTS = 5;

// The services' names as the status line gives them.
inline constexpr const char* PROVIDER_MAIN = "Cloudflare";
inline constexpr const char* PROVIDER_DOWNLOAD_FALLBACK = "OVH";
inline constexpr const char* PROVIDER_LATENCY_FALLBACK = "Google / OVH";

// The run's time: a steady clock for the measures, the wall clock for the
// cache breakers. Called from the worker.
class SpeedClock {
public:
    virtual ~SpeedClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    // Nanoseconds since 1970.
    virtual long long unix_nanos() = 0;
};

// The system's clocks.
class SystemSpeedClock : public SpeedClock {
public:
    std::chrono::steady_clock::time_point now() override;
    long long unix_nanos() override;
};

// Megabits per second: bits ÷ 1 000 000 ÷ seconds, the duration taken as at
// least a millisecond.
double rate_mbps(std::uint64_t bytes, double seconds);

// The third smallest of the four samples after the first (the warm-up), in
// milliseconds; needs five samples.
double latency_of(const std::vector<double>& samples_ms);

// "27 ms"; "312.4 Mbit/s" (one decimal, a point).
std::string format_ping(double ms);
std::string format_rate(double mbps);

// The addresses of the measures: the base followed by the path, and for the
// latency "?" or "&" and "nocache=" + the cache breaker.
std::string latency_url(std::string_view endpoint, long long nocache);
std::string download_url(std::string_view base, std::uint64_t bytes, long long nocache);

// The headers of every measuring request (a POST adds its Content-Type).
std::vector<std::pair<std::string, std::string>> measure_headers();

// The error text of a failed request, as the status line shows it.
std::string request_error_text(net::HttpError error);

// One change for the window, in order. Every field set is applied.
struct SpeedUpdate {
    std::optional<double> progress;  // 0–100
    std::optional<std::string> status;
    std::optional<std::string> ping;
    std::optional<std::string> download;
    std::optional<std::string> upload;
    // A step of the run reached (the bar's milestones), not a move by bytes.
    bool milestone = false;
};

// How a run ended.
struct SpeedTestResult {
    enum class Outcome {
        complete,  // every measure
        partial,   // latency and download, no upload
        failed,    // stopped before the download rate
        closed,    // the window went away: nothing to show
    };
    Outcome outcome = Outcome::failed;
    std::string provider;  // "Cloudflare", "OVH", or "Google / OVH"
    std::optional<double> ping_ms;
    std::optional<double> download_mbps;
    std::optional<double> upload_mbps;
    std::string error;
    // Mean gap between successive latency samples (after the warm-up), ms.
    std::optional<double> jitter_ms;
};

// What the window shows when a run ends: the upload value (empty: left as
// is), the status and the bar.
struct SpeedFinish {
    std::optional<std::string> upload;
    std::string status;
    double progress = 0;
};
SpeedFinish speed_finish(const SpeedTestResult& result);

// What the window shows when a run starts (before the worker).
SpeedUpdate speed_start_update();

// One line of the run history: "18 ms · ↓ 312.4 Mbit/s · ↑ 94.7 Mbit/s" (with
// "Indisponible"/"—" for what is missing), and the "Précédent : …" line.
std::string history_line(const SpeedTestResult& result);
std::string previous_line(const SpeedTestResult& result);
// The tooltip of the last runs, newest first, each "HH:MM — " + its line.
std::string history_tooltip(const std::vector<std::pair<std::string, SpeedTestResult>>& runs);
inline constexpr std::size_t HISTORY_SIZE = 5;

// The last runs of this session (memory only), oldest first, each with the
// time it ended ("HH:MM"). A run the window's closing ended is not one.
struct SpeedHistory {
    std::vector<std::pair<std::string, SpeedTestResult>> runs;
    void add(std::string when, const SpeedTestResult& result);
};

// A run, steps 2–7 (the window does step 1): latency, download, upload.
// `update` gets every change (never once the token is cancelled); the result
// is the finish. Before each request and before each update the token is
// read; a cancel aborts the transfer under way, and the run then ends with
// outcome closed and "Test fermé", having sent no update.
SpeedTestResult run_speed_test(net::HttpClient& client, SpeedClock& clock, const net::WebServiceHosts& hosts,
                               const CancelToken& cancel, const std::function<void(const SpeedUpdate&)>& update);

}  // namespace velmora::tools
