#pragma once

// The header's promotion banner: its remote configuration, the choice of
// image and link, the cache in the app data folder and one refresh attempt.
// The image itself is decoded by the caller's BannerDecoder (the UI's Qt
// image readers); nothing here runs or opens what it downloads.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/app/json_fwd.h"
#include "core/net/cancel_token.h"
#include "core/online/links.h"

namespace velmora::net {
class HttpClient;
}

namespace velmora::online {

// Read limits: the configuration (remote and cached) and the image.
inline constexpr std::size_t PROMO_CONFIG_LIMIT = 262144;
inline constexpr std::size_t PROMO_IMAGE_LIMIT = 5000000;
// Largest width and height of a banner image, checked on its header before decoding.
inline constexpr int PROMO_MAX_IMAGE_SIDE = 4096;
// Longest pause of the refresh chain after failures in a row.
inline constexpr int PROMO_BACKOFF_MAX_MS = 5 * 60 * 1000;

// A local date and time as written, without zone.
struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Seconds since 1970 of a local civil time; none when the system cannot say.
using LocalToUtc = std::function<std::optional<std::int64_t>(const CivilTime&)>;
// The program's converter: the C library's mktime, daylight saving time left to it.
std::optional<std::int64_t> mktime_local(const CivilTime& local);

// Microseconds since 1970 of "YYYY-MM-DD", optionally followed by "T" (or a
// space) and "hh:mm", ":ss", a fraction of 1 to 9 digits, then optionally "Z"
// or "+hh:mm" / "-hh:mm". Without a zone the text is local time, read through
// `local`. Anything else (or an impossible date) gives none.
std::optional<std::int64_t> parse_iso_datetime(std::string_view text, const LocalToUtc& local);

// The remote configuration, as parsed: every text value trimmed, a value of
// another type counted as absent, `enabled` only when it is a boolean.
struct PromoConfig {
    std::optional<bool> enabled;
    std::map<std::string, std::string, std::less<>> texts;
    // The object as received, for the cache file.
    std::shared_ptr<const Json> raw;

    // The trimmed text under `key`, when it is there as text.
    std::optional<std::string> text(std::string_view key) const;
};

// A strict UTF-8 JSON object, at most PROMO_CONFIG_LIMIT bytes; none otherwise.
std::optional<PromoConfig> parse_promo_config(std::string_view bytes);

// What a shown banner is, so that an unchanged configuration downloads nothing.
struct PromoSignature {
    bool live = false;  // enabled and not expired
    std::string image_url;
    std::string link;
    std::string updated_at;
    friend bool operator==(const PromoSignature&, const PromoSignature&) = default;
};

// The image and link a configuration asks for now.
struct BannerChoice {
    bool live = false;
    std::string image_url;
    std::string link;
    std::string updated_at;
    PromoSignature signature() const { return {live, image_url, link, updated_at}; }
};

// The image of the theme (`image_url_<theme>`, else `image_url`) and
// `target_url`; once expired (an unreadable date counts as expired) or
// disabled, the defaults of `site`. None when the image is not an https
// address split_url accepts or the link does not pass openable_url.
std::optional<BannerChoice> choose_banner(const PromoConfig& config, std::string_view theme, std::int64_t now_us,
                                          const MakerSite& site, const LocalToUtc& local);

// `updated_at`, else the current time in whole seconds.
std::string version_token(const PromoConfig& config, std::int64_t now_seconds);
// The configuration's address with "?v=" and the time in milliseconds.
std::string promo_config_url(const MakerSite& site, std::int64_t now_ms);
// The image address with "?v=" (or "&v=" when it has a query) and the token,
// percent-encoded except letters, digits and "_.-~".
std::string promo_image_url(std::string_view image_url, std::string_view token);

// The cache files under the app data folder.
std::filesystem::path promo_cache_dir(const std::filesystem::path& app_data_dir);

// What the header shows at start (before any download): the default banner
// or the cached one, and the link a click opens.
struct StartupChoice {
    bool cached_banner = false;
    std::string target;
};
StartupChoice startup_choice(const std::filesystem::path& cache_dir, const MakerSite& site, std::int64_t now_us,
                             const LocalToUtc& local);

// Width and height from the header of a PNG, GIF or JPEG image; none for
// another format or a header that does not read.
std::optional<std::pair<int, int>> image_header_size(std::string_view bytes);

// A decoded banner, of the decoder's own type.
class BannerImage {
public:
    virtual ~BannerImage() = default;
};

// Decodes an image file into the banner the header draws; null when the file
// is no image it reads, or larger than PROMO_MAX_IMAGE_SIDE either way.
class BannerDecoder {
public:
    virtual ~BannerDecoder() = default;
    virtual std::shared_ptr<const BannerImage> decode(const std::filesystem::path& file) const = 0;
};

// The validators of the last configuration answer and its body, so that the
// next request can be conditional (an unchanged configuration: one 304).
struct ConditionalConfig {
    std::string etag;
    std::string last_modified;
    std::string body;
};

struct RefreshInput {
    MakerSite site;
    std::filesystem::path cache_dir;
    std::string theme;
    // The banner shown now; none after a start-up choice.
    std::optional<PromoSignature> current;
    std::int64_t now_us = 0;
    LocalToUtc local;
};

// A new banner to install.
struct RefreshedBanner {
    std::string link;
    PromoSignature signature;
    std::shared_ptr<const BannerImage> image;
};

struct RefreshOutcome {
    // False when the attempt failed (network, format, size, image, file).
    bool ok = false;
    std::optional<RefreshedBanner> banner;
};

// One refresh: the configuration (conditional when `conditional` holds an
// earlier answer, which it is updated with), the choice, and when the
// signature is new the image, checked, decoded and cached
// (promo/banner.png, then promo/config.json). Every failure leaves the cache
// as it was.
RefreshOutcome refresh_attempt(net::HttpClient& client, const RefreshInput& input, const BannerDecoder& decoder,
                               ConditionalConfig& conditional, const net::CancelToken& cancel);

// The pause before the next attempt: PROMO_REFRESH_MS after a success, then
// 1 s, 2 s, 4 s ... up to PROMO_BACKOFF_MAX_MS after failures in a row.
int next_refresh_delay_ms(int failures_in_a_row);

}  // namespace velmora::online
