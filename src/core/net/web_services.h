#pragma once

// Where the program's web services live. Each address is a setting: the
// defaults below, replaced by environment variables (tests point them at
// local fake servers).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {
class Environment;
}

namespace velmora::net {

struct WebServiceHosts {
    // Public-address echo services, in asking order: JSON ("/?format=json",
    // field ip), plain text ("/"), a CDN trace ("/cdn-cgi/trace").
    std::array<std::string, 3> echo;
    // GeoIP services, in voting order; each base gets its own path after it.
    std::array<std::string, 5> geoip;
    // The maker's site (product page, promotion, update manifest).
    std::string website;
    // The maker's domain, whose host and www. sub-domain are trusted for update
    // downloads; empty: the website's host without "www.".
    std::string maker_domain;
    // Where the Visual C++ runtime installers come from: Microsoft's download
    // server and its short-link service.
    std::string vc_download_server;
    std::string vc_short_link;
    // The speed test: the main measuring service ("/__down", "/__up"), the
    // empty-answer page of the latency fall-back ("/generate_204") and the
    // test-file server of the download fall-back ("/files/10Mb.dat").
    std::string speed_test;
    std::string speed_latency_fallback;
    std::string speed_download_fallback;
};

WebServiceHosts default_web_service_hosts();

// The defaults with the overrides of `env`: VELMORA_IP_ECHO_1..3,
// VELMORA_GEOIP_1..5, VELMORA_WEBSITE_HOST, VELMORA_VC_DOWNLOAD_HOST,
// VELMORA_VC_SHORT_LINK_HOST, VELMORA_SPEED_TEST_HOST,
// VELMORA_SPEED_LATENCY_HOST and VELMORA_SPEED_DOWNLOAD_HOST. A value that is not an https
// address is dropped (the default stays). VELMORA_MAKER_DOMAIN sets
// maker_domain when it is a host name (letters, digits, "-" and ".").
WebServiceHosts web_service_hosts(const Environment& env);

// `value` as a base address: an https address that split_url accepts, with
// its trailing slashes removed; empty otherwise.
std::optional<std::string> https_base_url(std::string_view value);

}  // namespace velmora::net
