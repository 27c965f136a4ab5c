// The promotion banner's core: dates, configuration, choice, start-up choice
// from the cache, and refresh attempts against a local fake HTTPS server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <memory>

#include "core/app/config.h"
#include "core/net/url.h"
#include "core/net/web_services.h"
#include "core/online/promotion.h"
#include "testing/fake_environment.h"
#ifndef _WIN32
#include "testing/https/fake_https_server.h"
#include "testing/https/test_https_client.h"
#endif

using namespace velmora;
using namespace velmora::online;
namespace fs = std::filesystem;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

constexpr std::int64_t NEW_YEAR_2026_UTC = 1767225600;  // 2026-01-01T00:00:00Z
constexpr std::int64_t S = 1000000;                     // microseconds per second

// Local time of a zone two hours ahead of UTC, without daylight saving.
std::optional<std::int64_t> plus_two_hours(const CivilTime& c) {
    // The UTC reading of the same fields, then the zone's offset.
    const auto days = [](int y, int m, int d) {
        // January and February count as months of the previous year, so each shifted year starts
        // in March and a leap day falls at its end.
        y -= m <= 2;
        // Integer division truncates toward zero, so negative years subtract 399 first to get
        // floor division into 400-year eras.
        const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
        // yoe is the year within its era, from 0 to 399.
        const std::int64_t yoe = y - era * 400;
        // Day of the March-based year: (153·i + 2)/5 gives the days before month index i, e.g. 0
        // for March and (153 + 2)/5 = 31 for April.
        const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        // An era holds 146097 days. Adding leap days by the 4/100 rule and subtracting 719468
        // makes the Unix epoch day zero.
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
    };
    // The fields are read as UTC, then 7200 s are subtracted because the zone is two hours ahead:
    // local midnight comes 7200 s before UTC midnight. It never returns an empty value.
    return days(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second - 7200;
}

// Only the website host is set; the other hosts keep their defaults.
MakerSite site_at(const std::string& base) {
    net::WebServiceHosts hosts;
    hosts.website = base;
    return maker_site(hosts);
}

// Hand-built configurations must parse, so a failure throws instead of handing on an empty value.
// dump() sends them through the same text path as received bytes.
PromoConfig config_of(const Json& object) {
    auto config = parse_promo_config(object.dump());
    if (!config) throw std::logic_error("test configuration does not parse");
    return *config;
}

}  // namespace

// Text with Z or an offset is read in that zone; text without one goes through the converter, so a
// bare midnight lands 7200 s before its UTC reading. A fraction of up to nine digits is cut, not
// rounded, to microseconds. Ten digits, an empty fraction, a one-digit offset hour, hour 24,
// minute 60, invalid days, two-digit years and leading spaces are refused.
TEST(PromoDates, ReadsIsoDatesInTheirZone) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;  // from NEW_YEAR_2026_UTC; none: refused
        std::int64_t micros = 0;
    } cases[] = {
        {"2026-01-01T00:00:00Z", 0},
        {"2026-01-01T00:00:00", -7200},  // local time, two hours ahead
        {"2026-01-01", -7200},
        {"2026-01-01 02:00", 0},
        {"2026-01-01T00:00:00+00:00", 0},
        {"2026-01-01T02:30:00+02:30", 0},
        {"2025-12-31T19:00:00-05:00", 0},
        {"2026-01-01T00:00:00.5Z", 0, 500000},
        {"2026-01-01T00:00:00.123456789Z", 0, 123456},
        {"2026-01-01T00:00:00,25", -7200, 250000},
        {"2026-03-01T00:00:00Z", 59 * 86400},
        {"2024-02-29T00:00:00Z", -(366 + 306) * 86400LL + 0},
        {"", std::nullopt},
        {"tomorrow", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-02-29", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:60Z", std::nullopt},
        {"2026-01-01T00:00:00+2:00", std::nullopt},
        {"2026-01-01T00:00:00ZZ", std::nullopt},
        {"2026-01-01T00:00:00.Z", std::nullopt},
        {"2026-01-01T00:00:00.1234567890Z", std::nullopt},
        {"2026-01-01T", std::nullopt},
        {"26-01-01", std::nullopt},
        {" 2026-01-01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto at = parse_iso_datetime(c.text, plus_two_hours);
        if (!c.seconds) {
            EXPECT_FALSE(at.has_value());
            continue;
        }
        ASSERT_TRUE(at.has_value());
        // The expected value is built in seconds, scaled to microseconds by S, then the fraction
        // is added.
        EXPECT_EQ(*at, (NEW_YEAR_2026_UTC + *c.seconds) * S + c.micros);
    }
    // A local date needs the converter, and its refusal is a refusal.
    EXPECT_FALSE(parse_iso_datetime("2026-01-01", {}).has_value());
    EXPECT_FALSE(parse_iso_datetime("2026-01-01", [](const CivilTime&) { return std::nullopt; }).has_value());
}

// The program's converter, which the Wine run checks against Windows' C library.
TEST(PromoDates, TheLocalConverterAgreesWithTheCLibrary) {
    // Noon keeps clear of the day edge. The other moments add a date about 200 days later, where a
    // daylight-saving zone may use another offset, and a time with odd minutes and seconds.
    const std::time_t base = static_cast<std::time_t>(NEW_YEAR_2026_UTC + 12 * 3600);
    for (std::time_t moment : {base, base + 200 * 86400, base + 3600 * 7 + 61}) {
        std::tm local{};
#ifdef _WIN32
        localtime_s(&local, &moment);
#else
        localtime_r(&moment, &local);
#endif
        // std::tm counts years from 1900 and months from zero, so both are shifted back to
        // calendar values.
        const CivilTime civil{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour,        local.tm_min,     local.tm_sec};
        SCOPED_TRACE(std::to_string(static_cast<long long>(moment)));
        // mktime_local must map the C library's local fields back to the same second.
        EXPECT_EQ(mktime_local(civil), static_cast<std::int64_t>(moment));
        // The fields are written as zero-padded ISO text without a zone, so parsing with
        // mktime_local must return the same moment, now in microseconds.
        const auto parsed = parse_iso_datetime(
            std::to_string(civil.year) + "-" + (civil.month < 10 ? "0" : "") + std::to_string(civil.month) + "-" +
                (civil.day < 10 ? "0" : "") + std::to_string(civil.day) + "T" + (civil.hour < 10 ? "0" : "") +
                std::to_string(civil.hour) + ":" + (civil.minute < 10 ? "0" : "") + std::to_string(civil.minute) + ":" +
                (civil.second < 10 ? "0" : "") + std::to_string(civil.second),
            mktime_local);
        EXPECT_EQ(parsed, static_cast<std::int64_t>(moment) * S);
    }
}

// Text values are trimmed. A non-text value leaves text() empty while raw keeps it. enabled is
// read only from a JSON boolean, so the string "false" leaves it unset.
TEST(PromoConfigParse, TrimsTextsAndDropsOtherTypes) {
    const auto config = parse_promo_config(
        R"({"image_url":"  https://a.test/x.png\n","target_url":42,"enabled":"false","updated_at":"\tv3 ","x":null})");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->text("image_url"), "https://a.test/x.png");
    EXPECT_EQ(config->text("updated_at"), "v3");
    EXPECT_FALSE(config->text("target_url").has_value());
    EXPECT_FALSE(config->text("x").has_value());
    EXPECT_FALSE(config->enabled.has_value());  // only a boolean counts
    ASSERT_TRUE(config->raw);
    EXPECT_EQ((*config->raw)["target_url"], 42);  // the cache keeps what was received

    EXPECT_EQ(parse_promo_config(R"({"enabled":false})")->enabled, false);
    // The wrapper {"a":" and "} adds 8 characters, so this body is exactly PROMO_CONFIG_LIMIT
    // bytes and is accepted. The last bad case is one byte longer and is refused.
    const std::string padded = "{\"a\":\"" + std::string(PROMO_CONFIG_LIMIT - 8, 'x') + "\"}";
    ASSERT_EQ(padded.size(), PROMO_CONFIG_LIMIT);
    EXPECT_TRUE(parse_promo_config(padded).has_value());
    // Refused: a non-object, invalid UTF-8, truncated JSON, empty text and a body one byte over
    // the limit.
    for (const std::string& bad : {std::string("[]"), std::string("{\"a\":\"\xff\"}"), std::string("{"),
                                   std::string(""), "{\"a\":\"" + std::string(PROMO_CONFIG_LIMIT - 7, 'x') + "\"}"}) {
        SCOPED_TRACE(bad.substr(0, 20));
        EXPECT_FALSE(parse_promo_config(bad).has_value());
    }
}

// choose_banner gives the live image and target while enabled is not false and now is before
// expires_at; otherwise it gives the defaults, or the site's own paths when defaults are missing.
// An unusable address among those chosen (http, user info, backslashes, a missing image, another
// scheme) gives no choice at all.
TEST(PromoChoice, ThemeExpiryAndRefusedAddresses) {
    const MakerSite site = site_at("https://kestrane.test");
    // now is exactly NEW_YEAR_2026_UTC, so an expiry at that instant already counts as past, while
    // one a second later does not.
    const std::int64_t now = NEW_YEAR_2026_UTC * S;
    const Json live = {{"image_url", "https://cdn.test/banner.png"},
                       {"target_url", "https://shop.test/offer"},
                       {"default_image_url", "https://cdn.test/default.png"},
                       {"default_target_url", "https://kestrane.test/home"},
                       {"updated_at", "u1"}};
    struct Case {
        const char* name;
        Json changes;
        std::string theme;
        std::optional<BannerChoice> expected;
    } cases[] = {
        {"live", Json::object(), "dark",
         BannerChoice{true, "https://cdn.test/banner.png", "https://shop.test/offer", "u1"}},
        {"light key empty",
         {{"image_url_light", " "}},
         "light",
         BannerChoice{true, "https://cdn.test/banner.png", "https://shop.test/offer", "u1"}},
        {"light key set",
         {{"image_url_light", "https://cdn.test/light.png"}, {"image_url_dark", "https://cdn.test/d.png"}},
         "light",
         BannerChoice{true, "https://cdn.test/light.png", "https://shop.test/offer", "u1"}},
        {"disabled",
         {{"enabled", false}},
         "dark",
         BannerChoice{false, "https://cdn.test/default.png", "https://kestrane.test/home", "u1"}},
        {"expired at that very moment",
         {{"expires_at", "2026-01-01T00:00:00Z"}},
         "dark",
         BannerChoice{false, "https://cdn.test/default.png", "https://kestrane.test/home", "u1"}},
        {"expires a second later",
         {{"expires_at", "2026-01-01T00:00:01Z"}},
         "dark",
         BannerChoice{true, "https://cdn.test/banner.png", "https://shop.test/offer", "u1"}},
        {"local expiry already past in +02:00",
         {{"expires_at", "2026-01-01T01:00:00"}},
         "dark",
         BannerChoice{false, "https://cdn.test/default.png", "https://kestrane.test/home", "u1"}},
        {"unreadable date counts as expired",
         {{"expires_at", "soon"}},
         "dark",
         BannerChoice{false, "https://cdn.test/default.png", "https://kestrane.test/home", "u1"}},
        {"defaults of the site",
         {{"enabled", false}, {"default_image_url", nullptr}, {"default_target_url", nullptr}},
         "dark",
         BannerChoice{false, "https://kestrane.test/velmora/promo/default-kestrane.png", "https://kestrane.test/",
                      "u1"}},
        {"http target", {{"target_url", "http://shop.test/offer"}}, "dark", std::nullopt},
        {"userinfo target", {{"target_url", "https://kestrane.test@evil.test/"}}, "dark", std::nullopt},
        {"backslash image", {{"image_url", "https:\\\\evil.test\\x.png"}}, "dark", std::nullopt},
        {"userinfo image", {{"image_url", "https://cdn.test@evil.test/x.png"}}, "dark", std::nullopt},
        {"no image", {{"image_url", nullptr}}, "dark", std::nullopt},
        {"program default target",
         {{"enabled", false}, {"default_target_url", "file:///C:/x.exe"}},
         "dark",
         std::nullopt},
        {"settings page", {{"target_url", "ms-settings:"}}, "dark", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the live object: a null change removes the key, any other value
        // sets it.
        Json object = live;
        for (const auto& [key, value] : c.changes.items()) {
            if (value.is_null()) {
                object.erase(key);
            } else {
                object[key] = value;
            }
        }
        // Zoneless expiry texts go through plus_two_hours, so 01:00:00 local is 3600 s before now
        // and already expired.
        const auto choice = choose_banner(config_of(object), c.theme, now, site, plus_two_hours);
        ASSERT_EQ(choice.has_value(), c.expected.has_value());
        if (!choice) continue;
        // Choices are compared by their signatures.
        EXPECT_EQ(choice->signature(), c.expected->signature());
    }
}

// The config URL adds the time in milliseconds as v and does not double the base's trailing slash.
// The image URL adds the version percent-encoded as UTF-8, keeps only unreserved characters, and
// joins with & when a query already exists.
TEST(PromoUrls, ConfigAndImageRequests) {
    const MakerSite site = site_at("https://kestrane.test/");
    EXPECT_EQ(promo_config_url(site, 1767225600123), "https://kestrane.test/velmora/promo/config.json?v=1767225600123");
    EXPECT_EQ(promo_image_url("https://cdn.test/b.png?size=2", "2026-08-04T10:00:00+02:00"),
              "https://cdn.test/b.png?size=2&v=2026-08-04T10%3A00%3A00%2B02%3A00");
    EXPECT_EQ(promo_image_url("https://cdn.test/b.png", "a b/é_.-~"), "https://cdn.test/b.png?v=a%20b%2F%C3%A9_.-~");
    // version_token uses the trimmed updated_at text when it is a string, and otherwise the
    // fallback number.
    EXPECT_EQ(version_token(config_of({{"updated_at", " v7 "}}), 99), "v7");
    EXPECT_EQ(version_token(config_of({{"updated_at", 7}}), 1767225600), "1767225600");
}

// image_header_size reads width and height from the header alone, so a PNG declaring 30000 x 20000
// is measured without any pixel data.
TEST(PromoImageHeader, ReadsTheDeclaredSize) {
    // Writes a 32-bit value most significant byte first, the order PNG uses.
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + "IHDR" + be(30000) + be(20000);
    EXPECT_EQ(image_header_size(png), (std::pair<int, int>{30000, 20000}));
    // GIF stores width and height as little-endian 16-bit values right after its six-byte
    // signature.
    const std::string gif = std::string("GIF89a") + "\x90\x01" + std::string("\x5F\x00", 2);
    EXPECT_EQ(image_header_size(gif), (std::pair<int, int>{400, 95}));
    // JPEG: SOI, an APP0 segment, then a baseline frame header of 95 x 396.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x00\x5F\x01\x8C", 17);
    EXPECT_EQ(image_header_size(jpeg), (std::pair<int, int>{396, 95}));
    EXPECT_FALSE(image_header_size("not an image at all, long enough").has_value());
    // Cut to 20 bytes, the PNG ends before its height field, and it is refused.
    EXPECT_FALSE(image_header_size(png.substr(0, 20)).has_value());
}

namespace {

// A cache folder with a config and a banner, as a test lays them out.
struct Cache {
    // The temporary folder owns the cache. Its promo subfolder is the one the promotion code reads
    // and writes.
    TempDir dir;
    fs::path path() const { return dir.path() / "promo"; }
    void config(const std::string& text) { write_text(path() / "config.json", text); }
    void banner() { write_text(path() / "banner.png", "cached image bytes"); }
};

}  // namespace

// A cached banner is reported only when the config parses within the size limit, the banner file
// exists and the choice is live. Otherwise target falls back to a usable default target or to the
// site home.
TEST(PromoStartup, ChoosesFromTheCacheAndTrustsNoLink) {
    const MakerSite site = site_at("https://kestrane.test");
    const std::string home = "https://kestrane.test/";
    const std::int64_t now = NEW_YEAR_2026_UTC * S;
    const std::string good_target = "https://shop.test/offer";
    const Json valid = {{"target_url", good_target}, {"expires_at", "2026-06-01T00:00:00Z"}};
    struct Case {
        const char* name;
        std::optional<std::string> config;  // none: no config file
        bool banner_file;
        bool cached;
        std::string target;
    } cases[] = {
        {"no cache", std::nullopt, false, false, home},
        {"valid, banner present", valid.dump(), true, true, good_target},
        {"valid, banner missing", valid.dump(), false, false, home},
        {"expired",
         Json{{"target_url", good_target},
              {"expires_at", "2026-01-01T00:00:00Z"},
              {"default_target_url", "https://kestrane.test/alt"}}
             .dump(),
         true, false, "https://kestrane.test/alt"},
        {"expired in local time", Json{{"target_url", good_target}, {"expires_at", "2026-01-01T02:00:00"}}.dump(), true,
         false, home},
        {"still live in local time", Json{{"target_url", good_target}, {"expires_at", "2026-01-01T02:00:01"}}.dump(),
         true, true, good_target},
        {"disabled", Json{{"target_url", good_target}, {"enabled", false}}.dump(), true, false, home},
        {"http target", Json{{"target_url", "http://shop.test/offer"}}.dump(), true, false, home},
        {"file default target", Json{{"enabled", false}, {"default_target_url", "file:///C:/x.exe"}}.dump(), true,
         false, home},
        {"settings default target", Json{{"enabled", false}, {"default_target_url", "ms-settings:"}}.dump(), true,
         false, home},
        {"store URI target", Json{{"target_url", "ms-windows-store://pdp/?ProductId=9ZPLQW3RKTVM"}}.dump(), true, false,
         home},
        {"bad JSON", std::string("{\"target_url\":"), true, false, home},
        {"bad date", Json{{"target_url", good_target}, {"expires_at", "2026-99-01"}}.dump(), true, false, home},
        {"over the size limit",
         "{\"target_url\":\"" + good_target + "\",\"pad\":\"" + std::string(PROMO_CONFIG_LIMIT, ' ') + "\"}", true,
         false, home},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cache cache;
        if (c.config) cache.config(*c.config);
        if (c.banner_file) cache.banner();
        // 02:00:00 local is exactly now and counts as expired; 02:00:01 is one second ahead and
        // still live.
        const StartupChoice choice = startup_choice(cache.path(), site, now, plus_two_hours);
        EXPECT_EQ(choice.cached_banner, c.cached);
        EXPECT_EQ(choice.target, c.target);
    }
}

TEST(PromoBackoff, DoublesAfterFailuresAndResetsAfterASuccess) {
    // Three failures, then a success: 1, 2 and 4 s, then the steady second.
    int failures = 0;
    std::vector<int> gaps;
    for (bool ok : {false, false, false, true}) {
        // A success resets the count to zero, and both zero and one failure give the base second.
        failures = ok ? 0 : failures + 1;
        gaps.push_back(next_refresh_delay_ms(failures));
    }
    EXPECT_EQ(gaps, (std::vector<int>{1000, 2000, 4000, 1000}));
    // The delay is 1000·2^(failures − 1), so nine failures give 1000·256 = 256000. From ten
    // failures on it holds at PROMO_BACKOFF_MAX_MS, even for huge counts.
    EXPECT_EQ(next_refresh_delay_ms(9), 256000);
    EXPECT_EQ(next_refresh_delay_ms(10), PROMO_BACKOFF_MAX_MS);
    EXPECT_EQ(next_refresh_delay_ms(1000000), PROMO_BACKOFF_MAX_MS);
}

#ifndef _WIN32

namespace {

// Accepts what carries an image header within the size limit; counts calls.
class HeaderDecoder : public BannerDecoder {
public:
    // Decoded keeps the header size, so a test can see what was accepted.
    struct Decoded : BannerImage {
        std::pair<int, int> size;
    };
    // mutable lets the const decode count its calls; tests reset the count before each attempt.
    mutable std::atomic<int> calls{0};
    std::shared_ptr<const BannerImage> decode(const fs::path& file) const override {
        ++calls;
        const auto size = image_header_size(read_text(file));
        // Returning nullptr is the refusal: no readable header, or a side over
        // PROMO_MAX_IMAGE_SIDE.
        if (!size || size->first > PROMO_MAX_IMAGE_SIDE || size->second > PROMO_MAX_IMAGE_SIDE) return nullptr;
        auto out = std::make_shared<Decoded>();
        out->size = *size;
        return out;
    }
};

// Builds a PNG signature and IHDR header for w x h, padded with 'p' to total bytes so a test sets
// the file size. A total no larger than the header leaves it as is.
std::string png_header(std::uint32_t w, std::uint32_t h, std::size_t total = 0) {
    auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
    };
    std::string out = std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + "IHDR" + be(w) + be(h) + "\x08\x06\0\0\0";
    if (total > out.size()) out.resize(total, 'p');
    return out;
}

velmora::testing::Route answer(std::string body) {
    velmora::testing::Route r;
    r.body = std::move(body);
    return r;
}

// The certificate authority is made once per suite. Each test gets a new server using its leaf
// certificate and a client given the authority's PEM.
class PromoRefresh : public ::testing::Test {
public:
    static void SetUpTestSuite() { ca = new velmora::testing::TestCa(); }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }

    void SetUp() override {
        web = std::make_unique<velmora::testing::FakeHttpsServer>(ca->leaf);
        client = velmora::testing::make_test_https_client(ca->ca_pem());
        input.site = site_at(web->url());
        input.cache_dir = cache.path();
        input.theme = "dark";
        // The extra 123456 µs shows the config query uses whole milliseconds, since now_us / 1000
        // keeps only 123 of them.
        input.now_us = NEW_YEAR_2026_UTC * S + 123456;
        input.local = plus_two_hours;
        // An empty ConditionalConfig means no ETag is known, so the first request carries no
        // If-None-Match.
        conditional = {};
        decoder.calls = 0;
        // The dark banner is 2000 bytes and the light one 3000, so the cache contents show which
        // one was stored.
        image = png_header(396, 95, 2000);
        web->route("/img/banner.png", answer(image));
        web->route("/img/light.png", answer(png_header(800, 190, 3000)));
        config = {{"image_url", web->url("/img/banner.png")},
                  {"image_url_light", web->url("/img/light.png")},
                  {"target_url", "https://shop.test/offer"},
                  {"updated_at", "2026-08-04T10:00:00+02:00"},
                  {"note", "café"}};
        // The config is served with ETag "c1" unless a test serves another body.
        serve_config(config.dump());
    }

    void serve_config(std::string body, std::string etag = "\"c1\"") {
        velmora::testing::Route r = answer(std::move(body));
        r.etag = std::move(etag);
        web->route("/velmora/promo/config.json", r);
    }
    // conditional and cancel are members, so attempts within one test share the remembered ETag.
    RefreshOutcome attempt() { return refresh_attempt(*client, input, decoder, conditional, cancel); }
    std::size_t requests_for(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : web->requests()) n += r.path == path;
        return n;
    }

    static velmora::testing::TestCa* ca;
    std::unique_ptr<velmora::testing::FakeHttpsServer> web;
    std::unique_ptr<net::HttpClient> client;
    Cache cache;
    RefreshInput input;
    HeaderDecoder decoder;
    ConditionalConfig conditional;
    net::CancelToken cancel = net::CancelToken::make();
    std::string image;
    Json config;
};

velmora::testing::TestCa* PromoRefresh::ca = nullptr;

}  // namespace

// One attempt fetches the config, then the image, and caches both without leaving temporary files.
// The stored config equals what was served and is written indented, with non-ASCII text kept as
// is.
TEST_F(PromoRefresh, CachesTheImageThenTheConfigurationWithTheProgramsHeaders) {
    const RefreshOutcome out = attempt();
    ASSERT_TRUE(out.ok);
    ASSERT_TRUE(out.banner.has_value());
    EXPECT_EQ(out.banner->link, "https://shop.test/offer");
    EXPECT_EQ(out.banner->signature, (PromoSignature{true, web->url("/img/banner.png"), "https://shop.test/offer",
                                                     "2026-08-04T10:00:00+02:00"}));
    ASSERT_TRUE(out.banner->image);
    EXPECT_EQ(read_text(cache.path() / "banner.png"), image);
    EXPECT_EQ(Json::parse(read_text(cache.path() / "config.json")), config);
    EXPECT_NE(read_text(cache.path() / "config.json").find("\n  \"note\": \"café\""), std::string::npos);
    EXPECT_FALSE(fs::exists(cache.path() / "banner.tmp"));
    EXPECT_FALSE(fs::exists(cache.path() / "config.tmp"));

    const auto requests = web->requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& config_request = requests[0];
    EXPECT_EQ(config_request.path, "/velmora/promo/config.json");
    // The config query carries the time in milliseconds and the image query the encoded
    // updated_at, so each version gets a fresh address.
    EXPECT_EQ(config_request.query, "v=" + std::to_string(input.now_us / 1000));
    EXPECT_EQ(config_request.headers.at("user-agent"), "Velmora/1.11");
    EXPECT_EQ(config_request.headers.at("accept"), "application/json");
    EXPECT_EQ(config_request.headers.at("cache-control"), "no-cache");
    // No ETag is known before the first answer, so no If-None-Match is sent.
    EXPECT_EQ(config_request.headers.count("if-none-match"), 0u);
    const auto& image_request = requests[1];
    EXPECT_EQ(image_request.path, "/img/banner.png");
    EXPECT_EQ(image_request.query, "v=2026-08-04T10%3A00%3A00%2B02%3A00");
    EXPECT_EQ(image_request.headers.at("user-agent"), "Velmora/1.11");
    EXPECT_EQ(image_request.headers.at("cache-control"), "no-cache");
}

TEST_F(PromoRefresh, AnUnchangedConfigurationCostsOneNotModifiedAnswer) {
    const RefreshOutcome first = attempt();
    ASSERT_TRUE(first.banner.has_value());
    // Telling the attempt which banner is on screen lets a 304 answer end it with ok and no new
    // banner.
    input.current = first.banner->signature;
    web->clear_requests();
    // Each repeat costs one conditional config request carrying the ETag, and no image request.
    for (int i = 0; i < 2; ++i) {
        const RefreshOutcome again = attempt();
        EXPECT_TRUE(again.ok);
        EXPECT_FALSE(again.banner.has_value());
    }
    const auto requests = web->requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.path, "/velmora/promo/config.json");
        EXPECT_EQ(r.headers.at("if-none-match"), "\"c1\"");
    }
    EXPECT_EQ(requests_for("/img/banner.png"), 0u);

    // A start-up choice forgets the signature: the same configuration, now
    // known only from its 304, downloads the image of the new theme.
    input.current.reset();
    input.theme = "light";
    const RefreshOutcome light = attempt();
    ASSERT_TRUE(light.banner.has_value());
    EXPECT_EQ(light.banner->signature.image_url, web->url("/img/light.png"));
    EXPECT_EQ(requests_for("/img/light.png"), 1u);
    // The light image has replaced the dark one in the cache.
    EXPECT_EQ(read_text(cache.path() / "banner.png"), png_header(800, 190, 3000));
}

// An image of exactly PROMO_IMAGE_LIMIT bytes is stored; the case one byte over in the next test
// is refused.
TEST_F(PromoRefresh, AnImageOfExactlyTheLimitIsAccepted) {
    web->route("/img/banner.png", answer(png_header(396, 95, PROMO_IMAGE_LIMIT)));
    const RefreshOutcome out = attempt();
    ASSERT_TRUE(out.banner.has_value());
    EXPECT_EQ(fs::file_size(cache.path() / "banner.png"), PROMO_IMAGE_LIMIT);
}

// Each case arranges one refusal. The attempt must report failure and no banner, keep the earlier
// cache files byte for byte, and leave no temporary files. Only the non-image body reaches the
// decoder, so size limits, status and the declared header size are checked before decoding.
TEST_F(PromoRefresh, RefusalsLeaveTheCacheAsItWas) {
    struct Case {
        const char* name;
        std::function<void(PromoRefresh&)> arrange;
        int decoder_calls;
    } cases[] = {
        {"http target",
         [](PromoRefresh& t) {
             t.config["target_url"] = "http://shop.test/offer";
             t.serve_config(t.config.dump());
         },
         0},
        {"image one byte over",
         [](PromoRefresh& t) { t.web->route("/img/banner.png", answer(png_header(396, 95, PROMO_IMAGE_LIMIT + 1))); },
         0},
        {"not an image", [](PromoRefresh& t) { t.web->route("/img/banner.png", answer("<html>no</html>")); }, 1},
        {"30000 x 30000 header",
         [](PromoRefresh& t) { t.web->route("/img/banner.png", answer(png_header(30000, 30000, 5000))); }, 0},
        {"image status 404",
         [](PromoRefresh& t) {
             velmora::testing::Route r = answer(png_header(396, 95, 100));
             r.status = 404;
             t.web->route("/img/banner.png", r);
         },
         0},
        {"config one byte over",
         [](PromoRefresh& t) {
             std::string body = t.config.dump();
             // Inserting ,"pad":" (8 characters), the padding and a closing quote before the final
             // brace makes the body PROMO_CONFIG_LIMIT + 1 bytes.
             body.insert(body.size() - 1,
                         ",\"pad\":\"" + std::string(PROMO_CONFIG_LIMIT - body.size() - 8, 'x') + "\"");
             EXPECT_EQ(body.size(), PROMO_CONFIG_LIMIT + 1);
             t.serve_config(body);
         },
         0},
        {"config status 500",
         [](PromoRefresh& t) {
             velmora::testing::Route r = answer(t.config.dump());
             r.status = 500;
             t.web->route("/velmora/promo/config.json", r);
         },
         0},
        {"config not an object", [](PromoRefresh& t) { t.serve_config("[1]"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is run again for a fresh server, client and configuration. cache is not rebuilt,
        // so the old files are written again before each case.
        SetUp();
        write_text(cache.path() / "banner.png", "old image");
        write_text(cache.path() / "config.json", "{\"old\": true}");
        c.arrange(*this);
        // Reset after arrange, so only the attempt's own decodes are counted.
        decoder.calls = 0;
        const RefreshOutcome out = attempt();
        EXPECT_FALSE(out.ok);
        EXPECT_FALSE(out.banner.has_value());
        EXPECT_EQ(decoder.calls.load(), c.decoder_calls);
        EXPECT_EQ(read_text(cache.path() / "banner.png"), "old image");
        EXPECT_EQ(read_text(cache.path() / "config.json"), "{\"old\": true}");
        EXPECT_FALSE(fs::exists(cache.path() / "banner.tmp"));
        EXPECT_FALSE(fs::exists(cache.path() / "config.tmp"));
    }
}

TEST_F(PromoRefresh, FailsWithoutAServer) {
    // Port 9 on the loopback address is expected to refuse the connection. A failed attempt must
    // not create the cache folder.
    input.site = site_at("https://127.0.0.1:9");
    const RefreshOutcome out = attempt();
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(fs::exists(cache.path()));
}

#else

// On Windows the HTTPS fakes are not built, so the refresh cases are reported as skipped.
TEST(PromoRefresh, RunsNativelyOnly) {
    GTEST_SKIP() << "the local HTTPS fakes run natively only; the refresh cases run in the native suite";
}

#endif
