#include "core/processes/proc_pid_parsers.h"

#include <charconv>

namespace velmora::processes {

namespace {

std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\n' && text[j] != '\r') ++j;
        if (j > i) fields.push_back(text.substr(i, j - i));
        i = j;
    }
    return fields;
}

template <typename T>
std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PidStat> parse_proc_pid_stat(std::string_view text) {
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    PidStat stat;
    stat.comm = std::string(text.substr(open + 1, close - open - 1));
    // Fields after the name start with field 3 (state).
    const auto fields = split_spaces(text.substr(close + 1));
    if (fields.size() < 22 || fields[0].size() != 1) return std::nullopt;
    stat.state = fields[0][0];
    const auto utime = number<std::uint64_t>(fields[11]);       // field 14
    const auto stime = number<std::uint64_t>(fields[12]);       // field 15
    const auto threads = number<long long>(fields[17]);         // field 20
    const auto start = number<std::uint64_t>(fields[19]);       // field 22
    const auto rss = number<long long>(fields[21]);             // field 24
    if (!utime || !stime || !threads || !start || !rss) return std::nullopt;
    stat.utime = *utime;
    stat.stime = *stime;
    stat.num_threads = *threads;
    stat.starttime = *start;
    stat.rss_pages = *rss;
    return stat;
}

std::optional<IoCounters> parse_proc_pid_io(std::string_view text) {
    std::optional<std::uint64_t> read, write;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        const auto fields = split_spaces(line.substr(colon + 1));
        if (fields.size() != 1) continue;
        if (key == "read_bytes") read = number<std::uint64_t>(fields[0]);
        if (key == "write_bytes") write = number<std::uint64_t>(fields[0]);
    }
    if (!read || !write) return std::nullopt;
    return IoCounters{*read, *write};
}

std::string status_word(char state) {
    switch (state) {
        case 'R': return "running";
        case 'S': return "sleeping";
        case 'D': return "disk-sleep";
        case 'T': return "stopped";
        case 't': return "tracing-stop";
        case 'Z': return "zombie";
        case 'X':
        case 'x': return "dead";
        case 'K': return "wake-kill";
        case 'W': return "waking";
        case 'I': return "idle";
        case 'P': return "parked";
        default: return {};
    }
}

std::optional<long long> parse_boot_time(std::string_view proc_stat) {
    std::size_t at = proc_stat.find("btime ");
    while (at != std::string_view::npos && at != 0 && proc_stat[at - 1] != '\n') at = proc_stat.find("btime ", at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t end = proc_stat.find('\n', at);
    if (end == std::string_view::npos) end = proc_stat.size();
    const auto fields = split_spaces(proc_stat.substr(at + 6, end - at - 6));
    if (fields.size() != 1) return std::nullopt;
    return number<long long>(fields[0]);
}

std::optional<std::vector<NetSocketRow>> parse_proc_net_sockets(std::string_view text, bool tcp) {
    std::size_t end = text.find('\n');
    const std::string_view header = text.substr(0, end);
    if (header.find("local_address") == std::string_view::npos || header.find("inode") == std::string_view::npos)
        return std::nullopt;
    std::vector<NetSocketRow> rows;
    std::size_t at = end == std::string_view::npos ? text.size() : end + 1;
    while (at < text.size()) {
        end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const auto fields = split_spaces(text.substr(at, end - at));
        at = end + 1;
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10) continue;
        const auto state = number<unsigned>(fields[3], 16);
        const auto inode = number<std::uint64_t>(fields[9]);
        if (!state || !inode) continue;
        rows.push_back({*inode, tcp && *state == 0x0A});
    }
    return rows;
}

std::optional<std::uint64_t> socket_inode_of_link(std::string_view link) {
    constexpr std::string_view prefix = "socket:[";
    if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix || link.back() != ']')
        return std::nullopt;
    return number<std::uint64_t>(link.substr(prefix.size(), link.size() - prefix.size() - 1));
}

}  // namespace velmora::processes
