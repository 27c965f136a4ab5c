// One full public-location fetch (three echo requests, then five GeoIP
// requests, each on a fresh TLS connection) against eight local fake HTTPS
// services, through this platform's HTTPS client. Prints the wall and CPU
// time per fetch; the goal is under 300 ms of wall time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "core/metrics/public_location.h"
#include "core/net/web_services.h"
#include "os/http_client_factory.h"
#include "testing/https/fake_https_server.h"

using namespace velmora;
using velmora::testing::FakeHttpsServer;
using velmora::testing::Route;

static void BM_public_location_fetch(benchmark::State& state) {
    velmora::testing::TestCa ca;
    std::vector<std::unique_ptr<FakeHttpsServer>> servers;
    net::WebServiceHosts hosts;
    const std::string ip = "81.56.12.34";
    auto serve = [&](std::string path, std::string body) {
        servers.push_back(std::make_unique<FakeHttpsServer>(ca.leaf));
        Route r;
        r.body = std::move(body);
        servers.back()->route(path, r);
        return servers.back()->url();
    };
    hosts.echo[0] = serve("/", R"({"ip":")" + ip + "\"}");
    hosts.echo[1] = serve("/", ip + "\n");
    hosts.echo[2] = serve("/cdn-cgi/trace", "fl=1\nip=" + ip + "\n");
    const char* paths[] = {"/81.56.12.34/json", "/v1/ip/geo/81.56.12.34.json", "/81.56.12.34", "/81.56.12.34",
                           "/81.56.12.34/json/"};
    for (std::size_t i = 0; i < 5; ++i) {
        hosts.geoip[i] = serve(paths[i], i == 2 ? R"({"location":{"city":"Lyon","country":"France"}})"
                                                : R"({"city":"Lyon","region":"ARA","country":"France"})");
    }
    net::HttpClientOptions options;
    options.use_system_proxy = false;
    options.extra_trust_anchor_pem = ca.ca_pem();
    auto client = os::make_http_client(options);

    const std::clock_t cpu_start = std::clock();
    for (auto _ : state) {
        const auto out =
            metrics::fetch_public_location_data(*client, hosts, Json::object(), true, 0, net::CancelToken());
        if (out.result.value("agreement", "") != "5/5") state.SkipWithError("the fetch did not agree");
    }
    // Process CPU: the servers' share of the handshakes is in it too.
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_fetch"] = cpu_ms / static_cast<double>(state.iterations());
    state.counters["goal_wall_ms"] = 300;
}
BENCHMARK(BM_public_location_fetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
