// The network devices tool and the IP configuration source inside a network
// namespace that each test creates and deletes: veth links, TEST-NET addresses
// (RFC 5737), neighbours and routes set there, never on the machine's own
// interfaces. The sources and probes run on a thread that entered the
// namespace, so every packet stays in it. Root only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "os/factory.h"
#include "os/ip_config_factory.h"
#include "os/lan_scan_factory.h"
#include "os/unique_fd_linux.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/loopback_listener.h"

using namespace velmora;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// Owns one named network namespace made with ip netns; make() must succeed before ip() or inside()
// are used.
class TestNamespace {
public:
    TestNamespace() : launcher(os::make_launcher()) {}
    ~TestNamespace() {
        // made guards the delete, so a namespace that was never created is not removed.
        if (made) run({"ip", "netns", "delete", name});
    }

    // Empty when it is made, else why not.
    std::string make() {
        // Root is checked first so the skip reason names it rather than a later failure.
        if (::geteuid() != 0) return "network namespaces need root";
        // The ip tool is looked for in three usual locations; any one executable is enough.
        if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0 &&
            ::access("/usr/bin/ip", X_OK) != 0)
            return "the ip command is missing";
        // The process id plus a per-process counter keeps names apart, e.g. velmora-test-4242-0
        // then velmora-test-4242-1.
        name = "velmora-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const RunResult added = run({"ip", "netns", "add", name});
        // The captured stderr is returned so the skip message shows why creation failed.
        if (added.exit_code != 0) return "ip netns add failed: " + added.err;
        made = true;
        return {};
    }

    // `ip ARGS` inside the namespace; the test fails on a non-zero status.
    void ip(std::vector<std::string> args) {
        // Builds `ip netns exec NAME ip ARGS`, so every command acts inside the namespace.
        std::vector<std::string> command = {"ip", "netns", "exec", name, "ip"};
        command.insert(command.end(), args.begin(), args.end());
        const RunResult result = run(command);
        // ASSERT_EQ returns only from this helper, so callers check HasFatalFailure after a series
        // of calls.
        ASSERT_EQ(result.exit_code, 0) << velmora::testing::join_args(command) << ": " << result.err;
    }

    // Runs `body` on a thread that entered the namespace (the thread's own view).
    void inside(const std::function<void()>& body) {
        std::string failure;
        // setns affects only the calling thread, so a fresh worker enters the namespace while the
        // test's own thread stays outside.
        std::thread worker([&] {
            // ip netns add leaves a file under /run/netns naming the namespace; opening it gives
            // the descriptor setns needs.
            os::UniqueFd fd(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd || ::setns(fd.get(), CLONE_NEWNET) != 0) {
                failure = "setns failed";
                return;
            }
            body();
        });
        worker.join();
        // The setns failure is reported on the test thread after the worker has joined.
        ASSERT_TRUE(failure.empty()) << failure;
    }

    std::string name;

private:
    RunResult run(const std::vector<std::string>& args) {
        LaunchOptions options;
        options.stdout_mode = StreamMode::capture;
        options.stderr_mode = StreamMode::capture;
        options.timeout = 20;
        return launcher->run_hidden(args, options);
    }

    std::unique_ptr<Launcher> launcher;
    bool made = false;
    // Shared by all instances, so two namespaces in one process get different names.
    static inline int counter = 0;
};

// A macro because GTEST_SKIP must return from the test body itself, not from a helper.
#define MAKE_NAMESPACE(ns)                                 \
    TestNamespace ns;                                      \
    if (const std::string why = ns.make(); !why.empty()) { \
        GTEST_SKIP() << why;                               \
    }

}  // namespace

TEST(LanScanNetns, NeighboursAndPortsInsideTheNamespace) {
    MAKE_NAMESPACE(ns);
    ns.ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    ns.ip({"link", "set", "v0", "up"});
    ns.ip({"link", "set", "v1", "up"});
    ns.ip({"link", "set", "lo", "up"});
    // The four neighbours cover the permanent, reachable, failed and incomplete states; the
    // expected rows keep only the permanent and reachable ones.
    ns.ip({"addr", "add", "192.0.2.10/24", "dev", "v0"});
    ns.ip({"neigh", "add", "192.0.2.1", "lladdr", "02:00:00:00:00:01", "dev", "v0", "nud", "permanent"});
    ns.ip({"neigh", "add", "192.0.2.6", "lladdr", "02:00:00:00:00:06", "dev", "v0", "nud", "reachable"});
    ns.ip({"neigh", "add", "192.0.2.5", "lladdr", "02:00:00:00:00:05", "dev", "v0", "nud", "failed"});
    ns.ip({"neigh", "add", "192.0.2.4", "dev", "v0", "nud", "incomplete"});
    // Failed ip calls only returned from the helper, so the test stops here.
    if (HasFatalFailure()) return;

    ns.inside([] {
        // thread-self reads the table of this worker thread's namespace rather than that of the
        // process's main thread.
        const auto rows = os::make_proc_arp_source("/proc/thread-self/net/arp")->read_neighbours({});
        ASSERT_TRUE(rows) << rows.error().text;
        std::vector<tools::DeviceRow> sorted = *rows;
        // Sorted by address string so the comparison does not depend on the order the source
        // returns.
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.ip < b.ip; });
        EXPECT_EQ(sorted, (std::vector<tools::DeviceRow>{{"192.0.2.1", "02-00-00-00-00-01", "Détecté"},
                                                         {"192.0.2.6", "02-00-00-00-00-06", "Détecté"}}));

        // An open port of this namespace's own address, and a silent neighbour.
        velmora::testing::LoopbackSocket listener;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Port 0 lets the kernel pick a free port, which getsockname then reads back.
        address.sin_port = 0;
        ASSERT_EQ(::inet_pton(AF_INET, "192.0.2.10", &address.sin_addr), 1);
        ASSERT_EQ(::bind(listener.value, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        ASSERT_EQ(::getsockname(listener.value, reinterpret_cast<sockaddr*>(&address), &size), 0);
        listener.listen(8);
        const std::string open_port = std::to_string(ntohs(address.sin_port));

        auto probe = os::make_port_probe();
        const auto started = std::chrono::steady_clock::now();
        // For example "40123,9": the first port has the listener, while port 9 has none and must
        // be reported closed or filtered.
        const auto results = tools::test_ports(*probe, {"192.0.2.10", "02-00-00-00-00-0a", "Détecté"},
                                               *tools::parse_port_list(open_port + ",9"));
        EXPECT_EQ(tools::port_report(results), "Port " + open_port + " : ouvert\nPort 9 : fermé ou filtré");
        (void)started;

        const auto silent_start = std::chrono::steady_clock::now();
        const auto silent = tools::test_ports(*probe, {"192.0.2.99", "", "Détecté"}, *tools::parse_port_list("80,443"));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - silent_start).count();
        EXPECT_EQ(tools::port_report(silent), "Port 80 : fermé ou filtré\nPort 443 : fermé ou filtré");
        EXPECT_GE(waited, 0.9);
        EXPECT_LT(waited, 5.0);
    });
}

TEST(IpConfigNetns, AdaptersInsideTheNamespace) {
    MAKE_NAMESPACE(ns);
    ns.ip({"link", "set", "lo", "up"});
    ns.ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"});
    // v2 and its peer v3 stay down and must not appear among the adapters.
    ns.ip({"link", "add", "v2", "type", "veth", "peer", "name", "v3"});  // left down
    ns.ip({"link", "set", "v0", "address", "02:00:5e:00:00:0a"});
    ns.ip({"link", "set", "v1", "address", "02:00:5e:00:00:14"});
    ns.ip({"link", "set", "v0", "up"});
    ns.ip({"link", "set", "v1", "up"});
    ns.ip({"addr", "add", "192.0.2.10/24", "dev", "v0"});
    // nodad makes the IPv6 address usable at once, without duplicate address detection.
    ns.ip({"addr", "add", "2001:db8::10/64", "dev", "v0", "nodad"});
    // A finite lifetime; the expectations tie DHCP to it: v0's permanent addresses read as not
    // DHCP, v1's read as DHCP.
    ns.ip({"addr", "add", "198.51.100.20/24", "dev", "v1", "valid_lft", "300", "preferred_lft", "300"});
    ns.ip({"route", "add", "default", "via", "192.0.2.1", "dev", "v0"});
    if (HasFatalFailure()) return;

    TempDir dir;
    // resolv.conf names only a local stub, while the DNS expected for v0 comes from upstream.conf,
    // so the stub entry is passed over.
    write_text(dir / "resolv.conf", "# stub\nnameserver 127.0.0.53\noptions edns0\n");
    write_text(dir / "upstream.conf", "nameserver 192.0.2.53\nnameserver 198.51.100.53\n");
    ns.inside([&] {
        auto source = os::make_netlink_ip_config_source(dir / "resolv.conf", dir / "upstream.conf");
        const auto adapters = source->collect_ip_configuration("fr", {});
        ASSERT_TRUE(adapters) << adapters.error().text;
        std::map<std::string, network::AdapterRecord> by_name;
        // Keyed by description so each adapter can be found by its interface name.
        for (const auto& a : *adapters) by_name[a.description] = a;
        EXPECT_EQ(by_name.count("lo"), 0u);
        EXPECT_EQ(by_name.count("v2"), 0u);
        EXPECT_EQ(by_name.count("v3"), 0u);
        ASSERT_EQ(by_name.count("v0"), 1u);
        ASSERT_EQ(by_name.count("v1"), 1u);
        const network::AdapterRecord& v0 = by_name["v0"];
        // The MAC is expected in upper case with colons.
        EXPECT_EQ(v0.mac, "02:00:5E:00:00:0A");
        EXPECT_EQ(v0.ipv4, (std::vector<std::string>{"192.0.2.10"}));
        // find rather than equality, because v0 can also carry addresses the test did not add.
        ASSERT_FALSE(v0.ipv6.empty());
        EXPECT_NE(std::find(v0.ipv6.begin(), v0.ipv6.end(), "2001:db8::10"), v0.ipv6.end());
        EXPECT_EQ(v0.gateway, (std::vector<std::string>{"192.0.2.1"}));
        EXPECT_FALSE(v0.dhcp);
        EXPECT_EQ(v0.dns, (std::vector<std::string>{"192.0.2.53", "198.51.100.53"}));
        const network::AdapterRecord& v1 = by_name["v1"];
        EXPECT_EQ(v1.mac, "02:00:5E:00:00:14");
        EXPECT_EQ(v1.ipv4, (std::vector<std::string>{"198.51.100.20"}));
        EXPECT_TRUE(v1.dhcp);
        EXPECT_TRUE(v1.gateway.empty());
    });
}
