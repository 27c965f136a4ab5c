#pragma once

// Web addresses as the HTTP client accepts them.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::net {

// An absolute http or https address, split. `host` is lower case, without the
// brackets of an IPv6 literal; `target` is the path (at least "/") with its
// query; the fragment is dropped, since it is never sent.
struct Url {
    std::string scheme;  // "http" or "https"
    std::string host;
    int port = 0;  // the explicit port, else the scheme's
    std::string target;
    bool ipv6_literal = false;

    // The address written back: scheme, host (bracketed when IPv6), the port
    // only when it is not the scheme's default, and the target.
    std::string text() const;
};

// Strict split: only http and https; a host of letters, digits, "-" and "."
// or a bracketed IPv6 literal; no user information, no control character,
// space or backslash anywhere, no port outside 1..65535. Anything else: empty.
std::optional<Url> split_url(std::string_view text);

// True for the literals 127.0.0.1 and ::1 (the hosts a loopback-only client
// reaches; names like "localhost" would need a lookup first).
bool is_loopback_literal(const Url& url);

// The address a Location header points to, relative to `base`: absolute
// addresses as they are, "//host/..." with the base's scheme, "/path" on the
// base's host, other paths beside the base's last segment.
std::string resolve_location(const Url& base, std::string_view location);

// `text` with every byte except ASCII letters, digits and "-._~" written as
// %XX (upper-case hexadecimal): "2a00:1::4" gives "2a00%3A1%3A%3A4".
std::string percent_encode(std::string_view text);

// `base` without its trailing slashes, then `path`.
std::string join_url(std::string_view base, std::string_view path);

}  // namespace velmora::net
