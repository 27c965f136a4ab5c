#pragma once

// The plain-text system report that the system page exports, and its file name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/app/json_fwd.h"

namespace velmora::sysinfo {

// A local date and time as the clock gave it.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What the report shows besides the map, read at export time.
struct ReportContext {
    std::string language = "fr";  // "fr" gives French, anything else English
    LocalTime time;
    std::string version;          // the application's version
    std::string architecture;     // empty gives "-"
    std::uint64_t uptime_ms = 0;  // 0 gives "-"
    std::string app_folder;       // UTF-8 paths
    std::string config_file;
};

// Labels are padded with spaces to this many code points, then ": ".
inline constexpr std::size_t REPORT_LABEL_WIDTH = 18;

// The report, lines joined by "\n" and ending with one. Every value is put on
// one line (control characters become spaces).
std::string build_system_info_report(const Json& map, const ReportContext& context);
// The bytes of the report file: a UTF-8 byte-order mark and CR LF line ends.
std::string report_file_bytes(std::string_view report);
// Writes the report file atomically, replacing an existing one; on failure no
// partial file is left and std::runtime_error names the path and the reason.
void write_system_info_report(const std::filesystem::path& path, std::string_view report);

// "04/08/2026 14:05:09".
std::string report_date_text(const LocalTime& time);
// The computer name as a file-name part: letters of any script, digits, "-" and
// "_" only, at most 64 code points; "PC" when nothing is left.
std::string report_computer_name(std::string_view computer);
inline constexpr std::size_t REPORT_COMPUTER_NAME_MAX = 64;
// "Infos_Systeme_{computer}_{yyyyMMdd}_{HHmm}.txt" from the map's Computer.
std::string default_report_file_name(const Json& map, const LocalTime& time);

}  // namespace velmora::sysinfo
