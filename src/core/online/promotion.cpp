/*
 * Drives the promotional banner: it parses the JSON configuration, picks the live image and link,
 * downloads and caches them, and reads that cache back at start-up. refresh_attempt fetches the
 * configuration with conditional headers and passes it to choose_banner. Only when the chosen
 * signature differs from the current one does it download the image, check its declared size,
 * decode it, and write the image and configuration through temporary files. startup_choice reads
 * only that cache. parse_iso_datetime turns expiry texts into microseconds since the epoch for
 * both paths, and next_refresh_delay_ms spaces the attempts out, doubling after failures.
 */
#include "core/online/promotion.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <fstream>
#include <system_error>

#include "core/app/case_folding.h"
#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/text_util.h"
#include "core/net/http_client.h"
#include "core/net/url.h"

namespace velmora::online {

namespace {

namespace fs = std::filesystem;

// Per-request time limits: six seconds for the configuration and eight for the image.
constexpr int CONFIG_DEADLINE_MS = 6000;
constexpr int IMAGE_DEADLINE_MS = 8000;

// Reads exactly n ASCII digits starting at `at` into out. A text that is too short, or any
// non-digit, fails and leaves out untouched.
bool digits(std::string_view text, std::size_t at, std::size_t n, int& out) {
    if (at + n > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12 because it indexes DAYS directly. parse_iso_datetime checks the month
// before calling this.
int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(int y, int m, int d) {
    // Shifts the year so that it starts in March, which puts the leap day last. Example: (2000, 3,
    // 1) gives 11017, since each era of 400 years is 146097 days.
    y -= m <= 2;
    // Floor division for negative years, so eras stay aligned below year 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example (1970, 1, 1): y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Truncates any existing file. Success is the stream state after the flush, so a failed write or
// flush gives false.
bool write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

// Callers make sure that n bytes exist from `at`; no bound is tested here.
std::uint32_t big_endian(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint32_t little_endian(std::string_view b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Clamps each side to the largest int so the casts never wrap. It always returns a value; the
// optional only matches the callers' return type.
std::optional<std::pair<int, int>> sized(std::uint64_t w, std::uint64_t h) {
    constexpr std::uint64_t BIG = 0x7fffffff;
    return std::pair<int, int>{static_cast<int>(std::min(w, BIG)), static_cast<int>(std::min(h, BIG))};
}

std::optional<std::pair<int, int>> jpeg_size(std::string_view b) {
    // Starts past the FF D8 start marker that image_header_size has already matched.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        // Markers that carry no length field are stepped over, two bytes at a time.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before the data
        const std::uint32_t length = big_endian(b, at + 2, 2);
        if (length < 2) return std::nullopt;
        // The start-of-frame markers run from C0 to CF, minus C4, C8 and CC, which share that
        // range but are not frames. A frame header holds its length and precision, then the height
        // at at + 5 and the width at at + 7; the width is returned first.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return std::nullopt;
            return sized(big_endian(b, at + 7, 2), big_endian(b, at + 5, 2));
        }
        // Any other segment is skipped by its length, which counts its own two bytes but not the
        // marker.
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> mktime_local(const CivilTime& local) {
    std::tm t{};
    t.tm_year = local.year - 1900;
    t.tm_mon = local.month - 1;
    t.tm_mday = local.day;
    t.tm_hour = local.hour;
    t.tm_min = local.minute;
    t.tm_sec = local.second;
    // -1 lets the C library decide whether summer time applies at that local time.
    t.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&t);
    // A result of -1 is taken as a failure to convert.
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

// Accepts a date alone, or a date followed by T or a space, hours and minutes, optional seconds
// with a fraction, and an optional Z or ±hh:mm offset. Anything left over fails. The result is in
// microseconds since the epoch.
std::optional<std::int64_t> parse_iso_datetime(std::string_view text, const LocalToUtc& local) {
    CivilTime c;
    if (text.size() < 10 || !digits(text, 0, 4, c.year) || text[4] != '-' || !digits(text, 5, 2, c.month) ||
        text[7] != '-' || !digits(text, 8, 2, c.day))
        return std::nullopt;
    // The day is checked against the real month length, so day 30 of month 2 fails even though
    // each field reads.
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > days_in_month(c.year, c.month)) return std::nullopt;
    std::size_t at = 10;
    std::int64_t micros = 0;
    std::optional<int> offset_minutes;
    if (at < text.size()) {
        if (text[at] != 'T' && text[at] != ' ') return std::nullopt;
        if (!digits(text, at + 1, 2, c.hour) || at + 3 >= text.size() || text[at + 3] != ':' ||
            !digits(text, at + 4, 2, c.minute))
            return std::nullopt;
        at += 6;
        if (at < text.size() && text[at] == ':') {
            if (!digits(text, at + 1, 2, c.second)) return std::nullopt;
            at += 3;
            if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                std::size_t n = 0;
                // The first fraction digit is worth 100000 microseconds. ".5" gives 500000, and
                // ".123456789" gives 123456 because digits past the sixth are read but dropped.
                // More than nine digits fail.
                std::int64_t scale = 100000;
                ++at;
                while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                    if (n < 6) micros += (text[at] - '0') * scale;
                    scale /= 10;
                    ++n;
                    ++at;
                }
                if (n == 0 || n > 9) return std::nullopt;
            }
        }
        // Ranges are checked after parsing, so hour 24 or second 60 fails.
        if (c.hour > 23 || c.minute > 59 || c.second > 59) return std::nullopt;
        if (at < text.size() && text[at] == 'Z') {
            offset_minutes = 0;
            ++at;
        } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            int oh = 0, om = 0;
            if (!digits(text, at + 1, 2, oh) || at + 3 >= text.size() || text[at + 3] != ':' ||
                !digits(text, at + 4, 2, om) || oh > 23 || om > 59)
                return std::nullopt;
            // "+02:00" gives 120 minutes, which is subtracted below, so 12:00+02:00 becomes 10:00
            // UTC.
            offset_minutes = (text[at] == '-' ? -1 : 1) * (oh * 60 + om);
            at += 6;
        }
        if (at != text.size()) return std::nullopt;
    }
    std::int64_t seconds = 0;
    if (offset_minutes) {
        seconds = days_from_civil(c.year, c.month, c.day) * 86400 + c.hour * 3600 + c.minute * 60 + c.second -
                  std::int64_t{*offset_minutes} * 60;
    } else {
        // Without an offset the time is local and needs the converter. With no converter given,
        // the text fails rather than being read as UTC.
        if (!local) return std::nullopt;
        const auto converted = local(c);
        if (!converted) return std::nullopt;
        seconds = *converted;
    }
    // Whole seconds are scaled to microseconds, and the kept fraction is added.
    return seconds * 1000000 + micros;
}

// Returns a copy of the trimmed text, or nothing when the key was absent or its value was not a
// string.
std::optional<std::string> PromoConfig::text(std::string_view key) const {
    const auto found = texts.find(key);
    if (found == texts.end()) return std::nullopt;
    return found->second;
}

std::optional<PromoConfig> parse_promo_config(std::string_view bytes) {
    // Size and UTF-8 are checked before parsing, so an oversized or malformed body never reaches
    // the parser. Parsing without exceptions marks bad JSON as discarded.
    if (bytes.size() > PROMO_CONFIG_LIMIT || !valid_utf8(bytes)) return std::nullopt;
    Json data = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (data.is_discarded() || !data.is_object()) return std::nullopt;
    PromoConfig config;
    for (const auto& [key, value] : data.items()) {
        // Every top-level string is kept, trimmed, under its own key. Other types are skipped, so
        // a number given for target_url counts as absent.
        if (value.is_string()) config.texts[key] = trimmed(value.get<std::string>());
    }
    if (const auto enabled = data.find("enabled"); enabled != data.end() && enabled->is_boolean())
        config.enabled = enabled->get<bool>();
    // The whole parsed document is kept, shared and read-only, so refresh_attempt can write it
    // back to the cache.
    config.raw = std::make_shared<const Json>(std::move(data));
    return config;
}

std::optional<BannerChoice> choose_banner(const PromoConfig& config, std::string_view theme, std::int64_t now_us,
                                          const MakerSite& site, const LocalToUtc& local) {
    BannerChoice choice;
    // A theme-specific image wins: theme "dark" looks up image_url_dark, and an empty result falls
    // back to image_url.
    const std::string themed = config.text("image_url_" + std::string(theme)).value_or("");
    choice.image_url = !themed.empty() ? themed : config.text("image_url").value_or("");
    choice.link = config.text("target_url").value_or("");
    bool expired = false;
    if (const auto expires = config.text("expires_at"); expires && !expires->empty()) {
        const auto at = parse_iso_datetime(*expires, local);
        // Here an expiry that does not read counts as expired, so the defaults are shown.
        // startup_choice instead ignores the whole cache in that case.
        expired = !at || now_us >= *at;
    }
    choice.live = config.enabled.value_or(true) && !expired;
    if (!choice.live) {
        // When not live, the configuration's default image and link are used, and otherwise the
        // site's own.
        choice.image_url = config.text("default_image_url").value_or(site.default_image_url);
        choice.link = config.text("default_target_url").value_or(site.website_url);
    }
    choice.updated_at = config.text("updated_at").value_or("");
    const auto image = net::split_url(choice.image_url);
    // The image must be https and pass the gate. The link must pass too, and it may not be the
    // Store URI, which openable_url otherwise accepts.
    if (!image || image->scheme != "https" || !openable_url(choice.image_url)) return std::nullopt;
    if (!openable_url(choice.link) || choice.link == store_uri()) return std::nullopt;
    return choice;
}

std::string version_token(const PromoConfig& config, std::int64_t now_seconds) {
    const std::string updated = config.text("updated_at").value_or("");
    // Uses the updated_at text, so the image address changes only when the configuration says so;
    // otherwise it uses the current second.
    return updated.empty() ? std::to_string(now_seconds) : updated;
}

std::string promo_config_url(const MakerSite& site, std::int64_t now_ms) {
    // The millisecond query value makes each request a new address, so no cache in between can
    // serve an old configuration.
    return site.promo_config_url + "?v=" + std::to_string(now_ms);
}

std::string promo_image_url(std::string_view image_url, std::string_view token) {
    // Appends with & when the address already has a query. The token is percent-encoded because
    // updated_at may hold characters such as : or +.
    const char* join = image_url.find('?') == std::string_view::npos ? "?" : "&";
    return std::string(image_url) + join + "v=" + net::percent_encode(token);
}

fs::path promo_cache_dir(const fs::path& app_data_dir) {
    return app_data_dir / "promo";
}

// Reads only the cache, never the network. Every failure returns the defaults: the site's home
// page, with no cached banner.
StartupChoice startup_choice(const fs::path& cache_dir, const MakerSite& site, std::int64_t now_us,
                             const LocalToUtc& local) {
    StartupChoice out;
    out.target = site.website_url;
    std::error_code ec;
    const fs::path config_file = cache_dir / "config.json";
    if (!fs::is_regular_file(config_file, ec)) return out;
    const auto size = fs::file_size(config_file, ec);
    // The size is checked before reading, so an oversized file is never loaded.
    if (ec || size > PROMO_CONFIG_LIMIT) return out;
    const auto bytes = read_file(config_file);
    if (!bytes) return out;
    const auto config = parse_promo_config(*bytes);
    if (!config) return out;
    bool expired = false;
    if (const auto expires = config->text("expires_at"); expires && !expires->empty()) {
        // A date that does not read leaves the defaults: nothing of this cache is trusted.
        const auto at = parse_iso_datetime(*expires, local);
        if (!at) return out;
        expired = now_us >= *at;
    }
    if (expired || !config->enabled.value_or(true)) {
        const std::string fallback = config->text("default_target_url").value_or(site.website_url);
        // Expired or disabled: the cached default link is used when it passes the gate and is not
        // the Store URI, and otherwise the home page. The cached banner is not used.
        out.target = openable_url(fallback) && fallback != store_uri() ? fallback : site.website_url;
        return out;
    }
    const std::string target = config->text("target_url").value_or("");
    // A live configuration is used only when its image is on disk and its link is valid; otherwise
    // the home page stays.
    if (fs::is_regular_file(cache_dir / "banner.png", ec) && openable_url(target) && target != store_uri()) {
        out.cached_banner = true;
        out.target = target;
    }
    return out;
}

// Reads a picture's declared width and height from its header without decoding it. Unrecognised
// formats give nothing, and refresh_attempt then lets them through to the decoder.
std::optional<std::pair<int, int>> image_header_size(std::string_view b) {
    static constexpr std::string_view PNG = "\x89PNG\r\n\x1a\n";
    // PNG: the IHDR chunk follows the signature, and width and height sit big-endian at 16 and 20.
    if (b.size() >= 24 && b.substr(0, 8) == PNG && b.substr(12, 4) == "IHDR")
        return sized(big_endian(b, 16, 4), big_endian(b, 20, 4));
    // GIF: the screen width and height sit little-endian at 6 and 8.
    if (b.size() >= 10 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a"))
        return sized(little_endian(b, 6, 2), little_endian(b, 8, 2));
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        // BMP: the height is signed, so its magnitude is taken.
        const auto h = static_cast<std::int32_t>(little_endian(b, 22, 4));
        return sized(little_endian(b, 18, 4), static_cast<std::uint64_t>(h < 0 ? -std::int64_t{h} : h));
    }
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8)
        return jpeg_size(b);
    return std::nullopt;
}

RefreshOutcome refresh_attempt(net::HttpClient& client, const RefreshInput& input, const BannerDecoder& decoder,
                               ConditionalConfig& conditional, const net::CancelToken& cancel) {
    // The default outcome, returned on every failure.
    const RefreshOutcome failed;
    net::HttpRequest request;
    request.url = promo_config_url(input.site, input.now_us / 1000);
    request.headers = {
        {"User-Agent", net::default_user_agent()}, {"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
    // Validators are sent only when a previous body is kept, because a 304 reply needs a body to
    // reuse.
    if (!conditional.body.empty()) {
        if (!conditional.etag.empty()) request.headers.emplace_back("If-None-Match", conditional.etag);
        if (!conditional.last_modified.empty())
            request.headers.emplace_back("If-Modified-Since", conditional.last_modified);
    }
    request.deadline = std::chrono::milliseconds(CONFIG_DEADLINE_MS);
    request.max_body = PROMO_CONFIG_LIMIT;
    request.cancel = cancel;
    net::HttpResult answer = client.get(request);
    if (!answer) return failed;
    // A 304 without a kept body counts as a failure, like any status other than 200.
    const bool unchanged = answer->status == 304 && !conditional.body.empty();
    if (!unchanged && answer->status != 200) return failed;
    const std::string body = unchanged ? conditional.body : answer->body;
    const auto config = parse_promo_config(body);
    if (!config) return failed;
    // The kept body and validators are replaced only after the new body parses, so a bad reply
    // never overwrites a good one.
    if (!unchanged) conditional = {answer->etag, answer->last_modified, body};

    const auto choice = choose_banner(*config, input.theme, input.now_us, input.site, input.local);
    if (!choice) return failed;
    const PromoSignature signature = choice->signature();
    // Same signature as the banner already shown: success, without downloading the image again.
    if (input.current && *input.current == signature) return {true, std::nullopt};

    net::HttpRequest image_request;
    image_request.url = promo_image_url(choice->image_url, version_token(*config, input.now_us / 1000000));
    image_request.headers = {{"User-Agent", net::default_user_agent()}, {"Cache-Control", "no-cache"}};
    image_request.deadline = std::chrono::milliseconds(IMAGE_DEADLINE_MS);
    // One byte over the limit. The check below refuses any body longer than PROMO_IMAGE_LIMIT.
    image_request.max_body = PROMO_IMAGE_LIMIT + 1;
    image_request.cancel = cancel;
    net::HttpResult image = client.get(image_request);
    if (!image || image->status != 200 || image->body.size() > PROMO_IMAGE_LIMIT) return failed;
    // A small file can announce a huge picture: refuse it before any decoder allocates for it.
    if (const auto size = image_header_size(image->body);
        size && (size->first > PROMO_MAX_IMAGE_SIDE || size->second > PROMO_MAX_IMAGE_SIDE))
        return failed;

    std::error_code ec;
    // A failure here is left to the writes below, which then fail too.
    fs::create_directories(input.cache_dir, ec);
    const fs::path banner_tmp = input.cache_dir / "banner.tmp";
    const fs::path config_tmp = input.cache_dir / "config.tmp";
    auto drop_temporaries = [&] {
        std::error_code ignored;
        fs::remove(banner_tmp, ignored);
        fs::remove(config_tmp, ignored);
    };
    if (!write_bytes(banner_tmp, image->body)) {
        drop_temporaries();
        return failed;
    }
    // Decoding from the written file confirms that the bytes on disk form a picture before
    // anything replaces the cache.
    std::shared_ptr<const BannerImage> decoded = decoder.decode(banner_tmp);
    const std::string config_text = dump_json(*config->raw, 2);
    // The configuration is written pretty-printed, then read back. Only an exact match counts, so
    // a short write is caught.
    bool checked = decoded && write_bytes(config_tmp, config_text);
    if (checked) {
        const auto written = read_file(config_tmp);
        checked = written && *written == config_text;
    }
    if (!checked) {
        drop_temporaries();
        return failed;
    }
    // The image first, then the configuration that names its link.
    fs::rename(banner_tmp, input.cache_dir / "banner.png", ec);
    // If the image rename fails, the old configuration.json is left in place.
    if (!ec) fs::rename(config_tmp, input.cache_dir / "config.json", ec);
    if (ec) {
        drop_temporaries();
        return failed;
    }
    // Success with the new banner: its link, signature and decoded image, for the caller to show.
    return {true, RefreshedBanner{choice->link, signature, std::move(decoded)}};
}

// With no failures, the normal period is used. n failures double it n - 1 times, so 3 failures
// wait four periods, and PROMO_BACKOFF_MAX_MS caps the result.
int next_refresh_delay_ms(int failures_in_a_row) {
    if (failures_in_a_row <= 0) return PROMO_REFRESH_MS;
    // At most 20 doublings, in 64-bit arithmetic, keep the shift from overflowing before the cap
    // applies.
    const int doublings = std::min(failures_in_a_row - 1, 20);
    const std::int64_t delay = std::int64_t{PROMO_REFRESH_MS} << doublings;
    return static_cast<int>(std::min<std::int64_t>(delay, PROMO_BACKOFF_MAX_MS));
}

}  // namespace velmora::online
