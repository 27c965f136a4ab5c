/*
 * Applies the request rules shared by both platforms on top of a transport. Headers are checked
 * once and a default User-Agent is added. Then each hop checks the address, the loopback
 * restriction, cancellation and the single deadline before one exchange. A GET redirect is
 * followed by resolving its Location against the current address; any other answer, or a POST's
 * redirect, becomes the response.
 */
#include "core/net/http_client.h"

#include "core/app/constants.h"

namespace velmora::net {

namespace {

// Three redirects are followed; a fourth one fails.
constexpr int MAX_REDIRECTS = 3;

bool is_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Case-insensitive comparison over ASCII letters only, enough for header names such as User-Agent.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

}  // namespace

const char* http_error_name(HttpError error) {
    switch (error) {
        case HttpError::bad_url:
            return "bad_url";
        case HttpError::not_https:
            return "not_https";
        case HttpError::refused_host:
            return "refused_host";
        case HttpError::resolve:
            return "resolve";
        case HttpError::connect:
            return "connect";
        case HttpError::tls:
            return "tls";
        case HttpError::timeout:
            return "timeout";
        case HttpError::too_large:
            return "too_large";
        case HttpError::too_many_redirects:
            return "too_many_redirects";
        case HttpError::cancelled:
            return "cancelled";
        case HttpError::protocol:
            return "protocol";
    }
    // Reached only for a value outside the enumerators, which is reported as protocol.
    return "protocol";
}

std::string default_user_agent() {
    return std::string(APP_NAME) + "/" + APP_VERSION;
}

HttpsClient::HttpsClient(std::unique_ptr<HttpTransport> transport_in, bool loopback_only_in)
    : transport(std::move(transport_in)), loopback_only(loopback_only_in) {}

HttpResult HttpsClient::get(const HttpRequest& request) {
    return send(request, std::nullopt);
}

HttpResult HttpsClient::post(const HttpRequest& request, std::string_view body) {
    return send(request, body);
}

HttpResult HttpsClient::send(const HttpRequest& request, std::optional<std::string_view> post_body) {
    // The deadline is computed once, so all redirects share the request's one time budget.
    const auto deadline = std::chrono::steady_clock::now() + request.deadline;
    std::vector<std::pair<std::string, std::string>> headers;
    bool has_agent = false;
    for (const auto& [name, value] : request.headers) {
        // A line break would start a header (or a request) of its own.
        if (name.empty() || has_line_break(name) || has_line_break(value) || name.find(':') != std::string::npos)
            return HttpError::bad_url;
        // A User-Agent given in any letter case replaces the default one.
        has_agent = has_agent || same_name(name, "User-Agent");
        headers.emplace_back(name, value);
    }
    if (!has_agent) headers.emplace_back("User-Agent", default_user_agent());

    std::string address = request.url;
    for (int hop = 0;; ++hop) {
        const std::optional<Url> url = split_url(address);
        if (!url) return HttpError::bad_url;
        // Checked on every hop, so a redirect to plain http fails with not_https before anything
        // is sent there.
        if (url->scheme != "https") return HttpError::not_https;
        if (loopback_only && !is_loopback_literal(*url)) return HttpError::refused_host;
        // Both are checked before each exchange, and the transport also watches them during it.
        if (request.cancel.cancelled()) return HttpError::cancelled;
        if (std::chrono::steady_clock::now() >= deadline) return HttpError::timeout;

        HttpExchangeResult result = transport->exchange(*url, headers, request, deadline, post_body);
        if (!result.ok()) return result.error();
        HttpExchange& exchange = result.value();
        // A POST is not sent again elsewhere: its redirect is the answer.
        if (!post_body && is_redirect(exchange.status) && !exchange.location.empty()) {
            // hop counts the redirects already followed, so at hop 3 a fourth redirect fails
            // instead of being followed.
            if (hop == MAX_REDIRECTS) return HttpError::too_many_redirects;
            // A relative Location is resolved against the address that answered.
            address = resolve_location(*url, exchange.location);
            continue;
        }
        // A redirect without a Location, or any other status, is returned as it is, with its
        // validators and received byte count.
        HttpResponse response{exchange.status, std::move(exchange.body), std::move(exchange.etag),
                              std::move(exchange.last_modified)};
        response.received = exchange.received;
        return response;
    }
}

}  // namespace velmora::net
