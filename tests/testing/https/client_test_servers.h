#pragma once

// The four servers of the HTTP client suite (good leaf, self-signed,
// expired, other name) with the routes listed in testing/http_test_servers.h.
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
};

}  // namespace velmora::testing
