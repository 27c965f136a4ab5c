#pragma once

// The public address from three echo services and a location that most of
// five GeoIP services agree on, with a 15-minute cache per address. Portable:
// the requests go through net::HttpClient, the clock comes in as `now`.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/json_fwd.h"
#include "core/net/cancel_token.h"

namespace velmora::net {
class HttpClient;
struct WebServiceHosts;
}  // namespace velmora::net

namespace velmora::metrics {

// --- addresses ------------------------------------------------------------------

struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
};

// A strict, portable reading of an address (the C libraries disagree on
// leading zeros): dotted IPv4 without leading zeros, or IPv6 with at most one
// "::" and an optional dotted tail; no zone ("%eth0"), no brackets.
std::optional<IpAddress> parse_ip_address(std::string_view text);
// RFC 5952 text: lower case, no leading zeros, the longest run of two or more
// zero groups as "::" (the first of equal runs), ::ffff:a.b.c.d for mapped IPv4.
std::string ip_to_string(const IpAddress& address);
// `text` trimmed of blanks, read and written back canonically: " 81.56.12.34\n"
// gives "81.56.12.34", "2A00:0001:0:0:0:0:0:0004" gives "2a00:1::4".
std::optional<std::string> parse_ip(std::string_view text);
// False for every range of the IANA IPv4 and IPv6 special-purpose registries
// that is not globally reachable (private, loopback, link-local, shared,
// documentation, benchmarking, mapped, 6to4, Teredo, ...), for multicast and
// 240/4, and for IPv6 outside global unicast (2000::/3).
bool is_globally_routable(const IpAddress& address);

// --- echo answers ----------------------------------------------------------------

// The raw address text of each echo service's answer body, before checking.
std::optional<std::string> ip_from_json_echo(std::string_view body);  // field "ip"
std::optional<std::string> ip_from_text_echo(std::string_view body);  // the whole body, trimmed
std::optional<std::string> ip_from_trace(std::string_view body);      // first "ip=" line
// The canonical address when `raw` reads as a globally routable address.
std::optional<std::string> kept_address(const std::optional<std::string>& raw);
// The first kept IPv4 address, else the first kept address.
std::optional<std::string> choose_public_address(const std::vector<std::optional<std::string>>& raw_answers);

// --- GeoIP answers ---------------------------------------------------------------

struct GeoRecord {
    std::string city, region, country;
};
// The record of GeoIP service `service` (0..4) from its answer body; empty when
// the service is skipped: not strict UTF-8 JSON, not an object, `success`
// exactly false, or a truthy `error`. Service 2 nests its fields under
// `location`. A field that is missing, not a string or empty falls through to
// the next name; control characters are removed and 100 code points kept.
std::optional<GeoRecord> geo_record_from_answer(std::size_t service, std::string_view body);

struct Vote {
    std::string value;  // empty with 0 votes when no value was given
    int votes = 0;
};
// The value (trimmed) that most of the non-empty `values` equal under full case
// folding; on a tie the first in order, spelled as given there.
Vote vote(const std::vector<std::string>& values);

// --- results and cache -------------------------------------------------------------

inline constexpr double PUBLIC_LOCATION_CACHE_SECONDS = 900;
inline constexpr std::size_t PUBLIC_LOCATION_MAX_ANSWER = 64 * 1024;
inline constexpr int PUBLIC_LOCATION_TIMEOUT_MS = 5000;

// {ok: true, city, region, country, ip, ip_type, agreement} from the records
// (at least one) of the address `ip`.
Json location_result(const std::vector<GeoRecord>& records, const std::string& ip);
// {ok: false, message: "unavailable"}.
Json unavailable_result();
// The cached result, when `cache` holds one for `ip` made less than 900 s
// before `now` (and not after it), as a success with text fields for that
// same address. Anything else counts as no cache.
std::optional<Json> usable_cache(const Json& cache, const std::string& ip, double now);
// The line of the quick information card in `lang`: "IP publique IPv4 : … •
// Zone estimée : Lyon, …, France (4/5 services)", or the unavailable text.
std::string public_location_line(const Json& result, std::string_view lang);

// The request addresses, in service order.
std::array<std::string, 3> echo_request_urls(const net::WebServiceHosts& hosts);
std::array<std::string, 5> geoip_request_urls(const net::WebServiceHosts& hosts, const std::string& ip);

struct PublicLocationFetch {
    Json result;
    // The new cache entry {ip, timestamp, result} when a result was made now.
    std::optional<Json> cache;
};
// The whole fetch: the three echo requests at once, then (unless the cache
// serves) the five GeoIP requests at once; each answer is capped at 64 KiB and
// 5 s. Never throws: any failure gives the unavailable result.
PublicLocationFetch fetch_public_location_data(net::HttpClient& client, const net::WebServiceHosts& hosts,
                                               const Json& cache, bool force, double now,
                                               const net::CancelToken& cancel);

}  // namespace velmora::metrics
