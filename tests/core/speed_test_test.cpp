// The speed test's run over a scripted client and clock: the latency rule,
// the milestones, the fall-backs, the uploads, the texts and a closed window.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "core/net/http_client.h"
#include "core/net/web_services.h"
#include "core/tools/speed_test.h"

using namespace velmora;
using namespace velmora::tools;
using Outcome = SpeedTestResult::Outcome;

namespace {

// A clock the test drives by hand. now() stays put until advance moves it, so every duration the
// run measures is exactly the scripted ms of the answers it waited on.
class FakeClock : public SpeedClock {
public:
    std::chrono::steady_clock::time_point at{};
    long long nanos = 1700000000000000000LL;
    std::chrono::steady_clock::time_point now() override { return at; }
    // Each call returns a value one higher than the last, so no two calls ever give the same
    // number.
    long long unix_nanos() override { return ++nanos; }
    // Milliseconds become whole microseconds, truncated. For example, a 25 ms answer split in
    // halves advances the clock by 12500 µs twice.
    void advance(double ms) { at += std::chrono::microseconds(static_cast<long long>(ms * 1000)); }
};

// One scripted answer: a status and a body length, or an error; it takes `ms`
// on the fake clock.
struct Answer {
    int status = 200;
    // The body length reported as received. For a POST, progress counts the sent body instead, and
    // this only fills response.received.
    std::uint64_t bytes = 0;
    std::optional<net::HttpError> error;
    // The time the answer takes on the fake clock. It is split in halves when the request asks for
    // progress.
    double ms = 10;
};

// An answer that fails with the given error after the default 10 ms.
Answer fails(net::HttpError error) {
    Answer a;
    a.error = error;
    return a;
}

// A 200 answer that moves the given number of bytes in the given time.
Answer bytes_in(std::uint64_t bytes, double ms) {
    Answer a;
    a.bytes = bytes;
    a.ms = ms;
    return a;
}

// One request as the client saw it: the full address, its script key, the request as passed, and
// the body for a POST (empty for a GET).
struct Seen {
    std::string url;
    std::string key;
    net::HttpRequest request;
    std::optional<std::string> body;
};

// The address without its cache breaker: the key of the script.
std::string key_of(std::string url) {
    // For example, ".../__down?bytes=0&nocache=42" is cut at "nocache=" to ".../__down?bytes=0&",
    // then the trailing '&' goes, leaving CF_PING. "generate_204?&nocache=42" likewise ends as
    // "generate_204?", the GOOGLE_PING key.
    const auto at = url.find("nocache=");
    if (at == std::string::npos) return url;
    url.erase(at);
    if (!url.empty() && url.back() == '&') url.pop_back();
    return url;
}

// Answers by address (cache breaker aside): the queue's answers in turn, the
// last one again once it is alone. Addresses without a script fail to connect.
class ScriptedClient : public net::HttpClient {
public:
    explicit ScriptedClient(FakeClock& clock_in) : clock(clock_in) {}
    // Queues keyed by key_of addresses, so the fresh cache breaker the run adds to each request
    // never misses the script.
    std::map<std::string, std::deque<Answer>> script;
    std::vector<Seen> seen;
    // Cancelled by the client during the request with this number (1-based).
    std::size_t cancel_during = 0;
    // The token cancelled at that request. Tests set it to the scene's own token so the run sees
    // the window close mid-request.
    CancelToken to_cancel;

    net::HttpResult get(const net::HttpRequest& request) override { return answer(request, std::nullopt); }
    net::HttpResult post(const net::HttpRequest& request, std::string_view body) override {
        return answer(request, std::string(body));
    }

    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const Seen& s : seen) out.push_back(s.key);
        return out;
    }

private:
    // Every request is recorded first, even one that is then cancelled or unscripted, so
    // seen.size() counts all attempts.
    net::HttpResult answer(const net::HttpRequest& request, std::optional<std::string> body) {
        seen.push_back({request.url, key_of(request.url), request, body});
        // The cancelled request returns at once, with no clock advance and no progress, before any
        // script lookup.
        if (cancel_during && seen.size() == cancel_during) {
            to_cancel.cancel();
            return net::HttpError::cancelled;
        }
        auto found = script.find(key_of(request.url));
        if (found == script.end() || found->second.empty()) return net::HttpError::connect;
        Answer a = found->second.front();
        // The front is popped only while others follow, so a one-answer queue answers every later
        // request the same way. The default ping script gives 30, 25, 27, 26, 40 and then 40
        // again.
        if (found->second.size() > 1) found->second.pop_front();
        // Half the bytes, then the rest, as a transfer reports them.
        const std::uint64_t moved = body ? body->size() : a.bytes;
        if (request.progress && !a.error) {
            clock.advance(a.ms / 2);
            // The first argument carries sent bytes for a POST and the second carries received
            // bytes for a GET. A 1,000,000-byte GET reports 500000 after 50 ms and 1000000 after
            // 100 ms.
            request.progress(body ? moved / 2 : 0, body ? 0 : moved / 2);
            clock.advance(a.ms / 2);
            request.progress(body ? moved : 0, body ? 0 : moved);
        } else {
            clock.advance(a.ms);
        }
        // An error still costs its ms on the clock, but sends no progress reports.
        if (a.error) return *a.error;
        // A non-2xx status comes back as a response, not as an error, so the run itself must
        // reject it, as the 503 and 413 cases below expect.
        net::HttpResponse response(a.status, "");
        response.received = a.bytes;
        return response;
    }

    FakeClock& clock;
};

// Script keys: the addresses the run builds from the hosts below, with their cache breakers
// removed.
const char* CF_PING = "https://cf.test/__down?bytes=0";
const char* GOOGLE_PING = "https://g.test/generate_204?";
const char* CF_SMALL = "https://cf.test/__down?bytes=1000000";
const char* CF_LARGE = "https://cf.test/__down?bytes=5000000";
const char* OVH_FILE = "https://ovh.test/files/10Mb.dat";
const char* CF_UP = "https://cf.test/__up";

// The hosts, scripted client, fake clock and cancel token for one run, with every update the run
// reports kept in order.
struct SpeedScene {
    FakeClock clock;
    ScriptedClient client{clock};
    net::WebServiceHosts hosts;
    CancelToken cancel = CancelToken::make();
    std::vector<SpeedUpdate> updates;

    SpeedScene() {
        hosts.speed_test = "https://cf.test";
        hosts.speed_latency_fallback = "https://g.test";
        hosts.speed_download_fallback = "https://ovh.test";
        // Everything works: 30, 25, 27, 26, 40 ms; 1 MB in 100 ms, 5 MB in 400 ms;
        // 0.5 MB up in 100 ms, 1.5 MB in 200 ms.
        client.script[CF_PING] = {bytes_in(0, 30), bytes_in(0, 25), bytes_in(0, 27), bytes_in(0, 26), bytes_in(0, 40)};
        client.script[CF_SMALL] = {bytes_in(1000000, 100)};
        client.script[CF_LARGE] = {bytes_in(5000000, 400)};
        // The 2 bytes are only the reply. Upload rates come from the sizes of the bodies the run
        // sends.
        client.script[CF_UP] = {bytes_in(2, 100), bytes_in(2, 200)};
    }
    SpeedTestResult run() {
        return run_speed_test(client, clock, hosts, cancel, [this](const SpeedUpdate& u) { updates.push_back(u); });
    }
    // Progress values of milestone updates only. Each milestone update is expected to carry a
    // progress.
    std::vector<double> milestones() const {
        std::vector<double> out;
        for (const SpeedUpdate& u : updates)
            if (u.milestone) out.push_back(*u.progress);
        return out;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const SpeedUpdate& u : updates)
            if (u.status) out.push_back(*u.status);
        return out;
    }
    // The last value the run set for the given text field, such as &SpeedUpdate::ping. Updates
    // that leave it empty don't clear an earlier one.
    std::optional<std::string> last(std::optional<std::string> SpeedUpdate::*field) const {
        std::optional<std::string> out;
        for (const SpeedUpdate& u : updates)
            if (u.*field) out = u.*field;
        return out;
    }
};

// Each TEST_F gets a fresh scene with the all-working script. Cases that need other scripts build
// their own SpeedScene per case.
struct SpeedRun : ::testing::Test, SpeedScene {};

}  // namespace

// Worked example: {1, 50, 40, 30, 20} drops the 1, sorts the rest to 20, 30, 40, 50 and takes the
// third, 40.
TEST(SpeedTestRules, LatencyIsTheThirdOfTheFourAfterTheWarmUp) {
    struct Case {
        std::vector<double> samples;
        double latency;
    } cases[] = {
        {{30, 25, 27, 26, 40}, 27},
        {{1, 50, 40, 30, 20}, 40},
        {{900, 10, 10, 10, 10}, 10},  // a slow warm-up counts for nothing
        {{5, 8, 9, 7, 100}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        EXPECT_DOUBLE_EQ(latency_of(c.samples), c.latency);
    }
}

// A rate is bits over seconds, in millions. 5,000,000 bytes in 0.4 s is 40,000,000 bits / 0.4 =
// 100 Mbit/s. A zero or negative time counts as one millisecond, so 1,500,000 bytes give 12,000
// Mbit/s.
TEST(SpeedTestRules, RatesTextsAndAddresses) {
    struct Rate {
        std::uint64_t bytes;
        double seconds;
        double mbps;
    } rates[] = {
        {1000000, 1.0, 8.0},      {5000000, 0.4, 100.0}, {1500000, 0.0, 12000.0},  // at least a millisecond
        {1500000, -1.0, 12000.0}, {0, 2.0, 0.0},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(std::to_string(r.bytes) + " bytes in " + std::to_string(r.seconds) + " s");
        EXPECT_DOUBLE_EQ(rate_mbps(r.bytes, r.seconds), r.mbps);
    }
    EXPECT_EQ(format_ping(26.6), "27 ms");
    EXPECT_EQ(format_ping(0.2), "0 ms");
    EXPECT_EQ(format_rate(312.449), "312.4 Mbit/s");
    EXPECT_EQ(format_rate(0.05), "0.1 Mbit/s");
    // The breaker is joined with '&' when the address already holds a '?', and with '?' otherwise.
    EXPECT_EQ(latency_url("https://cf.test/__down?bytes=0", 42), "https://cf.test/__down?bytes=0&nocache=42");
    EXPECT_EQ(latency_url("https://g.test/generate_204?", 42), "https://g.test/generate_204?&nocache=42");
    EXPECT_EQ(latency_url("https://g.test/ping", 7), "https://g.test/ping?nocache=7");
    EXPECT_EQ(download_url("https://cf.test", 1000000, 9), "https://cf.test/__down?bytes=1000000&nocache=9");
}

TEST_F(SpeedRun, CompleteRunPassesEveryMilestone) {
    const SpeedTestResult r = run();
    EXPECT_EQ(r.outcome, Outcome::complete);
    EXPECT_EQ(r.provider, "Cloudflare");
    // The warm-up 30 is dropped; 25, 26, 27, 40 sorted give 27 as the third.
    EXPECT_DOUBLE_EQ(*r.ping_ms, 27);
    // 25, 27, 26, 40: gaps of 2, 1 and 14.
    EXPECT_NEAR(*r.jitter_ms, 17.0 / 3, 1e-9);
    EXPECT_NEAR(*r.download_mbps, 100.0, 1e-6);  // the larger of 80 and 100
    EXPECT_NEAR(*r.upload_mbps, 60.0, 1e-6);     // the larger of 40 and 60
    // A full run reaches six milestones. After a failed first upload it stops at 68, after a
    // failed second at 82, as UploadFailures shows.
    EXPECT_EQ(milestones(), (std::vector<double>{22, 42, 62, 68, 82, 96}));
    EXPECT_EQ(last(&SpeedUpdate::ping), "27 ms");
    EXPECT_EQ(last(&SpeedUpdate::download), "100.0 Mbit/s");
    EXPECT_EQ(statuses(), (std::vector<std::string>{
                              "Ping mesuré — serveur Cloudflare. Mesure du débit descendant…",
                              "Débit descendant mesuré — serveur Cloudflare. Mesure du débit montant…",
                          }));
    const SpeedFinish f = speed_finish(r);
    EXPECT_EQ(f.upload, "60.0 Mbit/s");
    EXPECT_EQ(f.status, "Test terminé — mesures effectuées via Cloudflare et Cloudflare.");
    EXPECT_EQ(f.progress, 100);
    // Five pings, two downloads and two uploads, in that order, with no fall-back service touched.
    EXPECT_EQ(client.keys(), (std::vector<std::string>{CF_PING, CF_PING, CF_PING, CF_PING, CF_PING, CF_SMALL, CF_LARGE,
                                                       CF_UP, CF_UP}));
}

TEST_F(SpeedRun, TheBarMovesByBytesBetweenMilestonesAndNeverBack) {
    run();
    double previous = 0;
    std::vector<double> between;
    for (const SpeedUpdate& u : updates) {
        if (!u.progress) continue;
        EXPECT_GE(*u.progress, previous);
        previous = *u.progress;
        // Only the four transfers report progress in between. Each half-way report lands mid-way
        // between the milestones around it: 22 and 42 give 32 for the 1 MB download, and 68 and 82
        // give 75 for the first upload.
        if (!u.milestone) between.push_back(*u.progress);
    }
    // Half of each transfer: half-way between its milestones.
    EXPECT_EQ(between, (std::vector<double>{32, 52, 75, 89}));
}

TEST_F(SpeedRun, EveryRequestCarriesTheMeasureHeadersOnItsOwnTerms) {
    run();
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"User-Agent", "Velmora/Test"},          {"Accept", "*/*"},       {"Accept-Encoding", "identity"},
        {"Cache-Control", "no-cache, no-store"}, {"Connection", "close"},
    };
    std::set<std::string> breakers;
    for (const Seen& s : client.seen) {
        SCOPED_TRACE(s.url);
        const bool post = s.body.has_value();
        auto wanted = headers;
        if (post) wanted.emplace_back("Content-Type", "application/octet-stream");
        EXPECT_EQ(s.request.headers, wanted);
        EXPECT_TRUE(s.request.count_only);
        EXPECT_TRUE(s.request.cancel.can_cancel());
        // Pings get an 8 s deadline and stop after 1 byte. Transfers get 30 s, and a POST also
        // stops after 2048 bytes while a GET has no limit.
        if (s.key == CF_PING) {
            EXPECT_EQ(s.request.deadline, std::chrono::milliseconds(8000));
            EXPECT_EQ(s.request.stop_after, std::optional<std::size_t>(1));
        } else {
            EXPECT_EQ(s.request.deadline, std::chrono::milliseconds(30000));
            EXPECT_EQ(s.request.stop_after, post ? std::optional<std::size_t>(2048) : std::nullopt);
        }
        if (!post) {
            EXPECT_NE(s.url.find("nocache="), std::string::npos);
            breakers.insert(s.url.substr(s.url.find("nocache=")));
        }
    }
    // Seven GETs (five pings and two downloads), each with a different breaker.
    EXPECT_EQ(breakers.size(), 7u);  // a fresh cache breaker each time
    // 0.5 MB then 1.5 MB of random bytes.
    ASSERT_EQ(client.seen.size(), 9u);
    // Indices 7 and 8 are the two POSTs, after five pings and two downloads.
    const std::string& small = *client.seen[7].body;
    const std::string& large = *client.seen[8].body;
    EXPECT_EQ(small.size(), 500000u);
    EXPECT_EQ(large.size(), 1500000u);
    // The first 4096 bytes are not one repeated byte, and they differ between the two bodies.
    EXPECT_NE(small.substr(0, 4096), std::string(4096, small[0]));
    EXPECT_NE(small.substr(0, 4096), large.substr(0, 4096));
}

TEST_F(SpeedRun, MainLatencyFailuresFallBackToTheOtherService) {
    struct Case {
        const char* name;
        std::deque<Answer> main;
    } cases[] = {
        {"the fourth request times out",
         {bytes_in(0, 30), bytes_in(0, 25), bytes_in(0, 27), fails(net::HttpError::timeout)}},
        {"the first is refused", {fails(net::HttpError::connect)}},
        // An error page, however fast, is no measure.
        {"an answer of 503", {Answer{503, 5000, std::nullopt, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedScene fresh;
        // Each case replaces only the main ping script. The fall-back gives 50, 12, 14, 13, 11, so
        // dropping 50 and sorting 11, 12, 13, 14 yields 13.
        fresh.client.script[CF_PING] = c.main;
        fresh.client.script[GOOGLE_PING] = {bytes_in(0, 50), bytes_in(0, 12), bytes_in(0, 14), bytes_in(0, 13),
                                            bytes_in(0, 11)};
        const SpeedTestResult r = fresh.run();
        EXPECT_EQ(r.outcome, Outcome::complete);
        EXPECT_DOUBLE_EQ(*r.ping_ms, 13);
        EXPECT_EQ(fresh.statuses().at(0), "Ping mesuré — serveur Google / OVH. Mesure du débit descendant…");
        // The download is the main service's again.
        EXPECT_EQ(r.provider, "Cloudflare");
        std::size_t google = 0;
        // All five fall-back pings are counted: samples the main service gave before it failed are
        // not mixed in.
        for (const std::string& key : fresh.client.keys()) google += key == GOOGLE_PING;
        EXPECT_EQ(google, 5u);
    }
}

TEST_F(SpeedRun, AFailedOrShortMainDownloadFallsBackToTheTestFile) {
    struct Case {
        const char* name;
        std::deque<Answer> small, large;
        std::vector<std::string> downloads;
    } cases[] = {
        {"5 MB answered with less than half",
         {bytes_in(1000000, 10)},
         {bytes_in(2499999, 10)},
         {CF_SMALL, CF_LARGE, OVH_FILE}},
        {"1 MB refused", {fails(net::HttpError::tls)}, {bytes_in(5000000, 10)}, {CF_SMALL, OVH_FILE}},
        {"5 MB as a 503 page of the right length",
         {bytes_in(1000000, 10)},
         {Answer{503, 5000000, std::nullopt, 10}},
         {CF_SMALL, CF_LARGE, OVH_FILE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedScene fresh;
        fresh.client.script[CF_SMALL] = c.small;
        // In the first case, 2,499,999 received bytes is one short of half the 5,000,000 asked,
        // and that already counts as short.
        fresh.client.script[CF_LARGE] = c.large;
        // 10 MB in a second: 83.9 Mbit/s, below the dropped samples.
        fresh.client.script[OVH_FILE] = {bytes_in(10485760, 1000)};
        const SpeedTestResult r = fresh.run();
        EXPECT_EQ(r.outcome, Outcome::complete);
        EXPECT_EQ(r.provider, "OVH");
        // 10,485,760 bytes in 1 s is 83,886,080 bits, 83.88608 Mbit/s. The 1 MB sample of 10 ms,
        // 800 Mbit/s, does not count.
        EXPECT_NEAR(*r.download_mbps, 83.88608, 1e-6);
        std::vector<std::string> downloads;
        for (const std::string& key : fresh.client.keys())
            if (key != CF_PING && key != CF_UP) downloads.push_back(key);
        EXPECT_EQ(downloads, c.downloads);
        // The fourth milestone from the end is still the download's 62, whichever service measured
        // it.
        EXPECT_EQ(fresh.milestones().at(fresh.milestones().size() - 4), 62);
        EXPECT_EQ(fresh.statuses().at(1), "Débit descendant mesuré — serveur OVH. Mesure du débit montant…");
        EXPECT_EQ(speed_finish(r).status, "Test terminé — mesures effectuées via OVH et Cloudflare.");
    }
}

TEST_F(SpeedRun, UploadFailures) {
    // The first fails: no second POST, the error kept.
    client.script[CF_UP] = {fails(net::HttpError::timeout), bytes_in(2, 100)};
    SpeedTestResult r = run();
    EXPECT_EQ(r.outcome, Outcome::partial);
    std::size_t posts = 0;
    for (const Seen& s : client.seen) posts += s.body.has_value();
    EXPECT_EQ(posts, 1u);
    SpeedFinish f = speed_finish(r);
    EXPECT_EQ(f.upload, "Indisponible");
    EXPECT_EQ(f.progress, 100);
    EXPECT_EQ(f.status, "Ping et téléchargement terminés via Cloudflare. Envoi indisponible : délai dépassé");
    // The bar stops at the 68 milestone, yet speed_finish still reports 100, since ping and
    // download results exist.
    EXPECT_EQ(milestones(), (std::vector<double>{22, 42, 62, 68}));

    // The second fails (here with a status): the first sample is the result.
    SpeedScene second;
    // A 413 status fails the second POST just as an error would.
    second.client.script[CF_UP] = {bytes_in(2, 100), Answer{413, 10, std::nullopt, 5}};
    r = second.run();
    EXPECT_EQ(r.outcome, Outcome::complete);
    EXPECT_NEAR(*r.upload_mbps, 40.0, 1e-6);
    EXPECT_EQ(speed_finish(r).upload, "40.0 Mbit/s");
    EXPECT_EQ(second.milestones(), (std::vector<double>{22, 42, 62, 68, 82}));
}

TEST_F(SpeedRun, BothLatenciesFailingStopsTheRunAtZero) {
    client.script[CF_PING] = {fails(net::HttpError::connect)};
    client.script[GOOGLE_PING] = {Answer{503, 0, std::nullopt, 5}};
    const SpeedTestResult r = run();
    EXPECT_EQ(r.outcome, Outcome::failed);
    // The error kept is the fall-back's, the last one seen.
    EXPECT_EQ(r.error, "HTTP 503");
    EXPECT_TRUE(updates.empty());  // "Descendant" stays "— Mbit/s"
    const SpeedFinish f = speed_finish(r);
    EXPECT_EQ(f.status, "Test interrompu : HTTP 503. Vérifiez la connexion puis relancez le test.");
    EXPECT_EQ(f.progress, 0);
    EXPECT_FALSE(f.upload);
    // Nothing downloaded or sent after that.
    for (const std::string& key : client.keys()) EXPECT_TRUE(key == CF_PING || key == GOOGLE_PING) << key;

    // A failing fall-back file ends the run the same way.
    SpeedScene ovh;
    ovh.client.script[CF_SMALL] = {fails(net::HttpError::timeout)};
    // 999,999 bytes of the 10,485,760-byte file make the run fail instead of giving a rate.
    ovh.client.script[OVH_FILE] = {bytes_in(999999, 10)};
    const SpeedTestResult short_file = ovh.run();
    EXPECT_EQ(short_file.outcome, Outcome::failed);
    EXPECT_EQ(speed_finish(short_file).status,
              "Test interrompu : réponse OVH incomplète (999999 octets). Vérifiez la connexion puis relancez le test.");
}

TEST_F(SpeedRun, AClosedWindowGetsNothingAndStopsTheRequests) {
    // Closed before the run: no request at all.
    cancel.cancel();
    SpeedTestResult r = run();
    EXPECT_EQ(r.outcome, Outcome::closed);
    EXPECT_EQ(r.error, "Test fermé");
    EXPECT_TRUE(client.seen.empty());
    EXPECT_TRUE(updates.empty());

    // Closed during a request of each phase: that request is the last one, no
    // fall-back is tried and no update follows.
    for (const std::size_t during : {std::size_t{2}, std::size_t{6}, std::size_t{8}}) {
        SCOPED_TRACE("closed during request " + std::to_string(during));
        SpeedScene fresh;
        fresh.client.cancel_during = during;
        fresh.client.to_cancel = fresh.cancel;
        // Working fall-backs are scripted so that trying them would show up as extra requests past
        // the closing one.
        fresh.client.script[GOOGLE_PING] = fresh.client.script[CF_PING];
        fresh.client.script[OVH_FILE] = {bytes_in(10485760, 1000)};
        // Milestones reached before the closing request: none during the pings, 22 during the 1 MB
        // download, and 22, 42, 62, 68 during the first upload.
        const std::size_t updates_before = during == 2 ? 0 : during == 6 ? 1 : 4;
        r = fresh.run();
        EXPECT_EQ(r.outcome, Outcome::closed);
        EXPECT_EQ(fresh.client.seen.size(), during);
        EXPECT_EQ(fresh.milestones().size(), updates_before);
    }
}

TEST(SpeedTestTexts, HistoryAndPreviousRun) {
    SpeedTestResult complete;
    complete.outcome = Outcome::complete;
    complete.ping_ms = 18.4;
    complete.download_mbps = 312.44;
    complete.upload_mbps = 94.66;
    SpeedTestResult partial = complete;
    partial.outcome = Outcome::partial;
    partial.upload_mbps.reset();
    SpeedTestResult failed;
    failed.error = "délai dépassé";
    EXPECT_EQ(previous_line(complete), "Précédent : 18 ms · ↓ 312.4 Mbit/s · ↑ 94.7 Mbit/s");
    EXPECT_EQ(history_line(partial), "18 ms · ↓ 312.4 Mbit/s · ↑ Indisponible");
    EXPECT_EQ(history_line(failed), "interrompu (délai dépassé)");
    EXPECT_EQ(history_tooltip({}), "Aucun test dans cette session.");
    // The tooltip lists the newest run first, each after its time.
    EXPECT_EQ(history_tooltip({{"10:02", failed}, {"10:05", complete}}),
              "Derniers tests (cette session) :\n10:05 — 18 ms · ↓ 312.4 Mbit/s · ↑ 94.7 Mbit/s\n"
              "10:02 — interrompu (délai dépassé)");
    const SpeedUpdate start = speed_start_update();
    EXPECT_EQ(start.progress, 3);
    EXPECT_EQ(start.status, "Recherche du serveur de mesure le plus fiable…");
    EXPECT_EQ(start.ping, "— ms");
    EXPECT_EQ(start.download, "— Mbit/s");
    EXPECT_EQ(start.upload, "— Mbit/s");
}

TEST(SpeedTestTexts, HistoryKeepsTheLastFiveRealRuns) {
    SpeedHistory history;
    SpeedTestResult closed;
    closed.outcome = Outcome::closed;
    closed.error = "Test fermé";
    for (int i = 0; i < 7; ++i) {
        SpeedTestResult r;
        r.outcome = Outcome::complete;
        r.ping_ms = i;
        history.add("10:0" + std::to_string(i), r);
        // Closed results are not stored. Of the seven complete runs, 10:00 and 10:01 are dropped
        // and 10:02 to 10:06 remain.
        history.add("10:0" + std::to_string(i), closed);  // not a run
    }
    ASSERT_EQ(history.runs.size(), HISTORY_SIZE);
    EXPECT_EQ(history.runs.front().first, "10:02");
    EXPECT_EQ(history.runs.back().first, "10:06");
    EXPECT_EQ(*history.runs.back().second.ping_ms, 6);
}
