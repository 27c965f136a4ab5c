// The process table on Windows: a Toolhelp snapshot for the listing, then per
// process OpenProcess with the limited query right, GetProcessTimes,
// GetProcessMemoryInfo, GetProcessIoCounters and QueryFullProcessImageNameW;
// sockets from GetExtendedTcpTable and GetExtendedUdpTable.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <string>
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

unsigned long long ticks_of(const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ErrorKind error_of(DWORD code) {
    // OpenProcess on an identifier that no longer exists gives ERROR_INVALID_PARAMETER.
    return code == ERROR_INVALID_PARAMETER || code == ERROR_ACCESS_DENIED ? ErrorKind::gone_or_denied
                                                                          : ErrorKind::os_error;
}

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

win::Handle open_process(long long pid, DWORD& error) {
    win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
    error = process ? ERROR_SUCCESS : ::GetLastError();
    return process;
}

bool still_running(HANDLE process) {
    DWORD code = 0;
    return !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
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
        win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!snapshot) return ErrorKind::os_error;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        std::vector<ProcessEntry> entries;
        for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
             more = ::Process32NextW(snapshot.get(), &entry)) {
            ProcessEntry e;
            e.pid = entry.th32ProcessID;
            e.name = win::narrow(entry.szExeFile);
            e.threads = static_cast<int>(entry.cntThreads);
            entries.push_back(std::move(e));
        }
        return entries;
    }

    Result<ProcessInfo> info(const ProcessEntry& entry) override {
        ProcessInfo info;
        info.pid = entry.pid;
        info.name = entry.name;
        info.threads = entry.threads;
        DWORD error = 0;
        const win::Handle process = open_process(entry.pid, error);
        if (!process) {
            // Protected and system processes refuse the query: they stay listed
            // with what the snapshot gave; an ended one is left out.
            if (error == ERROR_ACCESS_DENIED) return info;
            return error_of(error);
        }
        if (!still_running(process.get())) return ErrorKind::gone_or_denied;
        info.status = "running";

        FILETIME created{}, exited{}, kernel{}, user{};
        if (::GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
            const unsigned long long start = ticks_of(created);
            if (start >= EPOCH_DIFFERENCE) info.create_time = (start - EPOCH_DIFFERENCE) / 1e7;
            info.user_seconds = ticks_of(user) / 1e7;
            info.system_seconds = ticks_of(kernel) / 1e7;
        }
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        if (::GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) info.rss_bytes = memory.WorkingSetSize;

        // Paths longer than MAX_PATH exist; the call then says the buffer is too small.
        std::wstring path(MAX_PATH, L'\0');
        DWORD length = 0;
        const DWORD status = win::call_with_growing_buffer(
            path, length, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), [&](wchar_t* data, DWORD* size) -> DWORD {
                return ::QueryFullProcessImageNameW(process.get(), 0, data, size) ? ERROR_SUCCESS : ::GetLastError();
            });
        if (status == ERROR_SUCCESS) {
            path.resize(length);
            info.exe = win::narrow(path);
        }
        return info;
    }

    Result<IoCounters> io_counters(const ProcessEntry& entry) override {
        DWORD error = 0;
        const win::Handle process = open_process(entry.pid, error);
        if (!process) return error_of(error);
        IO_COUNTERS counters{};
        if (!::GetProcessIoCounters(process.get(), &counters)) return error_of(::GetLastError());
        return IoCounters{counters.ReadTransferCount, counters.WriteTransferCount};
    }
};

}  // namespace

std::unique_ptr<processes::ProcessTable> make_process_table() { return std::make_unique<WindowsProcessTable>(); }

}  // namespace velmora::os
