#pragma once

// The servers of the HTTP client suite (good leaf, self-signed, expired,
// other name, and a good one that keeps connections open) with the routes
// listed in testing/http_test_servers.h.
// Run in-process by the native suite and by the native Wine runner.
#include <memory>

#include "testing/https/fake_https_server.h"
#include "testing/https/test_ca.h"

namespace velmora::testing {

struct ClientTestServers {
    ClientTestServers();

    TestCa ca;
    FakeHttpsServer good{ca.leaf};
    FakeHttpsServer self_signed{ca.self_signed};
    FakeHttpsServer expired{ca.expired};
    FakeHttpsServer other_name{ca.other_name};
    FakeHttpsServer reusing{ca.leaf, 100};
};

}  // namespace velmora::testing
