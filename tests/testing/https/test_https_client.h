#pragma once

// An HTTPS client for suites that cannot link the platform's (the core suite):
// the program's own rules (net::HttpsClient: https only, redirects, default
// User-Agent) over a cpp-httplib transport that trusts the test CA only.
// Native builds only, like the fake servers it talks to.
#include <memory>
#include <string>

#include "core/net/http_client.h"

namespace velmora::testing {

std::unique_ptr<net::HttpClient> make_test_https_client(const std::string& ca_pem);

}  // namespace velmora::testing
