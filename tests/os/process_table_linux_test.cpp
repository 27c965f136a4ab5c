#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "core/processes/proc_pid_parsers.h"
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
    EXPECT_EQ(io.error().kind, ErrorKind::gone_or_denied);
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
    EXPECT_EQ(after.error().kind, ErrorKind::gone_or_denied);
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
    const auto first = sampler.sample().value();
    const auto second = sampler.sample(GpuMap{}).value();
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

namespace {

// A forked child that opens and closes sockets on command, so that a test can
// change its sockets between two samples. Between commands it blocks in read().
// The child uses only async-signal-safe calls.
class SocketChild {
public:
    SocketChild() {
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(to[1]);
            ::close(from[0]);
            serve(to[0], from[1]);
        }
        ::close(to[0]);
        ::close(from[1]);
        commands.reset(to[1]);
        replies.reset(from[0]);
    }
    ~SocketChild() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Sends one command and waits for the child to have done it.
    bool run(char command) {
        char ack = 0;
        return ::write(commands.get(), &command, 1) == 1 && ::read(replies.get(), &ack, 1) == 1 && ack == command;
    }
    pid_t pid = -1;

private:
    [[noreturn]] static void serve(int in, int out) {
        ::prctl(PR_SET_NAME, "sk) (child x", 0, 0, 0);
        int spare = ::open("/dev/null", O_RDONLY);
        int listener = -1, client = -1, served = -1, udp = -1;
        auto bound_udp = [] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            return fd;
        };
        char command = 0;
        while (::read(in, &command, 1) == 1) {
            switch (command) {
                case 'o':    // a listener and one connection to it: two connections
                case 'a': {  // the same, the connection not accepted yet
                    listener = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    socklen_t length = sizeof address;
                    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
                    ::listen(listener, 1);
                    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
                    client = ::socket(AF_INET, SOCK_STREAM, 0);
                    ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
                    if (command == 'o') served = ::accept(listener, nullptr, nullptr);
                    break;
                }
                case 'A':  // accepts the waiting connection
                    served = ::accept(listener, nullptr, nullptr);
                    break;
                case 'x':  // close the listener and the connection
                    ::close(served);
                    ::close(client);
                    ::close(listener);
                    break;
                case 'p':  // a UDP socket in place of a plain file: the fd count stays the same
                    ::close(spare);
                    udp = bound_udp();
                    break;
                case 'q':  // the UDP socket replaced by another one
                    ::close(udp);
                    udp = bound_udp();
                    break;
                case 'e':  // becomes another program under the same pid
                    ::write(out, &command, 1);
                    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
                    ::_exit(1);
                default: break;
            }
            if (::write(out, &command, 1) != 1) break;
        }
        ::_exit(0);
    }

    os::UniqueFd commands, replies;
};

std::optional<int> connections_of(const std::vector<SampleRow>& rows, long long pid) {
    for (const auto& row : rows)
        if (row.pid == pid) return row.connections;
    return std::nullopt;
}

int listening_of(ProcessTable& table, long long pid) {
    int listening = 0;
    const auto sockets = table.inet_sockets();
    if (sockets)
        for (const auto& s : *sockets)
            if (s.pid == pid && s.listening) ++listening;
    return listening;
}

}  // namespace

// The owner of a socket is cached between samples: a socket opened or closed
// since the last sample must show in the next one all the same.
TEST(LinuxProcessTable, SocketsOpenedAndClosedBetweenSamplesAreCountedInTheNext) {
    SocketChild child;
    ASSERT_GT(child.pid, 0);
    auto table = os::make_process_table();
    ProcessSampler sampler(*table, [] {});
    ASSERT_TRUE(child.run('-'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 0);
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 0);

    ASSERT_TRUE(child.run('o'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 2);
    EXPECT_EQ(listening_of(*table, child.pid), 1);

    // A known socket closed and another opened under the same descriptor number.
    ASSERT_TRUE(child.run('p'));
    std::optional<int> with_udp;
    // A socket that took the place of a plain file leaves the fd count as it
    // was; it may be placed a few samples late, never missed.
    for (int i = 0; i < 10 && with_udp != 3; ++i) with_udp = connections_of(sampler.sample().value(), child.pid);
    EXPECT_EQ(with_udp, 3);
    ASSERT_TRUE(child.run('q'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 3);

    ASSERT_TRUE(child.run('x'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 1);
    EXPECT_EQ(listening_of(*table, child.pid), 0);

    // A connection that waits in the listener's queue belongs to no one until
    // accept() hands it out, which moves no counter of the kernel.
    ASSERT_TRUE(child.run('a'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 2);
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 2);
    ASSERT_TRUE(child.run('A'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 3);
    ASSERT_TRUE(child.run('x'));
    EXPECT_EQ(connections_of(sampler.sample().value(), child.pid), 1);
}

// The fields come from a parser of our own that skips allocations; it must
// read what the core parser reads, a name with spaces and parentheses included.
TEST(LinuxProcessTable, InfoAgreesWithTheStatParserAndFollowsAnExec) {
    SocketChild child;
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.run('-'));
    auto table = os::make_process_table();
    const auto entry = listed(*table, child.pid);
    ASSERT_TRUE(entry);
    EXPECT_EQ(wait_status(*table, *entry, "sleeping"), "sleeping");
    const auto info = table->info(*entry);
    ASSERT_TRUE(info);

    std::string text;
    {
        os::UniqueFd fd(::open(("/proc/" + std::to_string(child.pid) + "/stat").c_str(), O_RDONLY));
        char buffer[4096];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        text.assign(buffer, static_cast<std::size_t>(n));
    }
    const auto stat = parse_proc_pid_stat(text);
    ASSERT_TRUE(stat);
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    EXPECT_EQ(info->name, "sk) (child x");
    EXPECT_EQ(stat->comm, "sk) (child x");
    EXPECT_EQ(info->threads, stat->num_threads);
    EXPECT_EQ(info->status, status_word(stat->state));
    EXPECT_DOUBLE_EQ(*info->user_seconds, stat->utime / ticks);
    EXPECT_DOUBLE_EQ(*info->system_seconds, stat->stime / ticks);
    EXPECT_EQ(*info->rss_bytes, static_cast<std::uint64_t>(stat->rss_pages) * ::sysconf(_SC_PAGESIZE));
    const auto parent = table->info(*listed(*table, ::getpid()));
    ASSERT_TRUE(parent && parent->create_time);
    // Same boot time on both sides: only the start ticks differ.
    EXPECT_NEAR(*info->create_time - *parent->create_time, 0.0, 3600.0);
    EXPECT_EQ(info->exe, own_exe());

    // execve keeps the pid and the start time; the path must not be the cached one.
    ASSERT_TRUE(child.run('e'));
    std::optional<std::string> exe;
    for (int i = 0; i < 200; ++i) {
        const auto after = table->info(*entry);
        ASSERT_TRUE(after);
        exe = after->exe;
        if (after->name == "sleep") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(exe);
    char resolved[4096];
    ASSERT_NE(::realpath("/bin/sleep", resolved), nullptr);
    EXPECT_EQ(*exe, resolved);
    const auto again = table->info(*entry);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->create_time, info->create_time);
}
