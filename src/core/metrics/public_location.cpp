/*
 * Finds the machine's public address and an estimated place for it. fetch_public_location_data
 * asks three echo services in parallel and keeps only globally routable answers, preferring IPv4.
 * It then either reuses a matching fresh cache entry or asks five GeoIP services in parallel and
 * votes over their city, region and country texts. The address code parses IPv4 and IPv6 text into
 * a 16-byte IpAddress and prints it back in one canonical form, so equal addresses compare as
 * equal strings. A new cache entry is produced only when at least one GeoIP answer was usable.
 */
#include "core/metrics/public_location.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <thread>

#include "core/app/case_folding.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/net/http_client.h"
#include "core/net/url.h"
#include "core/net/web_services.h"

namespace velmora::metrics {

namespace {

// --- address reading ---------------------------------------------------------------

bool digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The result always has at least one part. An empty text gives one empty part and a trailing
// separator gives an empty last part, and both address parsers refuse empty parts.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
    const auto parts = split(text, '.');
    if (parts.size() != 4) return std::nullopt;
    std::array<std::uint8_t, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string_view p = parts[i];
        if (p.empty() || p.size() > 3 || (p.size() > 1 && p.front() == '0')) return std::nullopt;
        int value = 0;
        for (char c : p) {
            if (!digit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return std::nullopt;
        out[i] = static_cast<std::uint8_t>(value);
    }
    return out;
}

// Groups of one side of "::"; the last may be a dotted IPv4 tail when `tail_allowed`.
bool parse_groups(std::string_view text, bool tail_allowed, std::vector<std::uint16_t>& out) {
    // An empty side of "::" adds no groups, as with the left side of "::1".
    if (text.empty()) return true;
    const auto parts = split(text, ':');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string_view p = parts[i];
        if (tail_allowed && i + 1 == parts.size() && p.find('.') != std::string_view::npos) {
            const auto v4 = parse_ipv4(p);
            if (!v4) return false;
            out.push_back(static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]));
            out.push_back(static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]));
            continue;
        }
        if (p.empty() || p.size() > 4) return false;
        unsigned value = 0;
        for (char c : p) {
            const int h = hex_value(c);
            if (h < 0) return false;
            value = (value << 4) | static_cast<unsigned>(h);
        }
        out.push_back(static_cast<std::uint16_t>(value));
    }
    return true;
}

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view text) {
    std::vector<std::uint16_t> head, tail;
    const auto gap = text.find("::");
    if (gap == std::string_view::npos) {
        if (!parse_groups(text, true, head) || head.size() != 8) return std::nullopt;
    } else {
        // A second "::" is refused. Searching from gap + 1 also catches ":::", because the two
        // matches overlap.
        if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
        const std::string_view left = text.substr(0, gap), right = text.substr(gap + 2);
        if (!parse_groups(left, false, head) || !parse_groups(right, true, tail)) return std::nullopt;
        // "::" must stand for at least one zero group, so at most seven given groups remain. For
        // example, "1::2" puts 1 in group 0 and 2 in group 7, with zeros between.
        if (head.size() + tail.size() > 7) return std::nullopt;
    }
    std::array<std::uint16_t, 8> groups{};
    for (std::size_t i = 0; i < head.size(); ++i) groups[i] = head[i];
    for (std::size_t i = 0; i < tail.size(); ++i) groups[8 - tail.size() + i] = tail[i];
    return groups;
}

// Compares the leading bits of the address bytes to the prefix one byte at a time. Prefix bytes
// not given count as zero, and the last byte is masked. For example, bits 10 with prefix {100, 64}
// checks byte 0 against 100 and the top two bits of byte 1 against those of 64.
bool in_prefix(const IpAddress& a, std::initializer_list<std::uint8_t> prefix, int bits) {
    auto it = prefix.begin();
    for (int i = 0; bits > 0; ++i, bits -= 8, ++it) {
        const std::uint8_t want = it == prefix.end() ? 0 : *it;
        const int take = bits >= 8 ? 8 : bits;
        const auto mask = static_cast<std::uint8_t>(0xFF << (8 - take));
        if ((a.bytes[i] & mask) != (want & mask)) return false;
    }
    return true;
}

// --- texts -------------------------------------------------------------------------

bool python_space(char32_t c) {
    // Besides ASCII blanks, this counts 0x1C to 0x1F, the no-break space and the wide Unicode
    // spaces as blank.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Trimmed of every Unicode blank, as a vote compares values.
std::string unicode_trimmed(std::string_view text) {
    std::u32string cps = utf8_decode(text);
    std::size_t first = 0, last = cps.size();
    while (first < last && python_space(cps[first])) ++first;
    while (last > first && python_space(cps[last - 1])) --last;
    return utf8_encode(std::u32string_view(cps).substr(first, last - first));
}

bool control_char(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// An answer's text without control characters, at most 100 code points.
std::string clean_field(const std::string& text) {
    std::u32string out;
    for (char32_t c : utf8_decode(text)) {
        if (control_char(c)) continue;
        // The limit is checked before appending, so at most 100 code points are kept, and dropped
        // control characters do not count toward it.
        if (out.size() == 100) break;
        out += c;
    }
    return utf8_encode(out);
}

std::optional<Json> json_object(std::string_view body) {
    // Strictly UTF-8: a body with a bad byte anywhere is no answer.
    if (!valid_utf8(body)) return std::nullopt;
    // Parsing without exceptions turns a bad body into a discarded value instead of throwing.
    Json data = Json::parse(body.begin(), body.end(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) return std::nullopt;
    return data;
}

// Takes the first listed name whose value is a string that is still non-empty after cleaning. A
// value made only of control characters falls through to the next name.
std::string first_text(const Json& object, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto it = object.find(name);
        if (it == object.end() || !it->is_string()) continue;
        std::string value = clean_field(it->get<std::string>());
        if (!value.empty()) return value;
    }
    return {};
}

// Python's truth value, which the `error` rule follows.
bool truthy(const Json& value) {
    // Arrays and objects count as true when non-empty. So "error": 0 or "error": "" lets an answer
    // through, while "error": "x" drops it.
    if (value.is_null()) return false;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();
}

bool text_field(const Json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_string();
}

// Runs one request thread per URL and waits for all of them, so the total wait follows the slowest
// request rather than the sum. Each thread writes only its own slot, and any exception from the
// client is stored as a protocol error, so every slot holds a result once all threads are joined.
template <std::size_t N>
std::array<net::HttpResult, N> get_all(net::HttpClient& client, const std::array<std::string, N>& urls,
                                       const net::CancelToken& cancel) {
    std::array<std::optional<net::HttpResult>, N> slots;
    std::vector<std::thread> threads;
    auto join = [&threads] {
        for (std::thread& t : threads) t.join();
    };
    try {
        for (std::size_t i = 0; i < N; ++i) {
            threads.emplace_back([&, i] {
                net::HttpRequest request;
                request.url = urls[i];
                request.headers = {{"User-Agent", net::default_user_agent()}, {"Accept", "application/json"}};
                request.deadline = std::chrono::milliseconds(PUBLIC_LOCATION_TIMEOUT_MS);
                request.max_body = PUBLIC_LOCATION_MAX_ANSWER;
                request.cancel = cancel;
                try {
                    slots[i] = client.get(request);
                } catch (...) {
                    slots[i] = net::HttpError::protocol;
                }
            });
        }
    } catch (...) {
        // No thread could be made: the ones running finish before the slots go.
        join();
        throw;
    }
    join();
    // An index pack moves each filled slot into the array in order, so no HttpResult has to be
    // built empty first.
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<net::HttpResult, N>{std::move(*slots[I])...};
    }
    (std::make_index_sequence<N>());
}

// The body of a successful answer.
std::optional<std::string_view> body_of(const net::HttpResult& result) {
    // A transport failure and any status outside 200 to 299 both give no body, so the parsers only
    // see successful answers.
    if (!result.ok() || result->status < 200 || result->status > 299) return std::nullopt;
    return std::string_view(result->body);
}

}  // namespace

// --- addresses ---------------------------------------------------------------------

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    IpAddress out;
    // A text without a colon is read as IPv4 and stored in the first four bytes with v6 false. Any
    // text with a colon must parse as IPv6.
    if (text.find(':') == std::string_view::npos) {
        const auto v4 = parse_ipv4(text);
        if (!v4) return std::nullopt;
        std::copy(v4->begin(), v4->end(), out.bytes.begin());
        return out;
    }
    const auto v6 = parse_ipv6(text);
    if (!v6) return std::nullopt;
    out.v6 = true;
    for (std::size_t i = 0; i < 8; ++i) {
        out.bytes[2 * i] = static_cast<std::uint8_t>((*v6)[i] >> 8);
        out.bytes[2 * i + 1] = static_cast<std::uint8_t>((*v6)[i] & 0xFF);
    }
    return out;
}

std::string ip_to_string(const IpAddress& a) {
    const auto& b = a.bytes;
    auto dotted = [&](std::size_t at) {
        return std::to_string(b[at]) + "." + std::to_string(b[at + 1]) + "." + std::to_string(b[at + 2]) + "." +
               std::to_string(b[at + 3]);
    };
    if (!a.v6) return dotted(0);
    if (in_prefix(a, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 96)) return "::ffff:" + dotted(12);
    std::array<unsigned, 8> g{};
    for (std::size_t i = 0; i < 8; ++i) g[i] = (b[2 * i] << 8) | b[2 * i + 1];
    // Finds the longest run of zero groups. Only a longer run replaces the best, so the first run
    // wins ties, and a run of one is not compressed. For example, groups 1:0:0:2:0:0:0:3 compress
    // the run at index 4 and print as "1:0:0:2::3".
    int best = -1, best_len = 0;
    for (int i = 0; i < 8;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        if (j - i > best_len) best = i, best_len = j - i;
        i = j;
    }
    if (best_len < 2) best = -1;
    static constexpr char HEX[] = "0123456789abcdef";
    auto group = [&](unsigned v) {
        std::string s;
        bool started = false;
        // Leading zero digits are dropped but the last digit is always kept, so 0x00a0 prints as
        // "a0" and 0 prints as "0".
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned d = (v >> shift) & 0xF;
            if (d || started || shift == 0) s += HEX[d], started = true;
        }
        return s;
    };
    std::string out;
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            out += "::";
            // The loop's ++i then lands on the first group after the run.
            i += best_len - 1;
            continue;
        }
        // No colon is added right after "::", since that text already ends in one.
        if (!out.empty() && out.back() != ':') out += ':';
        out += group(g[i]);
    }
    return out;
}

std::optional<std::string> parse_ip(std::string_view text) {
    // Returns the canonical text of any parsable address. For example, " 0:0::1 " becomes "::1".
    const auto address = parse_ip_address(trimmed(text));
    if (!address) return std::nullopt;
    return ip_to_string(*address);
}

bool is_globally_routable(const IpAddress& a) {
    if (!a.v6) {
        // 192.0.0.9 and 192.0.0.10 are the two globally reachable entries of 192.0.0.0/24.
        if (in_prefix(a, {192, 0, 0, 9}, 32) || in_prefix(a, {192, 0, 0, 10}, 32)) return true;
        struct Range {
            std::initializer_list<std::uint8_t> prefix;
            int bits;
        };
        // An address in any of these blocks is refused. The two 192.0.0.x exceptions are tested
        // first because their /24 is listed here.
        const Range blocked[] = {
            {{0}, 8},
            {{10}, 8},
            {{100, 64}, 10},
            {{127}, 8},
            {{169, 254}, 16},
            {{172, 16}, 12},
            {{192, 0, 0}, 24},
            {{192, 0, 2}, 24},
            {{192, 88, 99}, 24},
            {{192, 168}, 16},
            {{198, 18}, 15},
            {{198, 51, 100}, 24},
            {{203, 0, 113}, 24},
            {{224}, 4} /* multicast */,
            {{240}, 4} /* reserved, broadcast */,
        };
        for (const Range& r : blocked) {
            if (in_prefix(a, r.prefix, r.bits)) return false;
        }
        return true;
    }
    // NAT64's well-known prefix is the one globally reachable block outside 2000::/3.
    if (in_prefix(a, {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0}, 96)) return true;
    // Apart from the prefix above, only addresses inside 2000::/3 are considered further.
    if (!in_prefix(a, {0x20}, 3)) return false;
    struct Range {
        std::initializer_list<std::uint8_t> prefix;
        int bits;
    };
    // Globally reachable entries inside 2001::/23.
    const Range reachable[] = {
        {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 128},
        {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, 128},
        {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, 128},
        {{0x20, 0x01, 0x00, 0x03}, 32},
        {{0x20, 0x01, 0x00, 0x04, 0x01, 0x12}, 48},
        {{0x20, 0x01, 0x00, 0x20}, 28},
        {{0x20, 0x01, 0x00, 0x30}, 28},
    };
    // The reachable entries are tested before the blocked list, since they lie inside its
    // 2001::/23 entry.
    for (const Range& r : reachable) {
        if (in_prefix(a, r.prefix, r.bits)) return true;
    }
    const Range blocked[] = {
        {{0x20, 0x01, 0x00}, 23},        // IETF protocol assignments (Teredo, benchmarking, ORCHID)
        {{0x20, 0x01, 0x0d, 0xb8}, 32},  // documentation
        {{0x20, 0x02}, 16},              // 6to4
        {{0x3f, 0xff, 0x00}, 20},        // documentation
    };
    for (const Range& r : blocked) {
        if (in_prefix(a, r.prefix, r.bits)) return false;
    }
    return true;
}

// --- echo answers ----------------------------------------------------------------

std::optional<std::string> ip_from_json_echo(std::string_view body) {
    const auto data = json_object(body);
    if (!data) return std::nullopt;
    auto it = data->find("ip");
    if (it == data->end() || !it->is_string()) return std::nullopt;
    // The raw string is returned unchecked; kept_address parses and filters it later.
    return it->get<std::string>();
}

std::optional<std::string> ip_from_text_echo(std::string_view body) {
    // The whole trimmed body is the candidate. Text that is not an address fails later in
    // kept_address.
    return trimmed(body);
}

std::optional<std::string> ip_from_trace(std::string_view body) {
    // Takes the first line that starts with "ip=", removing a trailing carriage return so CRLF
    // bodies work too.
    for (std::string_view line : split(body, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 3) == "ip=") return std::string(line.substr(3));
    }
    return std::nullopt;
}

std::optional<std::string> kept_address(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    const auto address = parse_ip_address(trimmed(*raw));
    // Answers that do not parse or are not globally routable are dropped. Kept ones are in
    // canonical text.
    if (!address || !is_globally_routable(*address)) return std::nullopt;
    return ip_to_string(*address);
}

std::optional<std::string> choose_public_address(const std::vector<std::optional<std::string>>& raw_answers) {
    std::optional<std::string> first;
    for (const auto& raw : raw_answers) {
        const auto kept = kept_address(raw);
        if (!kept) continue;
        // The first IPv4 answer wins at once; an IPv6 answer is used only when no IPv4 one is
        // kept. For example, answers [IPv6 A, none, IPv4 B] give B.
        if (kept->find('.') != std::string::npos && kept->find(':') == std::string::npos) return kept;
        if (!first) first = kept;
    }
    return first;
}

// --- GeoIP answers -------------------------------------------------------------------

std::optional<GeoRecord> geo_record_from_answer(std::size_t service, std::string_view body) {
    const auto data = json_object(body);
    if (!data) return std::nullopt;
    // An explicit false success or a truthy error field makes the answer a refusal.
    if (auto it = data->find("success"); it != data->end() && it->is_boolean() && !it->get<bool>()) return std::nullopt;
    if (auto it = data->find("error"); it != data->end() && truthy(*it)) return std::nullopt;
    Json fields = *data;
    // The answer at index 2 nests its fields under "location". When that object is missing, all
    // three fields stay empty, but the answer is still kept.
    if (service == 2) {
        auto it = data->find("location");
        fields = (it != data->end() && it->is_object()) ? *it : Json::object();
    }
    // A record whose fields are all empty is still returned and still counts toward the agreement
    // total.
    GeoRecord record;
    record.city = first_text(fields, {"city", "cityName"});
    record.region = first_text(fields, {"region", "region_name", "regionName"});
    record.country = first_text(fields, {"country_name", "country", "countryName"});
    return record;
}

// Counts values by case-folded key after Unicode trimming. The winner is the first value whose key
// has the highest count, and it keeps its own spelling; a later key must beat the count strictly
// to win, so ties go to the earlier one. For example, ["Paris", "paris", "Lyon"] gives "Paris"
// with 2 votes. Empty values do not vote, and if all are empty the Vote stays as default-built.
Vote vote(const std::vector<std::string>& values) {
    std::vector<std::pair<std::string, std::string>> given;  // trimmed value, folded key
    std::map<std::string, int> counts;
    for (const std::string& value : values) {
        std::string text = unicode_trimmed(value);
        if (text.empty()) continue;
        std::string key = casefold(text);
        ++counts[key];
        given.emplace_back(std::move(text), std::move(key));
    }
    Vote best;
    for (const auto& [text, key] : given) {
        const int n = counts[key];
        if (n > best.votes) best = {text, n};
    }
    return best;
}

// --- results and cache -------------------------------------------------------------

Json location_result(const std::vector<GeoRecord>& records, const std::string& ip) {
    std::vector<std::string> cities, regions, countries;
    for (const GeoRecord& r : records) {
        cities.push_back(r.city);
        regions.push_back(r.region);
        countries.push_back(r.country);
    }
    const Vote city = vote(cities), region = vote(regions), country = vote(countries);
    Json result = Json::object();
    result["ok"] = true;
    // A missing city or country gets a fixed placeholder text, while region may stay empty.
    result["city"] = city.value.empty() ? "Ville inconnue" : city.value;
    result["region"] = region.value;
    result["country"] = country.value.empty() ? "Pays inconnu" : country.value;
    result["ip"] = ip;
    // Only IPv4 text contains a dot here, because mapped IPv6 addresses are not globally routable
    // and never reach this point.
    result["ip_type"] = ip.find('.') != std::string::npos ? "IPv4" : "IPv6";
    // Agreement is the city votes over the answers used; for example, 3 of 4 gives "3/4".
    result["agreement"] = std::to_string(city.votes) + "/" + std::to_string(records.size());
    return result;
}

Json unavailable_result() {
    Json result = Json::object();
    result["ok"] = false;
    result["message"] = "unavailable";
    return result;
}

std::optional<Json> usable_cache(const Json& cache, const std::string& ip, double now) {
    // The cache is used only when its address equals the current one, its stamp is from 0 up to
    // under PUBLIC_LOCATION_CACHE_SECONDS old, and its result has the shape location_result
    // builds. Any missing or mistyped part makes it unusable.
    if (!cache.is_object()) return std::nullopt;
    auto cached_ip = cache.find("ip");
    if (cached_ip == cache.end() || !cached_ip->is_string() || cached_ip->get<std::string>() != ip) return std::nullopt;
    auto stamp = cache.find("timestamp");
    if (stamp == cache.end() || !stamp->is_number()) return std::nullopt;
    const double age = now - stamp->get<double>();
    // A stamp in the future would never expire.
    if (!std::isfinite(age) || age < 0 || age >= PUBLIC_LOCATION_CACHE_SECONDS) return std::nullopt;
    auto result = cache.find("result");
    if (result == cache.end() || !result->is_object()) return std::nullopt;
    auto ok = result->find("ok");
    if (ok == result->end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
    for (const char* name : {"city", "region", "country", "ip", "ip_type", "agreement"}) {
        if (!text_field(*result, name)) return std::nullopt;
    }
    // The result's own ip must match as well, so a result built for another address is never
    // shown.
    if ((*result)["ip"].get<std::string>() != ip) return std::nullopt;
    return *result;
}

std::string public_location_line(const Json& result, std::string_view lang) {
    auto text = [&](const char* name) {
        auto it = result.find(name);
        return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto ok = result.find("ok");
    // A missing, false or mistyped "ok" gives the translated unavailable text.
    if (!result.is_object() || ok == result.end() || !ok->is_boolean() || !ok->get<bool>())
        return t(lang, "public_ip_unavailable");
    // Non-empty parts among city, region and country are joined with ", ". An empty region
    // therefore leaves no stray comma.
    std::string area;
    for (const char* part : {"city", "region", "country"}) {
        const std::string value = text(part);
        if (value.empty()) continue;
        if (!area.empty()) area += ", ";
        area += value;
    }
    return t(lang, "public_ip") + " " + text("ip_type") + " : " + text("ip") + " \u2022 " +
           t(lang, "public_ip_estimated") + " : " + area + " (" + text("agreement") + " services)";
}

std::array<std::string, 3> echo_request_urls(const net::WebServiceHosts& hosts) {
    // The order must match the parsers in fetch_public_location_data: index 0 gives JSON, 1 plain
    // text and 2 trace lines.
    return {net::join_url(hosts.echo[0], "/?format=json"), net::join_url(hosts.echo[1], "/"),
            net::join_url(hosts.echo[2], "/cdn-cgi/trace")};
}

std::array<std::string, 5> geoip_request_urls(const net::WebServiceHosts& hosts, const std::string& ip) {
    const std::string target = net::percent_encode(ip);
    // The order matters because geo_record_from_answer reads the answer at index 2 differently.
    return {net::join_url(hosts.geoip[0], "/" + target + "/json"),
            net::join_url(hosts.geoip[1], "/v1/ip/geo/" + target + ".json"),
            net::join_url(hosts.geoip[2], "/" + target), net::join_url(hosts.geoip[3], "/" + target),
            net::join_url(hosts.geoip[4], "/" + target + "/json/")};
}

PublicLocationFetch fetch_public_location_data(net::HttpClient& client, const net::WebServiceHosts& hosts,
                                               const Json& cache, bool force, double now,
                                               const net::CancelToken& cancel) {
    // The result starts as unavailable with no cache entry, and every early return passes this on.
    PublicLocationFetch out{unavailable_result(), std::nullopt};
    try {
        const auto echoes = get_all(client, echo_request_urls(hosts), cancel);
        std::vector<std::optional<std::string>> raw(3);
        if (auto body = body_of(echoes[0])) raw[0] = ip_from_json_echo(*body);
        if (auto body = body_of(echoes[1])) raw[1] = ip_from_text_echo(*body);
        if (auto body = body_of(echoes[2])) raw[2] = ip_from_trace(*body);
        const auto ip = choose_public_address(raw);
        if (!ip) return out;
        // Unless forced, a fresh cache entry for the same address skips the GeoIP round. The echo
        // round always runs first, because the address is the cache key.
        if (!force) {
            if (auto cached = usable_cache(cache, *ip, now)) {
                out.result = *cached;
                return out;
            }
        }
        const auto answers = get_all(client, geoip_request_urls(hosts, *ip), cancel);
        std::vector<GeoRecord> records;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            auto body = body_of(answers[i]);
            if (!body) continue;
            if (auto record = geo_record_from_answer(i, *body)) records.push_back(std::move(*record));
        }
        // When no GeoIP answer was usable, the result stays unavailable and no cache entry is
        // made.
        if (records.empty()) return out;
        out.result = location_result(records, *ip);
        // The entry has the shape usable_cache checks, stamped with the caller's now.
        Json entry = Json::object();
        entry["ip"] = *ip;
        entry["timestamp"] = now;
        entry["result"] = out.result;
        out.cache = std::move(entry);
    } catch (...) {
        // Any exception, including a failed thread creation in get_all, resets the result to
        // unavailable with no cache entry.
        out = {unavailable_result(), std::nullopt};
    }
    return out;
}

}  // namespace velmora::metrics
