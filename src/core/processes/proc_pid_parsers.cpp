/*
 * Parses the texts of /proc and /proc/net into what the process table uses: per-process stat and
 * io, the boot time, socket table rows, fd socket links and the sockstat and snmp counters. Every
 * parser walks its input with two in-place cursors, Words over blank-separated words and Lines
 * over '\n'-ended lines, and reads numbers only when the whole word is one. A missing or malformed
 * required part gives none; the socket table alone skips a bad row and keeps the others.
 * parse_proc_pid_stat returns a name that points into its input, so that text must outlive the
 * result.
 */
#include "core/processes/proc_pid_parsers.h"

#include <algorithm>
#include <charconv>

// Every parser here reads words in place (no split into a vector of copies):
// stat and io are parsed for every process on every sample.
namespace velmora::processes {

namespace {

// Spaces and control characters: the kernel separates words with spaces and
// ends lines with '\n'; the tabs and '\r' of hand-made captures count too.
bool blank(char c) {
    // The cast keeps bytes of 0x80 and above (such as UTF-8 in a process name) out of the blanks;
    // read as a signed char they would be negative and pass the test.
    return static_cast<unsigned char>(c) <= ' ';
}

// The blank-separated words of a text, one at a time.
class Words {
public:
    // The cursor holds raw pointers into the text, so a Words object must not outlive the text it
    // walks.
    explicit Words(std::string_view text) : at(text.data()), end(text.data() + text.size()) {}
    // The next word, or false at the end.
    bool next(std::string_view& word) {
        while (at < end && blank(*at)) ++at;
        const char* const start = at;
        while (at < end && !blank(*at)) ++at;
        word = std::string_view(start, static_cast<std::size_t>(at - start));
        // False once only blanks remain, and the word is then empty; so a true result always has
        // at least one character.
        return at != start;
    }
    // The text as one word: false when it holds none or several.
    static bool single(std::string_view text, std::string_view& word) {
        // "  42 \n" gives "42"; "4 2" and an all-blank text give false.
        Words words(text);
        std::string_view extra;
        return words.next(word) && !words.next(extra);
    }

private:
    const char* at;
    const char* end;
};

// The lines of a text, without their line breaks.
class Lines {
public:
    explicit Lines(std::string_view text) : rest(text) {}
    bool next(std::string_view& line) {
        if (rest.empty()) return false;
        // find gives npos on a last line with no '\n', and the min clamps that to the rest, so the
        // unterminated line is still returned whole.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        line = rest.substr(0, end);
        // A final '\n' leaves rest empty and adds no empty line, but an empty line between two
        // others is returned as an empty line.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        return true;
    }

private:
    std::string_view rest;
};

bool starts_with(std::string_view text, std::string_view prefix) {
    // substr clamps to the text, so a text shorter than the prefix just compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

template <typename T>
std::optional<T> number(std::string_view text, int base = 10) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Signed types accept a leading '-'; a '+', a trailing character as in "12a", an empty text or
    // a value out of range of T give none.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// `word` as a whole number into `into`; `into` is left alone when it is not one.
template <typename T>
bool read_number(std::string_view word, T& into) {
    const auto value = number<T>(word);
    if (value) into = *value;
    return value.has_value();
}

constexpr std::uint32_t bit(StatField field) {
    // Field numbers reach at most 28, so each bit fits in the 32-bit mask.
    return 1u << static_cast<int>(field);
}

// ppid and the exec marks are not required: an unreadable ppid only leaves it absent.
constexpr std::uint32_t REQUIRED_STAT_FIELDS = bit(StatField::state) | bit(StatField::utime) | bit(StatField::stime) |
                                               bit(StatField::num_threads) | bit(StatField::starttime) |
                                               bit(StatField::rss);

}  // namespace

std::optional<PidStat> parse_proc_pid_stat(std::string_view text) {
    const std::size_t open = text.find('(');
    // Searching back for the last ')' keeps any parentheses inside the name: "12 (a (b)) S 1 ..."
    // gives the name "a (b)" and the fields start at "S".
    const std::size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    PidStat stat;
    stat.comm = text.substr(open + 1, close - open - 1);
    Words words(text.substr(close + 1));
    std::uint32_t found = 0;
    std::string_view word;
    // Up to the last field wanted, not through the forty-odd that follow.
    for (int number = 3; number <= static_cast<int>(StatField::startstack) && words.next(word); ++number) {
        const auto field = static_cast<StatField>(number);
        bool good = false;
        switch (field) {
            case StatField::state:
                // word is never empty here, so word[0] can be read before the length check; a
                // longer word is still recorded, but the field is not counted as found.
                stat.state = word[0];
                good = word.size() == 1;
                break;
            case StatField::ppid: {
                long long parent = 0;
                // Read into a local so that ppid stays absent, not 0, when the word is no number.
                good = read_number(word, parent);
                if (good) stat.ppid = parent;
                break;
            }
            case StatField::utime:
                good = read_number(word, stat.utime);
                break;
            case StatField::stime:
                good = read_number(word, stat.stime);
                break;
            case StatField::num_threads:
                good = read_number(word, stat.num_threads);
                break;
            case StatField::starttime:
                good = read_number(word, stat.starttime);
                break;
            case StatField::rss:
                good = read_number(word, stat.rss_pages);
                break;
            case StatField::startcode:
                // The exec marks never set good, so they never count as found; read_number leaves
                // an unreadable mark at 0.
                read_number(word, stat.exec_marks[0]);
                break;
            case StatField::endcode:
                read_number(word, stat.exec_marks[1]);
                break;
            case StatField::startstack:
                read_number(word, stat.exec_marks[2]);
                break;
            default:
                break;
        }
        if (good) found |= bit(field);
    }
    // For example, a stat text that stops after field 20 lacks starttime and rss and gives none.
    if ((found & REQUIRED_STAT_FIELDS) != REQUIRED_STAT_FIELDS) return std::nullopt;
    return stat;
}

std::optional<IoCounters> parse_proc_pid_io(std::string_view text) {
    std::optional<std::uint64_t> read, write;
    Lines lines(text);
    for (std::string_view line; lines.next(line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value;
        // Only a line with exactly one word after its colon counts; a later line with the same key
        // overwrites the earlier value, and an unreadable value there resets it to none.
        if (!Words::single(line.substr(colon + 1), value)) continue;
        if (key == "read_bytes") read = number<std::uint64_t>(value);
        if (key == "write_bytes") write = number<std::uint64_t>(value);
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
        // An unknown letter gives an empty word.
        default: return {};
    }
}

std::optional<long long> parse_boot_time(std::string_view proc_stat) {
    Lines lines(proc_stat);
    for (std::string_view line; lines.next(line);) {
        if (!starts_with(line, "btime ")) continue;
        std::string_view value;
        // Only the first "btime " line is read; extra words on it give none rather than a search
        // for another line.
        if (!Words::single(line.substr(6), value)) return std::nullopt;
        return number<long long>(value);
    }
    return std::nullopt;
}

std::optional<std::vector<NetSocketRow>> parse_proc_net_sockets(std::string_view text, bool tcp) {
    Lines lines(text);
    std::string_view header;
    // A header naming both columns but followed by no rows gives an empty list, not none.
    if (!lines.next(header) || header.find("local_address") == std::string_view::npos ||
        header.find("inode") == std::string_view::npos)
        return std::nullopt;
    std::vector<NetSocketRow> rows;
    for (std::string_view line; lines.next(line);) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        Words words(line);
        std::string_view word, state_word, inode_word;
        int index = 0;
        // Only the first ten words are looked at: index 3 is the state and index 9 the inode; a
        // shorter row is skipped.
        for (; index < 10 && words.next(word); ++index) {
            if (index == 3) state_word = word;
            if (index == 9) inode_word = word;
        }
        if (index < 10) continue;
        const auto state = number<unsigned>(state_word, 16);
        const auto inode = number<std::uint64_t>(inode_word);
        if (!state || !inode) continue;
        // The state is hexadecimal, so "0A" reads 10 and marks a TCP row as listening; a UDP row
        // with the same value is not.
        rows.push_back({*inode, tcp && *state == 0x0A});
    }
    return rows;
}

std::optional<std::uint64_t> socket_inode_of_link(std::string_view link) {
    constexpr std::string_view prefix = "socket:[";
    // The size check requires at least one character between the brackets, so "socket:[]" gives
    // none; "socket:[12345]" gives 12345.
    if (link.size() <= prefix.size() + 1 || link.substr(0, prefix.size()) != prefix || link.back() != ']')
        return std::nullopt;
    return number<std::uint64_t>(link.substr(prefix.size(), link.size() - prefix.size() - 1));
}

std::optional<long long> sockstat_value(std::string_view text, std::string_view label, std::string_view name) {
    Lines lines(text);
    for (std::string_view line; lines.next(line);) {
        // "TCP:" and not "TCP6:": the label is matched with its colon.
        if (line.size() <= label.size() || !starts_with(line, label) || line[label.size()] != ':') continue;
        // Pairs of words: name value name value ...
        Words words(line.substr(label.size() + 1));
        std::string_view key, value;
        while (words.next(key)) {
            // A name without a value ends the line early and gives none. Only the first line
            // carrying the label is searched.
            if (!words.next(value)) return std::nullopt;
            if (key == name) return number<long long>(value);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<long long> tcp_counter(std::string_view text, std::string_view name) {
    Lines lines(text);
    for (std::string_view line; lines.next(line);) {
        if (!starts_with(line, "Tcp: ")) continue;
        // The first "Tcp:" line names the counters, the next one gives their values.
        std::string_view values_line;
        if (!lines.next(values_line) || !starts_with(values_line, "Tcp: ")) return std::nullopt;
        Words names(line.substr(5)), values(values_line.substr(5));
        std::string_view key, value;
        // Names and values are paired by position; the walk stops at the end of the shorter line,
        // and a name not found gives none.
        while (names.next(key) && values.next(value))
            if (key == name) return number<long long>(value);
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace velmora::processes
