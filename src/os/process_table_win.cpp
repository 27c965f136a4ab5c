// The process table on Windows: one NtQuerySystemInformation call lists every
// process with its times, memory, threads and I/O, SYSTEM and protected ones
// included; only the executable's path needs the process opened (the limited
// query right, refused by some), and it is kept per process while it runs.
// Sockets come from GetExtendedTcpTable and GetExtendedUdpTable.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <winternl.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/process_table_factory.h"
#include "os/win/growing_buffer.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using namespace velmora::processes;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr unsigned long long EPOCH_DIFFERENCE = 116444736000000000ull;

// The status NtQuerySystemInformation answers while the buffer is too small.
constexpr NTSTATUS INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004L);
// Room for the processes started between the sizing call and the next one.
constexpr std::size_t LISTING_SLACK = 64 * 1024;

// Calls a table function of the GetExtendedTcpTable kind, growing the buffer
// while the table grows between two calls; 4096 bytes more than asked leave
// room for the rows added meanwhile.
template <typename Call>
bool fetch_table(Call call, std::vector<unsigned char>& buffer) {
    DWORD size = 0;
    return win::call_with_growing_buffer(buffer, size, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), call, 4096) ==
           NO_ERROR;
}

template <typename Table>
void add_tcp_rows(const std::vector<unsigned char>& buffer, std::vector<InetSocket>& sockets) {
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        InetSocket s;
        s.tcp = true;
        s.pid = table->table[i].dwOwningPid;
        s.listening = table->table[i].dwState == MIB_TCP_STATE_LISTEN;
        sockets.push_back(s);
    }
}

template <typename Table>
void add_udp_rows(const std::vector<unsigned char>& buffer, std::vector<InetSocket>& sockets) {
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        InetSocket s;
        s.tcp = false;
        s.pid = table->table[i].dwOwningPid;
        sockets.push_back(s);
    }
}

// The full path of a running process's executable; absent when the process
// refuses the limited query (protected and some SYSTEM processes) or has ended.
std::optional<std::string> image_path(long long pid) {
    win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    if (!process) return std::nullopt;
    // Paths longer than MAX_PATH exist; the call then says the buffer is too small.
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    const DWORD status = win::call_with_growing_buffer(
        path, length, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), [&](wchar_t* data, DWORD* size) -> DWORD {
            return ::QueryFullProcessImageNameW(process.get(), 0, data, size) ? ERROR_SUCCESS : ::GetLastError();
        });
    if (status != ERROR_SUCCESS) return std::nullopt;
    path.resize(length);
    return win::narrow(path);
}

// One process of the listing, as read from its SYSTEM_PROCESS_INFORMATION.
struct Listed {
    ProcessInfo info;
    IoCounters io;
    long long created_ticks = 0;
};

// The idle process (pid 0) carries no image name in the listing; the snapshot
// API calls it "[System Process]".
std::optional<std::string> listed_name(const SYSTEM_PROCESS_INFORMATION& p, long long pid) {
    if (p.ImageName.Buffer && p.ImageName.Length > 0)
        return win::narrow(std::wstring_view(p.ImageName.Buffer, p.ImageName.Length / sizeof(wchar_t)));
    if (pid == 0) return std::string("[System Process]");
    return std::nullopt;
}

Listed read_listed(const SYSTEM_PROCESS_INFORMATION& p) {
    Listed out;
    ProcessInfo& info = out.info;
    info.pid = static_cast<long long>(reinterpret_cast<ULONG_PTR>(p.UniqueProcessId));
    info.parent_pid = static_cast<long long>(reinterpret_cast<ULONG_PTR>(p.InheritedFromUniqueProcessId));
    info.name = listed_name(p, info.pid);
    info.threads = static_cast<int>(p.NumberOfThreads);
    info.status = "running";
    out.created_ticks = p.CreateTime.QuadPart;
    const auto created = static_cast<unsigned long long>(p.CreateTime.QuadPart);
    if (created >= EPOCH_DIFFERENCE) info.create_time = static_cast<double>(created - EPOCH_DIFFERENCE) / 1e7;
    info.user_seconds = static_cast<double>(p.UserTime.QuadPart) / 1e7;
    info.system_seconds = static_cast<double>(p.KernelTime.QuadPart) / 1e7;
    info.rss_bytes = p.VirtualMemoryCounters.WorkingSetSize;
    info.private_bytes = p.VirtualMemoryCounters.PagefileUsage;
    out.io = IoCounters{p.IoCounters.ReadTransferCount, p.IoCounters.WriteTransferCount};
    return out;
}

class WindowsProcessTable : public ProcessTable {
public:
    std::optional<int> logical_processors() override {
        const DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        if (n == 0) return std::nullopt;
        return static_cast<int>(n);
    }

    Result<std::vector<InetSocket>> inet_sockets() override {
        std::vector<InetSocket> sockets;
        std::vector<unsigned char> buffer;
        for (const ULONG family : {AF_INET, AF_INET6}) {
            const bool tcp_ok = fetch_table(
                [family](void* data, DWORD* size) {
                    return ::GetExtendedTcpTable(data, size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
                },
                buffer);
            if (!tcp_ok) return ErrorKind::os_error;
            if (family == AF_INET) add_tcp_rows<MIB_TCPTABLE_OWNER_PID>(buffer, sockets);
            else add_tcp_rows<MIB_TCP6TABLE_OWNER_PID>(buffer, sockets);

            const bool udp_ok = fetch_table(
                [family](void* data, DWORD* size) {
                    return ::GetExtendedUdpTable(data, size, FALSE, family, UDP_TABLE_OWNER_PID, 0);
                },
                buffer);
            if (!udp_ok) return ErrorKind::os_error;
            if (family == AF_INET) add_udp_rows<MIB_UDPTABLE_OWNER_PID>(buffer, sockets);
            else add_udp_rows<MIB_UDP6TABLE_OWNER_PID>(buffer, sockets);
        }
        return sockets;
    }

    Result<std::vector<ProcessEntry>> enumerate() override {
        std::lock_guard lock(mutex);
        DWORD size = 0;
        const NTSTATUS status = win::call_with_growing_buffer(
            buffer, size, INFO_LENGTH_MISMATCH,
            [](unsigned char* data, DWORD* length) {
                ULONG needed = 0;
                const NTSTATUS answer = ::NtQuerySystemInformation(SystemProcessInformation, data, *length, &needed);
                *length = needed;
                return answer;
            },
            LISTING_SLACK);
        // The last good listing stays for info() when this one fails.
        if (status < 0 || size == 0) return ErrorKind::os_error;  // an NTSTATUS below 0 is an error

        std::vector<ProcessEntry> entries;
        std::unordered_map<long long, Listed> now;
        for (std::size_t offset = 0;;) {
            // Every record starts inside what the call wrote and is followed by its own threads.
            if (offset + sizeof(SYSTEM_PROCESS_INFORMATION) > size) break;
            const auto& record = *reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
            // A process without threads has ended; open handles keep it listed.
            if (record.NumberOfThreads > 0) {
                Listed item = read_listed(record);
                entries.push_back(ProcessEntry{item.info.pid, item.info.name, item.info.threads});
                now[item.info.pid] = std::move(item);
            }
            if (record.NextEntryOffset == 0) break;
            offset += record.NextEntryOffset;
        }
        listed = std::move(now);
        // Paths of the processes that ended, or whose id went to another process, go.
        for (auto it = paths.begin(); it != paths.end();) {
            const auto found = listed.find(it->first.first);
            if (found == listed.end() || found->second.created_ticks != it->first.second)
                it = paths.erase(it);
            else
                ++it;
        }
        return entries;
    }

    Result<ProcessInfo> info(const ProcessEntry& entry) override {
        std::lock_guard lock(mutex);
        const auto found = listed.find(entry.pid);
        if (found == listed.end()) return ErrorKind::gone_or_denied;
        ProcessInfo info = found->second.info;
        if (entry.pid == 0) return info;
        // The path is asked once per process; a refusal is kept as well.
        const std::pair<long long, long long> key{entry.pid, found->second.created_ticks};
        auto path = paths.find(key);
        if (path == paths.end()) path = paths.emplace(key, image_path(entry.pid)).first;
        info.exe = path->second;
        return info;
    }

    Result<IoCounters> io_counters(const ProcessEntry& entry) override {
        std::lock_guard lock(mutex);
        const auto found = listed.find(entry.pid);
        if (found == listed.end()) return ErrorKind::gone_or_denied;
        return found->second.io;
    }

private:
    std::mutex mutex;
    // The listing's buffer, kept between calls so it is sized once.
    std::vector<unsigned char> buffer;             // guarded by mutex
    std::unordered_map<long long, Listed> listed;  // the last listing, guarded by mutex
    // Executable paths by (pid, creation time), guarded by mutex.
    std::map<std::pair<long long, long long>, std::optional<std::string>> paths;
};

}  // namespace

std::unique_ptr<processes::ProcessTable> make_process_table() { return std::make_unique<WindowsProcessTable>(); }

}  // namespace velmora::os
