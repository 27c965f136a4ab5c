/*
 * Checks the network layer: strict URL splitting and redirect resolution, percent-encoding,
 * environment overrides of web service addresses, the HTTPS client's refusals, redirects, POST
 * handling and default User-Agent, the cancel token's wake-ups, and Unicode case folding with
 * UTF-8 checks. The client tests hand HttpsClient a ScriptedTransport that replays a fixed list of
 * answers. The transport records every URL, header list and body it receives, so a test can check
 * both the result and exactly which exchanges took place. The client owns the transport after the
 * move, so each test keeps a reference taken just before it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/app/case_folding.h"
#include "core/net/cancel_token.h"
#include "core/net/http_client.h"
#include "core/net/url.h"
#include "core/net/web_services.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::net;

// Each case names the expected host, port and target, or has a null host, meaning split_url must
// return nothing. The accepted rows show the host lower-cased, the default ports 443 and 80, the
// fragment dropped, an empty path becoming "/", and a bare query getting "/" in front of it.
TEST(NetUrl, SplitsStrictly) {
    struct Case {
        const char* text;
        const char* host;  // null: refused
        int port;
        const char* target;
    } cases[] = {
        {"https://Example.COM", "example.com", 443, "/"},
        {"https://api.example.com:8443/a/b?x=1#frag", "api.example.com", 8443, "/a/b?x=1"},
        {"HTTP://host?q", "host", 80, "/?q"},
        {"https://[2A00:1::4]:444/p", "2a00:1::4", 444, "/p"},
        {"https://127.0.0.1:1/", "127.0.0.1", 1, "/"},
        {"https://user:pw@example.com/", nullptr, 0, nullptr},
        {"https://example.com\\@evil/", nullptr, 0, nullptr},
        {"https://exa mple.com/", nullptr, 0, nullptr},
        {"https://example.com/\r\nHost: x", nullptr, 0, nullptr},
        {"https://example.com:0/", nullptr, 0, nullptr},
        {"https://example.com:65536/", nullptr, 0, nullptr},
        {"https://example.com:/", nullptr, 0, nullptr},
        {"https://exämple.com/", nullptr, 0, nullptr},
        {"https:///path", nullptr, 0, nullptr},
        {"https://[::1/", nullptr, 0, nullptr},
        {"ftp://example.com/", nullptr, 0, nullptr},
        {"example.com/path", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = split_url(c.text);
        // A null expected host marks a refused input: only the absence of a value is checked
        // before the loop moves on.
        if (!c.host) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        // ASSERT returns from the whole test on failure, so the later cases are skipped rather
        // than dereferencing an empty optional.
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->target, c.target);
    }
    // text() rebuilds the address: an IPv6 host keeps its brackets and its non-default port, while
    // the second address comes back with the host lower-cased and the default port 443 left out.
    EXPECT_EQ(split_url("https://[::1]:8443/x")->text(), "https://[::1]:8443/x");
    EXPECT_EQ(split_url("https://Host:443/x")->text(), "https://host/x");
}

TEST(NetUrl, ResolvesLocationsAndEncodes) {
    // The base has a non-default port, a directory and a query, so each resolution shows which of
    // these parts a location keeps.
    const Url base = *split_url("https://a.test:8443/dir/page?q=1");
    EXPECT_EQ(resolve_location(base, "https://b.test/x"), "https://b.test/x");
    EXPECT_EQ(resolve_location(base, "http://b.test/x"), "http://b.test/x");
    // A scheme-relative location takes the base's scheme, https here, together with its own host.
    EXPECT_EQ(resolve_location(base, "//c.test/y"), "https://c.test/y");
    // An absolute path keeps the scheme, host and port 8443 but drops the base's path and query.
    EXPECT_EQ(resolve_location(base, "/root"), "https://a.test:8443/root");
    // A relative path replaces only the last segment, "page" becoming "next". The "://" inside its
    // query does not make it count as absolute.
    EXPECT_EQ(resolve_location(base, "next?z=://"), "https://a.test:8443/dir/next?z=://");
    // A bare query keeps the whole base path, "/dir/page", and replaces only the query.
    EXPECT_EQ(resolve_location(base, "?only"), "https://a.test:8443/dir/page?only");

    // Colons become %3A, so an IPv6 literal can sit inside a path or query; dots pass through
    // unchanged.
    EXPECT_EQ(percent_encode("2a00:1::4"), "2a00%3A1%3A%3A4");
    EXPECT_EQ(percent_encode("81.56.12.34"), "81.56.12.34");
    // Unreserved characters stay as they are. The slash and the space are encoded, and é becomes
    // two %XX groups, one for each of its UTF-8 bytes.
    EXPECT_EQ(percent_encode("a-._~Z9/ é"), "a-._~Z9%2F%20%C3%A9");
    // The base's trailing slashes and the path's leading slash collapse into a single slash.
    EXPECT_EQ(join_url("https://h.test//", "/x"), "https://h.test/x");
}

TEST(NetWebServices, OverridesKeepOnlyHttpsAddresses) {
    // Overrides are read from env.vars, so no real process variable is touched.
    velmora::testing::FakeEnvironment env;
    env.vars["VELMORA_IP_ECHO_1"] = "https://127.0.0.1:4443/echo/";
    env.vars["VELMORA_IP_ECHO_2"] = "http://127.0.0.1:4443";  // dropped
    env.vars["VELMORA_GEOIP_5"] = "https://[::1]:9";
    env.vars["VELMORA_GEOIP_1"] = "https://h.test/?q=1";      // a base cannot carry a query
    env.vars["VELMORA_WEBSITE_HOST"] = "http://127.0.0.1:9";  // dropped
    env.vars["VELMORA_VC_DOWNLOAD_HOST"] = "https://127.0.0.1:8443/vc/";
    env.vars["VELMORA_VC_SHORT_LINK_HOST"] = "http://127.0.0.1:8444";  // dropped
    env.vars["VELMORA_SPEED_TEST_HOST"] = "https://127.0.0.1:8445/";
    env.vars["VELMORA_SPEED_LATENCY_HOST"] = "http://127.0.0.1:8446";  // dropped
    env.vars["VELMORA_SPEED_DOWNLOAD_HOST"] = "https://[::1]:8447";
    // The defaults are fetched so that each refused override can be shown to leave the default
    // value in place.
    const WebServiceHosts defaults = default_web_service_hosts();
    const WebServiceHosts hosts = web_service_hosts(env);
    // A kept override loses its trailing slash. Suffix _1 fills index 0, just as _5 fills index 4
    // below.
    EXPECT_EQ(hosts.echo[0], "https://127.0.0.1:4443/echo");
    // Only the overridden slot changes; the slots next to it keep their defaults.
    EXPECT_EQ(hosts.echo[1], defaults.echo[1]);
    EXPECT_EQ(hosts.geoip[4], "https://[::1]:9");
    EXPECT_EQ(hosts.geoip[0], defaults.geoip[0]);
    EXPECT_EQ(hosts.website, defaults.website);
    EXPECT_EQ(hosts.vc_download_server, "https://127.0.0.1:8443/vc");
    EXPECT_EQ(hosts.vc_short_link, defaults.vc_short_link);
    EXPECT_EQ(hosts.speed_test, "https://127.0.0.1:8445");
    EXPECT_EQ(hosts.speed_latency_fallback, defaults.speed_latency_fallback);
    EXPECT_EQ(hosts.speed_download_fallback, "https://[::1]:8447");
    // Every built-in address must itself be an https base, the same rule that overrides have to
    // meet.
    for (const auto* list : {&defaults.echo}) {
        for (const std::string& base : *list) EXPECT_EQ(base.rfind("https://", 0), 0u) << base;
    }
    for (const std::string& base : defaults.geoip) EXPECT_TRUE(https_base_url(base)) << base;
    for (const std::string& base :
         {defaults.website, defaults.vc_download_server, defaults.vc_short_link, defaults.speed_test,
          defaults.speed_latency_fallback, defaults.speed_download_fallback})
        EXPECT_TRUE(https_base_url(base)) << base;
}

namespace {

// Answers from a script of exchanges; records every call.
class ScriptedTransport : public HttpTransport {
public:
    // Answers handed out in call order; any call past the end of the list gets
    // HttpError::protocol.
    std::vector<HttpExchangeResult> script;
    // The full URL text of each exchange, in order; its size is the number of exchanges made.
    std::vector<std::string> calls;
    // The header list the client built for each exchange, after adding or keeping the User-Agent.
    std::vector<std::vector<std::pair<std::string, std::string>>> sent_headers;
    // The body of each exchange, or nullopt when the client sent none.
    std::vector<std::optional<std::string>> posted;

    // Each call records its URL, body and headers before answering, so even exchanges that end in
    // an error are visible. The request and the deadline are ignored.
    HttpExchangeResult exchange(const Url& url, const std::vector<std::pair<std::string, std::string>>& headers,
                                const HttpRequest&, std::chrono::steady_clock::time_point,
                                std::optional<std::string_view> post_body) override {
        calls.push_back(url.text());
        posted.push_back(post_body ? std::optional<std::string>(*post_body) : std::nullopt);
        sent_headers.push_back(headers);
        // Once the script runs out, an extra exchange gets a protocol error instead of reading
        // past the end of the vector.
        if (calls.size() > script.size()) return HttpError::protocol;
        return script[calls.size() - 1];
    }
};

// Builds a successful exchange. An empty location means there is none, which is how a redirect
// status without a target is scripted.
HttpExchange answer(int status, std::string body, std::string location = "") {
    return HttpExchange{status, std::move(body), std::move(location)};
}

}  // namespace

TEST(NetHttpsClient, RefusesBeforeAnyExchange) {
    struct Case {
        const char* url;
        bool loopback_only;
        HttpError error;
    } cases[] = {
        {"http://127.0.0.1:1/", false, HttpError::not_https},   {"ftp://127.0.0.1/", false, HttpError::bad_url},
        {"https://user@127.0.0.1/", false, HttpError::bad_url}, {"https://example.com/", true, HttpError::refused_host},
        {"https://localhost/", true, HttpError::refused_host},  {"https://127.0.0.2/", true, HttpError::refused_host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        auto transport = std::make_unique<ScriptedTransport>();
        // The reference is taken before the unique_ptr moves into the client; the object stays
        // alive as long as the client does.
        ScriptedTransport& seen = *transport;
        HttpsClient client(std::move(transport), c.loopback_only);
        HttpRequest request;
        request.url = c.url;
        const HttpResult r = client.get(request);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
        EXPECT_TRUE(seen.calls.empty());
    }
    // A header line break would smuggle a header of its own.
    auto transport = std::make_unique<ScriptedTransport>();
    ScriptedTransport& seen = *transport;
    HttpsClient client(std::move(transport), false);
    HttpRequest request;
    request.url = "https://127.0.0.1/";
    request.headers = {{"Accept", "a\r\nX-Evil: 1"}};
    // A line break inside a header value is reported with the same bad_url code as a malformed
    // address, and nothing is sent.
    EXPECT_EQ(client.get(request).error(), HttpError::bad_url);
    EXPECT_TRUE(seen.calls.empty());
}

TEST(NetHttpsClient, FollowsAtMostThreeHttpsRedirects) {
    struct Case {
        const char* name;
        std::vector<HttpExchangeResult> script;
        std::optional<HttpError> error;
        std::size_t calls;
    };
    // Each case gives the scripted answers, the expected error or none, and the number of
    // exchanges. A fourth redirect fails only after its answer has been read, so there are 4
    // calls; a target refused for its scheme or host fails after 1 call.
    const Case cases[] = {
        {"three hops",
         {answer(301, "", "/a"), answer(302, "", "b"), answer(307, "", "https://[::1]:2/c"), answer(200, "done")},
         std::nullopt,
         4},
        {"a fourth hop",
         {answer(302, "", "/1"), answer(302, "", "/2"), answer(302, "", "/3"), answer(302, "", "/4")},
         HttpError::too_many_redirects,
         4},
        {"to http", {answer(302, "", "http://127.0.0.1/x")}, HttpError::not_https, 1},
        {"to another host when loopback only", {answer(302, "", "https://example.com/")}, HttpError::refused_host, 1},
        {"a redirect status without a location is an answer", {answer(302, "moved")}, std::nullopt, 1},
        {"a transport error", {HttpError::tls}, HttpError::tls, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto transport = std::make_unique<ScriptedTransport>();
        transport->script = c.script;
        ScriptedTransport& seen = *transport;
        // The client is loopback-only, yet the [::1] target in the three-hop script is followed,
        // so the IPv6 loopback also counts as local.
        HttpsClient client(std::move(transport), true);
        HttpRequest request;
        request.url = "https://127.0.0.1:1/start";
        const HttpResult r = client.get(request);
        EXPECT_EQ(seen.calls.size(), c.calls);
        if (c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), *c.error);
        } else {
            ASSERT_TRUE(r.ok());
        }
    }
    // The same three-hop script is run again, this time checking the final body and every URL
    // visited.
    auto transport = std::make_unique<ScriptedTransport>();
    transport->script = {answer(301, "", "/a"), answer(302, "", "b"), answer(307, "", "https://[::1]:2/c"),
                         answer(200, "done")};
    ScriptedTransport& seen = *transport;
    HttpsClient client(std::move(transport), true);
    HttpRequest request;
    request.url = "https://127.0.0.1:1/start/here";
    EXPECT_EQ(client.get(request)->body, "done");
    // Traced: "/a" replaces the path on the starting host and port; "b" is relative to "/a", so it
    // becomes "/b"; the third location is absolute and switches both host and port.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"https://127.0.0.1:1/start/here", "https://127.0.0.1:1/a",
                                                    "https://127.0.0.1:1/b", "https://[::1]:2/c"}));
}

TEST(NetHttpsClient, PostsTheBodyOnceAndReturnsItsRedirect) {
    auto transport = std::make_unique<ScriptedTransport>();
    // The 307 answer is returned to the caller instead of being followed with the body. Only one
    // exchange happens, and the second scripted answer is used by the GET that follows.
    transport->script = {answer(307, "again", "/elsewhere"), answer(200, "")};
    ScriptedTransport& seen = *transport;
    HttpsClient client(std::move(transport), true);
    HttpRequest request;
    request.url = "https://127.0.0.1:1/__up";
    const std::string body(3000, 'x');
    const HttpResult r = client.post(request, body);
    ASSERT_TRUE(r.ok());
    // Sending the body again to another place is not the client's call.
    EXPECT_EQ(r->status, 307);
    EXPECT_EQ(r->body, "again");
    ASSERT_EQ(seen.calls.size(), 1u);
    EXPECT_EQ(seen.posted.at(0), std::optional<std::string>(body));
    // A GET carries no body.
    ASSERT_TRUE(client.get(request).ok());
    EXPECT_EQ(seen.posted.at(1), std::nullopt);
}

TEST(NetHttpsClient, SendsTheProgramsUserAgentUnlessTheRequestHasOne) {
    // The first run relies on the default agent. The second supplies its own under a lower-case
    // header name, so the name is matched without regard to case.
    for (const bool own : {false, true}) {
        auto transport = std::make_unique<ScriptedTransport>();
        transport->script = {answer(200, "")};
        ScriptedTransport& seen = *transport;
        HttpsClient client(std::move(transport), false);
        HttpRequest request;
        request.url = "https://127.0.0.1/";
        if (own) request.headers = {{"user-agent", "Velmora/Test"}};
        ASSERT_TRUE(client.get(request).ok());
        const auto& headers = seen.sent_headers.at(0);
        // Exactly one header is sent either way: the request's own User-Agent replaces the default
        // rather than being sent next to it.
        ASSERT_EQ(headers.size(), 1u);
        EXPECT_EQ(headers[0].second, own ? "Velmora/Test" : "Velmora/1.11");
    }
}

TEST(NetCancelToken, WakesSubscribersOnceAndForgetsEndedOnes) {
    CancelToken token = CancelToken::make();
    std::atomic<int> woken{0}, forgotten{0};
    {
        // The subscription handle ends with this block, so its callback must not run when the
        // token is cancelled later.
        auto gone = token.on_cancel([&] { ++forgotten; });
    }
    auto kept = token.on_cancel([&] { ++woken; });
    // A copy shares the cancel state. Cancelling it on another thread marks the original as
    // cancelled and wakes the subscriber registered on the original.
    CancelToken copy = token;
    std::thread other([copy] { copy.cancel(); });
    other.join();
    EXPECT_TRUE(token.cancelled());
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(forgotten, 0);
    // Subscribing after the cancel wakes at once; a second cancel wakes nothing.
    auto late = token.on_cancel([&] { ++woken; });
    EXPECT_EQ(woken, 2);
    token.cancel();
    EXPECT_EQ(woken, 2);
    // A default-made token never cancels and never wakes.
    CancelToken inert;
    auto never = inert.on_cancel([&] { ++forgotten; });
    inert.cancel();
    EXPECT_FALSE(inert.cancelled());
    EXPECT_FALSE(inert.can_cancel());
    EXPECT_EQ(forgotten, 0);
}

TEST(CaseFolding, FoldsFullyAndDecodesStrictly) {
    // The cases use full folding. ß expands to ss, the ligature ﬁ splits into two letters, every
    // capital sigma becomes σ, İ becomes i plus a combining dot, and letters outside the Basic
    // Multilingual Plane fold as well.
    struct Case {
        const char* text;
        const char* folded;
    } cases[] = {
        {"Straße", "strasse"},
        {"STRASSE", "strasse"},
        {"PARIS", "paris"},
        {"Ärger ÉCOLE", "ärger école"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},
        {"ﬁ", "fi"},
        {"İ", "i̇"},
        {"Ꞵ", "ꞵ"},
        {"𐐀", "𐐨"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(casefold(c.text), c.folded);
    }
    // Well-formed UTF-8 is accepted, including an encoded replacement character.
    EXPECT_TRUE(valid_utf8("Lyon — Auvergne-Rhône-Alpes \xEF\xBF\xBD"));
    // Each malformed byte sequence is rejected. casefold still returns text for it, and that text
    // contains the encoded replacement character.
    for (const char* bad : {"\xFF", "a\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
        // PrintToString shows the raw bytes escaped, so the trace stays readable.
        SCOPED_TRACE(::testing::PrintToString(bad));
        EXPECT_FALSE(valid_utf8(bad));
        EXPECT_NE(casefold(bad).find("\xEF\xBF\xBD"), std::string::npos);
    }
}
