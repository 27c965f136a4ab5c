// The speed test against a local fake HTTPS service on 127.0.0.1, next to the
// curl command with the same addresses, headers and CA. Prints, for each size
// (the test's own and 100 MB), the median rate of our client and of curl over
// N runs and their ratio, then the latency both ways and the median of N full
// runs of the test. Figures only: nothing here passes or fails on timing.
//   speed_test_bench [RUNS=20]
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/net/http_client.h"
#include "core/net/web_services.h"
#include "core/tools/speed_test.h"
#include "os/http_client_factory.h"
#include "testing/https/fake_https_server.h"

using namespace velmora;
using velmora::testing::FakeHttpsServer;
using velmora::testing::Route;

namespace {

// Our client and the curl command both send these same headers, so the two measure comparable
// requests.
const std::vector<std::pair<std::string, std::string>> HEADERS = tools::measure_headers();

// Takes a copy and sorts it; returns 0 when empty. {3, 1, 2} gives 2, and {4, 1, 3, 2} gives (2 +
// 3) / 2 = 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// curl's own transfer time (seconds) for one request, or a negative value.
double curl_seconds(const std::string& ca_file, const std::string& url, const std::string& upload_file,
                    std::uint64_t* bytes) {
    // The body is discarded, and -w prints curl's total time followed by the downloaded and
    // uploaded byte counts; --noproxy matches our client's use_system_proxy = false.
    std::string command = "curl -s -o /dev/null --noproxy '*' --cacert '" + ca_file +
                          "' -w '%{time_total} %{size_download} %{size_upload}'";
    for (const auto& [name, value] : HEADERS) command += " -H '" + name + ": " + value + "'";
    if (!upload_file.empty()) {
        // Our client sends no Expect: 100-continue; curl must not wait for one either.
        command += " -H 'Content-Type: application/octet-stream' -H 'Expect:' --data-binary '@" + upload_file + "'";
    }
    command += " '" + url + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double total = -1;
    unsigned long long down = 0, up = 0;
    // Any failure, whether a short read of the three figures or a non-zero exit status, is
    // reported as -1.
    const int read = std::fscanf(pipe, "%lf %llu %llu", &total, &down, &up);
    const int status = pclose(pipe);
    if (read != 3 || status != 0) return -1;
    // For an upload the caller is given the bytes sent; otherwise it is given the bytes received.
    if (bytes) *bytes = upload_file.empty() ? down : up;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    // The run count comes from the first argument and is at least 1: "0" or a non-number makes
    // atoi return 0, which becomes 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    velmora::testing::TestCa ca;
    FakeHttpsServer server(ca.leaf);
    Route sized;
    sized.size_from_query = "bytes";
    server.route("/__down", sized);
    server.route("/__up", Route{});
    Route empty;
    empty.status = 204;
    server.route("/generate_204", empty);

    // The process id in the folder name keeps concurrent benches apart; remove_all at the end
    // deletes it, including any upload file left behind by a failed size.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("velmora-speed-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string ca_file = (dir / "ca.pem").string();
    // curl needs the CA as a file for --cacert, whereas our client takes the same PEM directly
    // through its options.
    std::ofstream(ca_file) << ca.ca_pem();

    net::HttpClientOptions options;
    options.use_system_proxy = false;
    options.extra_trust_anchor_pem = ca.ca_pem();
    auto client = os::make_http_client(options);

    // One line per figure as it is measured, even when the output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("speed test bench: %d runs per figure, loopback HTTPS (127.0.0.1), our client vs curl\n", runs);
    std::printf("%-22s %14s %14s %8s\n", "transfer", "ours Mbit/s", "curl Mbit/s", "ratio");
    struct Size {
        const char* name;
        std::uint64_t bytes;
        bool upload;
    } sizes[] = {
        {"download 1 MB", 1000000, false}, {"download 5 MB", 5000000, false}, {"download 100 MB", 100000000, false},
        {"upload 0.5 MB", 500000, true},   {"upload 1.5 MB", 1500000, true},  {"upload 100 MB", 100000000, true},
    };
    for (const Size& size : sizes) {
        std::string body;
        std::string upload_file;
        if (size.upload) {
            // The upload body is held in memory for our client and also written to a file for
            // curl's --data-binary.
            body.assign(static_cast<std::size_t>(size.bytes), 'u');
            upload_file = (dir / ("up-" + std::to_string(size.bytes))).string();
            std::ofstream(upload_file, std::ios::binary) << body;
        }
        std::vector<double> ours, theirs;
        bool failed = false;
        // The first failure from either tool ends the runs for that size, and continue then skips
        // its figures line.
        for (int i = 0; i < runs && !failed; ++i) {
            // Both tools fetch the same URL in each run; the third argument changes with the run
            // (1000, 1001, ...).
            const std::string url =
                size.upload ? server.url("/__up") : tools::download_url(server.url(), size.bytes, 1000 + i);
            net::HttpRequest r;
            r.url = url;
            r.headers = HEADERS;
            r.deadline = std::chrono::milliseconds(120000);
            r.count_only = true;
            if (size.upload) {
                r.headers.emplace_back("Content-Type", "application/octet-stream");
                r.stop_after = 2048;
            }
            const auto start = std::chrono::steady_clock::now();
            const net::HttpResult result = size.upload ? client->post(r, body) : client->get(r);
            const double took = seconds_since(start);
            // A download also fails when the received byte count differs from the size asked for,
            // even if the status is 200.
            if (!result.ok() || result->status != 200 || (!size.upload && result->received != size.bytes)) {
                std::printf("%-22s our request failed (%s)\n", size.name,
                            result.ok() ? ("HTTP " + std::to_string(result->status)).c_str()
                                        : net::http_error_name(result.error()));
                failed = true;
                break;
            }
            // Our rate uses the wall time around the whole call, while curl's rate uses curl's own
            // time_total.
            ours.push_back(tools::rate_mbps(size.bytes, took));
            std::uint64_t moved = 0;
            const double curl_took = curl_seconds(ca_file, url, upload_file, &moved);
            // curl has to move exactly the requested bytes, or its rate would not match the size
            // used to compute it.
            if (curl_took < 0 || moved != size.bytes) {
                std::printf("%-22s curl failed\n", size.name);
                failed = true;
                break;
            }
            theirs.push_back(tools::rate_mbps(size.bytes, curl_took));
        }
        if (failed) continue;
        const double a = median(ours), b = median(theirs);
        // The ratio is ours over curl, so 800 against 1000 Mbit/s prints 0.80x; a zero curl median
        // prints 0.
        std::printf("%-22s %14.1f %14.1f %7.2fx\n", size.name, a, b, b > 0 ? a / b : 0.0);
        if (!upload_file.empty()) std::filesystem::remove(upload_file);
    }

    // Latency: the test's rule (five requests, the warm-up dropped, the third of
    // four) with our client, and curl's time for the same requests.
    std::vector<double> our_latency, curl_latency;
    for (int i = 0; i < runs; ++i) {
        std::vector<double> ours, theirs;
        for (int k = 0; k < tools::LATENCY_REQUESTS; ++k) {
            // The second argument is 5000 + i * 10 + k, which stays distinct across all requests
            // while LATENCY_REQUESTS is at most 10.
            const std::string url = tools::latency_url(server.url("/__down?bytes=0"), 5000 + i * 10 + k);
            net::HttpRequest r;
            r.url = url;
            r.headers = HEADERS;
            r.deadline = std::chrono::milliseconds(8000);
            r.count_only = true;
            r.stop_after = 1;
            const auto start = std::chrono::steady_clock::now();
            const net::HttpResult result = client->get(r);
            ours.push_back(seconds_since(start) * 1000);
            // A failed request of ours is recorded as -1 ms, while a failed curl call becomes -1 *
            // 1000 = -1000 ms; latency_of receives both as they are.
            if (!result.ok()) ours.back() = -1;
            theirs.push_back(curl_seconds(ca_file, url, "", nullptr) * 1000);
        }
        our_latency.push_back(tools::latency_of(ours));
        curl_latency.push_back(tools::latency_of(theirs));
    }
    std::printf("%-22s %11.2f ms %11.2f ms %+7.2f ms\n", "latency (rule)", median(our_latency), median(curl_latency),
                median(our_latency) - median(curl_latency));

    // Whole runs of the test as the window runs it.
    net::WebServiceHosts hosts;
    // The main host and both fallbacks all point at the one fake server.
    hosts.speed_test = hosts.speed_latency_fallback = hosts.speed_download_fallback = server.url();
    tools::SystemSpeedClock clock;
    std::vector<double> ping, down, up, wall;
    int complete = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const tools::SpeedTestResult r = tools::run_speed_test(*client, clock, hosts, CancelToken::make(), nullptr);
        wall.push_back(seconds_since(start));
        // Every run adds to the wall median, but ping, download and upload come only from complete
        // runs.
        if (r.outcome != tools::SpeedTestResult::Outcome::complete) {
            std::printf("run %d did not complete: %s\n", i + 1, r.error.c_str());
            continue;
        }
        ++complete;
        ping.push_back(*r.ping_ms);
        down.push_back(*r.download_mbps);
        up.push_back(*r.upload_mbps);
    }
    std::printf(
        "full runs: %d/%d complete; median ping %.2f ms, download %.1f Mbit/s, upload %.1f Mbit/s, %.2f s "
        "a run\n",
        complete, runs, median(ping), median(down), median(up), median(wall));
    std::filesystem::remove_all(dir);
    return 0;
}
