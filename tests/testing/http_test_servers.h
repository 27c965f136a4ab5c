#pragma once

// The fake HTTPS servers the HTTP client suite talks to. Natively they run in
// the suite's own process (http_servers_linux_test.cpp); under Wine the native
// runner (tests/wine_http_runner.cpp) runs them and passes their addresses and
// CA in the environment (http_servers_win_test.cpp). Both serve the routes
// below.
#include <cstddef>
#include <memory>
#include <string>

#include "core/net/http_client.h"

namespace velmora::testing {

// Bodies at and one byte past this length; the tests set max_body to it.
inline constexpr std::size_t HTTP_TEST_BODY_LIMIT = 1000;
// One byte of /trickle this often.
inline constexpr int HTTP_TEST_TRICKLE_MS = 200;

// Paths on every server:
//   /echo            200, the request headers as a JSON object (lower-case names)
//   /missing         404 "missing"
//   /size/limit      HTTP_TEST_BODY_LIMIT bytes with a Content-Length; /size/over one more
//   /chunked/limit   the same without a length (chunked);               /chunked/over one more
//   /hop/N           N redirects (alternately absolute and relative) ending at /echo
//   /to-http         302 to http://127.0.0.1:<port>/echo
//   /stall           headers, then silence (the body would come a minute later)
//   /trickle         a 100-byte body, one byte every HTTP_TEST_TRICKLE_MS
//   /validators      "validated" with ETag "v7" and a Last-Modified date; 304 to its If-None-Match
//   /bytes?bytes=N   N bytes, made as they are sent
//   /port            the client's port number (which connection the request came on)
// GET and POST alike; a POST body is read and counted.
struct HttpTestServers {
    virtual ~HttpTestServers() = default;
    // Base addresses ("https://127.0.0.1:<port>"): the good leaf and the three bad ones,
    // and a good one whose connections serve many requests (keep-alive).
    std::string good, self_signed, expired, other_name, reusing;
    // The client options that trust the test CA.
    net::HttpClientOptions options;
    // Not empty when the suite cannot run here, and why.
    std::string skip_reason;
};

// Starts (or finds) the servers of this platform.
std::unique_ptr<HttpTestServers> start_http_test_servers();

}  // namespace velmora::testing
