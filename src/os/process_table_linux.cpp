// The process table on Linux: /proc/<pid>/stat, io and exe, and the sockets of
// /proc/net/{tcp,tcp6,udp,udp6} mapped to their owners through /proc/<pid>/fd.
// The texts go to the core parsers; this file only reads them.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "core/processes/proc_pid_parsers.h"
#include "os/process_table_factory.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

using namespace velmora::processes;

// The whole file, or the errno of the failure.
bool read_file(const std::string& path, std::string& text, int& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return false;
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> read_link(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

bool all_digits(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

template <typename F>
void each_dir_entry(const std::string& path, F f) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) f(e->d_name);
    ::closedir(dir);
}

class LinuxProcessTable : public ProcessTable {
public:
    LinuxProcessTable() {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        ticks_per_second = ticks > 0 ? static_cast<double>(ticks) : 100.0;
        const long page = ::sysconf(_SC_PAGESIZE);
        page_size = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
        std::string text;
        int error = 0;
        if (read_file("/proc/stat", text, error)) boot_time = parse_boot_time(text);
    }

    std::optional<int> logical_processors() override {
        const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n <= 0) return std::nullopt;
        return static_cast<int>(n);
    }

    ProcessResult<std::vector<InetSocket>> inet_sockets() override {
        std::vector<NetSocketRow> rows_tcp, rows_udp;
        bool any = false;
        std::string text;
        int error = 0;
        for (const char* name : {"tcp", "tcp6", "udp", "udp6"}) {
            const bool tcp = name[0] == 't';
            // A missing file (IPv6 off) is no failure; one that does not parse is.
            if (!read_file(std::string("/proc/net/") + name, text, error)) {
                if (error == ENOENT) continue;
                return ProcessError::os_error;
            }
            auto rows = parse_proc_net_sockets(text, tcp);
            if (!rows) return ProcessError::os_error;
            any = true;
            auto& into = tcp ? rows_tcp : rows_udp;
            into.insert(into.end(), rows->begin(), rows->end());
        }
        if (!any) return ProcessError::os_error;

        // Owners of the socket inodes, from the fd links we are allowed to read.
        std::unordered_map<std::uint64_t, long long> owner;
        each_dir_entry("/proc", [&](const char* pid_text) {
            if (!all_digits(pid_text)) return;
            const long long pid = std::atoll(pid_text);
            const std::string fd_dir = std::string("/proc/") + pid_text + "/fd";
            each_dir_entry(fd_dir, [&](const char* fd) {
                if (!all_digits(fd)) return;
                const auto link = read_link(fd_dir + "/" + fd);
                if (!link) return;
                if (const auto inode = socket_inode_of_link(*link)) owner.emplace(*inode, pid);
            });
        });

        std::vector<InetSocket> sockets;
        sockets.reserve(rows_tcp.size() + rows_udp.size());
        auto add = [&](const std::vector<NetSocketRow>& rows, bool tcp) {
            for (const NetSocketRow& row : rows) {
                InetSocket socket;
                socket.tcp = tcp;
                socket.listening = row.listening;
                if (const auto it = owner.find(row.inode); row.inode != 0 && it != owner.end()) socket.pid = it->second;
                sockets.push_back(socket);
            }
        };
        add(rows_tcp, true);
        add(rows_udp, false);
        return sockets;
    }

    ProcessResult<std::vector<ProcessEntry>> enumerate() override {
        DIR* dir = ::opendir("/proc");
        if (!dir) return ProcessError::os_error;
        std::vector<ProcessEntry> entries;
        while (const dirent* e = ::readdir(dir)) {
            if (all_digits(e->d_name)) entries.push_back({std::atoll(e->d_name), std::nullopt, std::nullopt});
        }
        ::closedir(dir);
        return entries;
    }

    ProcessResult<ProcessInfo> info(const ProcessEntry& entry) override {
        const std::string base = "/proc/" + std::to_string(entry.pid);
        std::string text;
        int error = 0;
        if (!read_file(base + "/stat", text, error)) {
            return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM
                       ? ProcessError::gone_or_denied
                       : ProcessError::os_error;
        }
        const auto stat = parse_proc_pid_stat(text);
        if (!stat) return ProcessError::os_error;

        ProcessInfo info;
        info.pid = entry.pid;
        info.exe = read_link(base + "/exe");
        // A deleted executable reads "/path (deleted)"; the path is still the best there is.
        info.name = stat->comm;
        // comm is cut at 15 bytes; the executable's file name gives the whole one.
        if (stat->comm.size() == 15 && info.exe) {
            const std::string file = info.exe->substr(info.exe->rfind('/') + 1);
            if (file.compare(0, 15, stat->comm) == 0) info.name = file;
        }
        if (boot_time) info.create_time = static_cast<double>(*boot_time) + stat->starttime / ticks_per_second;
        else info.create_time = stat->starttime / ticks_per_second;
        if (stat->rss_pages >= 0) info.rss_bytes = static_cast<std::uint64_t>(stat->rss_pages) * page_size;
        info.user_seconds = stat->utime / ticks_per_second;
        info.system_seconds = stat->stime / ticks_per_second;
        info.threads = static_cast<int>(stat->num_threads);
        const std::string word = status_word(stat->state);
        if (!word.empty()) info.status = word;
        return info;
    }

    ProcessResult<IoCounters> io_counters(const ProcessEntry& entry) override {
        std::string text;
        int error = 0;
        if (!read_file("/proc/" + std::to_string(entry.pid) + "/io", text, error)) {
            return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM
                       ? ProcessError::gone_or_denied
                       : ProcessError::os_error;
        }
        const auto io = parse_proc_pid_io(text);
        if (!io) return ProcessError::os_error;
        return *io;
    }

private:
    double ticks_per_second = 100.0;
    std::uint64_t page_size = 4096;
    std::optional<long long> boot_time;
};

}  // namespace

std::unique_ptr<processes::ProcessTable> make_process_table() { return std::make_unique<LinuxProcessTable>(); }

}  // namespace velmora::os
