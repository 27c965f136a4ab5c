/*
 * Gives all five servers the same routes, so the same path can be asked of any of them and only
 * the certificate or keep-alive differs. The routes are added in the constructor body, after every
 * member server is already listening.
 */
#include "testing/https/client_test_servers.h"

#include "testing/http_test_servers.h"

namespace velmora::testing {

namespace {

void add_routes(FakeHttpsServer& s) {
    Route echo;
    echo.echo_headers = true;
    s.route("/echo", echo);
    Route missing;
    missing.status = 404;
    missing.body = "missing";
    s.route("/missing", missing);
    for (const bool chunked : {false, true}) {
        const std::string prefix = chunked ? "/chunked" : "/size";
        Route at, over;
        at.body = std::string(HTTP_TEST_BODY_LIMIT, 'a');
        over.body = std::string(HTTP_TEST_BODY_LIMIT + 1, 'b');
        at.chunked = over.chunked = chunked;
        s.route(prefix + "/limit", at);
        s.route(prefix + "/over", over);
    }
    // Each hop points one lower, so /hop/3 goes to /hop/2, then /hop/1, then /echo, three
    // redirects in all; only hops 1 to 5 exist.
    for (int n = 1; n <= 5; ++n) {
        const std::string next = n == 1 ? "/echo" : "/hop/" + std::to_string(n - 1);
        // Odd hops send an absolute address, even ones a relative path.
        s.route("/hop/" + std::to_string(n), redirect_to(n % 2 ? s.url(next) : next));
    }
    // Built from this server's own port, so the redirect leaves HTTPS for plain HTTP at the same
    // address.
    s.route("/to-http", redirect_to("http://127.0.0.1:" + std::to_string(s.port()) + "/echo"));
    Route stall;
    stall.body = "late body";
    stall.stall_ms = 60000;
    s.route("/stall", stall);
    Route trickle;
    trickle.body = std::string(100, 't');
    trickle.trickle_ms = HTTP_TEST_TRICKLE_MS;
    s.route("/trickle", trickle);
    Route sized;
    sized.size_from_query = "bytes";
    s.route("/bytes", sized);
    Route port;
    port.echo_port = true;
    s.route("/port", port);
    Route validators;
    validators.body = "validated";
    validators.etag = "\"v7\"";
    validators.last_modified = "Tue, 04 Aug 2026 08:00:00 GMT";
    s.route("/validators", validators);
}

}  // namespace

ClientTestServers::ClientTestServers() {
    for (FakeHttpsServer* s : {&good, &self_signed, &expired, &other_name, &reusing}) add_routes(*s);
}

}  // namespace velmora::testing
