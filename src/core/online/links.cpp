/*
 * Builds the addresses the online features use, and gates them. maker_site derives the site's URLs
 * and trusted domain from the host settings. openable_url decides what may reach the browser, and
 * the fixed tables list the buttons of the downloads and assistance pages. The donation link and
 * the promotion code pass through the same gate, and the title and footer helpers join texts with
 * constants.
 */
#include "core/online/links.h"

#include "core/app/case_folding.h"
#include "core/app/constants.h"
#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/net/url.h"
#include "core/net/web_services.h"

namespace velmora::online {

namespace {

// Separators and format characters a browser or the shell would read as a
// break, or hide from the user: C1 controls, Unicode spaces, line and
// paragraph separators, the byte-order mark.
bool unicode_blank_or_control(char32_t c) {
    // The range starts at 0x80 so that the C1 controls and the no-break space A0 fall in one test.
    // The range 0x2000 to 0x200F also covers the zero-width characters and the direction marks.
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Trailing slashes are stripped so that each path appended in maker_site starts with exactly one.
// A website setting ending in two slashes loses both, and an empty setting falls back to
// DEFAULT_WEBSITE_HOST.
std::string site_base(const net::WebServiceHosts& hosts) {
    std::string base = hosts.website.empty() ? std::string(DEFAULT_WEBSITE_HOST) : hosts.website;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

// The Store protocol address built from the product identifier. openable_url compares addresses
// against this exact string.
std::string store_uri() {
    return std::string("ms-windows-store://pdp/?ProductId=") + STORE_PRODUCT_ID;
}

bool openable_url(std::string_view url) {
    // This is compared before the UTF-8 and URL checks, because the Store scheme is not https and
    // would fail them.
    if (url == store_uri()) return true;
    if (!valid_utf8(url)) return false;
    // Each decoded code point is tested, so a non-ASCII space or hidden mark anywhere in the
    // address refuses it. ASCII controls and spaces are left to split_url.
    for (char32_t c : utf8_decode(url)) {
        if (unicode_blank_or_control(c)) return false;
    }
    // split_url refuses user information, ASCII controls, spaces and backslashes.
    const auto parsed = net::split_url(url);
    // Only https with a non-empty host passes. A parse that fails gives an empty optional, and the
    // address is refused.
    return parsed && parsed->scheme == "https" && !parsed->host.empty();
}

// Returns a copy in both cases.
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

// The maker's pages are on its public site; the other vendors' official pages
// were checked on OFFICIAL_LINKS_VERIFIED_DATE.
const std::array<WebTool, 22> WEB_TOOLS = {{
    {"Bellquin", "https://www.kestrane.com/bellquin/", "Kestrane · Windows", "#3b82f6"},
    {"Trindle", "https://www.kestrane.com/trindle/", "Kestrane · Windows", "#3b82f6"},
    {"Zorvik", "https://www.kestrane.com/zorvik/", "Kestrane · Windows", "#3b82f6"},
    {"Posmar", "https://www.kestrane.com/posmar/", "Kestrane · Windows", "#3b82f6"},
    {"Firefox", "https://www.mozilla.org/firefox/download/", "Essentiel", "#3b82f6"},
    {"LastPass", "https://www.lastpass.com/download", "Sécurité", "#22c55e"},
    {"7-Zip", "https://www.7-zip.org/download.html", "Essentiel", "#3b82f6"},
    {"Battle.net", "https://www.blizzard.com/download/", "Gaming", "#7c3aed"},
    {"Steam", "https://store.steampowered.com/about/", "Gaming", "#7c3aed"},
    {"Discord", "https://discord.com/download", "Gaming", "#7c3aed"},
    {"Opera", "https://www.opera.com/download", "Navigateur", "#d6a132"},
    {"qBittorrent", "https://www.qbittorrent.org/download", "Utilitaire", "#f59e0b"},
    {"WhatsApp", "https://www.whatsapp.com/download", "Message", "#22c55e"},
    {"Thunderbird", "https://www.thunderbird.net/thunderbird/all/", "Email", "#38bdf8"},
    {"Gmail", "https://mail.google.com/", "Email", "#ea4335"},
    {"ChatGPT", "https://openai.com/chatgpt/download/", "IA", "#10b981"},
    {"Notepad++", "https://notepad-plus-plus.org/downloads/", "Utilitaire", "#f59e0b"},
    {"Google Chrome", "https://www.google.com/chrome/", "Navigateur", "#f59e0b"},
    {"uBlock Origin", "https://ublockorigin.com/", "Sécurité", "#22c55e"},
    {"Drivers NVIDIA", "https://www.nvidia.com/en-us/drivers/", "Drivers", "#84cc16"},
    {"Drivers AMD", "https://www.amd.com/en/support/download/drivers.html", "Drivers", "#64748b"},
    {"DLL-files.com", "https://www.dll-files.com/", "DLL", "#22d3ee"},
}};

// The first one is the installer itself, pinned to one release: the browser
// downloads it, the program never saves or runs it.
const std::array<RemoteTool, 3> REMOTE_TOOLS = {{
    {"RustDesk", "RD", "https://github.com/rustdesk/rustdesk/releases/download/1.4.9/rustdesk-1.4.9-x86_64.exe",
     "#2563eb"},
    {"TeamViewer", "TV", "https://www.teamviewer.com/en/download/windows/", "#0ea5e9"},
    {"Radmin", "RA", "https://www.radmin.com/download/", "#64748b"},
}};

// Each entry pairs a name with one-line French and English descriptions and its page. The last
// entry is the site itself rather than a program.
const std::array<MakerProgram, 5> MAKER_PROGRAMS = {{
    {"Bellquin", "Transfert direct entre PC", "Direct PC file transfer", "https://www.kestrane.com/bellquin/"},
    {"Zorvik", "Sons instantanés", "Instant sounds", "https://www.kestrane.com/zorvik/"},
    {"Posmar", "Copie rapide d’adresses e-mail", "Quick email address copy", "https://www.kestrane.com/posmar/"},
    {"Trindle", "Découpe vidéo et conversion MP3", "Video trimming and MP3 conversion",
     "https://www.kestrane.com/trindle/"},
    {"Kestrane", "Site officiel", "Official website", "https://www.kestrane.com/"},
}};

std::string paypal_donation_url(const Environment& env) {
    const auto value = env.get(DONATION_URL_VARIABLE);
    // An unset variable gives an empty link, which the donation card reads as missing.
    if (!value) return {};
    // The value is trimmed first, so stray blanks around a pasted link do not fail openable_url.
    const std::string link = trimmed(*value);
    // A value the gate refuses also gives empty, so callers only have to test for empty.
    return openable_url(link) ? link : std::string();
}

std::string downloads_title(std::string_view lang) {
    // The connecting phrase comes from fr_en, so both languages end with the same verification
    // constant in brackets.
    return t(lang, "official_downloads") + " (" + fr_en(lang, "à jour au", "verified on") + " " +
           OFFICIAL_LINKS_VERIFIED_DATE + ")";
}

std::string footer_text() {
    // Joined from constants only, so the footer never depends on the language.
    return std::string(APP_NAME) + " v" + APP_VERSION + " | " + CREDIT_LINE;
}

}  // namespace velmora::online
