#pragma once

// The HTTPS client facade. Every web service of the program goes through it:
// the public address and GeoIP lookups, and later the promotion banner, the
// update check and the speed test. Implemented per platform in
// src/os/http_client_*.cpp (libcurl on Linux, WinHTTP on Windows) and made by
// os::make_http_client; tests reach local fakes (tests/testing/https/).
//
// Only https is spoken, redirects included (at most 3). The certificate and
// the host name are always checked, with TLS 1.2 or newer; no option turns the
// check off.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/net/cancel_token.h"
#include "core/net/url.h"

namespace velmora::net {

enum class HttpError {
    bad_url,             // not an address split_url accepts, or a header with a line break
    not_https,           // an http:// (or other) address, first or in a redirect; nothing was sent
    refused_host,        // a loopback-only client asked for another host; nothing was looked up
    resolve,             // the host name did not resolve
    connect,             // no connection
    tls,                 // the TLS handshake or the certificate check failed
    timeout,             // the request's deadline passed
    too_large,           // the body is longer than max_body
    too_many_redirects,  // a 4th redirect
    cancelled,           // the cancel token fired
    protocol,            // anything else the transfer reported
};

// The error's name, for messages and test output.
const char* http_error_name(HttpError error);

struct HttpRequest {
    std::string url;
    // Extra headers, sent as given. Without a User-Agent, the client sends the
    // program's own (Velmora/1.11).
    std::vector<std::pair<std::string, std::string>> headers;
    // For the whole request: lookup, connection, TLS, redirects and body.
    std::chrono::milliseconds deadline{5000};
    // Longest body accepted, with or without a Content-Length.
    std::size_t max_body = 64 * 1024;
    CancelToken cancel;
    // Count the answer's body and keep none of it, whatever its length
    // (max_body then plays no part): for measures, where only the size matters.
    bool count_only = false;
    // End the transfer once this many body bytes have arrived, without an
    // error; the rest is never read.
    std::optional<std::size_t> stop_after;
    // Called on the requesting thread while the transfer runs, with the bytes
    // of the request body sent and of the answer body received so far.
    std::function<void(std::uint64_t sent, std::uint64_t received)> progress;
};

struct HttpResponse {
    HttpResponse() = default;
    HttpResponse(int status_in, std::string body_in, std::string etag_in = {}, std::string last_modified_in = {})
        : status(status_in),
          body(std::move(body_in)),
          etag(std::move(etag_in)),
          last_modified(std::move(last_modified_in)) {}

    int status = 0;
    std::string body;
    // The answer body's bytes read (kept or only counted).
    std::uint64_t received = 0;
    // The validators of the answer (ETag, Last-Modified), for a conditional
    // request next time; empty when the server sent none.
    std::string etag;
    std::string last_modified;
};

// A response or the reason there is none.
class HttpResult {
public:
    HttpResult(HttpResponse response) : data(std::move(response)) {}
    HttpResult(HttpError error) : data(error) {}
    bool ok() const { return std::holds_alternative<HttpResponse>(data); }
    explicit operator bool() const { return ok(); }
    const HttpResponse& value() const { return std::get<HttpResponse>(data); }
    HttpResponse& value() { return std::get<HttpResponse>(data); }
    const HttpResponse* operator->() const { return &value(); }
    HttpError error() const { return std::get<HttpError>(data); }

private:
    std::variant<HttpResponse, HttpError> data;
};

// Thread-safe: several requests may run at once from several threads. Every
// request has a connection of its own, closed after it. Only the headers of
// the request (and the ones HTTP needs: Host, Content-Length) are sent; the
// library adds none of its own (no Accept, no Expect: 100-continue).
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResult get(const HttpRequest& request) = 0;
    // One POST of `body` with its Content-Length; the Content-Type is one of
    // the request's headers. A redirect answer comes back as it is.
    virtual HttpResult post(const HttpRequest& request, std::string_view body) = 0;
};

struct HttpClientOptions {
    // The system's proxy settings (environment on Linux, automatic proxy on
    // Windows); off in tests, so that nothing looks for a proxy.
    bool use_system_proxy = true;
    // Refuse every host but the literals 127.0.0.1 and ::1, before any lookup
    // (self-test and screenshot runs).
    bool loopback_only = false;
    // A PEM certificate trusted besides the system's: test code only, for the
    // local fake servers. (On Windows the tests put their CA in the user's Root
    // store instead, and this is not used.)
    std::string extra_trust_anchor_pem;
};

// --- the part each platform implements ------------------------------------------

// One exchange without following redirects.
struct HttpExchange {
    HttpExchange() = default;
    HttpExchange(int status_in, std::string body_in, std::string location_in = {}, std::string etag_in = {},
                 std::string last_modified_in = {})
        : status(status_in),
          body(std::move(body_in)),
          location(std::move(location_in)),
          etag(std::move(etag_in)),
          last_modified(std::move(last_modified_in)) {}

    int status = 0;
    std::string body;
    std::uint64_t received = 0;  // body bytes read, kept or counted
    std::string location;        // the Location header of a redirect, as sent
    std::string etag;            // the ETag header, as sent
    std::string last_modified;   // the Last-Modified header, as sent
};

class HttpExchangeResult {
public:
    HttpExchangeResult(HttpExchange exchange) : data(std::move(exchange)) {}
    HttpExchangeResult(HttpError error) : data(error) {}
    bool ok() const { return std::holds_alternative<HttpExchange>(data); }
    HttpExchange& value() { return std::get<HttpExchange>(data); }
    HttpError error() const { return std::get<HttpError>(data); }

private:
    std::variant<HttpExchange, HttpError> data;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // GET `url` (https, checked), or POST `post_body` when given, with exactly
    // `headers` (User-Agent included) on a new connection, giving up at
    // `deadline` or when `request.cancel` fires. The answer's body is kept up to
    // request.max_body (too_large past it) or only counted, and cut without an
    // error at request.stop_after. Thread-safe.
    virtual HttpExchangeResult exchange(const Url& url, const std::vector<std::pair<std::string, std::string>>& headers,
                                        const HttpRequest& request, std::chrono::steady_clock::time_point deadline,
                                        std::optional<std::string_view> post_body) = 0;
};

// The rules both platforms share, over a transport: address checks, the
// loopback-only refusal, the default User-Agent, redirects (https only, at most
// 3, one deadline for all of them).
class HttpsClient : public HttpClient {
public:
    HttpsClient(std::unique_ptr<HttpTransport> transport, bool loopback_only);
    HttpResult get(const HttpRequest& request) override;
    HttpResult post(const HttpRequest& request, std::string_view body) override;

private:
    HttpResult send(const HttpRequest& request, std::optional<std::string_view> post_body);

    std::unique_ptr<HttpTransport> transport;
    bool loopback_only;
};

// The User-Agent of the program's own requests: "Velmora/1.11".
std::string default_user_agent();

}  // namespace velmora::net
