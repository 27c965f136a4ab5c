/*
 * Tests the Windows process table against live processes: this test process, an identifier that no
 * process holds, the socket table, the sampler, a launched child from start to end, and every
 * listed process. Small helpers find an entry or a sample row by pid and lowercase text, because
 * Wine may report names and paths in another case. Where the system shows a process or a socket
 * owner only after a delay, loops retry with short sleeps.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <ctime>
#include <filesystem>

#include "core/processes/process_metrics.h"
#include "os/factory.h"
#include "os/process_table_factory.h"
#include "os/win/text.h"
#include "testing/test_child_win.h"

using namespace velmora;
using namespace velmora::processes;

namespace {

// Takes a fresh enumeration each call and returns a copy of the matching entry; returns nullopt
// when enumeration fails or no entry matches.
std::optional<ProcessEntry> listed(ProcessTable& table, long long pid) {
    auto entries = table.enumerate();
    if (!entries) return std::nullopt;
    for (const auto& e : *entries)
        if (e.pid == pid) return e;
    return std::nullopt;
}

std::string own_exe() {
    wchar_t buffer[32768];
    // 32768 wide characters fits the longest extended path. The returned count excludes the
    // terminator, so the view holds just the path. The result is only printed on failure.
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, 32768);
    return os::win::narrow(std::wstring_view(buffer, n));
}

// Returns a pointer into rows, valid only while that vector lives.
const SampleRow* row_of(const std::vector<SampleRow>& rows, long long pid) {
    for (const auto& row : rows)
        if (row.pid == pid) return &row;
    return nullptr;
}

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127, as in UTF-8 text, out of the negative range
    // that tolower does not accept.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

TEST(WinProcessTable, OwnProcessIsListedWithSaneValues) {
    auto table = os::make_process_table();
    EXPECT_GE(table->logical_processors().value_or(0), 1);
    const auto entry = listed(*table, ::GetCurrentProcessId());
    ASSERT_TRUE(entry);
    const auto info = table->info(*entry);
    ASSERT_TRUE(info);
    EXPECT_EQ(lower(info->name.value_or("")), "velmora_os_tests.exe");
    // Wine may report the path in another case or through another drive letter.
    ASSERT_TRUE(info->exe);
    EXPECT_NE(lower(*info->exe).find("velmora_os_tests.exe"), std::string::npos) << *info->exe << " vs " << own_exe();
    ASSERT_TRUE(info->rss_bytes);
    // Deliberately wide bounds: above 256 KiB and below 16 GiB (16 << 30 bytes).
    EXPECT_GT(*info->rss_bytes, 256u * 1024);
    EXPECT_LT(*info->rss_bytes, 16ull << 30);
    EXPECT_GE(info->threads.value_or(0), 1);
    EXPECT_EQ(info->status, "running");
    ASSERT_TRUE(info->user_seconds && info->system_seconds);
    // Only the sum is checked to be non-negative.
    EXPECT_GE(*info->user_seconds + *info->system_seconds, 0.0);
    const double now = static_cast<double>(std::time(nullptr));
    ASSERT_TRUE(info->create_time);
    // create_time is in seconds on the same epoch clock as time(), allowed 5 s of slack either
    // way.
    EXPECT_LE(*info->create_time, now + 5);
    EXPECT_GT(*info->create_time, now - 86400);
    EXPECT_TRUE(table->io_counters(*entry));
}

TEST(WinProcessTable, EndedProcessIsGoneAndSocketTableReads) {
    auto table = os::make_process_table();
    // Identifiers are multiples of 4; this one is far above any real one.
    const auto gone = table->info(ProcessEntry{0x7ffffff0, std::string("none.exe"), 1});
    ASSERT_FALSE(gone);
    // A pid that no process holds gives a gone_or_denied error, not an entry of empty values.
    EXPECT_EQ(gone.error().kind, ErrorKind::gone_or_denied);

    WSADATA data;
    // Winsock must be started (version 2.2 requested) before socket() can succeed.
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0, so bind() picks a free one.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // any_listener and any_owner gather over every socket in the listing, not only this process's
    // sockets.
    bool own_listener = false, any_listener = false, any_owner = false;
    // Wine finds a socket's owner by scanning its processes, which can miss while
    // other Wine programs start and end beside this one: a few listings, a moment apart.
    for (int attempt = 0; attempt < 10 && !own_listener; ++attempt) {
        if (attempt > 0) ::Sleep(100);
        const auto sockets = table->inet_sockets();
        ASSERT_TRUE(sockets);
        for (const auto& s : *sockets) {
            any_listener = any_listener || s.listening;
            // A missing or zero pid counts as no owner.
            any_owner = any_owner || s.pid.value_or(0) != 0;
            if (s.pid == static_cast<long long>(::GetCurrentProcessId()) && s.listening) own_listener = true;
        }
    }
    ::closesocket(listener);
    ::WSACleanup();
    // Checked before the skip: this test's own listener is open, so at least one listening socket
    // must show.
    EXPECT_TRUE(any_listener);
    // Wine fills the owner only where it can map the socket to a Windows process.
    if (!any_owner) GTEST_SKIP() << "this system reports no socket owners";
    EXPECT_TRUE(own_listener);
}

TEST(WinProcessTable, SamplerOverTheRealTable) {
    auto table = os::make_process_table();
    ProcessSampler sampler(*table, [] {});
    // The first sample is discarded. Its purpose is to set the baseline, since cpu is compared
    // between two samples; the 20 ms sleep gives the interval.
    sampler.sample().value();
    ::Sleep(20);
    const auto rows = sampler.sample().value();
    const SampleRow* self = nullptr;
    for (const auto& row : rows) {
        // No row may carry pid 0.
        EXPECT_NE(row.pid, 0);
        if (row.pid == static_cast<long long>(::GetCurrentProcessId())) self = &row;
    }
    ASSERT_TRUE(self);
    ASSERT_TRUE(self->cpu);
    EXPECT_LE(*self->cpu, 100.0);
    EXPECT_TRUE(self->io_bps);
}

TEST(WinProcessTable, StartedChildIsListedWithItsValuesThenGoneOnceEnded) {
    auto table = os::make_process_table();
    ProcessSampler sampler(*table, [] {});
    auto launcher = os::make_launcher();
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    const double started = static_cast<double>(std::time(nullptr));
    auto child = launcher->popen_hidden({velmora::testing::test_child_program(), "sleep", "30000"}, options);
    ASSERT_GT(child->pid(), 0);
    const long long pid = child->pid();

    // The child may take a moment to show its first thread.
    std::optional<ProcessEntry> entry;
    // Up to 50 tries, 20 ms apart: about one second for the child to appear.
    for (int i = 0; i < 50 && !entry; ++i) {
        entry = listed(*table, pid);
        if (!entry) ::Sleep(20);
    }
    ASSERT_TRUE(entry);
    const auto info = table->info(*entry);
    ASSERT_TRUE(info);
    EXPECT_EQ(lower(info->name.value_or("")), "velmora_test_child.exe");
    ASSERT_TRUE(info->exe);
    EXPECT_NE(lower(*info->exe).find("velmora_test_child.exe"), std::string::npos) << *info->exe;
    // The child was launched from here, so its parent is this process.
    EXPECT_EQ(info->parent_pid, static_cast<long long>(::GetCurrentProcessId()));
    ASSERT_TRUE(info->create_time);
    // started is read before the launch; 5 s of slack on both sides covers rounding of whole
    // seconds.
    EXPECT_GE(*info->create_time, started - 5);
    EXPECT_LE(*info->create_time, static_cast<double>(std::time(nullptr)) + 5);
    EXPECT_GE(info->threads.value_or(0), 1);
    ASSERT_TRUE(info->rss_bytes);
    EXPECT_GT(*info->rss_bytes, 0u);
    EXPECT_LT(*info->rss_bytes, 16ull << 30);
    EXPECT_TRUE(info->private_bytes);
    EXPECT_TRUE(info->user_seconds && info->system_seconds);
    EXPECT_EQ(info->status, "running");
    EXPECT_TRUE(table->io_counters(*entry));

    const auto before = sampler.sample();
    ASSERT_TRUE(before);
    const SampleRow* row = row_of(*before, pid);
    ASSERT_TRUE(row);
    EXPECT_EQ(lower(row->name), "velmora_test_child.exe");

    // Ended between two samples: not listed, not a row of zeros.
    child->kill();
    // Waiting makes sure the child has ended before the next sample, and reset() releases the
    // handle too.
    child->wait();
    child.reset();
    const auto after = sampler.sample();
    ASSERT_TRUE(after);
    EXPECT_FALSE(row_of(*after, pid));
    EXPECT_FALSE(listed(*table, pid));
    const auto gone = table->info(*entry);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ErrorKind::gone_or_denied);
    // I/O counters of the ended child also fail.
    EXPECT_FALSE(table->io_counters(*entry));
}

TEST(WinProcessTable, EveryListedProcessHasItsTimesThreadsAndMemory) {
    auto table = os::make_process_table();
    const auto entries = table->enumerate();
    ASSERT_TRUE(entries);
    ASSERT_GE(entries->size(), 2u);
    for (const auto& entry : *entries) {
        // Pid 0 is skipped. Every other listed process must give full info, and the first failure
        // stops the loop; SCOPED_TRACE tags each failure with its pid.
        if (entry.pid == 0) continue;
        SCOPED_TRACE(entry.pid);
        const auto info = table->info(entry);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->name && !info->name->empty());
        EXPECT_GE(info->threads.value_or(0), 1);
        EXPECT_TRUE(info->rss_bytes);
        EXPECT_TRUE(info->user_seconds && info->system_seconds);
        EXPECT_TRUE(info->parent_pid);
        EXPECT_TRUE(table->io_counters(entry));
    }
}
