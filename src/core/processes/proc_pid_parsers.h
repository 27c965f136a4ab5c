#pragma once

// Parsers of the per-process texts of /proc (stat, io, fd links) and of the
// socket tables and counters of /proc/net the process table reads.
// Pure functions over text so that they are tested on captured files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/processes/process_table.h"

namespace velmora::processes {

// The fields of /proc/<pid>/stat that are read, by their number in proc(5):
// the pid is field 1, the name field 2.
enum class StatField : int {
    state = 3,
    ppid = 4,
    utime = 14,
    stime = 15,
    num_threads = 20,
    starttime = 22,
    rss = 24,
    startcode = 26,
    endcode = 27,
    startstack = 28,
};

// Those fields of one stat text. Times are in clock ticks. The name is a view
// into the parsed text, so that a sample of every process allocates nothing.
struct PidStat {
    std::string_view comm;  // may hold spaces and parentheses
    char state = '?';
    std::optional<long long> ppid;  // absent when unreadable
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    long long num_threads = 0;
    std::uint64_t starttime = 0;  // since boot
    long long rss_pages = 0;
    // startcode, endcode, startstack: 0 unless we may trace the process. They
    // change on every execve (a new image, and a new stack with ASLR).
    std::array<std::uint64_t, 3> exec_marks{};
};

// The name lies between the first '(' and the LAST ')', so the fields are
// counted from there. Fields up to `rss` must be there and well formed; the
// exec marks stay 0 in an older or odd layout that lacks them.
std::optional<PidStat> parse_proc_pid_stat(std::string_view text);
// The name would point into a text about to be destroyed.
std::optional<PidStat> parse_proc_pid_stat(std::string&& text) = delete;

// read_bytes and write_bytes of /proc/<pid>/io; absent unless both are there.
std::optional<IoCounters> parse_proc_pid_io(std::string_view text);

// The status word of a state letter of /proc/<pid>/stat.
std::string status_word(char state);

// btime of /proc/stat: the boot time in seconds since the Unix epoch.
std::optional<long long> parse_boot_time(std::string_view proc_stat);

struct NetSocketRow {
    std::uint64_t inode = 0;
    bool listening = false;
};

// The rows of /proc/net/tcp, tcp6, udp or udp6. TCP state 0A is LISTEN; UDP
// sockets never listen. Absent when the header is missing.
std::optional<std::vector<NetSocketRow>> parse_proc_net_sockets(std::string_view text, bool tcp);

// The inode of an fd link text "socket:[12345]".
std::optional<std::uint64_t> socket_inode_of_link(std::string_view link);

// The value after `name` on the line "<label>: ..." of /proc/net/sockstat or
// sockstat6, such as inuse of "TCP: inuse 3 orphan 0 tw 1 alloc 5 mem 1".
std::optional<long long> sockstat_value(std::string_view text, std::string_view label, std::string_view name);

// A counter of the "Tcp:" lines of /proc/net/snmp (a line of names, then a line
// of values). The counters cover IPv4 and IPv6.
std::optional<long long> tcp_counter(std::string_view text, std::string_view name);

}  // namespace velmora::processes
