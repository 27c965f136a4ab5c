// The HTTPS transport on Linux: one libcurl easy handle per exchange, driven
// through a multi handle so that a cancel wakes the wait at once
// (curl_multi_wakeup) instead of at the next progress call.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "os/http_client_factory.h"

namespace velmora::os {

namespace {

// These deleters let unique_ptr free the easy handle, the multi handle and the header list on
// every return path of the exchange.
struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What the callbacks of one transfer share.
struct Transfer {
    // Holds the bytes kept for the caller; it stays empty when request->count_only is set.
    std::string body;
    // Counts every body byte taken, kept or only counted, and never passes stop_after.
    std::uint64_t received = 0;
    // The three header values are cleared at each status line, so only the final answer's values
    // remain.
    std::string location;
    std::string etag;
    std::string last_modified;
    // Set before the transfer starts; every callback dereferences it without a check.
    const net::HttpRequest* request = nullptr;
    // Once set, the exchange reports too_large whatever code curl gives for the aborted write.
    bool too_large = false;
    bool stopped = false;  // request->stop_after reached: ended on purpose
};

// This is the write callback. It trims each piece to what is left before stop_after, keeps it
// unless count_only is set, and aborts with CURL_WRITEFUNC_ERROR on overflow or on reaching
// stop_after.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const net::HttpRequest& r = *t.request;
    std::size_t n = size * count;
    // Example: with stop_after 100 and received 90, a 32-byte piece is trimmed to 10, received
    // becomes 100, and stopped is set below. A stop_after of 0 trims the first piece to 0 and
    // stops.
    if (r.stop_after) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, *r.stop_after - t.received));
    if (!r.count_only) {
        // The check uses the trimmed length, so a body of exactly max_body bytes still passes.
        if (t.body.size() + n > r.max_body) {
            t.too_large = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t.body.append(data, n);
    }
    t.received += n;
    if (r.stop_after && t.received >= *r.stop_after) {
        // Refusing the rest ends the transfer; the exchange reports what came.
        t.stopped = true;
        return CURL_WRITEFUNC_ERROR;
    }
    // Returning the full size*count, not the trimmed n, tells curl the whole piece was taken; any
    // other count would abort the transfer.
    return size * count;
}

// Returns true when the line starts with name, compared case-insensitively by lowering only the
// line's ASCII letters, followed directly by a colon. The name must already be lower case: "ETag:
// x" matches "etag", "ETag : x" does not.
bool header_is(std::string_view line, std::string_view name) {
    // The size check also keeps line[name.size()] in range.
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = line[i];
        const char low = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (low != name[i]) return false;
    }
    return true;
}

// The value of a header line, without the blanks around it.
std::string header_value(std::string_view line, std::size_t name_length) {
    // Drops the name and its colon. Callers pass the length of the name they matched with
    // header_is, e.g. 8 for location.
    line.remove_prefix(name_length + 1);
    const auto first = line.find_first_not_of(" \t");
    // Leading spaces and tabs are cut, and trailing spaces, tabs, CR and LF, since curl hands over
    // the raw line with its line ending.
    const auto last = line.find_last_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string() : std::string(line.substr(first, last - first + 1));
}

// This is the header callback, called once per raw line, including status lines. It keeps the
// three values the exchange returns and reports every byte as consumed.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    // A status line starts the headers of the next answer (after a 100 Continue).
    if (line.rfind("HTTP/", 0) == 0) t.location.clear(), t.etag.clear(), t.last_modified.clear();
    // The lengths 8, 4 and 13 are those of the lower-case names, so header_value starts right
    // after each colon.
    if (header_is(line, "location")) t.location = header_value(line, 8);
    if (header_is(line, "etag")) t.etag = header_value(line, 4);
    if (header_is(line, "last-modified")) t.last_modified = header_value(line, 13);
    return n;
}

// Passes upload bytes and the body count to the caller's progress call. A non-zero return makes
// curl abort with CURLE_ABORTED_BY_CALLBACK, which error_of maps to cancelled; negative counts are
// clamped to 0.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent) {
    const auto& t = *static_cast<Transfer*>(user);
    if (t.request->progress) t.request->progress(static_cast<std::uint64_t>(std::max<curl_off_t>(0, sent)), t.received);
    return t.request->cancel.cancelled() ? 1 : 0;
}

// Matches only a whole name, in any letter case, e.g. "Content-Type" for "content-type".
bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
    for (const auto& header : headers) {
        if (header.first.size() == name.size() && header_is(header.first + ":", name)) return true;
    }
    return false;
}

// Maps a finished transfer's curl code to the shared error kinds; any code not listed, such as a
// write error, becomes protocol.
net::HttpError error_of(CURLcode code) {
    switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
            return net::HttpError::not_https;
        case CURLE_URL_MALFORMAT:
            return net::HttpError::bad_url;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return net::HttpError::resolve;
        case CURLE_COULDNT_CONNECT:
            return net::HttpError::connect;
        case CURLE_OPERATION_TIMEDOUT:
            return net::HttpError::timeout;
        // This code comes when the announced length passes CURLOPT_MAXFILESIZE_LARGE.
        case CURLE_FILESIZE_EXCEEDED:
            return net::HttpError::too_large;
        case CURLE_ABORTED_BY_CALLBACK:
            return net::HttpError::cancelled;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return net::HttpError::tls;
        default:
            return net::HttpError::protocol;
    }
}

// Each exchange call uses fresh handles; only the options are kept between calls.
class CurlTransport : public net::HttpTransport {
public:
    explicit CurlTransport(net::HttpClientOptions options) : options(std::move(options)) {}

    // Sets up a new easy handle, drives it through its multi handle until it is done, cancelled or
    // past the deadline, then turns curl's result and the Transfer into an exchange or an error.
    net::HttpExchangeResult exchange(const net::Url& url,
                                     const std::vector<std::pair<std::string, std::string>>& headers,
                                     const net::HttpRequest& request, std::chrono::steady_clock::time_point deadline,
                                     std::optional<std::string_view> post_body) override {
        using namespace std::chrono;
        // Gives the milliseconds left, never below 1, so a passed deadline still gives curl a
        // positive time-out; curl treats 0 as no limit at all.
        const auto remaining = [&] {
            return std::max<long long>(1, duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        };
        std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
        // If either allocation fails, the exchange ends before anything is sent.
        if (!easy || !multi) return net::HttpError::protocol;
        CURL* h = easy.get();

        // The callbacks receive its address through WRITEDATA, HEADERDATA and XFERINFODATA.
        Transfer t;
        t.request = &request;
        // libcurl's own headers go: an empty value ("Name:") removes one. Its
        // Expect: 100-continue before a large POST would cost a round trip (or
        // a second's wait) that is not part of the transfer.
        std::vector<std::string> lines;
        // The caller's headers come first, each as "Name: value".
        for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
        if (!has_header(headers, "accept")) lines.push_back("Accept:");
        if (post_body) {
            lines.push_back("Expect:");
            if (!has_header(headers, "content-type")) lines.push_back("Content-Type:");
        }
        std::unique_ptr<curl_slist, ListDeleter> list;
        for (const std::string& line : lines) {
            // curl_slist_append returns the new head, or null with the old list left intact.
            // Ownership moves to grown only after success, and release before reset keeps the old
            // head, now inside grown, from being freed.
            curl_slist* grown = curl_slist_append(list.get(), line.c_str());
            if (!grown) return net::HttpError::protocol;
            (void)list.release();
            list.reset(grown);
        }
        const std::string address = url.text();
        // set chains every option: the first failure skips the rest and ends the exchange as
        // protocol.
        bool set = curl_easy_setopt(h, CURLOPT_URL, address.c_str()) == CURLE_OK;
        // https only, here and in any redirect (which this transport never follows itself).
        set = set && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
        // A 3xx answer comes back to the caller with its Location, unfollowed.
        set = set && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
        // The value 2 makes curl check the host name against the certificate.
        set = set && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK;
        // This is one overall limit taken from the deadline; the loop below also checks the
        // deadline itself.
        set = set && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining())) == CURLE_OK;
        // Keeps curl from using signals for its own time-outs, which threaded programs need.
        set = set && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get()) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_WRITEDATA, &t) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_HEADERDATA, &t) == CURLE_OK;
        // A connection of its own, closed after the exchange.
        set = set && curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
        if (post_body) {
            set = set && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
            // An explicit size sends the whole body even when it holds zero bytes. POSTFIELDS does
            // not copy, so post_body must stay alive until the exchange returns.
            set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post_body->size())) ==
                             CURLE_OK;
            set = set && curl_easy_setopt(h, CURLOPT_POSTFIELDS, post_body->data()) == CURLE_OK;
        }
        // Progress calls are off by default; turning them on lets on_progress report and cancel.
        set = set && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress) == CURLE_OK;
        set = set && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t) == CURLE_OK;
        // An announced length over the limit ends the transfer before the body.
        if (!request.count_only)
            set = set &&
                  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body)) == CURLE_OK;
        // An empty proxy name turns off the proxy variables of the environment.
        if (!options.use_system_proxy) set = set && curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
        curl_blob anchor{};
        if (!options.extra_trust_anchor_pem.empty()) {
            anchor.data = options.extra_trust_anchor_pem.data();
            anchor.len = options.extra_trust_anchor_pem.size();
            // CURL_BLOB_COPY makes curl keep its own copy, so anchor may go out of scope.
            anchor.flags = CURL_BLOB_COPY;
            set = set && curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &anchor) == CURLE_OK;
        }
        if (!set) return net::HttpError::protocol;
        if (curl_multi_add_handle(multi.get(), h) != CURLM_OK) return net::HttpError::protocol;

        CURLM* m = multi.get();
        std::optional<net::HttpError> stopped;
        {
            // The registration is held only within this block; its callback breaks curl_multi_poll
            // out of its wait at once.
            const auto wake = request.cancel.on_cancel([m] { curl_multi_wakeup(m); });
            int running = 1;
            while (running) {
                // perform runs the transfer as far as it can without blocking and updates running.
                if (curl_multi_perform(m, &running) != CURLM_OK) {
                    stopped = net::HttpError::protocol;
                    break;
                }
                if (!running) break;
                if (request.cancel.cancelled()) {
                    stopped = net::HttpError::cancelled;
                    break;
                }
                if (steady_clock::now() >= deadline) {
                    stopped = net::HttpError::timeout;
                    break;
                }
                // Waits at most 100 ms, so cancel and the deadline are checked often even without
                // a wake-up; for example, 40 ms left gives a 40 ms wait.
                const int wait = static_cast<int>(std::min<long long>(100, remaining()));
                if (curl_multi_poll(m, nullptr, 0, wait, nullptr) != CURLM_OK) {
                    stopped = net::HttpError::protocol;
                    break;
                }
            }
        }
        CURLcode code = CURLE_OK;
        if (!stopped) {
            int left = 0;
            // The code stays a receive error if no done message arrives.
            code = CURLE_RECV_ERROR;
            // Reads every queued message; the done message of the one handle gives the transfer's
            // result.
            while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
                if (msg->msg == CURLMSG_DONE) code = msg->data.result;
            }
        }
        // The handle is detached before any return; the easy handle can still be queried
        // afterwards.
        curl_multi_remove_handle(m, h);
        // Stops from the loop take precedence over curl's code and the Transfer flags.
        if (stopped) return *stopped;
        // This is checked before code, since the write callback's abort shows up as a write error.
        if (t.too_large) return net::HttpError::too_large;
        // A write error caused by reaching stop_after is a wanted end, not a failure.
        if (code != CURLE_OK && !(t.stopped && code == CURLE_WRITE_ERROR)) return error_of(code);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // One last progress call reports the final counts, since on_progress may not have run
        // after the last piece.
        if (request.progress) {
            curl_off_t sent = 0;
            curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &sent);
            request.progress(static_cast<std::uint64_t>(std::max<curl_off_t>(0, sent)), t.received);
        }
        net::HttpExchange out{static_cast<int>(status), std::move(t.body), std::move(t.location), std::move(t.etag),
                              std::move(t.last_modified)};
        // With count_only, received can exceed the empty body's size.
        out.received = t.received;
        return out;
    }

private:
    net::HttpClientOptions options;
};

}  // namespace

std::unique_ptr<net::HttpClient> make_http_client(const net::HttpClientOptions& options) {
    // Once per process, before any handle; later calls only count up.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // loopback_only goes to HttpsClient together with the transport, which keeps its own copy of
    // the options.
    return std::make_unique<net::HttpsClient>(std::make_unique<CurlTransport>(options), options.loopback_only);
}

}  // namespace velmora::os
