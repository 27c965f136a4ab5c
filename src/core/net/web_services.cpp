/*
 * Assembles the base addresses of the program's web services. It starts from fixed defaults, two
 * of them taken from RuntimeHosts and one from a constant. Each slot can then be replaced from its
 * own environment variable. An override must pass https_base_url, which reuses split_url and
 * strips trailing slashes; a bad value leaves that slot's default. The maker domain is set only
 * from a bare host name.
 */
#include "core/net/web_services.h"

#include "core/app/constants.h"
#include "core/app/platform.h"
#include "core/diagnostic/runtime_hosts.h"
#include "core/net/url.h"

namespace velmora::net {

// maker_domain stays empty here; only web_service_hosts can fill it.
WebServiceHosts default_web_service_hosts() {
    WebServiceHosts hosts;
    hosts.echo = {"https://api.ipify.org", "https://icanhazip.com", "https://www.cloudflare.com"};
    hosts.geoip = {"https://ipinfo.io", "https://get.geojs.io", "https://ip.guide", "https://ipwho.is",
                   "https://ipapi.co"};
    hosts.website = DEFAULT_WEBSITE_HOST;
    // The two runtime-installer hosts come from a default-constructed RuntimeHosts rather than
    // literals.
    const RuntimeHosts runtime;
    hosts.vc_download_server = runtime.download_server;
    hosts.vc_short_link = runtime.short_link;
    hosts.speed_test = "https://speed.cloudflare.com";
    hosts.speed_latency_fallback = "https://www.google.com";
    hosts.speed_download_fallback = "https://proof.ovh.net";
    return hosts;
}

std::optional<std::string> https_base_url(std::string_view value) {
    const auto url = split_url(value);
    if (!url || url->scheme != "https") return std::nullopt;
    // Paths are appended to a base, so it cannot carry a query or a fragment.
    if (value.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    // The value's own text is returned, not url->text(), so letter case and an explicit default
    // port stay as written.
    std::string text(value);
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

WebServiceHosts web_service_hosts(const Environment& env) {
    WebServiceHosts hosts = default_web_service_hosts();
    // An unset variable and an invalid one both leave the slot untouched; nothing is reported.
    auto override_with = [&env](std::string& slot, const std::string& name) {
        if (auto value = env.get(name)) {
            if (auto base = https_base_url(*value)) slot = *base;
        }
    };
    // Variable numbers start at 1: echo[0] reads VELMORA_IP_ECHO_1.
    for (std::size_t i = 0; i < hosts.echo.size(); ++i)
        override_with(hosts.echo[i], "VELMORA_IP_ECHO_" + std::to_string(i + 1));
    for (std::size_t i = 0; i < hosts.geoip.size(); ++i)
        override_with(hosts.geoip[i], "VELMORA_GEOIP_" + std::to_string(i + 1));
    override_with(hosts.website, "VELMORA_WEBSITE_HOST");
    override_with(hosts.vc_download_server, "VELMORA_VC_DOWNLOAD_HOST");
    override_with(hosts.vc_short_link, "VELMORA_VC_SHORT_LINK_HOST");
    override_with(hosts.speed_test, "VELMORA_SPEED_TEST_HOST");
    override_with(hosts.speed_latency_fallback, "VELMORA_SPEED_LATENCY_HOST");
    override_with(hosts.speed_download_fallback, "VELMORA_SPEED_DOWNLOAD_HOST");
    // The value is accepted only when the rebuilt text is just scheme, lowered host and "/": a
    // path, a query or a non-default port makes the texts differ and the variable is ignored.
    if (auto domain = env.get("VELMORA_MAKER_DOMAIN")) {
        if (auto url = split_url("https://" + *domain);
            url && !url->ipv6_literal && url->text() == "https://" + url->host + "/")
            hosts.maker_domain = url->host;
    }
    return hosts;
}

}  // namespace velmora::net
