/*
 * Supplies the network layer of a test-only HTTPS client. HttplibTransport runs one cpp-httplib
 * exchange per call, trusting only the CA PEM it was built with, and make_test_https_client wraps
 * it in net::HttpsClient. exchange turns the deadline into timeouts and streams the body through
 * callbacks that apply the request's stop_after, count_only, max_body and cancel rules. It then
 * maps failures to net::HttpError through error_of.
 */
#include "testing/https/test_https_client.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>

namespace velmora::testing {

namespace {

// A certificate store holding only `pem`; the client that gets it owns it.
X509_STORE* store_of(const std::string& pem) {
    // If the PEM does not parse, the store is returned holding no certificate. X509_STORE_add_cert
    // takes its own reference, so the local certificate is freed either way.
    X509_STORE* store = X509_STORE_new();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    if (store && cert) X509_STORE_add_cert(store, cert);
    X509_free(cert);
    BIO_free(bio);
    return store;
}

// The three SSL errors all become tls, and anything not listed becomes protocol.
net::HttpError error_of(httplib::Error error) {
    switch (error) {
        case httplib::Error::Connection:
            return net::HttpError::connect;
        case httplib::Error::SSLConnection:
        case httplib::Error::SSLLoadingCerts:
        case httplib::Error::SSLServerVerification:
            return net::HttpError::tls;
        case httplib::Error::ConnectionTimeout:
            return net::HttpError::timeout;
        case httplib::Error::Canceled:
            return net::HttpError::cancelled;
        default:
            return net::HttpError::protocol;
    }
}

class HttplibTransport : public net::HttpTransport {
public:
    explicit HttplibTransport(std::string ca_pem_in) : ca_pem(std::move(ca_pem_in)) {}

    net::HttpExchangeResult exchange(const net::Url& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const net::HttpRequest& request, std::chrono::steady_clock::time_point deadline,
                                     std::optional<std::string_view> post_body) override {
        using namespace std::chrono;
        // A fresh client per exchange, so no connection carries over between calls.
        httplib::SSLClient client(url.host, url.port);
        client.set_ca_cert_store(store_of(ca_pem));
        client.enable_server_certificate_verification(true);
        // Remaining time in milliseconds, at least 1 even past the deadline; 2500 ms left gives 2
        // s and 500000 µs. Connect and read each get the whole remainder.
        const auto left = std::max<long long>(1, duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        client.set_connection_timeout(left / 1000, (left % 1000) * 1000);
        client.set_read_timeout(left / 1000, (left % 1000) * 1000);
        httplib::Headers sent;
        for (const auto& [name, value] : headers) sent.emplace(name, value);

        net::HttpExchange out;
        bool too_large = false;
        bool stopped = false;
        auto on_response = [&](const httplib::Response& response) {
            out.status = response.status;
            out.location = response.get_header_value("Location");
            out.etag = response.get_header_value("ETag");
            out.last_modified = response.get_header_value("Last-Modified");
            return true;
        };
        auto on_body = [&](const char* data, std::size_t length) {
            // Clips a chunk to what stop_after still allows. With stop_after 100, 90 already
            // received and a 30-byte chunk, only 10 bytes count, and the transfer then stops.
            if (request.stop_after) length = std::min<std::size_t>(length, *request.stop_after - out.received);
            // count_only bodies are counted but never stored, so max_body does not limit them.
            if (!request.count_only) {
                if (out.body.size() + length > request.max_body) {
                    too_large = true;
                    return false;
                }
                out.body.append(data, length);
            }
            out.received += length;
            if (request.stop_after && out.received >= *request.stop_after) {
                stopped = true;
                return false;
            }
            return !request.cancel.cancelled();
        };
        httplib::Result result{nullptr, httplib::Error::Unknown};
        if (post_body) {
            // This client keeps the answer of a POST whole; it is cut to the request's rules after.
            std::string content_type = "application/octet-stream";
            // The last Content-Type header wins. It is passed as the body's type argument and
            // erased from the header set.
            for (const auto& [name, value] : headers) {
                if (name == "Content-Type") content_type = value;
            }
            sent.erase("Content-Type");
            result = client.Post(url.target, sent, post_body->data(), post_body->size(), content_type);
            if (result) {
                on_response(result.value());
                on_body(result->body.data(), result->body.size());
            }
        } else {
            result = client.Get(url.target, sent, on_response, on_body);
        }
        // A deliberate stop aborts httplib and leaves result holding an error, so it is checked
        // first and answered with the partial body. A body limit then wins over cancel, and cancel
        // wins over transport errors.
        if (stopped) return out;
        if (too_large) return net::HttpError::too_large;
        if (request.cancel.cancelled()) return net::HttpError::cancelled;
        if (!result) return error_of(result.error());
        return out;
    }

private:
    std::string ca_pem;
};

}  // namespace

std::unique_ptr<net::HttpClient> make_test_https_client(const std::string& ca_pem) {
    return std::make_unique<net::HttpsClient>(std::make_unique<HttplibTransport>(ca_pem), false);
}

}  // namespace velmora::testing
