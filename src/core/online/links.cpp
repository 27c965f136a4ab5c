#include "core/online/links.h"

#include "core/app/case_folding.h"
#include "core/app/constants.h"
#include "core/net/url.h"
#include "core/net/web_services.h"

namespace velmora::online {

namespace {

// Separators and format characters a browser or the shell would read as a
// break, or hide from the user: C1 controls, Unicode spaces, line and
// paragraph separators, the byte-order mark.
bool unicode_blank_or_control(char32_t c) {
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string site_base(const net::WebServiceHosts& hosts) {
    std::string base = hosts.website.empty() ? std::string(DEFAULT_WEBSITE_HOST) : hosts.website;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string store_uri() {
    return std::string("ms-windows-store://pdp/?ProductId=") + STORE_PRODUCT_ID;
}

bool openable_url(std::string_view url) {
    if (url == store_uri()) return true;
    if (!valid_utf8(url)) return false;
    for (char32_t c : utf8_decode(url)) {
        if (unicode_blank_or_control(c)) return false;
    }
    // split_url refuses user information, ASCII controls, spaces and backslashes.
    const auto parsed = net::split_url(url);
    return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

std::string openable_or(std::string_view url, const std::string& fallback) {
    return openable_url(url) ? std::string(url) : fallback;
}

MakerSite maker_site(const net::WebServiceHosts& hosts) {
    const std::string base = site_base(hosts);
    MakerSite site;
    site.website_url = base + "/";
    site.program_page_url = base + WEBSITE_PATH;
    site.promo_config_url = base + "/velmora/promo/config.json";
    site.default_image_url = base + "/velmora/promo/default-kestrane.png";
    site.update_manifest_url = base + "/velmora/update.json";
    if (!hosts.maker_domain.empty()) {
        site.trusted_domain = hosts.maker_domain;
    } else if (const auto url = net::split_url(base)) {
        site.trusted_domain = url->host.rfind("www.", 0) == 0 ? url->host.substr(4) : url->host;
    }
    return site;
}

}  // namespace velmora::online
