// The port probe and the neighbour source of this build's platform. Every
// connection goes to a listener of the test's own on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/lan_scan_factory.h"
#include "testing/fake_launcher.h"
#include "testing/loopback_listener.h"

using namespace velmora;
using namespace std::chrono;
using tools::ProbeOutcome;
using velmora::testing::LoopbackSocket;

namespace {

// Measures on the monotonic clock in fractional seconds, so a change of the wall clock cannot move
// the timing checks.
double seconds_since(steady_clock::time_point start) {
    return duration<double>(steady_clock::now() - start).count();
}

}  // namespace

// A bound and listening socket completes the handshake and reads as open. A port whose socket was
// bound and then closed has no listener, so the kernel refuses the connect and the probe reads it
// as closed.
TEST(PortProbe, OpenAndRefusedPorts) {
    auto probe = os::make_port_probe();
    LoopbackSocket listener;
    const std::uint16_t open_port = listener.bind_loopback();
    listener.listen(8);
    EXPECT_EQ(probe->probe("127.0.0.1", open_port, tools::PORT_TIMEOUT, {}), ProbeOutcome::open);

    LoopbackSocket gone;
    const std::uint16_t closed_port = gone.bind_loopback();
    // Closing releases the port, so nothing answers on it and a connect there is refused.
    gone.close();
    const auto start = steady_clock::now();
    EXPECT_EQ(probe->probe("127.0.0.1", closed_port, tools::PORT_TIMEOUT, {}), ProbeOutcome::closed);
    // The 5-second bound checks that the refusal ends the probe promptly.
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST(PortProbe, NumericUnicastAddressesOnly) {
    auto probe = os::make_port_probe();
    LoopbackSocket listener;
    const std::uint16_t port = listener.bind_loopback();
    listener.listen(8);
    // Each of these would reach the listener if it were looked up or read loosely.
    for (const char* address : {"localhost", "127.000.000.001", "0x7f.0.0.1", "2130706433", "127.0.0.1 ", "224.0.0.1",
                                "255.255.255.255", "0.0.0.0"}) {
        // Puts the address being tried into any failure message, so one bad entry in the loop can
        // be told from the others.
        SCOPED_TRACE(address);
        EXPECT_EQ(probe->probe(address, port, tools::PORT_TIMEOUT, {}), ProbeOutcome::closed);
    }
    // Port 0 cannot be connected to, so it must read as closed.
    EXPECT_EQ(probe->probe("127.0.0.1", 0, tools::PORT_TIMEOUT, {}), ProbeOutcome::closed);
}

// A zero backlog holding one connection that nobody accepts: the kernel drops
// the next SYNs, as a filtering device does.
class SilentPort : public ::testing::Test {
protected:
    // The held connection occupies the zero backlog before any test runs. A failed ASSERT here
    // stops SetUp, and the test body is then not run.
    void SetUp() override {
        port = listener.bind_loopback();
        listener.listen(0);
        ASSERT_TRUE(held.connect_loopback(port));
    }
    // Both sockets live as long as the fixture, so the backlog stays full for the whole test.
    LoopbackSocket listener, held;
    std::uint16_t port = 0;
};

TEST_F(SilentPort, TimeOutHolds) {
    auto probe = os::make_port_probe();
    const auto start = steady_clock::now();
    const ProbeOutcome outcome = probe->probe("127.0.0.1", port, tools::PORT_TIMEOUT, {});
    const double waited = seconds_since(start);
    // Some stacks accept even past a zero backlog, which removes the silent port this test needs,
    // so it is skipped instead of failed.
    if (outcome == ProbeOutcome::open) GTEST_SKIP() << "this system's stack accepted past a zero backlog";
    EXPECT_EQ(outcome, ProbeOutcome::closed);
    // The lower bound shows the closed result came from waiting out the time-out, not from a
    // refusal.
    EXPECT_GE(waited, 0.45);
    EXPECT_LT(waited, 5.0);
}

// The time-out is 30 s and the cancel comes after 100 ms, so the probe returns quickly only if it
// watches the token while it waits.
TEST_F(SilentPort, CancelEndsTheWait) {
    auto probe = os::make_port_probe();
    const CancelToken cancel = CancelToken::make();
    std::thread canceller([cancel] {
        std::this_thread::sleep_for(milliseconds(100));
        cancel.cancel();
    });
    const auto start = steady_clock::now();
    const ProbeOutcome outcome = probe->probe("127.0.0.1", port, seconds(30), cancel);
    const double waited = seconds_since(start);
    // The thread is joined before the checks, so it never outlives the test even when a check
    // fails.
    canceller.join();
    if (outcome == ProbeOutcome::open) GTEST_SKIP() << "this system's stack accepted past a zero backlog";
    EXPECT_EQ(outcome, ProbeOutcome::cancelled);
    EXPECT_LT(waited, 5.0);
    // An already cancelled token sends nothing.
    EXPECT_EQ(probe->probe("127.0.0.1", port, seconds(30), cancel), ProbeOutcome::cancelled);
}

TEST(PortProbe, TestPortsOverTheRealProbe) {
    auto probe = os::make_port_probe();
    LoopbackSocket listener;
    const std::uint16_t open_port = listener.bind_loopback();
    listener.listen(8);
    LoopbackSocket gone;
    const std::uint16_t closed_port = gone.bind_loopback();
    gone.close();
    // The field mixes ", " and "," between entries. 70000 lies above the largest 16-bit port, and
    // the report still lists it as closed or filtered.
    const std::string field = std::to_string(open_port) + ", " + std::to_string(closed_port) + ",70000";
    const auto results =
        tools::test_ports(*probe, {"127.0.0.1", "", tools::DEVICE_DETECTED}, *tools::parse_port_list(field));
    EXPECT_EQ(tools::port_report(results), "Port " + std::to_string(open_port) + " : ouvert\nPort " +
                                               std::to_string(closed_port) +
                                               " : fermé ou filtré\nPort 70000 : fermé ou filtré");
}
