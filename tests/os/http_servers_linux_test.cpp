// The client suite's servers, natively: in this process.
#include "testing/http_test_servers.h"
#include "testing/https/client_test_servers.h"

namespace velmora::testing {

namespace {
// LocalServers owns the ClientTestServers as a member, so they live as long as the returned
// object. It copies their URLs into the base fields, turns off the system proxy and trusts their
// CA.
struct LocalServers : HttpTestServers {
    ClientTestServers servers;
    LocalServers() {
        good = servers.good.url();
        self_signed = servers.self_signed.url();
        expired = servers.expired.url();
        other_name = servers.other_name.url();
        reusing = servers.reusing.url();
        options.use_system_proxy = false;
        options.extra_trust_anchor_pem = servers.ca.ca_pem();
    }
};
}  // namespace

std::unique_ptr<HttpTestServers> start_http_test_servers() {
    return std::make_unique<LocalServers>();
}

}  // namespace velmora::testing
