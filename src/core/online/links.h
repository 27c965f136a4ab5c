#pragma once

// The addresses of the maker's site that the online features use, and the one
// gate every address passes before the browser opens it.
#include <array>
#include <string>
#include <string_view>

namespace velmora {
class Environment;
}
namespace velmora::net {
struct WebServiceHosts;
}

namespace velmora::online {

// The Store's product page of this program, which the Windows shell hands to the Store.
std::string store_uri();

// Whether `url` may go to the browser: https with a host, no user information,
// no white space (Unicode included), control character or backslash, valid
// UTF-8. The Store URI of store_uri() is the only other address accepted.
bool openable_url(std::string_view url);

// `url` when openable_url accepts it, else `fallback`.
std::string openable_or(std::string_view url, const std::string& fallback);

// Where the maker's site puts what the program fetches or opens. Made from the
// website setting; tests build it pointing at local fakes.
struct MakerSite {
    std::string website_url;          // the maker's home page, "<site>/"
    std::string program_page_url;     // "<site>/velmora/"
    std::string promo_config_url;     // "<site>/velmora/promo/config.json"
    std::string default_image_url;    // "<site>/velmora/promo/default-kestrane.png"
    std::string update_manifest_url;  // "<site>/velmora/update.json"
    // The site's domain: the trusted download links are on this host or its www. sub-domain.
    std::string trusted_domain;
};

// The site of `hosts.website`; the trusted domain is hosts.maker_domain when
// set, else the website's host without a leading "www.".
MakerSite maker_site(const net::WebServiceHosts& hosts);

// One button of the downloads page. The colours are fixed: they do not follow
// the theme.
struct WebTool {
    const char* name;
    const char* address;
    const char* category;
    const char* color;
};

// The downloads page, in display order: the maker's four programs first, then
// the official download pages of common programs and drivers.
extern const std::array<WebTool, 22> WEB_TOOLS;

// The remote-assistance programs of the assistance page.
struct RemoteTool {
    const char* name;
    const char* initials;
    const char* address;
    const char* color;
};
extern const std::array<RemoteTool, 3> REMOTE_TOOLS;

// The maker's programs and site, with their French and English descriptions.
struct MakerProgram {
    const char* name;
    const char* description_fr;
    const char* description_en;
    const char* address;
};
extern const std::array<MakerProgram, 5> MAKER_PROGRAMS;

// The author credit of the assistance page's footer.
inline constexpr const char* CREDIT_LINE = "Kestrane";

// Names the donation link; unset, the donation card says it is missing.
inline constexpr const char* DONATION_URL_VARIABLE = "VELMORA_DONATION_URL";
// The configured donation link (PAYPAL_DONATION_URL): the trimmed value of
// DONATION_URL_VARIABLE when openable_url accepts it, else empty.
std::string paypal_donation_url(const Environment& env);

// "Téléchargements officiels (à jour au <date>)" / "Official downloads (verified on <date>)".
std::string downloads_title(std::string_view lang);
// "Velmora v<version> | <credit>".
std::string footer_text();

}  // namespace velmora::online
