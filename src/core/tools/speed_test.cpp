/*
 * Runs one speed test and turns its results into the texts the window shows. The hidden Run class
 * measures in a fixed order: five latency requests, then the download samples, then the upload
 * samples, each through request(), which times one HTTP call with the injected clock. Every step
 * yields a Measured value, either the number or a Failure. Progress and texts reach the window
 * only through send(), which drops them once the cancel token is set. The free functions after it
 * format numbers, build the measuring addresses and keep the session history.
 */
#include "core/tools/speed_test.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <variant>

#include "core/net/http_client.h"
#include "core/net/web_services.h"

namespace velmora::tools {

namespace {

// Deadline of each latency probe, whose answer has no body to speak of; transfers get the longer
// deadline below.
constexpr std::chrono::milliseconds LATENCY_TIMEOUT{8000};
constexpr std::chrono::milliseconds TRANSFER_TIMEOUT{30000};
// Passed as stop_after on the upload, whose answer is never counted in the rate.
constexpr std::size_t UPLOAD_ANSWER_LIMIT = 2048;

// Fixed notation with `decimals` places through snprintf, e.g. fixed(26.6, 0) gives "27" and
// fixed(312.44, 1) gives "312.4".
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A measure that failed, with the text the status line shows; `closed` when
// the window went away (then nothing is shown at all).
struct Failure {
    std::string text;
    bool closed = false;
};

// Callers test for the Failure with get_if before taking the value.
template <class T>
using Measured = std::variant<T, Failure>;

// Elapsed time as a double in seconds, e.g. 1.5 for 1500 ms.
double seconds_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// One run: it holds references to the caller's client, clock, hosts, token and callback, so it
// must not outlive run_speed_test, which builds one and calls go() once.
class Run {
public:
    Run(net::HttpClient& client_in, SpeedClock& clock_in, const net::WebServiceHosts& hosts_in,
        const CancelToken& cancel_in, const std::function<void(const SpeedUpdate&)>& update_in)
        : client(client_in), clock(clock_in), hosts(hosts_in), cancel(cancel_in), update(update_in) {}

    SpeedTestResult go();

private:
    // Bytes the client received and the seconds from just before the call to just after it.
    struct Sent {
        std::uint64_t bytes = 0;
        double seconds = 0;
    };

    bool closed() const { return cancel.cancelled(); }
    // Every update goes through here, so none reaches the window after a cancel, even mid-step.
    void send(const SpeedUpdate& u) {
        if (!closed() && update) update(u);
    }
    // A bare progress step, optionally with a status, flagged so the window treats it as a step
    // reached rather than a move by bytes.
    void milestone(double progress, std::optional<std::string> status = std::nullopt) {
        SpeedUpdate u;
        u.progress = progress;
        u.status = std::move(status);
        u.milestone = true;
        send(u);
    }
    // The bar between two milestones by the bytes moved, in steps of half a point.
    std::function<void(std::uint64_t, std::uint64_t)> bar(double from, double to, std::uint64_t expected, bool upload) {
        // Example: from 22 to 42 with 1,000,000 expected and 500,000 received gives share 0.5, so
        // 32. `shown` starts at -1, so the first value always passes. A value that does not rise,
        // or that reaches `to`, is dropped, because `to` belongs to the milestone. With expected 0
        // the bar stays at `from`.
        return [this, from, to, expected, upload, shown = -1.0](std::uint64_t sent, std::uint64_t received) mutable {
            const double done = static_cast<double>(upload ? sent : received);
            const double share = expected ? std::min(1.0, done / static_cast<double>(expected)) : 0.0;
            const double at = std::floor((from + (to - from) * share) * 2) / 2;
            if (at <= shown || at >= to) return;
            shown = at;
            SpeedUpdate u;
            u.progress = at;
            send(u);
        };
    }

    // One request: refused once closed; a failure, or an answer outside 2xx, fails.
    Measured<Sent> request(net::HttpRequest r, std::optional<std::string_view> post_body) {
        // Sets the token on the request so the client can abort the transfer, and asks it only to
        // count the body.
        if (closed()) return Failure{SPEED_CLOSED, true};
        r.cancel = cancel;
        r.count_only = true;
        const auto start = clock.now();
        const net::HttpResult result = post_body ? client.post(r, *post_body) : client.get(r);
        const auto end = clock.now();
        // Checked again after the call, so a cancel during the transfer ends as closed rather than
        // as the client's error text.
        if (closed()) return Failure{SPEED_CLOSED, true};
        if (!result.ok()) return Failure{request_error_text(result.error())};
        // E.g. a 404 answer fails with "HTTP 404".
        if (result->status < 200 || result->status > 299) return Failure{"HTTP " + std::to_string(result->status)};
        return Sent{result->received, seconds_between(start, end)};
    }

    // LATENCY_REQUESTS probes in sequence, each with a fresh wall-clock cache breaker; the first
    // failure discards the samples already taken.
    Measured<std::vector<double>> latency(const std::string& endpoint) {
        std::vector<double> samples;
        for (int i = 0; i < LATENCY_REQUESTS; ++i) {
            net::HttpRequest r;
            r.url = latency_url(endpoint, clock.unix_nanos());
            r.headers = measure_headers();
            r.deadline = LATENCY_TIMEOUT;
            r.stop_after = 1;
            Measured<Sent> sent = request(std::move(r), std::nullopt);
            if (auto* failure = std::get_if<Failure>(&sent)) return *failure;
            samples.push_back(std::get<Sent>(sent).seconds * 1000.0);
        }
        return samples;
    }

    // The rate counts the bytes actually received. An answer shorter than `minimum` fails, e.g.
    // fewer than 500,000 bytes for the 1,000,000-byte main sample.
    Measured<double> download(const std::string& url, const char* service, std::uint64_t minimum,
                              std::uint64_t expected, double from, double to) {
        net::HttpRequest r;
        r.url = url;
        r.headers = measure_headers();
        r.deadline = TRANSFER_TIMEOUT;
        r.progress = bar(from, to, expected, false);
        Measured<Sent> sent = request(std::move(r), std::nullopt);
        if (auto* failure = std::get_if<Failure>(&sent)) return *failure;
        const Sent& s = std::get<Sent>(sent);
        if (s.bytes < minimum)
            return Failure{"réponse " + std::string(service) + " incomplète (" + std::to_string(s.bytes) + " octets)"};
        return rate_mbps(s.bytes, s.seconds);
    }

    Measured<double> upload(std::uint64_t bytes, double from, double to) {
        // Random, so that nothing on the way can compress it.
        std::string body(static_cast<std::size_t>(bytes), '\0');
        std::mt19937_64 random(std::random_device{}());
        // Each 64-bit word fills eight bytes, low byte first; the inner bound handles a size that
        // is not a multiple of eight.
        for (std::size_t i = 0; i < body.size(); i += 8) {
            const std::uint64_t word = random();
            for (std::size_t k = 0; k < 8 && i + k < body.size(); ++k)
                body[i + k] = static_cast<char>((word >> (8 * k)) & 0xff);
        }
        net::HttpRequest r;
        r.url = hosts.speed_test + "/__up";
        r.headers = measure_headers();
        r.headers.emplace_back("Content-Type", "application/octet-stream");
        r.deadline = TRANSFER_TIMEOUT;
        r.stop_after = UPLOAD_ANSWER_LIMIT;
        r.progress = bar(from, to, bytes, true);
        Measured<Sent> sent = request(std::move(r), body);
        if (auto* failure = std::get_if<Failure>(&sent)) return *failure;
        // The rate uses the body size sent, not the answer's byte count.
        return rate_mbps(bytes, std::get<Sent>(sent).seconds);
    }

    net::HttpClient& client;
    SpeedClock& clock;
    const net::WebServiceHosts& hosts;
    const CancelToken& cancel;
    const std::function<void(const SpeedUpdate&)>& update;
};

SpeedTestResult closed_result() {
    SpeedTestResult r;
    r.outcome = SpeedTestResult::Outcome::closed;
    r.error = SPEED_CLOSED;
    return r;
}

// Mean absolute gap between successive samples, skipping the first. Example: 50, 20, 22, 19, 25
// gives (2 + 3 + 6) / 3 ≈ 3.67. With fewer than three samples it is 0.
double jitter_of(const std::vector<double>& samples) {
    double sum = 0;
    for (std::size_t i = 2; i < samples.size(); ++i) sum += std::fabs(samples[i] - samples[i - 1]);
    return samples.size() > 2 ? sum / static_cast<double>(samples.size() - 2) : 0.0;
}

SpeedTestResult Run::go() {
    SpeedTestResult result;
    result.outcome = SpeedTestResult::Outcome::failed;
    // A run cancelled before it starts sends nothing.
    if (closed()) return closed_result();

    // Step 2: latency, with the fall-back for any failure of the main service.
    result.provider = PROVIDER_MAIN;
    // The main endpoint already has a query, so latency_url joins the cache breaker with "&".
    Measured<std::vector<double>> samples = latency(hosts.speed_test + "/__down?bytes=0");
    // The fall-back is tried for any failure except a close, and the provider is switched before
    // it so the status names the server that answered.
    if (auto* failure = std::get_if<Failure>(&samples); failure && !failure->closed) {
        result.provider = PROVIDER_LATENCY_FALLBACK;
        samples = latency(hosts.speed_latency_fallback + "/generate_204?");
    }
    // A failure here, whether of the fall-back or a close, ends the run as failed (or closed) with
    // that failure's text.
    if (auto* failure = std::get_if<Failure>(&samples)) {
        if (failure->closed) return closed_result();
        result.error = failure->text;
        return result;
    }
    const std::vector<double>& latencies = std::get<std::vector<double>>(samples);
    // latency_of needs five samples, which a successful latency step always gives since
    // LATENCY_REQUESTS is 5.
    result.ping_ms = latency_of(latencies);
    result.jitter_ms = jitter_of(latencies);
    {
        SpeedUpdate u;
        u.ping = format_ping(*result.ping_ms);
        u.progress = 22;
        u.milestone = true;
        u.status = "Ping mesuré — serveur " + result.provider + ". Mesure du débit descendant…";
        send(u);
    }

    // Step 3: two samples of the main service, else one of the fall-back file.
    std::vector<double> rates;
    std::optional<Failure> download_failure;
    // Each main sample's bar runs from the previous milestone: 22 to 42, then 42 to 62.
    const std::pair<std::uint64_t, double> samples_at[] = {{DOWNLOAD_SMALL, 42}, {DOWNLOAD_LARGE, 62}};
    double from = 22;
    for (const auto& [bytes, milestone_at] : samples_at) {
        Measured<double> rate = download(download_url(hosts.speed_test, bytes, clock.unix_nanos()), PROVIDER_MAIN,
                                         bytes / 2, bytes, from, milestone_at);
        if (auto* failure = std::get_if<Failure>(&rate)) {
            if (failure->closed) return closed_result();
            // The first failure stops the main samples; any rate already measured is cleared
            // below, so the result comes from a single server.
            download_failure = *failure;
            break;
        }
        rates.push_back(std::get<double>(rate));
        milestone(milestone_at);
        from = milestone_at;
    }
    if (download_failure) {
        rates.clear();
        result.provider = PROVIDER_DOWNLOAD_FALLBACK;
        // The fall-back bar continues from where the main samples stopped (22 or 42) up to 62,
        // scaled to the nominal size; the answer must hold at least DOWNLOAD_FALLBACK_MINIMUM
        // bytes.
        Measured<double> rate = download(hosts.speed_download_fallback + "/files/10Mb.dat", PROVIDER_DOWNLOAD_FALLBACK,
                                         DOWNLOAD_FALLBACK_MINIMUM, DOWNLOAD_FALLBACK_NOMINAL, from, 62);
        if (auto* failure = std::get_if<Failure>(&rate)) {
            if (failure->closed) return closed_result();
            result.error = failure->text;
            return result;
        }
        rates.push_back(std::get<double>(rate));
        milestone(62);
    } else {
        // Resets the latency fall-back's name, so the provider shown is the one that served the
        // download.
        result.provider = PROVIDER_MAIN;
    }

    // Step 4.
    result.download_mbps = *std::max_element(rates.begin(), rates.end());
    {
        SpeedUpdate u;
        u.download = format_rate(*result.download_mbps);
        u.progress = 68;
        u.milestone = true;
        u.status = "Débit descendant mesuré — serveur " + result.provider + ". Mesure du débit montant…";
        send(u);
    }

    // Steps 5 and 6: the first failure ends the uploads.
    std::optional<double> best_upload;
    from = 68;
    // Upload bars run 68 to 82, then 82 to 96.
    for (const auto& [bytes, milestone_at] :
         {std::pair<std::uint64_t, double>{UPLOAD_SMALL, 82}, std::pair<std::uint64_t, double>{UPLOAD_LARGE, 96}}) {
        Measured<double> rate = upload(bytes, from, milestone_at);
        if (auto* failure = std::get_if<Failure>(&rate)) {
            if (failure->closed) return closed_result();
            // The error is kept, but if an earlier sample succeeded the outcome is still complete
            // and the error is cleared below.
            result.error = failure->text;
            break;
        }
        best_upload = std::max(best_upload.value_or(0.0), std::get<double>(rate));
        milestone(milestone_at);
        from = milestone_at;
    }
    // A cancel that lands after the last request still ends the run as closed.
    if (closed()) return closed_result();
    if (best_upload) {
        result.upload_mbps = best_upload;
        result.outcome = SpeedTestResult::Outcome::complete;
        result.error.clear();
    } else {
        // Download measured, no upload: `error` holds the upload failure for the finish text.
        result.outcome = SpeedTestResult::Outcome::partial;
    }
    return result;
}

}  // namespace

std::chrono::steady_clock::time_point SystemSpeedClock::now() {
    return std::chrono::steady_clock::now();
}

// Nanoseconds of the wall clock since the epoch, used as each address's cache breaker.
long long SystemSpeedClock::unix_nanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Example: 5,000,000 bytes in 0.5 s is 40,000,000 bits / 0.5 / 1,000,000 = 80 Mbit/s.
double rate_mbps(std::uint64_t bytes, double seconds) {
    return static_cast<double>(bytes) * 8.0 / std::max(0.001, seconds) / 1000000.0;
}

// Only samples 1 to 4 count. Example: 50, 20, 22, 19, 25 sorts the last four to 19, 20, 22, 25 and
// gives 22. Fewer than five samples give 0.
double latency_of(const std::vector<double>& samples_ms) {
    if (samples_ms.size() < 5) return 0;
    std::vector<double> counted(samples_ms.begin() + 1, samples_ms.begin() + 5);
    std::sort(counted.begin(), counted.end());
    return counted[2];
}

std::string format_ping(double ms) {
    return fixed(ms, 0) + " ms";
}

std::string format_rate(double mbps) {
    return fixed(mbps, 1) + " Mbit/s";
}

std::string latency_url(std::string_view endpoint, long long nocache) {
    std::string url(endpoint);
    url += url.find('?') == std::string::npos ? '?' : '&';
    return url + "nocache=" + std::to_string(nocache);
}

std::string download_url(std::string_view base, std::uint64_t bytes, long long nocache) {
    return std::string(base) + "/__down?bytes=" + std::to_string(bytes) + "&nocache=" + std::to_string(nocache);
}

// Identity encoding and no caching, so the counted bytes are the bytes that travelled; each
// request asks the server to close its connection.
std::vector<std::pair<std::string, std::string>> measure_headers() {
    return {
        {"User-Agent", "Velmora/Test"},          {"Accept", "*/*"},       {"Accept-Encoding", "identity"},
        {"Cache-Control", "no-cache, no-store"}, {"Connection", "close"},
    };
}

// protocol, like any value not listed, falls through to "échange interrompu".
std::string request_error_text(net::HttpError error) {
    switch (error) {
        case net::HttpError::bad_url:
        case net::HttpError::not_https:
            return "adresse du serveur invalide";
        case net::HttpError::refused_host:
            return "serveur non autorisé";
        case net::HttpError::resolve:
            return "serveur introuvable";
        case net::HttpError::connect:
            return "connexion impossible";
        case net::HttpError::tls:
            return "connexion sécurisée refusée";
        case net::HttpError::timeout:
            return "délai dépassé";
        case net::HttpError::too_large:
            return "réponse trop longue";
        case net::HttpError::too_many_redirects:
            return "trop de redirections";
        case net::HttpError::cancelled:
            return SPEED_CLOSED;
        case net::HttpError::protocol:
            break;
    }
    return "échange interrompu";
}

// Complete needs an upload rate and partial a download rate; anything else shows the interruption
// with the bar at 0 and `upload` left empty, so the shown value stays as it was.
SpeedFinish speed_finish(const SpeedTestResult& result) {
    SpeedFinish f;
    using Outcome = SpeedTestResult::Outcome;
    if (result.outcome == Outcome::complete && result.upload_mbps) {
        f.upload = format_rate(*result.upload_mbps);
        f.status = "Test terminé — mesures effectuées via " + result.provider + " et Cloudflare.";
        f.progress = 100;
    } else if (result.outcome == Outcome::partial && result.download_mbps) {
        f.upload = SPEED_UNAVAILABLE;
        f.status = "Ping et téléchargement terminés via " + result.provider + ". Envoi indisponible : " + result.error;
        f.progress = 100;
    } else {
        f.status = "Test interrompu : " + result.error + ". Vérifiez la connexion puis relancez le test.";
        f.progress = 0;
    }
    return f;
}

// Clears all three values and puts the bar at 3 before the worker starts.
SpeedUpdate speed_start_update() {
    SpeedUpdate u;
    u.progress = 3;
    u.milestone = true;
    u.status = SPEED_SEARCHING;
    u.ping = SPEED_PING_EMPTY;
    u.download = SPEED_RATE_EMPTY;
    u.upload = SPEED_RATE_EMPTY;
    return u;
}

std::string history_line(const SpeedTestResult& result) {
    using Outcome = SpeedTestResult::Outcome;
    // A failed or closed run shows only its error text, e.g. "interrompu (délai dépassé)".
    if (result.outcome == Outcome::failed || result.outcome == Outcome::closed)
        return "interrompu (" + result.error + ")";
    std::string line = result.ping_ms ? format_ping(*result.ping_ms) : std::string(SPEED_PING_EMPTY);
    line += " · ↓ " + (result.download_mbps ? format_rate(*result.download_mbps) : std::string(SPEED_RATE_EMPTY));
    line += " · ↑ " + (result.upload_mbps ? format_rate(*result.upload_mbps) : std::string(SPEED_UNAVAILABLE));
    return line;
}

std::string previous_line(const SpeedTestResult& result) {
    return "Précédent : " + history_line(result);
}

std::string history_tooltip(const std::vector<std::pair<std::string, SpeedTestResult>>& runs) {
    if (runs.empty()) return "Aucun test dans cette session.";
    std::string text = "Derniers tests (cette session) :";
    // Reverse iteration puts the newest run first.
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) text += "\n" + it->first + " — " + history_line(it->second);
    return text;
}

// Closed runs are not kept. Past HISTORY_SIZE entries the oldest are erased, so a sixth add drops
// the first.
void SpeedHistory::add(std::string when, const SpeedTestResult& result) {
    if (result.outcome == SpeedTestResult::Outcome::closed) return;
    runs.emplace_back(std::move(when), result);
    if (runs.size() > HISTORY_SIZE) runs.erase(runs.begin(), runs.end() - HISTORY_SIZE);
}

SpeedTestResult run_speed_test(net::HttpClient& client, SpeedClock& clock, const net::WebServiceHosts& hosts,
                               const CancelToken& cancel, const std::function<void(const SpeedUpdate&)>& update) {
    // The temporary Run lives for the whole call, which keeps its references valid.
    return Run(client, clock, hosts, cancel, update).go();
}

}  // namespace velmora::tools
