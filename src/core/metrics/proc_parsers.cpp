/*
 * Turns raw /proc and /sys text into counter structs. Each parser walks the text line by line with
 * for_each_line and splits words with next_word. Numbers are read through to_u64, which accepts
 * only a whole unsigned decimal word. A short or damaged line makes a parser return nullopt or
 * skip that row; nothing throws. The disk helpers form a chain: parse_proc_diskstats gives rows,
 * whole_disk_io_ticks filters them into a name-to-ticks map, and disk_busy_percent compares two
 * such maps taken an interval apart.
 */
#include "core/metrics/proc_parsers.h"

#include "core/app/text_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velmora::metrics {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the next whitespace-separated word.
std::string_view next_word(std::string_view& s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    // Leading blanks are already gone, so end counts the word's own characters. On an empty or
    // all-blank input the word comes back empty and s ends empty, which callers read as the end of
    // the line.
    std::size_t end = 0;
    while (end < s.size() && !is_space(s[end])) ++end;
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

std::optional<std::uint64_t> to_u64(std::string_view word) {
    std::uint64_t value = 0;
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // from_chars takes no sign for an unsigned type, so "-1" fails. The ptr != last test refuses
    // trailing text such as "12kB", and a value too large for 64 bits returns an error code.
    if (word.empty()) return std::nullopt;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ProcCpuJiffies> parse_proc_stat_cpu(std::string_view text) {
    std::optional<ProcCpuJiffies> result;
    for_each_line(text, [&](std::string_view line) {
        std::string_view rest = line;
        // Only the aggregate line matches, because per-processor lines start with "cpu0" and so
        // on. Returning true moves on to the next line; returning false ends the walk.
        if (next_word(rest) != "cpu") return true;
        std::uint64_t values[8] = {};
        int count = 0;
        while (count < 8) {
            std::string_view word = next_word(rest);
            // A line that ends before eight numbers stops early. The unread slots stay zero, so an
            // older kernel yields zero iowait, irq, softirq and steal.
            if (word.empty()) break;
            const std::optional<std::uint64_t> v = to_u64(word);
            // The walk ends with result still empty, so a damaged aggregate line gives nullopt
            // rather than partial numbers.
            if (!v) return false;  // a damaged line
            values[count++] = *v;
        }
        // user, nice, system and idle exist on every kernel; later fields were added over time.
        if (count >= 4) {
            result = ProcCpuJiffies{values[0], values[1], values[2], values[3],
                                    values[4], values[5], values[6], values[7]};
        }
        // The aggregate line has been seen, so no later line is read. A line with fewer than four
        // numbers therefore also gives nullopt.
        return false;
    });
    return result;
}

std::optional<SystemTimes> system_times_from_jiffies(const ProcCpuJiffies& j, long ticks_per_second) {
    if (ticks_per_second <= 0) return std::nullopt;
    const std::uint64_t hz = static_cast<std::uint64_t>(ticks_per_second);
    // Split to stay clear of overflow: whole seconds, then the remainder.
    auto to_100ns = [hz](std::uint64_t ticks) { return ticks / hz * 10000000ULL + ticks % hz * 10000000ULL / hz; };
    SystemTimes t;
    t.idle = to_100ns(j.idle + j.iowait);
    // Idle and iowait are added back in here, so kernel minus idle is the busy kernel time.
    t.kernel = to_100ns(j.system + j.irq + j.softirq + j.steal + j.idle + j.iowait);
    t.user = to_100ns(j.user + j.nice);
    return t;
}

std::optional<MemoryStatus> parse_proc_meminfo(std::string_view text) {
    std::optional<std::uint64_t> total, available, free_kb, buffers, cached;
    for_each_line(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view key = line.substr(0, colon);
        std::string_view rest = line.substr(colon + 1);
        const std::optional<std::uint64_t> value = to_u64(next_word(rest));
        // Only the first word after the colon is read, so a " kB" unit after the number does not
        // matter. Lines whose first word is not a number are ignored.
        if (!value) return true;
        if (key == "MemTotal") total = value;
        else if (key == "MemAvailable") available = value;
        else if (key == "MemFree") free_kb = value;
        else if (key == "Buffers") buffers = value;
        else if (key == "Cached") cached = value;
        return true;
    });
    // A zero total would divide by zero in the load below.
    if (!total || *total == 0) return std::nullopt;
    if (!available) {
        if (!free_kb) return std::nullopt;
        // Missing Buffers or Cached count as zero, but without MemFree no estimate is made.
        available = *free_kb + buffers.value_or(0) + cached.value_or(0);
    }
    // The clamp keeps total - avail_kb from wrapping. For example, total 8000 and available 2000
    // give a load of lround(6000*100/8000) = 75.
    const std::uint64_t avail_kb = std::min(*available, *total);
    MemoryStatus status;
    status.total_phys = *total * 1024;
    status.avail_phys = avail_kb * 1024;
    status.memory_load = static_cast<std::uint32_t>(
        std::lround(static_cast<double>(*total - avail_kb) * 100.0 / static_cast<double>(*total)));
    return status;
}

std::vector<NetDevCounters> parse_proc_net_dev(std::string_view text) {
    std::vector<NetDevCounters> rows;
    for_each_line(text, [&](std::string_view line) {
        // Header lines have their colon-free first field or a '|' in it.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.find('|') != std::string_view::npos) return true;
        // The name is trimmed because blanks may pad it before the colon.
        const std::string_view name = trim(line.substr(0, colon));
        if (name.empty()) return true;
        // Old kernels glue a large receive count to the colon ("eth0:123456").
        std::string_view rest = line.substr(colon + 1);
        std::uint64_t fields[9] = {};
        // Nine numbers must parse. The first is received bytes and the ninth is transmitted bytes,
        // since eight receive columns come before the transmit ones.
        for (int i = 0; i < 9; ++i) {
            const std::optional<std::uint64_t> v = to_u64(next_word(rest));
            if (!v) return true;  // a short or damaged line is left out
            fields[i] = *v;
        }
        rows.push_back({std::string(name), fields[0], fields[8]});
        return true;
    });
    return rows;
}

bool parse_operstate_up(std::string_view text) { return trim(text) == "up"; }

std::uint64_t parse_link_speed_bits(std::string_view text) {
    const std::optional<std::uint64_t> mbits = to_u64(trim(text));
    if (!mbits) return 0;  // "-1", empty, or anything else
    // Worked example: a speed of 1000 gives 1,000,000,000 bits per second.
    return *mbits * 1000000ULL;
}

std::vector<DiskStat> parse_proc_diskstats(std::string_view text) {
    std::vector<DiskStat> rows;
    for_each_line(text, [&](std::string_view line) {
        std::string_view rest = line;
        if (!to_u64(next_word(rest)) || !to_u64(next_word(rest))) return true;  // major, minor
        const std::string_view name = next_word(rest);
        if (name.empty()) return true;
        // reads, reads merged, sectors read, ms reading, writes, writes merged,
        // sectors written, ms writing, in flight, then io_ticks.
        std::optional<std::uint64_t> value;
        // All ten fields must parse. After the loop, value holds the tenth field, io_ticks, and a
        // row with fewer fields is dropped.
        for (int i = 0; i < 10; ++i) {
            value = to_u64(next_word(rest));
            if (!value) return true;
        }
        rows.push_back({std::string(name), *value});
        return true;
    });
    return rows;
}

bool is_virtual_block_device(std::string_view name) {
    // This is a prefix match: "loop0", "ram1" and "zram0" are virtual, and so is any other name
    // that starts with these.
    for (std::string_view prefix : {"loop", "ram", "zram"}) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::map<std::string, std::uint64_t> whole_disk_io_ticks(const std::vector<DiskStat>& rows,
                                                         const std::set<std::string>& whole_disks) {
    std::map<std::string, std::uint64_t> ticks;
    for (const DiskStat& row : rows) {
        // Names absent from whole_disks, such as partitions like "sda1", are left out, so a
        // partition's time is not counted again on top of its disk.
        if (is_virtual_block_device(row.name) || !whole_disks.count(row.name)) continue;
        ticks[row.name] = row.io_ticks_ms;
    }
    return ticks;
}

std::optional<double> disk_busy_percent(const std::map<std::string, std::uint64_t>& previous,
                                        const std::map<std::string, std::uint64_t>& current, double elapsed_ms) {
    // The negated test also refuses a NaN elapsed time.
    if (!(elapsed_ms > 0)) return std::nullopt;
    double busy_ms = 0.0;
    for (const auto& [name, ticks] : current) {
        const auto before = previous.find(name);
        if (before == previous.end() || ticks < before->second) continue;
        // One disk cannot be busy longer than the interval.
        busy_ms += std::min(static_cast<double>(ticks - before->second), elapsed_ms);
    }
    // Worked example: over 1000 ms, disks whose counters advanced by 600 and 1500 count as 600 +
    // 1000, giving 160.
    return busy_ms / elapsed_ms * 100.0;
}

std::optional<double> parse_gpu_busy_percent(std::string_view text) {
    const std::optional<std::uint64_t> value = to_u64(trim(text));
    // Values above 100 are refused. A signed or non-numeric text already fails in to_u64.
    if (!value || *value > 100) return std::nullopt;
    return static_cast<double>(*value);
}

}  // namespace velmora::metrics
