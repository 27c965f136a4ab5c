#pragma once

// The addresses of the maker's site that the online features use, and the one
// gate every address passes before the browser opens it.
#include <string>
#include <string_view>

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

}  // namespace velmora::online
