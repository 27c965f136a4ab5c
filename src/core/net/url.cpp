/*
 * Parses absolute http and https addresses into Url parts, writes them back as text, and builds
 * related address texts. split_url first rejects bad bytes in the whole text. It then cuts out the
 * scheme, authority and target, validates the lower-cased host and the port, and fills in
 * defaults. Url::text reverses that, leaving out a default port. resolve_location uses a parsed
 * Url as the base for a redirect target, while percent_encode and join_url work on plain strings
 * without parsing.
 */
#include "core/net/url.h"

namespace velmora::net {

namespace {

// Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up pass; only control bytes, space,
// 0x7F and backslash are refused.
bool forbidden_char(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '\\';
}

// Any scheme but "https" maps to 80; split_url lets only "http" and "https" through.
int default_port(std::string_view scheme) {
    return scheme == "https" ? 443 : 80;
}

// ASCII-only lowering: other bytes pass through unchanged, so multi-byte UTF-8 sequences stay
// intact.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Runs on the already lower-cased host, so upper-case letters never reach this check; the edge
// test looks only at the first character.
bool valid_name_host(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok) return false;
    }
    return host.front() != '.' && host.front() != '-';
}

bool valid_ipv6_literal(std::string_view host) {
    if (host.size() < 2) return false;
    for (char c : host) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
        if (!ok) return false;
    }
    return host.find(':') != std::string_view::npos;
}

}  // namespace

std::string Url::text() const {
    std::string out = scheme + "://";
    out += ipv6_literal ? "[" + host + "]" : host;
    if (port != default_port(scheme)) out += ":" + std::to_string(port);
    out += target;
    return out;
}

std::optional<Url> split_url(std::string_view text) {
    // The whole text is refused before any split, so a space in the path or fragment also fails.
    for (char c : text) {
        if (forbidden_char(static_cast<unsigned char>(c))) return std::nullopt;
    }
    // The first "://" ends the scheme; text before it such as "HTTPS" is lowered to "https" before
    // the scheme check.
    const auto colon = text.find("://");
    if (colon == std::string_view::npos) return std::nullopt;
    Url url;
    for (char c : text.substr(0, colon)) url.scheme += lower(c);
    if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
    std::string_view rest = text.substr(colon + 3);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    const auto end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // Any "@" means user information, which is refused outright rather than stripped.
    if (authority.find('@') != std::string_view::npos) return std::nullopt;

    std::string_view host, port;
    // Bracketed form: the host lies between "[" and the first "]", and only ":port" may follow,
    // e.g. "[::1]:8080" gives host "::1" and port "8080".
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
        url.ipv6_literal = true;
    } else {
        // Without brackets the first colon splits host from port, so an unbracketed IPv6 address
        // leaves colons in the port and fails the digit check.
        const auto port_colon = authority.find(':');
        host = authority.substr(0, port_colon);
        if (port_colon != std::string_view::npos) {
            port = authority.substr(port_colon + 1);
            // A colon with nothing after it is refused rather than read as the default port.
            if (port.empty()) return std::nullopt;
        }
    }
    for (char c : host) url.host += lower(c);
    // The brackets decide which validator runs, and it sees the lowered host: "[FE80::1]" becomes
    // "fe80::1" and passes.
    if (url.ipv6_literal ? !valid_ipv6_literal(url.host) : !valid_name_host(url.host)) return std::nullopt;

    url.port = default_port(url.scheme);
    if (!port.empty()) {
        // Five digits at most keeps value small before the range check: "99999" reaches 99999 and
        // fails, "00080" gives 80, "0" fails.
        if (port.size() > 5) return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value < 1 || value > 65535) return std::nullopt;
        url.port = value;
    }
    // An empty target becomes "/", and a query-only target gets a leading "/", so a split target
    // always starts with "/".
    url.target = target.empty() ? "/" : std::string(target);
    if (url.target.front() == '?') url.target.insert(url.target.begin(), '/');
    return url;
}

bool is_loopback_literal(const Url& url) {
    // Exact text match on the lowered host, so only these two spellings count; "0:0:0:0:0:0:0:1"
    // does not.
    return url.ipv6_literal ? url.host == "::1" : url.host == "127.0.0.1";
}

// Cases are tried in order: absolute, scheme-relative, absolute path, query only, relative path.
// With base target "/a/b?x", "c" gives "/a/c", "?y" gives "/a/b?y" and "/d" gives "/d".
std::string resolve_location(const Url& base, std::string_view location) {
    if (location.find("://") != std::string_view::npos) {
        // An absolute address, unless the "://" sits in the query of a relative one.
        const auto first_special = location.find_first_of("/?#");
        if (first_special == std::string_view::npos || first_special > location.find("://"))
            return std::string(location);
    }
    // The scheme-relative form keeps the rest exactly as written, with no host or port handling.
    if (location.substr(0, 2) == "//") return base.scheme + ":" + std::string(location);
    Url out = base;
    if (!location.empty() && location.front() == '/') {
        out.target = std::string(location);
    } else if (!location.empty() && location.front() == '?') {
        out.target = base.target.substr(0, base.target.find('?')) + std::string(location);
    } else {
        const std::string path = base.target.substr(0, base.target.find('?'));
        // Everything after the base path's last "/" is replaced; a base from split_url always has
        // one, because its target starts with "/".
        out.target = path.substr(0, path.rfind('/') + 1) + std::string(location);
    }
    // Fragments are dropped only from results built on the base; absolute and scheme-relative
    // locations come back unchanged, fragment included.
    if (const auto hash = out.target.find('#'); hash != std::string::npos) out.target.resize(hash);
    return out.text();
}

std::string percent_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            // High nibble, then low nibble: byte 0x3A gives "%3A".
            out += HEX[c >> 4];
            out += HEX[c & 0xF];
        }
    }
    return out;
}

std::string join_url(std::string_view base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base) + std::string(path);
}

}  // namespace velmora::net
