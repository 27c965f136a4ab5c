#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/processes/process_metrics.h"
#include "os/factory.h"
#include "os/process_table_factory.h"
#include "os/unique_fd_linux.h"

using namespace velmora;
using namespace velmora::processes;

namespace {

std::optional<ProcessEntry> listed(ProcessTable& table, long long pid) {
    auto entries = table.enumerate();
    if (!entries) return std::nullopt;
    for (const auto& e : *entries)
        if (e.pid == pid) return e;
    return std::nullopt;
}

std::string own_exe() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Polls until the child's state word is `want` (a signal lands asynchronously).
std::optional<std::string> wait_status(ProcessTable& table, const ProcessEntry& entry, const std::string& want) {
    std::optional<std::string> status;
    for (int i = 0; i < 200; ++i) {
        auto info = table.info(entry);
        if (info) status = info->status;
        if (status == want) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

}  // namespace

TEST(LinuxProcessTable, OwnProcessIsListedWithSaneValues) {
    auto table = os::make_process_table();
    ASSERT_GE(table->logical_processors().value_or(0), 1);
    const auto entry = listed(*table, ::getpid());
    ASSERT_TRUE(entry);
    const auto info = table->info(*entry);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->exe, own_exe());
    EXPECT_EQ(info->name, "velmora_os_tests");
    ASSERT_TRUE(info->rss_bytes);
    EXPECT_GT(*info->rss_bytes, 512u * 1024);
    EXPECT_LT(*info->rss_bytes, 16ull << 30);
    EXPECT_GE(info->threads.value_or(0), 1);
    EXPECT_EQ(info->status, "running");
    ASSERT_TRUE(info->user_seconds && info->system_seconds);
    EXPECT_GE(*info->user_seconds, 0.0);
    // Started within the last day, on the epoch clock.
    const double now = static_cast<double>(std::time(nullptr));
    ASSERT_TRUE(info->create_time);
    EXPECT_LE(*info->create_time, now + 2);
    EXPECT_GT(*info->create_time, now - 86400);
    EXPECT_TRUE(table->io_counters(*entry));
}

TEST(LinuxProcessTable, AnotherUsersIoIsDeniedNotZero) {
    if (::geteuid() == 0) GTEST_SKIP() << "running as root: every io file is readable";
    auto table = os::make_process_table();
    const auto init = listed(*table, 1);
    if (!init) GTEST_SKIP() << "no pid 1 in this namespace";
    if (::access("/proc/1/io", R_OK) == 0) GTEST_SKIP() << "pid 1 belongs to us here";
    const auto io = table->io_counters(*init);
    ASSERT_FALSE(io);
    EXPECT_EQ(io.error(), ProcessError::gone_or_denied);
}

TEST(LinuxProcessTable, ChildAppearsIsSeenStoppedAndIsGoneAfterWeKillIt) {
    auto launcher = os::make_launcher();
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    options.stderr_mode = StreamMode::discard;
    auto child = launcher->popen_hidden({"/bin/sleep", "30"}, options);
    const long long pid = child->pid();

    auto table = os::make_process_table();
    const auto entry = listed(*table, pid);
    ASSERT_TRUE(entry);
    EXPECT_EQ(wait_status(*table, *entry, "sleeping"), "sleeping");
    const auto info = table->info(*entry);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name, "sleep");
    EXPECT_EQ(info->threads, 1);

    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    EXPECT_EQ(wait_status(*table, *entry, "stopped"), "stopped");
    ::kill(static_cast<pid_t>(pid), SIGCONT);

    child->kill();  // also reaps it
    EXPECT_FALSE(listed(*table, pid));
    const auto after = table->info(*entry);
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), ProcessError::gone_or_denied);
}

TEST(LinuxProcessTable, OwnSocketsAreOwnedAndTheListenerIsMarked) {
    os::UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(listener);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 1), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    os::UniqueFd client(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    os::UniqueFd served(::accept(listener.get(), nullptr, nullptr));
    ASSERT_TRUE(served);
    os::UniqueFd udp(::socket(AF_INET, SOCK_DGRAM, 0));
    address.sin_port = 0;
    ASSERT_EQ(::bind(udp.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    auto table = os::make_process_table();
    const auto sockets = table->inet_sockets();
    ASSERT_TRUE(sockets);
    int listening = 0;
    for (const auto& s : *sockets)
        if (s.pid == ::getpid() && s.listening) ++listening;
    EXPECT_EQ(listening, 1);
    // Two ends of the connection and the UDP socket; the listener does not count.
    EXPECT_EQ(count_connections(*sockets)[::getpid()], 3);
}

TEST(LinuxProcessTable, SamplerOverTheRealTable) {
    auto table = os::make_process_table();
    ProcessSampler sampler(*table, [] {});
    const auto first = sampler.sample();
    const auto second = sampler.sample(GpuMap{});
    const SampleRow* self = nullptr;
    for (const auto& row : second)
        if (row.pid == ::getpid()) self = &row;
    ASSERT_TRUE(self);
    EXPECT_GT(first.size(), 1u);
    for (const auto& row : first) EXPECT_FALSE(row.cpu) << row.pid;
    ASSERT_TRUE(self->cpu);
    EXPECT_GE(*self->cpu, 0.0);
    EXPECT_LE(*self->cpu, 100.0);
    EXPECT_TRUE(self->io_bps);
    EXPECT_TRUE(self->connections);
    EXPECT_EQ(self->gpu, 0.0);
    for (const auto& row : second) EXPECT_NE(row.pid, 0);
}
