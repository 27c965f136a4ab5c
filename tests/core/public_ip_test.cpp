/*
 * Tests the public address and location lookup. parse_ip puts address text in canonical form or
 * refuses it, and kept_address also drops special-purpose ranges. The echo parsers and
 * choose_public_address pick one address from several echo answers. geo_record_from_answer turns
 * each GeoIP answer into a record, and vote and location_result pick the case-folded majority.
 * fetch_public_location_data joins these over an HttpClient: FakeWeb answers from a table keyed by
 * full URL and records every request, script fills that table for one address, and the cache cases
 * show when a stored result replaces the GeoIP requests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "core/metrics/public_location.h"
#include "core/net/http_client.h"
#include "core/net/web_services.h"

using namespace velmora;
using namespace velmora::metrics;

// IPv4 text is trimmed and kept as it is. IPv6 is lowercased and leading zeros are dropped. The
// longest run of zero groups becomes "::", and on a tie the first run is chosen
// ("2001:db8:0:0:1:0:0:1" gives "2001:db8::1:0:0:1"). A single zero group is never compressed.
// Only the ::ffff: form keeps a dotted tail. Refused inputs include IPv4 parts with leading zeros,
// zone suffixes, brackets, wrong group counts and hex parts.
TEST(PublicIpParse, CanonicalFormsAndRefusals) {
    struct Case {
        const char* text;
        const char* canonical;  // null: refused
    } cases[] = {
        {" 81.56.12.34\n", "81.56.12.34"},
        {"2A00:0001:0:0:0:0:0:0004", "2a00:1::4"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"::", "::"},
        {"::ffff:81.56.12.34", "::ffff:81.56.12.34"},
        {"64:ff9b::8.8.8.8", "64:ff9b::808:808"},
        {"0.0.0.0", "0.0.0.0"},
        {"081.56.12.34", nullptr},
        {"81.56.12.034", nullptr},
        {"fe80::1%eth0", nullptr},
        {"[::1]", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"256.1.1.1", nullptr},
        {"1::2::3", nullptr},
        {"12345::", nullptr},
        {":1::", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1:2:3:4:5:6:7::8", nullptr},
        {"::1.2.3.04", nullptr},
        {"0x1.2.3.4", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ip = parse_ip(c.text);
        if (c.canonical) {
            ASSERT_TRUE(ip.has_value());
            EXPECT_EQ(*ip, c.canonical);
        } else {
            // gtest evaluates the streamed text only when the expectation fails, that is when ip
            // holds a value, so *ip is never read from an empty optional.
            EXPECT_FALSE(ip.has_value()) << *ip;
        }
    }
}

TEST(PublicIpRoutable, SpecialPurposeRangesAreRejected) {
    const char* rejected[] = {
        "10.0.0.1",     "192.168.1.1",  "127.0.0.1",      "169.254.1.1",
        "100.64.0.1",   "203.0.113.9",  "224.0.0.1",      "::1",
        "fe80::1",      "fd00::1",      "2001:db8::1",    "::ffff:81.56.12.34",
        "081.56.12.34", "fe80::1%eth0", "240.0.0.1",      "255.255.255.255",
        "0.1.2.3",      "172.16.0.1",   "172.31.255.255", "198.18.0.1",
        "198.51.100.1", "192.0.2.1",    "192.0.0.1",      "192.88.99.1",
        "::",           "2002::1",      "2001::1",        "2001:2::1",
        "ff02::1",      "3fff::1",      "100::1",         "fec0::1",
        "5f00::1",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kept_address(std::string(text)).has_value());
    }
    const char* kept[] = {"81.56.12.34", "8.8.8.8",      "172.32.0.1",       "100.128.0.1", "192.0.0.9",
                          "2a00:1::4",   "2001:4860::1", "64:ff9b::808:808", "2001:20::1",  "2001:1::1"};
    for (const char* text : kept) {
        SCOPED_TRACE(text);
        // Kept addresses come back exactly as parse_ip's canonical text, so kept_address
        // canonicalises as well as filtering.
        EXPECT_EQ(kept_address(std::string(text)), parse_ip(text));
    }
}

// ip_from_json_echo needs an object whose "ip" is a string. ip_from_trace takes the first ip=
// line, whether lines end in CRLF or LF.
TEST(PublicIpEcho, AnswersAndTheAddressChoice) {
    EXPECT_EQ(ip_from_json_echo(R"({"ip":"81.56.12.34"})"), "81.56.12.34");
    EXPECT_FALSE(ip_from_json_echo(R"({"ip":8156})").has_value());
    EXPECT_FALSE(ip_from_json_echo(R"(["81.56.12.34"])").has_value());
    EXPECT_EQ(ip_from_text_echo(" 81.56.12.34\r\n"), "81.56.12.34");
    EXPECT_EQ(ip_from_trace("fl=12\r\nip=2a00:1::4\r\nts=1\nip=81.56.12.34\n"), "2a00:1::4");
    EXPECT_FALSE(ip_from_trace("fl=12\nvisit_scheme=https\n").has_value());

    // The first case expects IPv4 over IPv6, and the second expects it even when the IPv6 answer
    // comes first. With only IPv6 answers, the canonical IPv6 is chosen. Answers that are missing,
    // unparsable, private or loopback are skipped, and if none remains the result is nullopt.
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> answers;
        std::optional<std::string> chosen;
    } cases[] = {
        {"IPv4 A, A, IPv6 B", {"81.56.12.34", "81.56.12.34", "2a00:1::4"}, "81.56.12.34"},
        {"IPv6 first", {"2A00:1::4", std::nullopt, "81.56.12.34"}, "81.56.12.34"},
        {"only IPv6", {std::nullopt, "2a00:0001::4", std::nullopt}, "2a00:1::4"},
        {"private and loopback skipped", {"192.168.1.1", "127.0.0.1", "203.0.114.1"}, "203.0.114.1"},
        {"nothing usable", {"10.0.0.1", "not an address", std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_public_address(c.answers), c.chosen);
    }
}

// Values are trimmed, including no-break and ideographic spaces, and compared after full case
// folding (Straße matches STRASSE). Empty values do not vote. The winner keeps the first spelling
// seen in its group. On a tie the group seen first wins: Paris, paris, Lyon, "", Lyon gives Paris
// 2 and Lyon 2, so Paris wins.
TEST(PublicIpVote, CaseFoldedMajorityFirstInOrderOnATie) {
    struct Case {
        const char* name;
        std::vector<std::string> values;
        const char* winner;
        int votes;
    } cases[] = {
        {"Paris, paris, Lyon, -, Lyon", {"Paris", "paris", "Lyon", "", "Lyon"}, "Paris", 2},
        {"Lyon, Paris", {"Lyon", "Paris"}, "Lyon", 1},
        {"full folding", {"Straße", "STRASSE"}, "Straße", 2},
        {"blanks trimmed", {" lyon\u00a0", "Lyon", "\u3000"}, "lyon", 2},
        {"no value", {"", "  "}, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vote v = vote(c.values);
        EXPECT_EQ(v.value, c.winner);
        EXPECT_EQ(v.votes, c.votes);
    }
    // Agreement is the winning city's votes over all records, empty ones included, so 2/5. Country
    // votes France 3 to FR 1. ip_type comes from the address form.
    std::vector<GeoRecord> records = {
        {"Paris", "", "France"}, {"paris", "", "FR"}, {"Lyon", "", "France"}, {"", "", ""}, {"Lyon", "", "France"}};
    const Json result = location_result(records, "81.56.12.34");
    EXPECT_EQ(result["city"], "Paris");
    EXPECT_EQ(result["agreement"], "2/5");
    EXPECT_EQ(result["country"], "France");
    EXPECT_EQ(result["ip_type"], "IPv4");
    // With no city or country at all, the French placeholder labels appear and agreement is 0/1.
    const Json none = location_result({{"", "", ""}}, "2a00:1::4");
    EXPECT_EQ(none["city"], "Ville inconnue");
    EXPECT_EQ(none["country"], "Pays inconnu");
    EXPECT_EQ(none["agreement"], "0/1");
    EXPECT_EQ(none["ip_type"], "IPv6");
}

// The service index picks the field names. A boolean false success, or an error that is true or a
// non-empty string, drops the answer, while the string "false" does not. Service 0 falls back to
// regionName when region is empty. Service 1 prefers country_name over country. Service 2 reads
// only the nested location object. A non-string field counts as missing, and control characters
// are removed. Invalid UTF-8, a non-object or non-JSON drops the whole answer.
TEST(PublicIpGeo, SkipRulesAndFieldNames) {
    struct Case {
        const char* name;
        std::size_t service;
        std::string body;
        bool counted;
        GeoRecord record;
    } cases[] = {
        {"success false", 3, R"({"success":false,"city":"Lyon"})", false, {}},
        {"success \"false\"", 3, R"({"success":"false","city":"Lyon"})", true, {"Lyon", "", ""}},
        {"error quota", 4, R"({"error":"quota","city":"Lyon"})", false, {}},
        {"error true", 4, R"({"error":true,"reason":"RateLimited"})", false, {}},
        {"error false", 4, R"({"error":false,"city":"Lyon"})", true, {"Lyon", "", ""}},
        {"error empty", 4, R"({"error":"","city":"Lyon"})", true, {"Lyon", "", ""}},
        {"region only in regionName",
         0,
         R"({"cityName":"Lyon","region":"","regionName":"ARA","countryName":"France"})",
         true,
         {"Lyon", "ARA", "France"}},
        {"country_name before country",
         1,
         R"({"country":"FR","country_name":"France","region_name":"R"})",
         true,
         {"", "R", "France"}},
        {"service 3 without location", 2, R"({"ip":"81.56.12.34","city":"Ignored"})", true, {"", "", ""}},
        {"service 3 nested",
         2,
         R"({"location":{"city":"Lyon","country":"France"},"city":"Ignored"})",
         true,
         {"Lyon", "", "France"}},
        {"a non-string field is missing",
         0,
         R"({"city":42,"cityName":"Lyon","region":["x"],"country":null})",
         true,
         {"Lyon", "", ""}},
        {"control characters removed", 0, "{\"city\":\"Ly\\u0000on\\n\\u009b\"}", true, {"Lyon", "", ""}},
        {"invalid UTF-8", 0, "{\"city\":\"Ly\xFFon\"}", false, {}},
        {"not an object", 0, R"(["Lyon"])", false, {}},
        {"not JSON", 0, "<html>", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = geo_record_from_answer(c.service, c.body);
        ASSERT_EQ(record.has_value(), c.counted);
        if (!record) continue;
        EXPECT_EQ(record->city, c.record.city);
        EXPECT_EQ(record->region, c.record.region);
        EXPECT_EQ(record->country, c.record.country);
    }
    // 150 ASCII letters plus one two-byte character are cut to exactly 100 letters, so the tail
    // character is lost.
    const auto long_city = geo_record_from_answer(0, R"({"city":")" + std::string(150, 'a') + "é\"}");
    ASSERT_TRUE(long_city);
    EXPECT_EQ(long_city->city, std::string(100, 'a'));
}

// An empty region is left out together with its comma. An unavailable result has its own fixed
// line in each language.
TEST(PublicIpLine, FormatsInEachLanguage) {
    Json result = {{"ok", true},          {"city", "Lyon"},      {"region", "Auvergne-Rhône-Alpes"},
                   {"country", "France"}, {"ip", "81.56.12.34"}, {"ip_type", "IPv4"},
                   {"agreement", "4/5"}};
    EXPECT_EQ(public_location_line(result, "fr"),
              "IP publique IPv4 : 81.56.12.34 • Zone estimée : Lyon, Auvergne-Rhône-Alpes, France (4/5 services)");
    result["region"] = "";
    EXPECT_EQ(public_location_line(result, "en"),
              "Public IP IPv4 : 81.56.12.34 • Estimated area : Lyon, France (4/5 services)");
    EXPECT_EQ(public_location_line(unavailable_result(), "fr"), "IP publique : localisation indisponible");
    EXPECT_EQ(public_location_line(unavailable_result(), "en"), "Public IP: location unavailable");
}

namespace {

// Web services from a table of answers by address; records the requests.
// Answers requests from several threads at once.
class FakeWeb : public net::HttpClient {
public:
    // Keyed by the full request URL. A URL with no entry gets HttpError::connect.
    std::map<std::string, net::HttpResult> answers;
    // When set, the first `barrier` requests each wait until all of them arrived.
    int barrier = 0;

    // Each request is recorded under the lock. With a barrier set, each arrival bumps arrived,
    // wakes the other waiters and waits up to 3 s for the count to reach barrier. wait_for
    // releases the lock while waiting, so other requests can arrive. A timeout sets
    // barrier_missed, but the request still gets its answer. Once arrived reaches barrier, later
    // requests pass without waiting.
    net::HttpResult get(const net::HttpRequest& request) override {
        std::unique_lock<std::mutex> guard(lock);
        asked.push_back(request);
        if (barrier > 0) {
            ++arrived;
            changed.notify_all();
            if (!changed.wait_for(guard, std::chrono::seconds(3), [&] { return arrived >= barrier; })) {
                barrier_missed = true;
            }
        }
        auto it = answers.find(request.url);
        if (it == answers.end()) return net::HttpError::connect;
        return it->second;
    }
    // The lookups never post.
    net::HttpResult post(const net::HttpRequest&, std::string_view) override { return net::HttpError::protocol; }
    std::size_t count(const std::string& prefix) const {
        std::lock_guard<std::mutex> guard(lock);
        std::size_t n = 0;
        for (const auto& r : asked) n += r.url.rfind(prefix, 0) == 0;
        return n;
    }
    // Returns a copy taken under the lock, so the caller can iterate without holding it.
    std::vector<net::HttpRequest> requests() const {
        std::lock_guard<std::mutex> guard(lock);
        return asked;
    }
    bool barrier_missed = false;

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    std::vector<net::HttpRequest> asked;
};

// A 200 response carrying the given body.
net::HttpResult ok(std::string body) {
    return net::HttpResponse{200, std::move(body)};
}

// Three echo bases and five GeoIP bases. The paths the fetch adds to them show in script's URLs,
// such as /?format=json and /cdn-cgi/trace.
net::WebServiceHosts test_hosts() {
    net::WebServiceHosts h;
    h.echo = {"https://e1.test", "https://e2.test/plain", "https://e3.test"};
    h.geoip = {"https://g1.test", "https://g2.test", "https://g3.test", "https://g4.test", "https://g5.test/api"};
    return h;
}

// Echo answers for `ip` and GeoIP answers whose cities are `cities`.
void script(FakeWeb& web, const std::string& ip, const std::vector<std::string>& cities) {
    // Clearing first makes each call replace the whole previous script.
    web.answers.clear();
    web.answers.emplace("https://e1.test/?format=json", ok(R"({"ip":")" + ip + "\"}"));
    web.answers.emplace("https://e2.test/plain/", ok(ip + "\n"));
    web.answers.emplace("https://e3.test/cdn-cgi/trace", ok("fl=1\nip=" + ip + "\n"));
    // The URLs come from geoip_request_urls on the same hosts, so the keys match the fetch's
    // requests exactly.
    const auto urls = geoip_request_urls(test_hosts(), ip);
    // Only the first cities.size() services get an answer. The rest miss the table and fail with
    // connect.
    for (std::size_t i = 0; i < urls.size() && i < cities.size(); ++i) {
        // Service 2 gets the nested location shape, which is the only form geo_record_from_answer
        // reads for that index.
        const Json body = i == 2 ? Json{{"location", {{"city", cities[i]}, {"country", "France"}}}}
                                 : Json{{"city", cities[i]}, {"region", "Auvergne-Rhône-Alpes"}, {"country", "France"}};
        web.answers.emplace(urls[i], ok(body.dump()));
    }
}

// A fixed time in seconds, passed in explicitly so that cache ages are exact.
constexpr double NOW = 1'800'000'000;

}  // namespace

TEST(PublicIpFetch, AgreesOnTheLocationAndCachesIt) {
    FakeWeb web;
    script(web, "81.56.12.34", {"Lyon", "lyon", "Paris", "Lyon", "LYON"});
    web.answers.emplace("https://g2.test/v1/ip/geo/81.56.12.34.json", ok(R"({"error":"quota"})"));
    // With an empty cache and no force, all five GeoIP answers count. Lyon, lyon, Lyon and LYON
    // fold together against one Paris, giving 4/5. The returned cache holds the address, NOW and
    // the result.
    const auto out = fetch_public_location_data(web, test_hosts(), Json::object(), false, NOW, net::CancelToken());
    EXPECT_EQ(out.result["ok"], true);
    EXPECT_EQ(out.result["city"], "Lyon");
    EXPECT_EQ(out.result["agreement"], "4/5");
    ASSERT_TRUE(out.cache.has_value());
    EXPECT_EQ((*out.cache)["ip"], "81.56.12.34");
    EXPECT_EQ((*out.cache)["timestamp"], NOW);
    EXPECT_EQ((*out.cache)["result"], out.result);

    // Every request: 5 s, 64 KiB, JSON wanted, the program's agent.
    for (const net::HttpRequest& r : web.requests()) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(r.deadline, std::chrono::milliseconds(5000));
        EXPECT_EQ(r.max_body, 64u * 1024);
        EXPECT_NE(std::find(r.headers.begin(), r.headers.end(),
                            std::pair<std::string, std::string>{"Accept", "application/json"}),
                  r.headers.end());
        EXPECT_NE(std::find(r.headers.begin(), r.headers.end(),
                            std::pair<std::string, std::string>{"User-Agent", "Velmora/1.11"}),
                  r.headers.end());
    }
}

// The fetch passes a barrier of 3 only if the three echo requests are in flight together. The
// colons of the IPv6 target are percent-encoded as %3A in every GeoIP URL. Only one city is
// scripted, so agreement is 1/1.
TEST(PublicIpFetch, EncodesAnIPv6TargetAndAsksConcurrently) {
    FakeWeb web;
    script(web, "2a00:1::4", {"Lyon"});
    web.barrier = 3;  // the three echo requests must be in flight together
    const auto out = fetch_public_location_data(web, test_hosts(), Json::object(), true, NOW, net::CancelToken());
    EXPECT_FALSE(web.barrier_missed);
    EXPECT_EQ(out.result["ip_type"], "IPv6");
    EXPECT_EQ(out.result["agreement"], "1/1");
    EXPECT_EQ(web.count("https://g1.test/2a00%3A1%3A%3A4/json"), 1u);
    EXPECT_EQ(web.count("https://g2.test/v1/ip/geo/2a00%3A1%3A%3A4.json"), 1u);
    EXPECT_EQ(web.count("https://g5.test/api/2a00%3A1%3A%3A4/json/"), 1u);
}

// With no echo answer there is no address, so no GeoIP request is sent and the result is the
// unavailable one.
TEST(PublicIpFetch, UnavailableWithoutAddressOrRecord) {
    FakeWeb web;
    const auto no_address =
        fetch_public_location_data(web, test_hosts(), Json::object(), false, NOW, net::CancelToken());
    EXPECT_EQ(no_address.result, unavailable_result());
    EXPECT_EQ(web.count("https://g"), 0u);

    // No cities, so only the echo URLs answer. Among the five GeoIP requests, a false success, a
    // 503 status, an oversized body and two connect failures leave no record and no cache.
    script(web, "81.56.12.34", {});
    web.answers.emplace("https://g4.test/81.56.12.34", ok(R"({"success":false})"));
    web.answers.emplace("https://g1.test/81.56.12.34/json", net::HttpResponse{503, R"({"city":"Lyon"})"});
    web.answers.emplace("https://g5.test/api/81.56.12.34/json/", net::HttpError::too_large);
    const auto no_record =
        fetch_public_location_data(web, test_hosts(), Json::object(), false, NOW, net::CancelToken());
    EXPECT_EQ(no_record.result, unavailable_result());
    EXPECT_FALSE(no_record.cache.has_value());
    EXPECT_EQ(web.count("https://g"), 5u);
}

// A cache entry is used only when all of these hold: its ip matches the echoed address, its age is
// under 900 s (899 is used, 900 is not), its timestamp is not in the future, force is off, and its
// result is ok with the same ip and text fields. Otherwise all five GeoIP requests run and a new
// entry is returned. The echoes are always asked, and the Lyon or Paris city shows which path was
// taken.
TEST(PublicIpCache, UsedOnlyWhenValidForTheSameAddress) {
    const Json good_result = {{"ok", true},          {"city", "Lyon"},    {"region", "ARA"},   {"country", "France"},
                              {"ip", "81.56.12.34"}, {"ip_type", "IPv4"}, {"agreement", "4/5"}};
    // Builds an entry stamped age seconds before NOW. A negative age gives a future timestamp.
    auto entry = [&](std::string ip, double age, Json result) {
        return Json{{"ip", std::move(ip)}, {"timestamp", NOW - age}, {"result", std::move(result)}};
    };
    Json failed = good_result;
    failed["ok"] = false;
    Json other_ip = good_result;
    other_ip["ip"] = "81.56.12.35";
    Json number_city = good_result;
    number_city["city"] = 3;
    struct Case {
        const char* name;
        Json cache;
        bool force;
        std::size_t geo_requests;
    } cases[] = {
        {"same address, 899 s", entry("81.56.12.34", 899, good_result), false, 0},
        {"900 s", entry("81.56.12.34", 900, good_result), false, 5},
        {"forced", entry("81.56.12.34", 10, good_result), true, 5},
        {"new address", entry("81.56.12.99", 10, good_result), false, 5},
        {"ok false", entry("81.56.12.34", 10, failed), false, 5},
        {"future timestamp", entry("81.56.12.34", -60, good_result), false, 5},
        {"a string", Json("cache"), false, 5},
        {"timestamp as text", Json{{"ip", "81.56.12.34"}, {"timestamp", "now"}, {"result", good_result}}, false, 5},
        {"result of another address", entry("81.56.12.34", 10, other_ip), false, 5},
        {"a field that is not text", entry("81.56.12.34", 10, number_city), false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWeb web;
        script(web, "81.56.12.34", {"Paris", "Paris", "Paris", "Paris", "Paris"});
        const auto out = fetch_public_location_data(web, test_hosts(), c.cache, c.force, NOW, net::CancelToken());
        EXPECT_EQ(web.count("https://g"), c.geo_requests);
        EXPECT_EQ(web.count("https://e"), 3u);
        EXPECT_EQ(out.result["city"], c.geo_requests ? "Paris" : "Lyon");
        EXPECT_EQ(out.cache.has_value(), c.geo_requests != 0);
    }
}
