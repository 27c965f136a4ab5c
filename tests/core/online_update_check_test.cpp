// The update check's core: versions, the trusted link, the gate of every
// opened address, and the manifest fetched from a local fake HTTPS server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/constants.h"
#include "core/app/json_fwd.h"
#include "core/app/text_util.h"
#include "core/net/web_services.h"
#include "core/online/update_check.h"
#include "testing/fake_environment.h"
#ifndef _WIN32
#include "testing/https/fake_https_server.h"
#include "testing/https/test_https_client.h"
#endif

using namespace velmora;
using namespace velmora::online;

namespace {

// The maker's domain is kestrane.test; its pages are wherever `base` is.
MakerSite kestrane_site(const std::string& base = "https://kestrane.test") {
    // The maker domain is fixed while the website base varies, so the link rules can use the
    // default base and the manifest tests can point the program page at the fake server.
    net::WebServiceHosts hosts;
    hosts.website = base;
    hosts.maker_domain = "kestrane.test";
    return maker_site(hosts);
}

}  // namespace

// parse_version accepts only dot-separated runs of decimal digits that fit in uint64. Leading
// zeros are allowed ("007" gives 7), and 2^64-1 is kept while one more overflows to nullopt. Empty
// parts, signs, suffixes and trailing spaces are all refused.
TEST(UpdateCheckVersion, ParsesWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<std::vector<std::uint64_t>> parts;
    } cases[] = {
        {"1.11", std::vector<std::uint64_t>{1, 11}},
        {"1.11.0", std::vector<std::uint64_t>{1, 11, 0}},
        {"007", std::vector<std::uint64_t>{7}},
        {"18446744073709551615", std::vector<std::uint64_t>{18446744073709551615ull}},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"2.0-beta", std::nullopt},
        {"+1.2", std::nullopt},
        {"-1", std::nullopt},
        {"1..2", std::nullopt},
        {".1", std::nullopt},
        {"1.", std::nullopt},
        {"1.2 ", std::nullopt},
        {"1.1TEST", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_version(c.text), c.parts);
    }
}

// "1.10" beats "1.9" because 10 > 9 part by part, not by string order. With an equal prefix the
// longer sequence counts as newer, even when its extra part is zero, but not the reverse.
TEST(UpdateCheckVersion, ComparesAsNumberSequences) {
    struct Case {
        const char* latest;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.12", "1.11", true},    {"1.9", "1.11", false}, {"1.11.0", "1.11", true}, {"1.11", "1.11", false},
        {"1.11", "1.11.0", false}, {"2", "1.99.99", true}, {"1.10", "1.9", true},    {"0.99", "1.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.latest) + " vs " + c.current);
        // The results are dereferenced unchecked, so every string in these cases must parse.
        EXPECT_EQ(version_newer(*parse_version(c.latest), *parse_version(c.current)), c.newer);
    }
}

TEST(UpdateCheckLinks, TrustsOnlyTheMakersTwoHostsOverHttps) {
    const MakerSite site = kestrane_site();
    const std::string program_page = "https://kestrane.test/velmora/";
    // The program page is the website base plus "/velmora/".
    EXPECT_EQ(site.program_page_url, program_page);
    struct Case {
        const char* link;
        bool kept;
    } cases[] = {
        {"https://kestrane.test/velmora/download", true},
        {"https://www.kestrane.test/v/1.12", true},
        {"https://WWW.Kestrane.test/v", true},
        {"https://other.test/velmora/", false},
        {"https://evil.kestrane.test/", false},
        {"https://kestrane.test@evil/", false},
        {"https://www.kestrane.test./", false},
        {"https://kestrane.test.evil/", false},
        {"http://kestrane.test/velmora/", false},
        {"https:\\\\kestrane.test\\x", false},
        {"ms-windows-store://pdp/?ProductId=9ZPLQW3RKTVM", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(trusted_download_link(c.link, site), c.kept ? std::string(c.link) : program_page);
    }
    // The default site's domain is its host without "www.".
    net::WebServiceHosts defaults;
    EXPECT_EQ(maker_site(defaults).trusted_domain, "kestrane.com");
}

TEST(UpdateCheckLinks, OpenableAddresses) {
    struct Case {
        const char* url;
        bool openable;
    } cases[] = {
        {"https://kestrane.test/", true},
        {"https://shop.test:8443/a?b=c#d", true},
        {"ms-windows-store://pdp/?ProductId=9ZPLQW3RKTVM", true},
        {"ms-windows-store://pdp/?ProductId=OTHER", false},
        {"http://kestrane.test/", false},
        {"file:///C:/x.exe", false},
        {"ms-settings:", false},
        {"C:\\Windows\\notepad.exe", false},
        {"https://site@other.test/", false},
        {"https:\\\\evil.test", false},
        {"https://kestrane.test/a b", false},
        {"https://kestrane.test/\ta", false},
        {"https://kestrane.test/\x7f", false},
        {"https://kestrane.test/\xc2\x85", false},      // NEL
        {"https://kestrane.test/\xe2\x80\xa8", false},  // line separator
        {"https://kestrane.test/\xe3\x80\x80", false},  // ideographic space
        {"https://kestrane.test/\xff", false},
        {"https://kestrane.test/caf\xc3\xa9", true},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(openable_url(c.url), c.openable);
    }
    // openable_or returns the second address whenever the first fails openable_url.
    EXPECT_EQ(openable_or("file:///x", "https://kestrane.test/"), "https://kestrane.test/");
}

// A "-TEST" suffix selects test_build even when the store flag is set. A plain version selects
// store_build when the flag is set and check otherwise.
TEST(UpdateCheckPath, TestAndStoreBuildsAskNothing) {
    EXPECT_EQ(update_path("1.11", false), UpdatePath::check);
    EXPECT_EQ(update_path("1.12-TEST", false), UpdatePath::test_build);
    EXPECT_EQ(update_path("1.12-TEST", true), UpdatePath::test_build);
    EXPECT_EQ(update_path("1.11", true), UpdatePath::store_build);
    EXPECT_EQ(up_to_date_text("1.11"), "Velmora est à jour.\n\nVersion installée : 1.11");
    EXPECT_EQ(update_available_text("1.12"),
              "Une nouvelle version est disponible : 1.12.\n\nOuvrir la page de téléchargement ?");
}

#ifndef _WIN32

namespace {

// One TestCa is shared by the whole suite. Each test gets a new fake server using the CA's leaf
// certificate and a client trusting the CA's PEM. The site base is the server's URL, so fallback
// links resolve locally.
class UpdateCheckManifest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca = new velmora::testing::TestCa(); }
    static void TearDownTestSuite() {
        delete ca;
        ca = nullptr;
    }
    void SetUp() override {
        web = std::make_unique<velmora::testing::FakeHttpsServer>(ca->leaf);
        client = velmora::testing::make_test_https_client(ca->ca_pem());
        site = kestrane_site(web->url());
    }
    // Replaces the route for the manifest path, so each case in a loop answers the next check.
    void serve(std::string body, int status = 200) {
        velmora::testing::Route r;
        r.body = std::move(body);
        r.status = status;
        web->route("/velmora/update.json", r);
    }
    // Each check uses APP_VERSION as the installed version and an uncancelled token. The cases and
    // the "Velmora/1.11" user agent assume it is 1.11.
    std::optional<UpdateResult> check() { return check_manifest(*client, site, APP_VERSION, net::CancelToken()); }

    static velmora::testing::TestCa* ca;
    std::unique_ptr<velmora::testing::FakeHttpsServer> web;
    std::unique_ptr<net::HttpClient> client;
    MakerSite site;
};

velmora::testing::TestCa* UpdateCheckManifest::ca = nullptr;

}  // namespace

TEST_F(UpdateCheckManifest, OffersNewerVersionsWithATrustedLink) {
    // The site base is the fake server, so the fallback link is the server's own /velmora/ page.
    const std::string program_page = web->url("/velmora/");
    struct Case {
        Json manifest;
        bool available;
        std::string link;
    } cases[] = {
        {{{"version", "1.12"}, {"download_url", "https://kestrane.test/dl"}}, true, "https://kestrane.test/dl"},
        {{{"version", " 1.11.0 "}, {"download_url", " https://www.kestrane.test/dl "}},
         true,
         "https://www.kestrane.test/dl"},
        {{{"version", "1.9"}}, false, program_page},
        {{{"version", "1.11"}, {"download_url", "https://kestrane.test/dl"}}, false, "https://kestrane.test/dl"},
        {{{"version", "1.12"}, {"download_url", "https://other.test/dl"}}, true, program_page},
        {{{"version", "1.12"}, {"download_url", "https://evil.kestrane.test/dl"}}, true, program_page},
        {{{"version", "1.12"}, {"download_url", "https://kestrane.test@evil/"}}, true, program_page},
        {{{"version", "1.12"}, {"download_url", "https://www.kestrane.test./"}}, true, program_page},
        {{{"version", "1.12"}, {"download_url", "http://kestrane.test/dl"}}, true, program_page},
        {{{"version", "1.12"}, {"download_url", 12}}, true, program_page},
        {{{"version", "1.12"}}, true, program_page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.manifest.dump());
        serve(c.manifest.dump());
        const auto result = check();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->available, c.available);
        // Both the version and the link are trimmed, so " 1.11.0 " reports "1.11.0" and counts as
        // newer than 1.11. A link that isn't a string, or a missing link, falls back to the
        // program page.
        EXPECT_EQ(result->latest, trimmed(c.manifest["version"].get<std::string>()));
        EXPECT_EQ(result->link, c.link);
    }
    // Only the last request is checked, and the fake server reports header names in lowercase.
    const auto requests = web->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().headers.at("user-agent"), "Velmora/1.11");
    EXPECT_EQ(requests.back().headers.at("accept"), "application/json");
}

// Each bad answer gives nullopt rather than a result marked unavailable: a bad version, a non-200
// status, an oversized body, a non-object, invalid UTF-8 or non-JSON.
TEST_F(UpdateCheckManifest, AnyBadAnswerIsUnavailable) {
    struct Case {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"beta version", R"({"version":"2.0-beta"})", 200},
        {"empty version", R"({"version":""})", 200},
        {"a number", R"({"version":1.12})", 200},
        {"no version", R"({"download_url":"https://kestrane.test/"})", 200},
        {"status 500", R"({"version":"1.12"})", 500},
        {"too long", "{\"version\":\"1.12\",\"pad\":\"" + std::string(262145 - 27, 'x') + "\"}", 200},
        {"an array", "[]", 200},
        {"bad UTF-8", "{\"version\":\"1.12\",\"x\":\"\xff\"}", 200},
        {"not JSON", "<html>", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed JSON text around the padding is 27 bytes, so the body is 262145 bytes, one
        // past 256 KiB. This assert keeps that arithmetic honest.
        if (std::string_view(c.name) == "too long") {
            ASSERT_EQ(c.body.size(), 262145u);
        }
        serve(c.body, c.status);
        EXPECT_FALSE(check().has_value());
    }
    // Points the site at an address other than the fake server, so the request never reaches the
    // served manifest. A failed fetch must also give nullopt.
    site = kestrane_site("https://127.0.0.1:9");
    EXPECT_FALSE(check().has_value());
}

#else

// On Windows the manifest suite reduces to this skipped placeholder.
TEST(UpdateCheckManifest, RunsNativelyOnly) {
    GTEST_SKIP() << "the local HTTPS fakes run natively only; the manifest cases run in the native suite";
}

#endif
