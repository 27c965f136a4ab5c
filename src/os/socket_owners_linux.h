#pragma once

// Which process holds each inet socket of the Linux process table, found
// through the fd links of /proc/<pid>/fd. Private to src/os.
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/app/result.h"
#include "core/processes/proc_pid_parsers.h"

namespace velmora::os {

// Whether a name is digits only: the pids of /proc, the descriptors of /proc/<pid>/fd.
bool all_digits(const char* name);
// readlink into a caller's buffer; the link text, or empty on failure.
std::string_view read_link(const char* path, char (&buffer)[4096]);
// The pids listed in /proc.
Result<std::vector<long long>> list_pids();

class SocketOwners {
public:
    // Places the owner of every inode of the rows; see the .cpp for how little
    // each sample reads.
    void resolve(const std::vector<processes::NetSocketRow>& tcp, const std::vector<processes::NetSocketRow>& udp);
    // The pid holding `inode`, when it was placed.
    std::optional<long long> owner_of(std::uint64_t inode) const;

private:
    // Who holds an inet socket inode: the process and its descriptor number.
    struct Owner {
        long long pid;
        int fd;
    };
    // The fd count of a process (st_size of /proc/<pid>/fd) when its links were last read.
    struct FdRecord {
        long long fd_count = -1;  // -1: not reported
        bool known = false;       // its links have been read once
        bool seen = false;        // listed in the current owner pass
    };

    long long read_fd_links(long long pid);

    std::uint64_t samples = 0;
    std::uint64_t last_full_pass = 0;
    std::unordered_map<std::uint64_t, Owner> owners;
    std::unordered_map<long long, FdRecord> fd_records;
    std::unordered_set<std::uint64_t> wanted, unplaced, pending, ownerless;
    std::unordered_set<long long> changed;

    // Reused by every read.
    char path[320] = {};
    char link_buffer[4096] = {};
};

}  // namespace velmora::os
