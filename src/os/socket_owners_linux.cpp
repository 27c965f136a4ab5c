// The owners of inet sockets on Linux: an inode of /proc/net/{tcp,udp}[6] or
// of sock_diag belongs to the process with an fd link "socket:[<inode>]". The
// owner of each inode is cached with the descriptor that holds it and checked
// with one readlink per socket; fd links are read only as described at
// `SocketOwners::resolve`.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "os/socket_owners_linux.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

using processes::NetSocketRow;

// A sample that finds an inet socket it cannot place reads the fd links of every
// process at most once per this many samples (see SocketOwners::resolve).
constexpr int FULL_OWNER_PASS_EVERY = 5;

// The fd count of a process: st_size of /proc/<pid>/fd, -1 when it cannot be read.
long long fd_count_of(long long pid) {
    char dir_path[64];
    std::snprintf(dir_path, sizeof dir_path, "/proc/%lld/fd", pid);
    struct stat st {};
    return ::stat(dir_path, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

bool all_digits(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

std::string_view read_link(const char* path, char (&buffer)[4096]) {
    const ssize_t n = ::readlink(path, buffer, sizeof buffer);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
    return std::string_view(buffer, static_cast<std::size_t>(n));
}

Result<std::vector<long long>> list_pids() {
    UniqueDir dir(::opendir("/proc"));
    if (!dir) return ErrorKind::os_error;
    std::vector<long long> pids;
    while (const dirent* e = ::readdir(dir.get()))
        if (all_digits(e->d_name)) pids.push_back(std::atoll(e->d_name));
    return pids;
}

std::optional<long long> SocketOwners::owner_of(std::uint64_t inode) const {
    if (inode == 0) return std::nullopt;
    const auto it = owners.find(inode);
    if (it == owners.end()) return std::nullopt;
    return it->second.pid;
}

// Reads the fd links of one process and takes the owner of every wanted inode
// found there. Returns the fd count from /proc/<pid>/fd, or -1 when the
// directory cannot be read (another user's process, or it has ended).
long long SocketOwners::read_fd_links(long long pid) {
    char dir_path[64];
    std::snprintf(dir_path, sizeof dir_path, "/proc/%lld/fd", pid);
    UniqueDir dir(::opendir(dir_path));
    if (!dir) return -1;
    long long count = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        if (!all_digits(e->d_name)) continue;
        ++count;
        std::snprintf(path, sizeof path, "%s/%s", dir_path, e->d_name);
        const std::string_view link = read_link(path, link_buffer);
        if (link.size() < 8 || link[0] != 's') continue;
        const auto inode = processes::socket_inode_of_link(link);
        if (!inode) continue;
        if (const auto it = unplaced.find(*inode); it != unplaced.end()) {
            owners[*inode] = Owner{pid, std::atoi(e->d_name)};
            unplaced.erase(it);
        }
    }
    return count;
}

// Places the owner of every inode of the rows in `owners`.
//
// 1. A cached owner is confirmed when its descriptor still links to the
//    socket (one readlink). Otherwise the inode is looked for again, and
//    that process is read again too (it closed a socket, so it may have
//    opened another under a descriptor number we have not seen).
// 2. Inodes not placed yet (new sockets) are looked for in the processes
//    whose fd links may have changed since we last read them: new pids,
//    processes whose open-fd count (st_size of /proc/<pid>/fd) differs, and
//    those of step 1. A socket opened since the last sample is therefore
//    counted by this sample.
// 3. The one case step 2 misses is a process that closed exactly as many
//    descriptors as it opened, none of them a known socket. For that, while
//    some inode stays unplaced, the links of every process are read, at most
//    once every FULL_OWNER_PASS_EVERY samples: such a socket is counted at
//    most that many samples late. Inodes that even this pass cannot place
//    belong to processes we may not examine; they are remembered as
//    ownerless and trigger nothing more until they leave the tables.
void SocketOwners::resolve(const std::vector<NetSocketRow>& tcp, const std::vector<NetSocketRow>& udp) {
    ++samples;
    wanted.clear();
    for (const auto* rows : {&tcp, &udp})
        for (const NetSocketRow& row : *rows)
            if (row.inode != 0) wanted.insert(row.inode);

    // Forget sockets that are gone; their holders may have opened others.
    changed.clear();
    for (auto it = owners.begin(); it != owners.end();) {
        if (wanted.count(it->first)) {
            ++it;
        } else {
            changed.insert(it->second.pid);
            it = owners.erase(it);
        }
    }
    for (auto it = ownerless.begin(); it != ownerless.end();)
        it = wanted.count(*it) ? std::next(it) : ownerless.erase(it);
    for (auto it = pending.begin(); it != pending.end();) it = wanted.count(*it) ? std::next(it) : pending.erase(it);

    // 1. Confirm cached owners.
    unplaced.clear();
    for (auto it = owners.begin(); it != owners.end();) {
        std::snprintf(path, sizeof path, "/proc/%lld/fd/%d", it->second.pid, it->second.fd);
        const std::string_view link = read_link(path, link_buffer);
        if (processes::socket_inode_of_link(link) == it->first) {
            ++it;
        } else {
            changed.insert(it->second.pid);
            unplaced.insert(it->first);
            it = owners.erase(it);
        }
    }
    bool fresh = !unplaced.empty();
    for (const std::uint64_t inode : wanted) {
        if (owners.count(inode) || ownerless.count(inode)) continue;
        unplaced.insert(inode);
        if (!pending.count(inode)) fresh = true;
    }
    if (unplaced.empty()) {
        pending.clear();
        return;
    }

    // 2. Processes whose fd set may have changed, only when something new turned up.
    const std::vector<long long> pids = list_pids().value_or(std::vector<long long>{});
    if (fresh) {
        for (auto& [pid, record] : fd_records) record.seen = false;
        bool every_one_read = true;
        std::size_t looked = 0;
        for (const long long pid : pids) {
            if (unplaced.empty()) break;
            ++looked;
            FdRecord& record = fd_records[pid];
            const bool first_sight = !record.known;
            record.known = true;
            record.seen = true;
            const long long count = fd_count_of(pid);
            if (first_sight || count != record.fd_count || changed.count(pid)) {
                read_fd_links(pid);
                record.fd_count = count;
            } else {
                every_one_read = false;
            }
        }
        if (looked == pids.size()) {
            for (auto it = fd_records.begin(); it != fd_records.end();)
                it = it->second.seen ? std::next(it) : fd_records.erase(it);
            // Nothing skipped: this was a pass over everything.
            if (every_one_read) {
                last_full_pass = samples;
                for (const std::uint64_t inode : unplaced) ownerless.insert(inode);
                pending.clear();
                return;
            }
        }
    }
    if (unplaced.empty()) {
        pending.clear();
        return;
    }
    for (const std::uint64_t inode : unplaced) pending.insert(inode);

    // 3. Everything, now and then.
    if (last_full_pass != 0 && samples - last_full_pass < FULL_OWNER_PASS_EVERY) return;
    last_full_pass = samples;
    fd_records.clear();
    for (const long long pid : pids) {
        FdRecord& record = fd_records[pid];
        record.fd_count = fd_count_of(pid);
        record.known = true;
        record.seen = true;
        read_fd_links(pid);
    }
    for (const std::uint64_t inode : unplaced) ownerless.insert(inode);
    pending.clear();
}

}  // namespace velmora::os
