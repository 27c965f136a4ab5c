#pragma once

// Parsers of the per-process texts of /proc (stat, io, net/tcp, fd links).
// Pure functions over text so that they are tested on captured files.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/processes/process_table.h"

namespace velmora::processes {

// The fields of /proc/<pid>/stat that are read. Times are in clock ticks.
struct PidStat {
    std::string comm;  // may hold spaces and parentheses
    char state = '?';
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    long long num_threads = 0;
    std::uint64_t starttime = 0;  // since boot
    long long rss_pages = 0;
};

// The name lies between the first '(' and the LAST ')', so it is parsed from there.
std::optional<PidStat> parse_proc_pid_stat(std::string_view text);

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

}  // namespace velmora::processes
