/*
 * Asks the maker's update manifest for the latest version and its download link and compares that
 * version with the running one. parse_version turns dotted texts into lists of numbers that
 * version_newer compares, and trusted_download_link replaces any link off the trusted domain with
 * the program page. update_path decides before any request whether a check happens at all.
 * check_manifest ties these together and gives none on any failure along the way.
 */
#include "core/online/update_check.h"

#include <nlohmann/json.hpp>

#include <charconv>

#include "core/app/case_folding.h"
#include "core/app/json_fwd.h"
#include "core/app/text_util.h"
#include "core/net/http_client.h"
#include "core/net/url.h"

namespace velmora::online {

namespace {
constexpr int MANIFEST_DEADLINE_MS = 7000;
}

// Reads one dot-separated part per pass: "2.0.3" gives 2, then 0 from "0.3", then 3 from "3", so
// the result is {2, 0, 3}; "1..2" and "1." meet an empty part and give none.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text) {
    std::vector<std::uint64_t> parts;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty()) return std::nullopt;
        // The digit check also rejects spaces, so a version must be trimmed before it gets here,
        // as check_manifest does.
        for (char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A part too large for 64 bits makes from_chars report an error, which gives none.
        if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(value);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

bool version_newer(const std::vector<std::uint64_t>& latest, const std::vector<std::uint64_t>& current) {
    // True only when current sorts before latest: {1, 10} is newer than {1, 9}, {1, 0} is newer
    // than {1}, and equal lists give false.
    return std::lexicographical_compare(current.begin(), current.end(), latest.begin(), latest.end());
}

std::string trusted_download_link(std::string_view link, const MakerSite& site) {
    // With no trusted domain configured, every link falls back to the program page.
    if (!openable_url(link) || site.trusted_domain.empty()) return site.program_page_url;
    const auto url = net::split_url(link);
    if (!url || url->scheme != "https") return site.program_page_url;
    if (url->host == site.trusted_domain || url->host == "www." + site.trusted_domain) return std::string(link);
    return site.program_page_url;
}

UpdatePath update_path(std::string_view app_version, bool is_store_build) {
    // The case-sensitive "TEST" anywhere in the version wins over the store flag.
    if (app_version.find("TEST") != std::string_view::npos) return UpdatePath::test_build;
    return is_store_build ? UpdatePath::store_build : UpdatePath::check;
}

std::optional<UpdateResult> check_manifest(net::HttpClient& client, const MakerSite& site, std::string_view app_version,
                                           const net::CancelToken& cancel) {
    net::HttpRequest request;
    request.url = site.update_manifest_url;
    request.headers = {{"User-Agent", net::default_user_agent()}, {"Accept", "application/json"}};
    request.deadline = std::chrono::milliseconds(MANIFEST_DEADLINE_MS);
    request.max_body = UPDATE_MANIFEST_LIMIT;
    request.cancel = cancel;
    const net::HttpResult answer = client.get(request);
    // A failed request, any status other than 200 or a body that is not valid UTF-8 all end the
    // check before parsing.
    if (!answer || answer->status != 200 || !valid_utf8(answer->body)) return std::nullopt;
    // With no callback and exceptions turned off, malformed JSON yields a discarded value instead
    // of throwing.
    const Json manifest = Json::parse(answer->body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return std::nullopt;
    // A number would lose its form ("1.10" reads 1.1): only a text is a version.
    const auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string()) return std::nullopt;
    UpdateResult result;
    // The trimmed text is kept for display; its parsed form below is used only for the comparison.
    result.latest = trimmed(version->get<std::string>());
    const auto link = manifest.find("download_url");
    result.link = trusted_download_link(
        link != manifest.end() && link->is_string() ? trimmed(link->get<std::string>()) : std::string(), site);
    const auto current = parse_version(app_version);
    const auto latest = parse_version(result.latest);
    // If the running version does not parse either (for example one holding letters), the whole
    // check gives none rather than "not available".
    if (!current || !latest) return std::nullopt;
    result.available = version_newer(*latest, *current);
    return result;
}

std::string update_available_text(std::string_view latest) {
    return "Une nouvelle version est disponible : " + std::string(latest) + ".\n\nOuvrir la page de téléchargement ?";
}

std::string up_to_date_text(std::string_view app_version) {
    return "Velmora est à jour.\n\nVersion installée : " + std::string(app_version);
}

}  // namespace velmora::online
