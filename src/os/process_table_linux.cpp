// The process table on Linux: /proc/<pid>/stat, io and exe, and the sockets of
// /proc/net/{tcp,tcp6,udp,udp6} mapped to their owners through /proc/<pid>/fd.
//
// One sample reads every process, so the per-process cost is what matters:
// - the stat and io files of each process stay open between samples and are
//   re-read with pread at offset 0 (the kernel regenerates a /proc seq file on
//   every read from the start). An open /proc/<pid> file stays bound to the
//   process it was opened for: once that process is gone it reads ESRCH, even
//   if a new process took the pid, so a kept descriptor never reads a stranger;
// - the executable path is read again only when the process may have run
//   execve: a new comm, or new code or stack addresses in stat (fields 26-28);
// - the owners of the sockets are found as socket_owners_linux.cpp describes.
// Reads go into buffers reused from one process to the next.
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/processes/proc_pid_parsers.h"
#include "os/process_table_factory.h"
#include "os/socket_owners_linux.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

using namespace velmora::processes;

// The established TCP table is read again at least once per this many samples
// even when no counter says it changed: a safety net for what the counters do
// not see (a connection restored in TCP repair mode moves none of them).
constexpr int TCP_WALK_EVERY = 30;
// An io file we were refused is tried again after this many samples (the process
// may have changed its credentials).
constexpr int IO_DENIED_RETRY_SAMPLES = 10;

bool gone_or_denied_errno(int error) {
    return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM;
}

// A read buffer that only grows: `size` bytes of `bytes` hold the last text.
struct ReadBuffer {
    std::string bytes = std::string(4096, '\0');
    std::size_t size = 0;
    std::string_view view() const { return std::string_view(bytes.data(), size); }
};

// Reads a whole file into `buffer` from offset 0. `single_record` files (stat,
// io) are generated in one piece, so a read shorter than the room left is the
// whole text and the closing zero-length read is saved. Returns false with
// `error` set on failure.
bool read_whole(int fd, ReadBuffer& buffer, bool single_record, int& error) {
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.bytes.size()) buffer.bytes.resize(buffer.bytes.size() * 2);
        const ssize_t got =
            ::pread(fd, buffer.bytes.data() + used, buffer.bytes.size() - used, static_cast<off_t>(used));
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (got == 0) break;
        const bool short_read = static_cast<std::size_t>(got) < buffer.bytes.size() - used;
        used += static_cast<std::size_t>(got);
        if (single_record && short_read) break;
    }
    buffer.size = used;
    return true;
}

bool open_and_read(const char* path, ReadBuffer& buffer, bool single_record, int& error) {
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = errno;
        return false;
    }
    return read_whole(fd.get(), buffer, single_record, error);
}

class LinuxProcessTable : public ProcessTable {
public:
    LinuxProcessTable() {
        const long ticks = ::sysconf(_SC_CLK_TCK);
        ticks_per_second = ticks > 0 ? static_cast<double>(ticks) : 100.0;
        const long page = ::sysconf(_SC_PAGESIZE);
        page_size = page > 0 ? static_cast<std::uint64_t>(page) : 4096;
        int error = 0;
        if (open_and_read("/proc/stat", text, false, error)) boot_time = parse_boot_time(text.view());
        // Keep at most a quarter of the descriptor limit open for /proc files,
        // so that the rest of the program never runs short because of us.
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            kept_fd_budget = static_cast<std::size_t>(limit.rlim_cur / 4);
        }
        kept_fd_budget = std::min<std::size_t>(kept_fd_budget, 8192);
    }

    std::optional<int> logical_processors() override {
        const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        if (n <= 0) return std::nullopt;
        return static_cast<int>(n);
    }

    Result<std::vector<InetSocket>> inet_sockets() override {
        std::lock_guard lock(mutex);
        rows_tcp.clear();
        rows_udp.clear();
        if (!read_tables_netlink() && !read_tables_text()) return ErrorKind::os_error;

        socket_owners.resolve(rows_tcp, rows_udp);

        std::vector<InetSocket> sockets;
        sockets.reserve(rows_tcp.size() + rows_udp.size());
        auto add = [&](const std::vector<NetSocketRow>& rows, bool tcp) {
            for (const NetSocketRow& row : rows) {
                InetSocket socket;
                socket.tcp = tcp;
                socket.listening = row.listening;
                socket.pid = socket_owners.owner_of(row.inode);
                sockets.push_back(socket);
            }
        };
        add(rows_tcp, true);
        add(rows_udp, false);
        return sockets;
    }

    Result<std::vector<ProcessEntry>> enumerate() override {
        const auto pids = list_pids();
        if (!pids) return pids.error();
        std::vector<ProcessEntry> entries;
        entries.reserve(pids->size());
        for (const long long pid : *pids) entries.push_back({pid, std::nullopt, std::nullopt});

        // Close what we keep for processes that are no longer listed.
        std::lock_guard lock(mutex);
        ++enumerations;
        for (const ProcessEntry& entry : entries)
            if (const auto it = slots.find(entry.pid); it != slots.end()) it->second.listed_in = enumerations;
        for (auto it = slots.begin(); it != slots.end();) {
            if (it->second.listed_in == enumerations) {
                ++it;
            } else {
                release_fds(it->second);
                it = slots.erase(it);
            }
        }
        return entries;
    }

    Result<ProcessInfo> info(const ProcessEntry& entry) override {
        std::lock_guard lock(mutex);
        Slot& slot = slots[entry.pid];
        slot.listed_in = enumerations;
        int error = 0;
        if (!read_stat(entry.pid, slot, error)) {
            release_fds(slot);
            slots.erase(entry.pid);
            return gone_or_denied_errno(error) ? ErrorKind::gone_or_denied : ErrorKind::os_error;
        }
        const std::optional<PidStat> parsed = parse_proc_pid_stat(text.view());
        if (!parsed) return ErrorKind::os_error;
        const PidStat& stat = *parsed;

        // A process we did not hold before (first sight, or the pid was taken
        // over): nothing cached for the old one applies.
        if (!slot.start_known || slot.starttime != stat.starttime) {
            slot.start_known = true;
            slot.starttime = stat.starttime;
            slot.exe_known = false;
            slot.io_denied_until = 0;
            if (slot.io_fd) {
                slot.io_fd.reset();
                --kept_fds;
            }
        }
        if (!slot.exe_known || slot.exe_comm != stat.comm || stat.exec_marks != slot.exec_marks) {
            std::snprintf(path, sizeof path, "/proc/%lld/exe", entry.pid);
            const std::string_view link = read_link(path, link_buffer);
            // A deleted executable reads "/path (deleted)"; the path is still the best there is.
            if (link.empty()) slot.exe.reset();
            else slot.exe = std::string(link);
            slot.exe_comm.assign(stat.comm);
            slot.exec_marks = stat.exec_marks;
            slot.exe_known = true;
        }

        ProcessInfo info;
        info.pid = entry.pid;
        info.exe = slot.exe;
        info.name = std::string(stat.comm);
        // comm is cut at 15 bytes; the executable's file name gives the whole one.
        if (stat.comm.size() == 15 && info.exe) {
            const std::string_view file = std::string_view(*info.exe).substr(info.exe->rfind('/') + 1);
            if (file.compare(0, 15, stat.comm) == 0) info.name = std::string(file);
        }
        if (boot_time) info.create_time = static_cast<double>(*boot_time) + stat.starttime / ticks_per_second;
        else info.create_time = stat.starttime / ticks_per_second;
        if (stat.rss_pages >= 0) info.rss_bytes = static_cast<std::uint64_t>(stat.rss_pages) * page_size;
        info.user_seconds = stat.utime / ticks_per_second;
        info.system_seconds = stat.stime / ticks_per_second;
        info.threads = static_cast<int>(stat.num_threads);
        info.parent_pid = stat.ppid;
        const std::string word = status_word(stat.state);
        if (!word.empty()) info.status = word;
        return info;
    }

    Result<IoCounters> io_counters(const ProcessEntry& entry) override {
        std::lock_guard lock(mutex);
        int error = 0;
        const auto found = slots.find(entry.pid);
        if (found == slots.end()) {
            // Not seen through info(): read it once, keep nothing.
            std::snprintf(path, sizeof path, "/proc/%lld/io", entry.pid);
            if (!open_and_read(path, text, true, error))
                return gone_or_denied_errno(error) ? ErrorKind::gone_or_denied : ErrorKind::os_error;
        } else {
            Slot& slot = found->second;
            if (slot.io_denied_until > enumerations) return ErrorKind::gone_or_denied;
            if (!read_io(entry.pid, slot, error)) {
                if (error == EACCES || error == EPERM) slot.io_denied_until = enumerations + IO_DENIED_RETRY_SAMPLES;
                return gone_or_denied_errno(error) ? ErrorKind::gone_or_denied : ErrorKind::os_error;
            }
        }
        const auto io = parse_proc_pid_io(text.view());
        if (!io) return ErrorKind::os_error;
        return *io;
    }

private:
    // The four tables as text, the way every kernel offers them. Reading
    // /proc/net/tcp or tcp6 walks the whole established hash of the machine
    // (hundreds of thousands of buckets on a large host), which is why the
    // sock_diag route below comes first.
    bool read_tables_text() {
        rows_tcp.clear();
        rows_udp.clear();
        bool any = false;
        int error = 0;
        for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6", "/proc/net/udp", "/proc/net/udp6"}) {
            const bool tcp = name[10] == 't';
            // A missing file (IPv6 off) is no failure; one that does not parse is.
            if (!open_and_read(name, text, false, error)) {
                if (error == ENOENT) continue;
                return false;
            }
            auto rows = parse_proc_net_sockets(text.view(), tcp);
            if (!rows) return false;
            any = true;
            auto& into = tcp ? rows_tcp : rows_udp;
            into.insert(into.end(), rows->begin(), rows->end());
        }
        return any;
    }

    // What says whether the table of established TCP sockets may have changed
    // since it was last read. Every socket enters that table by connect()
    // (ActiveOpens) or as a child of a listener (PassiveOpens), and leaves it or
    // loses its owner by being unhashed (fewer in use), turned into TIME-WAIT
    // (the same) or orphaned by its last close (more orphans). Listeners are
    // taken out of the in-use count because they are read on every sample.
    struct TcpKey {
        long long established_inuse = 0;
        long long orphans = 0;
        long long active_opens = 0;
        long long passive_opens = 0;
        bool operator==(const TcpKey&) const = default;
    };

    // A /proc/net file read on every sample through a descriptor kept open; a
    // failed read is tried once more on a fresh descriptor.
    bool read_kept(UniqueFd& fd, const char* file, int& error) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!fd) fd.reset(::open(file, O_RDONLY | O_CLOEXEC));
            if (!fd) {
                error = errno;
                return false;
            }
            if (read_whole(fd.get(), text, false, error)) return true;
            fd.reset();
        }
        return false;
    }

    std::optional<TcpKey> tcp_key(long long listeners, std::optional<long long>& udp_inuse) {
        int error = 0;
        if (!read_kept(sockstat_fd, "/proc/net/sockstat", error)) return std::nullopt;
        const auto tcp4 = sockstat_value(text.view(), "TCP", "inuse");
        const auto orphans = sockstat_value(text.view(), "TCP", "orphan");
        const auto udp4 = sockstat_value(text.view(), "UDP", "inuse");
        std::optional<long long> tcp6 = 0, udp6 = 0;
        if (read_kept(sockstat6_fd, "/proc/net/sockstat6", error)) {
            tcp6 = sockstat_value(text.view(), "TCP6", "inuse");
            udp6 = sockstat_value(text.view(), "UDP6", "inuse");
        } else if (error != ENOENT) {
            return std::nullopt;
        }
        if (udp4 && udp6) udp_inuse = *udp4 + *udp6;
        if (!read_kept(snmp_fd, "/proc/net/snmp", error)) return std::nullopt;
        const auto active = tcp_counter(text.view(), "ActiveOpens");
        const auto passive = tcp_counter(text.view(), "PassiveOpens");
        if (!tcp4 || !tcp6 || !orphans || !active || !passive) return std::nullopt;
        return TcpKey{*tcp4 + *tcp6 - listeners, *orphans, *active, *passive};
    }

    // One sock_diag dump into `into`: TCP through the old TCPDIAG request,
    // which takes both address families in a single walk of the tables; UDP
    // per family. `states` is a mask of 1 << TCP state.
    bool diag_dump(bool tcp, int family, std::uint32_t states, std::vector<NetSocketRow>& into) {
        if (!diag_fd) {
            diag_fd.reset(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
            if (!diag_fd) return false;
        }
        const std::uint32_t seq = ++diag_seq;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        ssize_t sent = -1;
        if (tcp) {
            struct {
                nlmsghdr header;
                inet_diag_req request;
            } message{};
            message.header.nlmsg_len = sizeof message;
            message.header.nlmsg_type = TCPDIAG_GETSOCK;
            message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
            message.header.nlmsg_seq = seq;
            message.request.idiag_family = AF_INET;  // ignored: the dump covers IPv4 and IPv6
            message.request.idiag_states = states;
            sent = ::sendto(diag_fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
        } else {
            struct {
                nlmsghdr header;
                inet_diag_req_v2 request;
            } message{};
            message.header.nlmsg_len = sizeof message;
            message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
            message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
            message.header.nlmsg_seq = seq;
            message.request.sdiag_family = static_cast<std::uint8_t>(family);
            message.request.sdiag_protocol = IPPROTO_UDP;
            message.request.idiag_states = states;
            sent = ::sendto(diag_fd.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
        }
        if (sent < 0) {
            diag_fd.reset();
            return false;
        }
        if (diag_buffer.size() < 65536) diag_buffer.resize(65536);
        for (;;) {
            const ssize_t got = ::recv(diag_fd.get(), diag_buffer.data(), diag_buffer.size(), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                diag_fd.reset();  // whatever is left of this dump must not reach the next one
                return false;
            }
            int left = static_cast<int>(got);
            for (auto* h = reinterpret_cast<nlmsghdr*>(diag_buffer.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_seq != seq) continue;
                if (h->nlmsg_type == NLMSG_DONE) return true;
                if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
                    diag_fd.reset();
                    return false;
                }
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                into.push_back({m->idiag_inode, tcp && m->idiag_state == 10 /* TCP_LISTEN */});
                // A connection a listener has not handed out yet has no inode;
                // accept() gives it one without any counter moving.
                // States ESTABLISHED (1), SYN_RECV (3), CLOSE_WAIT (8).
                if (tcp && m->idiag_inode == 0 &&
                    (m->idiag_state == 1 || m->idiag_state == 3 || m->idiag_state == 8))
                    unaccepted_seen = true;
            }
        }
    }

    // The sockets through sock_diag. Listening TCP sockets come from their own
    // small table on every sample. The established table costs a walk of the
    // kernel's whole connection hash (about 1 ms on this kind of host whatever
    // the number of sockets), so it is read again only when the TcpKey above
    // changed, when the last read saw connections not yet accepted, and at
    // least every TCP_WALK_EVERY samples; in between, its sockets are the ones
    // of the last read (their owners are still checked on every sample). A
    // change that lands between the counter reads and the dumps shows on the
    // next sample.
    bool read_tables_netlink() {
        if (diag_failed) return false;
        constexpr std::uint32_t LISTEN_ONLY = 1u << 10;
        bool ok = diag_dump(true, AF_UNSPEC, LISTEN_ONLY, rows_tcp);
        std::optional<long long> udp_inuse;
        const std::optional<TcpKey> key = ok ? tcp_key(static_cast<long long>(rows_tcp.size()), udp_inuse) : std::nullopt;
        ++samples_since_walk;
        if (ok && key && key->established_inuse <= 0) {
            // Nothing but listeners holds an inode in the TCP tables.
            walked_tcp.clear();
            last_walk_key = key;
            unaccepted_at_last_walk = false;
        } else if (ok && (!key || key != last_walk_key || unaccepted_at_last_walk ||
                          samples_since_walk >= TCP_WALK_EVERY)) {
            rows_tcp.clear();
            unaccepted_seen = false;
            ok = diag_dump(true, AF_UNSPEC, ~0u, rows_tcp);
            walked_tcp.clear();
            for (const NetSocketRow& row : rows_tcp)
                if (!row.listening) walked_tcp.push_back(row);
            last_walk_key = key;
            unaccepted_at_last_walk = unaccepted_seen;
            samples_since_walk = 0;
        } else if (ok) {
            rows_tcp.insert(rows_tcp.end(), walked_tcp.begin(), walked_tcp.end());
        }
        if (ok && (!udp_inuse || *udp_inuse > 0))
            ok = diag_dump(false, AF_INET, ~0u, rows_udp) && diag_dump(false, AF_INET6, ~0u, rows_udp);
        if (!ok) {
            // No sock_diag here (or not for us): the text tables from now on.
            diag_failed = true;
            rows_tcp.clear();
            rows_udp.clear();
            last_walk_key.reset();
        }
        return ok;
    }

    // What is kept per listed process.
    struct Slot {
        UniqueFd stat_fd;
        UniqueFd io_fd;
        std::uint64_t listed_in = 0;  // the enumeration that last listed the pid
        bool start_known = false;
        std::uint64_t starttime = 0;
        std::uint64_t io_denied_until = 0;  // in enumerations
        bool exe_known = false;
        std::string exe_comm;
        std::array<std::uint64_t, 3> exec_marks{};
        std::optional<std::string> exe;
    };

    void release_fds(Slot& slot) {
        if (slot.stat_fd) --kept_fds;
        if (slot.io_fd) --kept_fds;
        slot.stat_fd.reset();
        slot.io_fd.reset();
    }

    // Opens /proc/<pid>/<name>; kept in `into` while the budget allows, else
    // handed back in `temporary` to close after the read.
    bool open_proc_file(long long pid, const char* name, UniqueFd& into, UniqueFd& temporary, int& error) {
        std::snprintf(path, sizeof path, "/proc/%lld/%s", pid, name);
        UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            error = errno;
            return false;
        }
        if (kept_fds < kept_fd_budget) {
            into = std::move(fd);
            ++kept_fds;
        } else {
            temporary = std::move(fd);
        }
        return true;
    }

    // The stat text of the process into `text`. A kept descriptor that reads
    // ESRCH belonged to a process that has ended: the slot starts afresh on the
    // pid's current process, if there is one.
    bool read_stat(long long pid, Slot& slot, int& error) {
        if (slot.stat_fd) {
            if (read_whole(slot.stat_fd.get(), text, true, error) && text.size != 0) return true;
            release_fds(slot);
            const std::uint64_t listed_in = slot.listed_in;
            slot = Slot{};
            slot.listed_in = listed_in;
        }
        UniqueFd temporary;
        if (!open_proc_file(pid, "stat", slot.stat_fd, temporary, error)) return false;
        const int fd = slot.stat_fd ? slot.stat_fd.get() : temporary.get();
        if (!read_whole(fd, text, true, error)) return false;
        if (text.size == 0) {
            error = ESRCH;
            return false;
        }
        return true;
    }

    bool read_io(long long pid, Slot& slot, int& error) {
        if (slot.io_fd) {
            if (read_whole(slot.io_fd.get(), text, true, error)) return true;
            slot.io_fd.reset();
            --kept_fds;
            // Bound to a process that has ended; the stat read decides about a successor.
            return false;
        }
        UniqueFd temporary;
        if (!open_proc_file(pid, "io", slot.io_fd, temporary, error)) return false;
        return read_whole(slot.io_fd ? slot.io_fd.get() : temporary.get(), text, true, error);
    }

    std::mutex mutex;  // the table is a shared service; samples and detail reads may overlap
    double ticks_per_second = 100.0;
    std::uint64_t page_size = 4096;
    std::optional<long long> boot_time;
    std::size_t kept_fd_budget = 256;
    std::size_t kept_fds = 0;
    std::uint64_t enumerations = 0;

    std::unordered_map<long long, Slot> slots;

    SocketOwners socket_owners;
    std::vector<NetSocketRow> rows_tcp, rows_udp;

    UniqueFd diag_fd;  // NETLINK_SOCK_DIAG
    UniqueFd sockstat_fd, sockstat6_fd, snmp_fd;
    std::uint32_t diag_seq = 0;
    bool diag_failed = false;
    std::vector<char> diag_buffer;
    bool unaccepted_seen = false;
    // The established TCP table as last read, without listeners.
    std::vector<NetSocketRow> walked_tcp;
    std::optional<TcpKey> last_walk_key;
    bool unaccepted_at_last_walk = false;
    int samples_since_walk = 0;

    // Reused by every read.
    ReadBuffer text;
    char path[320] = {};
    char link_buffer[4096] = {};
};

}  // namespace

std::unique_ptr<processes::ProcessTable> make_process_table() { return std::make_unique<LinuxProcessTable>(); }

}  // namespace velmora::os
