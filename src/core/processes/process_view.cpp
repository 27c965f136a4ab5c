/*
 * Turns sampled rows into the listed form of the processes page. It guesses a vendor from name and
 * path, then derives a publisher text and a badge from that vendor. It also sorts rows by a chosen
 * column and formats the texts of a table item, a short summary and a shortened path.
 * list_processes feeds each row through list_process; sort_process_rows and the text helpers then
 * read the listed fields. is_protected_process checks a name against a fixed list of system
 * process names.
 */
#include "core/processes/process_view.h"

#include <algorithm>
#include <cstdio>

#include "core/app/format.h"
#include "core/app/text_util.h"

namespace velmora::processes {

namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string one_decimal(double value) {
    char buffer[64];
    // "%.1f" rounds to one decimal, so 2.46 gives "2.5".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

enum class SortKey { name, cpu, ram, gpu, disk, network, pid };

SortKey sort_key_of(std::string_view column) {
    if (column == "name") return SortKey::name;
    if (column == "cpu") return SortKey::cpu;
    if (column == "gpu") return SortKey::gpu;
    if (column == "disk") return SortKey::disk;
    if (column == "network") return SortKey::network;
    if (column == "pid") return SortKey::pid;
    // Any column not matched above, "ram" included, sorts by memory.
    return SortKey::ram;
}

double numeric_key(const ListedProcess& row, SortKey key) {
    switch (key) {
        case SortKey::cpu:
            // Absent CPU or GPU sorts as -1, below a measured 0. Absent disk, network and memory
            // values tie with 0.
            return row.cpu.value_or(-1.0);
        case SortKey::gpu:
            return row.gpu.value_or(-1.0);
        case SortKey::disk:
            return row.io_bps.value_or(0.0);
        case SortKey::network:
            return static_cast<double>(row.connections.value_or(0));
        case SortKey::pid:
            return static_cast<double>(row.pid);
        case SortKey::ram:
        case SortKey::name:
            break;
    }
    // Name is handled before numeric_key is reached; memory is the fallback key.
    return static_cast<double>(row.ram_bytes.value_or(0));
}

}  // namespace

std::string process_vendor(std::string_view name, std::string_view path) {
    // Name, path and an (empty) publisher, joined by spaces.
    std::string text = lower_ascii(std::string(name) + " " + std::string(path) + " ");
    if (has(text, "microsoft") || has(text, "\\windows\\")) return "Windows";
    if (has(text, "nvidia")) return "NVIDIA";
    if (has(text, "advanced micro devices") || has(text, "amd") || has(text, "radeon")) return "AMD";
    if (has(text, "intel")) return "Intel";
    if (has(text, "mozilla")) return "Mozilla";
    if (has(text, "google")) return "Google";
    return "App";
}

std::string vendor_badge(std::string_view vendor) {
    if (vendor == "Windows") return "WIN";
    if (vendor == "NVIDIA") return "NV";
    if (vendor == "AMD") return "AMD";
    if (vendor == "Intel") return "INT";
    if (vendor == "Mozilla") return "MOZ";
    if (vendor == "Google") return "GOO";
    return "APP";
}

ListedProcess list_process(SampleRow row) {
    ListedProcess listed;
    // Assigning through the base reference moves every SampleRow field in; the three added fields
    // are filled below.
    static_cast<SampleRow&>(listed) = std::move(row);
    listed.vendor = process_vendor(listed.name, listed.path);
    // An App row gets NO_STATE, the same dash shown for other unreadable fields.
    listed.publisher = listed.vendor == "App" ? std::string(NO_STATE) : listed.vendor;
    listed.icon = vendor_badge(listed.vendor);
    return listed;
}

std::vector<ListedProcess> list_processes(std::vector<SampleRow> rows) {
    std::vector<ListedProcess> listed;
    listed.reserve(rows.size());
    for (SampleRow& row : rows) listed.push_back(list_process(std::move(row)));
    return listed;
}

const std::array<std::string_view, 10> PROTECTED_PROCESSES = {
    "system",      "registry",    "smss.exe",     "csrss.exe",    "lsass.exe",
    "svchost.exe", "wininit.exe", "services.exe", "winlogon.exe", "fontdrvhost.exe",
};

bool is_protected_process(std::string_view name) {
    const std::string lower = lower_ascii(std::string(name));
    // The match is exact after ASCII lower-casing, so "LSASS.EXE" matches but "svchost" without
    // ".exe" does not.
    return std::find(PROTECTED_PROCESSES.begin(), PROTECTED_PROCESSES.end(), lower) != PROTECTED_PROCESSES.end();
}

bool sorts_descending_first(std::string_view column) {
    return column == "cpu" || column == "ram" || column == "gpu" || column == "pid";
}

void sort_process_rows(std::vector<ListedProcess>& rows, std::string_view column, bool descending) {
    const SortKey key = sort_key_of(column);
    // Name sorting is ASCII case-insensitive. The index list is permuted, then the rows are moved
    // once into the new order.
    if (key == SortKey::name) {
        std::vector<std::string> names;
        names.reserve(rows.size());
        // Sort an index list so that each lower-cased name is computed once.
        std::vector<std::size_t> order(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            names.push_back(lower_ascii(rows[i].name));
            order[i] = i;
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            // For descending order the arguments are swapped instead of the result being negated.
            // This keeps the comparison a strict weak ordering, so equal names keep their order.
            return descending ? names[b] < names[a] : names[a] < names[b];
        });
        std::vector<ListedProcess> sorted;
        sorted.reserve(rows.size());
        for (std::size_t i : order) sorted.push_back(std::move(rows[i]));
        rows = std::move(sorted);
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const ListedProcess& a, const ListedProcess& b) {
        return descending ? numeric_key(b, key) < numeric_key(a, key) : numeric_key(a, key) < numeric_key(b, key);
    });
}

std::array<std::string, 10> process_item_values(const ListedProcess& row) {
    const std::string dash = NO_STATE;
    // The order here is the item's column order, so reordering moves values between columns.
    return {
        row.icon,
        row.name,
        row.cpu ? one_decimal(*row.cpu) : dash,
        row.ram_bytes ? format_bytes(static_cast<double>(*row.ram_bytes)) : dash,
        row.gpu ? one_decimal(*row.gpu) : dash,
        std::to_string(row.pid),
        row.publisher,
        row.state,
        row.io_bps ? format_bytes(*row.io_bps) + "/s" : dash,
        row.connections ? std::to_string(*row.connections) : dash,
    };
}

std::string shorten_process_path(std::string_view path) {
    constexpr std::size_t LIMIT = 95, HEAD = 46, TAIL = 42;
    // Lengths count code points, so multi-byte characters are not split. A 120-character path
    // becomes 46 + 3 + 42 = 91 characters.
    if (utf8_length(path) <= LIMIT) return std::string(path);
    return utf8_prefix(path, HEAD) + "..." + utf8_suffix(path, TAIL);
}

std::string process_summary(const ListedProcess& row) {
    // Absent CPU and memory show as 0 here, unlike the dash in the table item.
    return "PID " + std::to_string(row.pid) + "  |  CPU " + one_decimal(row.cpu.value_or(0.0)) + "%  |  RAM " +
           format_bytes(static_cast<double>(row.ram_bytes.value_or(0)));
}

}  // namespace velmora::processes
