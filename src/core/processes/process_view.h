#pragma once

// A sampled process as the processes page and the home page list it: vendor,
// badge, sorting and the texts of its table item and details pane.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/processes/process_metrics.h"

namespace velmora::processes {

struct ListedProcess : SampleRow {
    std::string vendor;     // Windows, NVIDIA, AMD, Intel, Mozilla, Google or App
    std::string publisher;  // the vendor, or a dash for App
    std::string icon;       // the vendor's badge: WIN, NV, AMD, INT, MOZ, GOO or APP
};

// Vendor from name and path (substring rules, first match wins): "Windows",
// "NVIDIA", "AMD", "Intel", "Mozilla", "Google" or "App".
std::string process_vendor(std::string_view name, std::string_view path);
// "WIN", "NV", "AMD", "INT", "MOZ", "GOO", else "APP".
std::string vendor_badge(std::string_view vendor);
// The row with vendor, publisher (vendor, or "—" for App) and icon (badge) filled in.
ListedProcess list_process(SampleRow row);
std::vector<ListedProcess> list_processes(std::vector<SampleRow> rows);

// The ten lower-case names that are never stopped or suspended.
extern const std::array<std::string_view, 10> PROTECTED_PROCESSES;
bool is_protected_process(std::string_view name);  // compares the lower-cased name

// Sorting: column is name, cpu, ram, gpu, disk, network or pid (anything else
// sorts as ram). Stable; descending keeps equal keys in their original order.
bool sorts_descending_first(std::string_view column);  // true for cpu, ram, gpu, pid
void sort_process_rows(std::vector<ListedProcess>& rows, std::string_view column, bool descending);

// The ten item values in order: badge, name, cpu, ram, gpu, pid, publisher,
// state, io rate, connections (cpu/gpu one decimal, ram via format_bytes, io via
// format_bytes + "/s", absent -> "—").
std::array<std::string, 10> process_item_values(const ListedProcess& row);
// A path over 95 characters (code points, UTF-8 safe): first 46, "...", last 42.
std::string shorten_process_path(std::string_view path);
// "PID 1234  |  CPU 2.5%  |  RAM 12.0 Mo" (absent values as 0).
std::string process_summary(const ListedProcess& row);

}  // namespace velmora::processes
