/*
 * Runs a cpp-httplib SSLServer on a listener thread and sends every GET and POST to serve. serve
 * records the request and copies its Route under the lock, then builds the answer outside it.
 * Answers that wait (delay, stall, trickle) sleep in pause, which watches the stopping flag, so a
 * long route does not hold up the destructor's stop and join. Routes and the record are shared
 * between the test thread and the server's handler threads, and they are touched only under lock.
 */
#include "testing/https/fake_https_server.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace velmora::testing {

namespace {

// Every object is freed on every path; after a successful use call the SSL_CTX holds its own
// reference, and the OpenSSL free functions accept null.
bool load_certificate(SSL_CTX& ctx, const CertAndKey& certificate) {
    BIO* cert_bio = BIO_new_mem_buf(certificate.cert_pem.data(), static_cast<int>(certificate.cert_pem.size()));
    BIO* key_bio = BIO_new_mem_buf(certificate.key_pem.data(), static_cast<int>(certificate.key_pem.size()));
    X509* cert = cert_bio ? PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = key_bio ? PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr) : nullptr;
    const bool ok = cert && key && SSL_CTX_use_certificate(&ctx, cert) == 1 && SSL_CTX_use_PrivateKey(&ctx, key) == 1 &&
                    SSL_CTX_check_private_key(&ctx) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(cert_bio);
    BIO_free(key_bio);
    return ok;
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

Route redirect_to(std::string location, int status) {
    Route r;
    r.status = status;
    r.headers = {{"Location", std::move(location)}};
    return r;
}

FakeHttpsServer::FakeHttpsServer(const CertAndKey& certificate, int keep_alive) {
    // A false return from this callback leaves the server invalid, which the check below turns
    // into an exception.
    server = std::make_unique<httplib::SSLServer>([&certificate](SSL_CTX& ctx) {
        SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
        SSL_CTX_set_options(&ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
        return load_certificate(ctx, certificate);
    });
    if (!server->is_valid()) throw std::runtime_error("fake HTTPS server: the certificate does not load");
    // A keep_alive below 1 counts as 1, e.g. 0 or -3 give one request per connection.
    server->set_keep_alive_max_count(static_cast<std::size_t>(std::max(1, keep_alive)));
    server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(&req, &res, 0); });
    server->Post(".*",
                 [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
                     std::size_t size = 0;
                     content([&size](const char*, std::size_t length) {
                         size += length;
                         return true;
                     });
                     serve(&req, &res, size);
                 });
    // Binding before the thread starts means port() and url() are correct as soon as the
    // constructor returns.
    bound_port = server->bind_to_any_port("127.0.0.1");
    if (bound_port <= 0) throw std::runtime_error("fake HTTPS server: no port on 127.0.0.1");
    listener = std::thread([this] { server->listen_after_bind(); });
    // Until the listener runs, stop() would not reach it and the destructor's
    // join would wait for ever: return only once it accepts.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // After 10 seconds the constructor returns even if the listener has not started.
    while (!server->is_running() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpsServer::~FakeHttpsServer() {
    // Set before stop() so that any handler inside pause gives up, letting stop and join finish.
    stopping = true;
    server->stop();
    if (listener.joinable()) listener.join();
}

void FakeHttpsServer::route(const std::string& path, Route answer) {
    std::lock_guard<std::mutex> guard(lock);
    routes[path] = std::move(answer);
}

std::string FakeHttpsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(bound_port) + std::string(path);
}

std::vector<RecordedRequest> FakeHttpsServer::requests() const {
    std::lock_guard<std::mutex> guard(lock);
    return recorded;
}

std::size_t FakeHttpsServer::request_count() const {
    std::lock_guard<std::mutex> guard(lock);
    return recorded.size();
}

void FakeHttpsServer::clear_requests() {
    std::lock_guard<std::mutex> guard(lock);
    recorded.clear();
}

// Sleeps in 5 ms steps, so a stop is noticed within about 5 ms; an ms of 0 or less returns at
// once.
bool FakeHttpsServer::pause(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stopping;
}

void FakeHttpsServer::serve(const void* request_ptr, void* response_ptr, std::size_t body_size) {
    const auto& req = *static_cast<const httplib::Request*>(request_ptr);
    auto& res = *static_cast<httplib::Response*>(response_ptr);
    RecordedRequest record;
    record.path = req.path;
    record.method = req.method;
    record.body_size = body_size;
    record.remote_port = req.remote_port;
    if (const auto q = req.target.find('?'); q != std::string::npos) record.query = req.target.substr(q + 1);
    for (const auto& [name, value] : req.headers) record.headers[lower(name)] = value;
    Route answer;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Recorded before the lookup, so unknown paths and 304 answers appear in requests() too.
        recorded.push_back(record);
        if (auto it = routes.find(req.path); it != routes.end()) {
            // Copied, so the answer can be built after the lock is released without a concurrent
            // route() changing it.
            answer = it->second;
            known = true;
        }
    }
    if (!known) {
        res.status = 404;
        res.set_content("no route", "text/plain");
        return;
    }
    if (answer.delay_ms && !pause(answer.delay_ms)) return;
    if (!answer.etag.empty()) res.set_header("ETag", answer.etag);
    if (!answer.last_modified.empty()) res.set_header("Last-Modified", answer.last_modified);
    const auto sent = [&record](const char* name) {
        const auto found = record.headers.find(name);
        return found == record.headers.end() ? std::string() : found->second;
    };
    // When an etag is set, it alone decides. If-Modified-Since is used only without an etag, and
    // it is compared as an exact string, not as a date.
    const bool not_modified = answer.etag.empty()
                                  ? !answer.last_modified.empty() && sent("if-modified-since") == answer.last_modified
                                  : sent("if-none-match") == answer.etag;
    if (not_modified) {
        res.status = 304;
        return;
    }
    res.status = answer.status;
    // JSON is the default; a Content-Type among the route's headers replaces it and goes out with
    // the body instead of as a separate header.
    std::string content_type = "application/json";
    for (const auto& [name, value] : answer.headers) {
        if (lower(name) == "content-type") {
            content_type = value;
        } else {
            res.set_header(name.c_str(), value);
        }
    }
    std::string body = answer.body;
    // If both echo flags are set, the port wins because it is applied last.
    if (answer.echo_headers) body = nlohmann::json(record.headers).dump();
    if (answer.echo_port) body = std::to_string(record.remote_port);
    if (!answer.size_from_query.empty()) {
        const std::string count = req.get_param_value(answer.size_from_query.c_str());
        std::size_t size = 0;
        // The 12-digit cap keeps stoull in range; e.g. "5000" passes, while "", "-1" and "1e3"
        // give 400.
        const bool digits =
            !count.empty() && count.size() <= 12 && count.find_first_not_of("0123456789") == std::string::npos;
        if (digits) size = static_cast<std::size_t>(std::stoull(count));
        if (!digits) {
            res.status = 400;
            res.set_content("bad byte count", "text/plain");
            return;
        }
        // A single 64 KiB buffer of '0' is shared by the provider, and each write is at most that
        // long; httplib calls again at the next offset until size bytes are out, so the body is
        // never held whole.
        auto zeros = std::make_shared<std::string>(64 * 1024, '0');
        res.set_content_provider(size, "application/octet-stream",
                                 [zeros](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(zeros->data(), std::min(length, zeros->size()));
                                 });
        return;
    }

    // In the chunked branch, stall_ms is not used; trickle_ms sends one byte per pause.
    if (answer.chunked) {
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_chunked_content_provider(content_type,
                                         [this, shared, answer](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset >= shared->size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             // Without trickle, a 1001-byte body goes out in one
                                             // 4096-byte step clipped to 1001.
                                             const std::size_t step = answer.trickle_ms ? 1 : 4096;
                                             if (answer.trickle_ms && !pause(answer.trickle_ms)) return false;
                                             const std::size_t n = std::min(step, shared->size() - offset);
                                             return sink.write(shared->data() + offset, n);
                                         });
        return;
    }
    // Stall pauses once, at offset 0, after the headers. Trickle pauses before every one-byte
    // write, so 100 bytes at 200 ms take about 20 seconds.
    if (answer.stall_ms || answer.trickle_ms) {
        auto shared = std::make_shared<std::string>(std::move(body));
        res.set_content_provider(
            shared->size(), content_type,
            [this, shared, answer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (offset == 0 && answer.stall_ms && !pause(answer.stall_ms)) return false;
                std::size_t n = length;
                if (answer.trickle_ms) {
                    if (!pause(answer.trickle_ms)) return false;
                    n = 1;
                }
                return sink.write(shared->data() + offset, n);
            });
        return;
    }
    res.set_content(body, content_type);
}

}  // namespace velmora::testing
