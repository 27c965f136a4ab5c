#pragma once

// What the process sampler reads from the operating system, in plain types.
// Implemented per platform in src/os/process_table_*.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/app/result.h"

namespace velmora::processes {

// One process of the enumeration: what the listing itself gives cheaply.
struct ProcessEntry {
    long long pid = 0;
    std::optional<std::string> name;
    std::optional<int> threads;
};

// Attributes of one process; each one that cannot be read is absent.
struct ProcessInfo {
    long long pid = 0;
    std::optional<std::string> name;  // UTF-8 image name
    std::optional<std::string> exe;   // UTF-8 full path of the executable
    // Seconds since the Unix epoch; together with the pid it names the process.
    std::optional<double> create_time;
    std::optional<long long> parent_pid;         // the process that started it (it may have ended since)
    std::optional<std::uint64_t> rss_bytes;      // working set
    std::optional<std::uint64_t> private_bytes;  // memory committed to this process alone
    std::optional<double> user_seconds;
    std::optional<double> system_seconds;
    std::optional<int> threads;
    std::optional<std::string> status;  // "running", "sleeping", "stopped", ...
};

struct IoCounters {
    std::uint64_t read_bytes = 0;
    std::uint64_t write_bytes = 0;
};

// One Internet socket (IPv4 or IPv6, TCP or UDP).
struct InetSocket {
    std::optional<long long> pid;  // absent when the owner is unknown
    bool listening = false;        // a TCP socket in the listening state
    bool tcp = true;
};

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Logical processors of the machine; absent when unknown.
    virtual std::optional<int> logical_processors() = 0;
    // Every Internet socket with its owner; an error when the table cannot be read.
    virtual Result<std::vector<InetSocket>> inet_sockets() = 0;
    // The running processes, in the platform's order.
    virtual Result<std::vector<ProcessEntry>> enumerate() = 0;
    // The attributes of one listed process; gone_or_denied when it has ended.
    // Where the platform's listing carries them, they are those of the last
    // enumerate(), and a process missing from it is gone.
    virtual Result<ProcessInfo> info(const ProcessEntry& entry) = 0;
    // Cumulative bytes read and written by one process, as for info().
    virtual Result<IoCounters> io_counters(const ProcessEntry& entry) = 0;
};

}  // namespace velmora::processes
