#pragma once

// The update check: the manifest on the maker's site, the version
// comparison and the trusted download link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/net/cancel_token.h"
#include "core/online/links.h"

namespace velmora::net {
class HttpClient;
}

namespace velmora::online {

inline constexpr std::size_t UPDATE_MANIFEST_LIMIT = 262144;

// Whole decimal numbers separated by dots ("1.11", "2.0.3"); none for an
// empty text, an empty part, a sign, a letter ("2.0-beta") or a number over
// 2^64 - 1.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// Whether `latest` is newer than `current`: the first differing number
// decides; when one is the beginning of the other, the longer is newer.
bool version_newer(const std::vector<std::uint64_t>& latest, const std::vector<std::uint64_t>& current);

// `link` when it is an https address (accepted by openable_url) whose host is
// exactly the trusted domain or its www. sub-domain; else the program page.
std::string trusted_download_link(std::string_view link, const MakerSite& site);

// What the check does before any request.
enum class UpdatePath {
    test_build,   // the version names a test build: its message, no request
    store_build,  // the Store updates this edition: its message, then the Store page
    check,        // ask the manifest
};
UpdatePath update_path(std::string_view app_version, bool is_store_build);

struct UpdateResult {
    std::string latest;
    std::string link;
    bool available = false;
};

// Fetches the manifest (7 s, at most UPDATE_MANIFEST_LIMIT bytes, status
// 200, a strict UTF-8 JSON object whose `version` is a text) and compares
// it with `app_version`. None on any failure.
std::optional<UpdateResult> check_manifest(net::HttpClient& client, const MakerSite& site, std::string_view app_version,
                                           const net::CancelToken& cancel);

// The program's texts of the check, French in both languages.
namespace update_texts {
inline constexpr const char* TEST_BUILD_TITLE = "Velmora";
inline constexpr const char* TEST_BUILD = "Version de test indépendante. La version Microsoft Store reste inchangée.";
inline constexpr const char* UPDATE_TITLE = "Mise à jour Velmora";
inline constexpr const char* STORE_BUILD =
    "Les mises à jour de cette édition sont installées automatiquement par le Microsoft Store.";
inline constexpr const char* UNAVAILABLE_TITLE = "Velmora";
inline constexpr const char* UNAVAILABLE = "La vérification des mises à jour est momentanément indisponible.";
}  // namespace update_texts

// "Une nouvelle version est disponible : <latest>.\n\nOuvrir la page de téléchargement ?"
std::string update_available_text(std::string_view latest);
// "Velmora est à jour.\n\nVersion installée : <version>"
std::string up_to_date_text(std::string_view app_version);

}  // namespace velmora::online
