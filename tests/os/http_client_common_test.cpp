// The platform's HTTPS client against local fake servers (see
// testing/http_test_servers.h): natively with the servers in this process,
// under Wine with the servers of the native runner.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "os/http_client_factory.h"
#include "testing/http_test_servers.h"

using namespace velmora;
using velmora::testing::HTTP_TEST_BODY_LIMIT;
using Clock = std::chrono::steady_clock;

namespace {

long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Used in failure messages: on success it gives the status and body size, otherwise the error's
// name.
std::string describe(const net::HttpResult& r) {
    if (r.ok()) return "status " + std::to_string(r->status) + ", " + std::to_string(r->body.size()) + " bytes";
    return net::http_error_name(r.error());
}

}  // namespace

// The servers start once for the whole suite and are shared by every test. Each test gets a fresh
// client built from the servers' options, which carry settings such as the proxy choice and an
// extra trust anchor. When the servers report a skip_reason, every test skips in SetUp before its
// body runs.
class HttpClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { servers = velmora::testing::start_http_test_servers(); }
    static void TearDownTestSuite() { servers.reset(); }
    void SetUp() override {
        if (!servers->skip_reason.empty()) GTEST_SKIP() << servers->skip_reason;
        client = os::make_http_client(servers->options);
    }
    // Every request made through this helper has a 5 s deadline by default, asks for JSON and uses
    // the suite's body limit.
    net::HttpResult get(const std::string& url, int deadline_ms = 5000) {
        net::HttpRequest request;
        request.url = url;
        request.headers = {{"Accept", "application/json"}};
        request.deadline = std::chrono::milliseconds(deadline_ms);
        request.max_body = HTTP_TEST_BODY_LIMIT;
        return client->get(request);
    }
    static const std::string& good() { return servers->good; }

    static std::unique_ptr<velmora::testing::HttpTestServers> servers;
    std::unique_ptr<net::HttpClient> client;
};
std::unique_ptr<velmora::testing::HttpTestServers> HttpClient::servers;

TEST_F(HttpClient, ReturnsTheBodyAndSendsTheProgramsHeaders) {
    const net::HttpResult r = get(good() + "/echo");
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r->status, 200);
    const auto headers = nlohmann::json::parse(r->body);
    // The echo endpoint answers with the headers it received as JSON with lowercase names. The
    // request sets no User-Agent, so this one is the client's own.
    EXPECT_EQ(headers.value("user-agent", ""), "Velmora/1.11");
    EXPECT_EQ(headers.value("accept", ""), "application/json");

    // Other statuses come back as they are, with their body.
    const net::HttpResult missing = get(good() + "/missing");
    ASSERT_TRUE(missing.ok()) << describe(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, "missing");
}

TEST_F(HttpClient, ReportsTheValidatorsAndAsksConditionally) {
    const net::HttpResult r = get(good() + "/validators");
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "validated");
    EXPECT_EQ(r->etag, "\"v7\"");
    EXPECT_EQ(r->last_modified, "Tue, 04 Aug 2026 08:00:00 GMT");
    EXPECT_TRUE(get(good() + "/echo")->etag.empty());

    net::HttpRequest again;
    again.url = good() + "/validators";
    // This request sets only the saved ETag. The server answers 304 with an empty body, showing
    // the header is sent as given.
    again.headers = {{"If-None-Match", r->etag}};
    const net::HttpResult unchanged = client->get(again);
    ASSERT_TRUE(unchanged.ok()) << describe(unchanged);
    EXPECT_EQ(unchanged->status, 304);
    EXPECT_TRUE(unchanged->body.empty());
}

TEST_F(HttpClient, RefusesPlainHttpAndBadCertificates) {
    // The substring from the last ':' is ":port", so the plain request goes to the same port over
    // http and must be refused before any TLS.
    const std::string port = good().substr(good().rfind(':'));
    const net::HttpResult plain = get("http://127.0.0.1" + port + "/echo");
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error(), net::HttpError::not_https);

    struct Case {
        const char* name;
        std::string base;
    } cases[] = {
        {"self-signed", servers->self_signed}, {"expired", servers->expired}, {"other name", servers->other_name}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const net::HttpResult r = get(c.base + "/echo");
        ASSERT_FALSE(r.ok()) << describe(r);
        EXPECT_EQ(r.error(), net::HttpError::tls);
    }
}

TEST_F(HttpClient, FollowsThreeHttpsRedirectsAndNoMore) {
    const net::HttpResult three = get(good() + "/hop/3");
    ASSERT_TRUE(three.ok()) << describe(three);
    EXPECT_EQ(three->status, 200);
    EXPECT_NE(three->body.find("user-agent"), std::string::npos);

    // Three redirects succeed, a fourth is refused with too_many_redirects, and a redirect to http
    // fails with not_https even within the limit.
    const net::HttpResult four = get(good() + "/hop/4");
    ASSERT_FALSE(four.ok()) << describe(four);
    EXPECT_EQ(four.error(), net::HttpError::too_many_redirects);

    const net::HttpResult to_http = get(good() + "/to-http");
    ASSERT_FALSE(to_http.ok()) << describe(to_http);
    EXPECT_EQ(to_http.error(), net::HttpError::not_https);
}

TEST_F(HttpClient, EnforcesTheBodyLimitWithAndWithoutALength) {
    // The two paths cover a body sent with a length and one sent without. Exactly the limit passes
    // and anything more fails with too_large, so the check cannot rely only on the announced
    // length.
    for (const char* kind : {"/size", "/chunked"}) {
        SCOPED_TRACE(kind);
        const net::HttpResult at = get(good() + kind + "/limit");
        ASSERT_TRUE(at.ok()) << describe(at);
        EXPECT_EQ(at->body.size(), HTTP_TEST_BODY_LIMIT);
        const net::HttpResult over = get(good() + kind + "/over");
        ASSERT_FALSE(over.ok()) << describe(over);
        EXPECT_EQ(over.error(), net::HttpError::too_large);
    }
}

TEST_F(HttpClient, OneDeadlineCoversStallsAndTrickles) {
    // A stall sends nothing, and a trickle keeps sending slowly so that a per-read timeout would
    // never fire. Both must end at the one overall deadline, with 500 ms of slack.
    constexpr int DEADLINE = 1000;
    for (const char* path : {"/stall", "/trickle"}) {
        SCOPED_TRACE(path);
        const auto start = Clock::now();
        const net::HttpResult r = get(good() + path, DEADLINE);
        const long long took = ms_since(start);
        ASSERT_FALSE(r.ok()) << describe(r);
        EXPECT_EQ(r.error(), net::HttpError::timeout);
        EXPECT_LT(took, DEADLINE + 500);
    }
}

TEST_F(HttpClient, CancelEndsAStalledRequestAtOnce) {
    net::HttpRequest request;
    request.url = good() + "/stall";
    request.deadline = std::chrono::milliseconds(20000);
    request.cancel = net::CancelToken::make();
    net::CancelToken cancel = request.cancel;
    // The request runs on another thread so this one can cancel it; [&] shares request and client,
    // which outlive pending.get().
    auto pending = std::async(std::launch::async, [&] { return client->get(request); });
    // Let it reach the stall (headers received, body awaited).
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // If the request had already finished, the cancel below would test nothing, so the test stops
    // here.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    const auto cancelled_at = Clock::now();
    cancel.cancel();
    const net::HttpResult r = pending.get();
    const long long took = ms_since(cancelled_at);
    ASSERT_FALSE(r.ok()) << describe(r);
    EXPECT_EQ(r.error(), net::HttpError::cancelled);
    // Under 200 ms after cancel() shows the wait is broken at once, not at the 20 s deadline.
    EXPECT_LT(took, 200);
}

TEST_F(HttpClient, LoopbackOnlyRefusesOtherHostsBeforeAnyLookup) {
    net::HttpClientOptions options = servers->options;
    options.loopback_only = true;
    auto loopback = os::make_http_client(options);
    net::HttpRequest request;
    // Loopback names and addresses only: a faulty client would still stay on this machine.
    for (const char* url : {"https://localhost:1/", "https://127.0.0.2:1/", "https://LOCALHOST:1/"}) {
        SCOPED_TRACE(url);
        request.url = url;
        const auto start = Clock::now();
        const net::HttpResult r = loopback->get(request);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), net::HttpError::refused_host);
        // Under 200 ms shows the refusal comes before any name lookup or connection attempt.
        EXPECT_LT(ms_since(start), 200);
    }
    request.url = good() + "/echo";
    const net::HttpResult r = loopback->get(request);
    // The good server's own URL still works through the loopback-only client.
    EXPECT_TRUE(r.ok()) << describe(r);
}

namespace {

// The headers of a measuring request, as the speed test sends them.
const std::vector<std::pair<std::string, std::string>> MEASURE_HEADERS = {
    {"User-Agent", "Velmora/Test"},          {"Accept", "*/*"},       {"Accept-Encoding", "identity"},
    {"Cache-Control", "no-cache, no-store"}, {"Connection", "close"},
};

// The headers a server saw, without Host (which HTTP itself needs) and the
// connection's addresses that the fake server lists among them.
std::map<std::string, std::string> sent_headers(const std::string& echo) {
    // The echo body is a flat JSON object of strings. Host and the address fields are dropped so
    // that only the request's own headers are compared.
    std::map<std::string, std::string> out = nlohmann::json::parse(echo).get<std::map<std::string, std::string>>();
    for (const char* name : {"host", "local_addr", "local_port", "remote_addr", "remote_port"}) out.erase(name);
    return out;
}

}  // namespace

TEST_F(HttpClient, CountsABodyPastTheLimitWithoutKeepingIt) {
    net::HttpRequest request;
    request.url = good() + "/bytes?bytes=3000000";
    request.max_body = HTTP_TEST_BODY_LIMIT;
    request.count_only = true;
    std::uint64_t last_received = 0;
    int calls = 0;
    // The second argument is the bytes received so far. It must never go back, and the last call
    // must report the whole body.
    request.progress = [&](std::uint64_t, std::uint64_t received) {
        EXPECT_GE(received, last_received);
        last_received = received;
        ++calls;
    };
    const net::HttpResult r = client->get(request);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r->status, 200);
    // With count_only set, all 3000000 bytes are counted in received while body stays empty, even
    // though the count is far past max_body.
    EXPECT_EQ(r->received, 3000000u);
    EXPECT_TRUE(r->body.empty());
    EXPECT_GT(calls, 0);
    EXPECT_EQ(last_received, 3000000u);

    // Kept, the same body is too large.
    request.count_only = false;
    request.progress = nullptr;
    // The same request keeping the body fails with too_large, which shows count_only is what let
    // the first request pass.
    const net::HttpResult kept = client->get(request);
    ASSERT_FALSE(kept.ok()) << describe(kept);
    EXPECT_EQ(kept.error(), net::HttpError::too_large);
}

TEST_F(HttpClient, StopsAfterTheBytesAskedWithoutAnError) {
    struct Case {
        const char* path;
        bool count_only;
        std::size_t stop_after;
        std::string body;
        std::uint64_t received;
    } cases[] = {
        // A body of 100 bytes a fifth of a second apart: read whole, it would
        // outlast the deadline.
        {"/trickle", false, 3, "ttt", 3},
        {"/trickle", true, 1, "", 1},
        {"/bytes?bytes=5000000", true, 2048, "", 2048},
        // Shorter than the stop: the whole body, and a normal end.
        {"/missing", false, 2048, "missing", 7},
    };
    // With stop_after set, reading ends after that many bytes with an ok result. The body holds
    // them unless count_only is set, and received equals the stop; a shorter body such as
    // "missing" (7 bytes) ends normally.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        net::HttpRequest request;
        request.url = good() + c.path;
        request.deadline = std::chrono::milliseconds(8000);
        request.max_body = HTTP_TEST_BODY_LIMIT;
        request.count_only = c.count_only;
        request.stop_after = c.stop_after;
        const net::HttpResult r = client->get(request);
        ASSERT_TRUE(r.ok()) << describe(r);
        EXPECT_EQ(r->body, c.body);
        EXPECT_EQ(r->received, c.received);
    }
}

TEST_F(HttpClient, PostsALargeBodyWithExactlyTheRequestsHeaders) {
    auto headers = MEASURE_HEADERS;
    headers.emplace_back("Content-Type", "application/octet-stream");
    const std::string body(1500000, 'u');
    net::HttpRequest request;
    request.url = good() + "/echo";
    request.headers = headers;
    request.deadline = std::chrono::milliseconds(15000);
    std::uint64_t sent = 0;
    // The first progress argument is the bytes sent, and its peak must equal the body size.
    request.progress = [&](std::uint64_t now_sent, std::uint64_t) { sent = std::max(sent, now_sent); };
    const net::HttpResult r = client->post(request, body);
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(sent, body.size());
    std::map<std::string, std::string> expected = {{"content-length", "1500000"}};
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        // Names are lowercased to match the echo's keys. The expected map is the request's headers
        // plus the content-length the client must add.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        expected[lower] = value;
    }
    // Nothing added: no Expect: 100-continue, no Accept or Content-Type of the library's own.
    EXPECT_EQ(sent_headers(r->body), expected);

    // A GET without Accept sends none; a POST without a type sends none either.
    net::HttpRequest bare;
    bare.url = good() + "/echo";
    const net::HttpResult get_echo = client->get(bare);
    ASSERT_TRUE(get_echo.ok()) << describe(get_echo);
    // A bare GET carries only the client's User-Agent.
    EXPECT_EQ(sent_headers(get_echo->body), (std::map<std::string, std::string>{{"user-agent", "Velmora/1.11"}}));
    const net::HttpResult post_echo = client->post(bare, "abc");
    ASSERT_TRUE(post_echo.ok()) << describe(post_echo);
    // A bare POST adds only the Content-Length of its 3-byte body.
    EXPECT_EQ(sent_headers(post_echo->body),
              (std::map<std::string, std::string>{{"user-agent", "Velmora/1.11"}, {"content-length", "3"}}));
}

TEST_F(HttpClient, PostsToAStatusAndReadsAtMostTheAskedAnswer) {
    net::HttpRequest request;
    request.url = good() + "/missing";
    request.count_only = true;
    request.stop_after = 2048;
    // A 500000-byte upload to a 404 still gives the status. Only the 7 bytes of "missing" are
    // counted, which is less than stop_after.
    const net::HttpResult r = client->post(request, std::string(500000, 'p'));
    ASSERT_TRUE(r.ok()) << describe(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->received, 7u);
}

TEST_F(HttpClient, EveryRequestHasAConnectionOfItsOwn) {
    // The reusing server may be absent, which gives an empty URL, and then the test is skipped.
    if (servers->reusing.empty()) GTEST_SKIP() << "no keep-alive server";
    // The server would keep a connection open for a hundred requests.
    std::set<std::string> ports;
    for (int i = 0; i < 3; ++i) {
        const net::HttpResult r = get(servers->reusing + "/port");
        ASSERT_TRUE(r.ok()) << describe(r);
        // /port answers with the client's port. Four different ports across three GETs and a POST
        // show that no connection was reused.
        ports.insert(r->body);
    }
    net::HttpRequest post;
    post.url = servers->reusing + "/port";
    const net::HttpResult posted = client->post(post, "x");
    ASSERT_TRUE(posted.ok()) << describe(posted);
    ports.insert(posted->body);
    EXPECT_EQ(ports.size(), 4u);
}

TEST_F(HttpClient, CancelAbortsACountedDownloadAndAPost) {
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST, its answer stalled" : "counted GET, its body trickling");
        net::HttpRequest request;
        request.url = good() + (post ? "/stall" : "/trickle");
        request.deadline = std::chrono::milliseconds(20000);
        request.count_only = true;
        request.cancel = net::CancelToken::make();
        net::CancelToken cancel = request.cancel;
        const std::string body(100000, 'c');
        auto pending =
            std::async(std::launch::async, [&] { return post ? client->post(request, body) : client->get(request); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        cancel.cancel();
        const net::HttpResult r = pending.get();
        ASSERT_FALSE(r.ok()) << describe(r);
        EXPECT_EQ(r.error(), net::HttpError::cancelled);
    }
}
