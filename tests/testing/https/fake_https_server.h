#pragma once

// A scripted HTTPS server on 127.0.0.1 (a port the system picks), on
// cpp-httplib's SSLServer with a certificate of TestCa. Each path answers as
// its Route says; every request is recorded (path, query, headers). Native
// builds only: the Windows suites under Wine reach servers of this kind run
// by the native runner (tests/wine_http_runner.cpp). Used by the HTTP client
// tests, the public-location tests and bench, the promotion banner, the update
// check and the speed test. GET and POST both reach the routes; a POST body is
// counted, never kept.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "testing/https/test_ca.h"

namespace httplib {
class SSLServer;
}

namespace velmora::testing {

struct Route {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // Location, Content-Type, ...
    int delay_ms = 0;                                          // silence before the status line
    int stall_ms = 0;           // silence after the headers, before the body (its length is announced)
    int trickle_ms = 0;         // the body one byte at a time, this far apart
    bool chunked = false;       // no Content-Length: chunked transfer
    bool echo_headers = false;  // the body is the request's headers as a JSON object (lower-case names)
    bool echo_port = false;     // the body is the client's port number: which connection asked
    // Validators sent with the answer; a request whose If-None-Match (or, without
    // an etag, If-Modified-Since) matches gets 304 without a body.
    std::string etag;
    std::string last_modified;
    // When set, the body is as many bytes ('0') as this query key says (made on
    // the fly, never held whole); a missing or unreadable count gives 400.
    std::string size_from_query;
};

// A redirect answer to `location`.
Route redirect_to(std::string location, int status = 302);

struct RecordedRequest {
    std::string path;
    std::string query;                           // raw, without "?"
    std::map<std::string, std::string> headers;  // lower-case names
    std::string method;                          // "GET", "POST"
    std::size_t body_size = 0;                   // bytes of the request body
    int remote_port = 0;                         // the client's end of the connection
};

class FakeHttpsServer {
public:
    // Starts listening at once; throws std::runtime_error when it cannot. A
    // connection serves at most `keep_alive` requests (1: each request closes
    // its connection, as the clients under test ask).
    explicit FakeHttpsServer(const CertAndKey& certificate, int keep_alive = 1);
    // Stops: stalled and trickling answers end within a few milliseconds.
    ~FakeHttpsServer();
    FakeHttpsServer(const FakeHttpsServer&) = delete;
    FakeHttpsServer& operator=(const FakeHttpsServer&) = delete;

    // The answer for an exact path; unknown paths get 404.
    void route(const std::string& path, Route answer);
    int port() const { return bound_port; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const;

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    void clear_requests();

private:
    void serve(const void* request, void* response, std::size_t body_size);
    // Sleeps up to `ms`; false when the server is stopping.
    bool pause(int ms) const;

    std::unique_ptr<httplib::SSLServer> server;
    std::thread listener;
    int bound_port = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex lock;
    std::map<std::string, Route> routes;    // guarded by lock
    std::vector<RecordedRequest> recorded;  // guarded by lock
};

}  // namespace velmora::testing
