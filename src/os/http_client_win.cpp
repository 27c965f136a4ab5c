// The HTTPS transport on Windows: WinHTTP in asynchronous mode. The calling
// thread waits for each step on an event, with the request's one deadline and
// its cancel token; when either comes first, it closes the request handle
// itself, which aborts whatever step is pending (the per-phase time-outs of
// WinHTTP would add up instead). The certificate check is WinHTTP's own:
// no SECURITY_FLAG_IGNORE_* is ever set.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>

#include "os/http_client_factory.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

struct InternetHandleTraits {
    using handle_type = HINTERNET;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::WinHttpCloseHandle(h); }
};
using InternetHandle = win::UniqueHandle<InternetHandleTraits>;

// What the status callback hands to the waiting thread. The callback writes
// the fields before it sets `step`, and the waiter reads them after its wait.
// Two owners: the exchange, and (once registered) the callback, whose handle
// closing call is the last one. A closed request may still finish a pending
// read later (Wine ends it only at the phase's time-out), so the read buffer
// lives here too and the exchange never waits for the closing.
struct Context {
    std::atomic<int> owners{1};
    std::string buffer;
    std::string outgoing;  // the piece of a POST body being written, for the same reason
    win::Handle step{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool failed = false;
    DWORD error = 0;
    DWORD available = 0;
    DWORD read = 0;
    DWORD written = 0;
};

// The pieces a POST body is written in, each reported to the progress call.
constexpr std::size_t WRITE_PIECE = 64 * 1024;
// The largest read asked at a time of a body that is only counted.
constexpr std::size_t COUNT_PIECE = 64 * 1024;

void release(Context* c) {
    if (c->owners.fetch_sub(1) == 1) delete c;
}

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    auto* c = reinterpret_cast<Context*>(context);
    if (!c) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            c->available = *static_cast<DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            c->read = length;
            break;
        case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
            c->written = *static_cast<DWORD*>(info);
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            c->failed = true;
            c->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
            break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            // The last call for this handle.
            release(c);
            return;
        default:
            return;
    }
    ::SetEvent(c->step.get());
}

net::HttpError error_of(DWORD code) {
    switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
            return net::HttpError::timeout;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
            return net::HttpError::resolve;
        case ERROR_WINHTTP_CANNOT_CONNECT:
        case ERROR_WINHTTP_CONNECTION_ERROR:
            return net::HttpError::connect;
        case ERROR_WINHTTP_OPERATION_CANCELLED:
            return net::HttpError::cancelled;
        case ERROR_WINHTTP_REDIRECT_FAILED:
            return net::HttpError::not_https;
        case ERROR_WINHTTP_SECURE_FAILURE:
        case ERROR_WINHTTP_SECURE_INVALID_CA:
        case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        case ERROR_WINHTTP_SECURE_INVALID_CERT:
        case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
            return net::HttpError::tls;
        default:
            return net::HttpError::protocol;
    }
}

class WinHttpTransport : public net::HttpTransport {
public:
    explicit WinHttpTransport(const net::HttpClientOptions& options) {
        // No agent here: the request carries its own User-Agent header.
        const DWORD access =
            options.use_system_proxy ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY;
        session.reset(
            ::WinHttpOpen(nullptr, access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        if (!session && options.use_system_proxy) {
            // Before Windows 8.1 there is no automatic proxy: the configured one.
            session.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                        WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
        }
        if (!session) return;
        DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
        if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) {
            // Systems without TLS 1.3 refuse its flag: TLS 1.2 alone.
            protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
            if (!::WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols)))
                session.reset();
        }
    }

    net::HttpExchangeResult exchange(const net::Url& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const net::HttpRequest& request, std::chrono::steady_clock::time_point deadline,
                                     std::optional<std::string_view> post_body) override {
        if (!session) return net::HttpError::protocol;
        InternetHandle connection(
            ::WinHttpConnect(session.get(), win::widen(url.host).c_str(), static_cast<INTERNET_PORT>(url.port), 0));
        if (!connection) return error_of(::GetLastError());
        win::Handle cancel_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        // Heap-held: it must outlive the handle's last callback (see finish()).
        auto* context = new Context;
        if (!cancel_event || !context->step) {
            delete context;
            return net::HttpError::protocol;
        }
        InternetHandle handle(::WinHttpOpenRequest(connection.get(), post_body ? L"POST" : L"GET",
                                                   win::widen(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                                   WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
        if (!handle) {
            delete context;
            return error_of(::GetLastError());
        }
        net::HttpExchangeResult result =
            run(handle.get(), *context, cancel_event.get(), headers, request, deadline, post_body);
        finish(std::move(handle), context);
        return result;
    }

private:
    // Closes the request (which aborts a pending step) and lets the context go
    // with its last owner.
    static void finish(InternetHandle handle, Context* context) {
        handle.reset();
        release(context);
    }

    // Waits for the callback of the step just started.
    static std::optional<net::HttpError> wait_step(Context& c, HANDLE cancel_event,
                                                   std::chrono::steady_clock::time_point deadline) {
        using namespace std::chrono;
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        const HANDLE events[2] = {c.step.get(), cancel_event};
        const DWORD r = ::WaitForMultipleObjects(2, events, FALSE, static_cast<DWORD>(std::max<long long>(0, left)));
        if (r == WAIT_OBJECT_0) {
            if (c.failed) return error_of(c.error);
            return std::nullopt;
        }
        if (r == WAIT_OBJECT_0 + 1) return net::HttpError::cancelled;
        return net::HttpError::timeout;
    }

    static std::optional<DWORD> number_header(HINTERNET h, DWORD query) {
        DWORD value = 0, size = sizeof(value);
        if (!::WinHttpQueryHeaders(h, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                                   WINHTTP_NO_HEADER_INDEX))
            return std::nullopt;
        return value;
    }

    static std::string text_header(HINTERNET h, DWORD query) {
        DWORD size = 0;
        ::WinHttpQueryHeaders(h, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                              WINHTTP_NO_HEADER_INDEX);
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
        std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
        if (!::WinHttpQueryHeaders(h, query, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &size,
                                   WINHTTP_NO_HEADER_INDEX))
            return {};
        buffer.resize(size / sizeof(wchar_t));
        return win::narrow(buffer);
    }

    net::HttpExchangeResult run(HINTERNET h, Context& c, HANDLE cancel_event,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const net::HttpRequest& request, std::chrono::steady_clock::time_point deadline,
                                std::optional<std::string_view> post_body) {
        using namespace std::chrono;
        // Redirects come back to the shared code, which checks each hop; every
        // request has a connection of its own, never one from the session's pool.
        DWORD feature = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_KEEP_ALIVE;
        DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        // Either option keeps WinHTTP from following; some versions know only one of them.
        const bool no_feature = ::WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &feature, sizeof(feature));
        const bool no_policy = ::WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));
        if (!no_feature && !no_policy) return net::HttpError::protocol;
        // The phases' own limits only back up the one deadline.
        const int left = static_cast<int>(
            std::max<long long>(1, duration_cast<milliseconds>(deadline - steady_clock::now()).count()));
        ::WinHttpSetTimeouts(h, left, left, left, left);
        // The send below passes the context too; this sets it for the handle's closing call as well.
        DWORD_PTR context_value = reinterpret_cast<DWORD_PTR>(&c);
        ::WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &context_value, sizeof(context_value));
        const DWORD notifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES;
        if (::WinHttpSetStatusCallback(h, on_status, notifications, 0) == WINHTTP_INVALID_STATUS_CALLBACK)
            return net::HttpError::protocol;
        c.owners += 1;  // the callback's, given back by the closing call

        std::wstring header_block;
        for (const auto& [name, value] : headers) header_block += win::widen(name + ": " + value + "\r\n");
        if (!header_block.empty() && !::WinHttpAddRequestHeaders(h, header_block.c_str(), static_cast<DWORD>(-1L),
                                                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return net::HttpError::protocol;

        // From here the token's wake-up sets the event the waits watch.
        const auto wake = request.cancel.on_cancel([cancel_event] { ::SetEvent(cancel_event); });
        ::ResetEvent(c.step.get());
        const std::size_t total = post_body ? post_body->size() : 0;
        if (total > 0xFFFFFFFFu) return net::HttpError::protocol;
        if (!::WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                  static_cast<DWORD>(total), context_value))
            return error_of(::GetLastError());
        if (auto error = wait_step(c, cancel_event, deadline)) return *error;
        // The body in pieces, each copied where a late completion can still find it.
        std::uint64_t sent = 0;
        while (sent < total) {
            c.outgoing.assign(post_body->substr(static_cast<std::size_t>(sent), WRITE_PIECE));
            c.written = 0;
            ::ResetEvent(c.step.get());
            if (!::WinHttpWriteData(h, c.outgoing.data(), static_cast<DWORD>(c.outgoing.size()), nullptr))
                return error_of(::GetLastError());
            if (auto error = wait_step(c, cancel_event, deadline)) return *error;
            if (c.written == 0) return net::HttpError::protocol;
            sent += c.written;
            if (request.progress) request.progress(sent, 0);
        }
        ::ResetEvent(c.step.get());
        if (!::WinHttpReceiveResponse(h, nullptr)) return error_of(::GetLastError());
        if (auto error = wait_step(c, cancel_event, deadline)) return *error;

        net::HttpExchange out;
        out.status = static_cast<int>(number_header(h, WINHTTP_QUERY_STATUS_CODE).value_or(0));
        out.location = text_header(h, WINHTTP_QUERY_LOCATION);
        out.etag = text_header(h, WINHTTP_QUERY_ETAG);
        out.last_modified = text_header(h, WINHTTP_QUERY_LAST_MODIFIED);
        if (auto length = number_header(h, WINHTTP_QUERY_CONTENT_LENGTH);
            !request.count_only && length && *length > request.max_body)
            return net::HttpError::too_large;

        std::string& buffer = c.buffer;
        for (;;) {
            if (request.stop_after && out.received >= *request.stop_after) break;
            c.available = 0;
            ::ResetEvent(c.step.get());
            if (!::WinHttpQueryDataAvailable(h, nullptr)) return error_of(::GetLastError());
            if (auto error = wait_step(c, cancel_event, deadline)) return *error;
            if (c.available == 0) break;
            // One byte past the limit is enough to know the body is too long.
            std::size_t room = request.count_only ? COUNT_PIECE : request.max_body + 1 - out.body.size();
            if (request.stop_after)
                room = std::min<std::size_t>(room, static_cast<std::size_t>(*request.stop_after - out.received));
            buffer.resize(std::min<std::size_t>(c.available, room));
            c.read = 0;
            ::ResetEvent(c.step.get());
            if (!::WinHttpReadData(h, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr))
                return error_of(::GetLastError());
            if (auto error = wait_step(c, cancel_event, deadline)) return *error;
            if (c.read == 0) break;
            out.received += c.read;
            if (request.progress) request.progress(sent, out.received);
            if (request.count_only) continue;
            out.body.append(buffer.data(), c.read);
            if (out.body.size() > request.max_body) return net::HttpError::too_large;
        }
        return out;
    }

    InternetHandle session;
};

}  // namespace

std::unique_ptr<net::HttpClient> make_http_client(const net::HttpClientOptions& options) {
    return std::make_unique<net::HttpsClient>(std::make_unique<WinHttpTransport>(options), options.loopback_only);
}

}  // namespace velmora::os
