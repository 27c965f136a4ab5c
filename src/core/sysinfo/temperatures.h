#pragma once

// Temperature readings from the sensor sources that may exist on the machine:
// hardware-monitor WMI sensors, NVIDIA's command-line tool, physical-disk
// reliability counters and (on Linux) the hwmon tree. Nothing is ever estimated.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/launcher.h"

namespace velmora::sysinfo {

struct TemperatureReading {
    std::string kind;    // "CPU", "GPU", "Disque" or "Sonde"
    std::string sensor;  // sensor name
    std::string value;   // "49 °C"
    friend bool operator==(const TemperatureReading&, const TemperatureReading&) = default;
};

using TemperatureList = std::vector<TemperatureReading>;

// A source adds its readings to the list as it goes; whatever it added before
// failing or timing out is kept.
using TemperatureSource = std::function<void(TemperatureList& out)>;

// Kind of a sensor from its name and parent (or chip) label.
std::string temperature_kind(std::string_view name, std::string_view parent);
// "49 °C" for 48.6.
std::string temperature_text(double celsius);
// The accepted range: 0 < value < 125.
bool temperature_in_range(double celsius);

// The hardware-monitor script (both WMI namespaces, one compressed JSON value).
std::string hardware_monitor_script();
// The physical-disk reliability-counter script.
std::string disk_temperature_script();
// The nvidia-smi command line.
std::vector<std::string> nvidia_smi_command();
// powershell.exe, hidden, running `script`.
std::vector<std::string> powershell_command(const std::string& script);

// Parsers of the outputs. Malformed input ends the parse with what was gathered.
void parse_hardware_monitor_json(std::string_view output, TemperatureList& out);
void parse_disk_temperature_json(std::string_view output, TemperatureList& out);
void parse_nvidia_smi_csv(std::string_view output, TemperatureList& out);

inline constexpr double HARDWARE_MONITOR_TIMEOUT_S = 6;
inline constexpr double NVIDIA_TIMEOUT_S = 5;
inline constexpr double DISK_TEMPERATURE_TIMEOUT_S = 7;
inline constexpr std::chrono::milliseconds TEMPERATURE_LIMIT{8000};

// The sources run through the hidden runner with their own time-outs; setting
// `cancel` ends their commands at once. The launcher must outlive the calls.
TemperatureSource hardware_monitor_source(Launcher& launcher, double timeout_s = HARDWARE_MONITOR_TIMEOUT_S,
                                          CancelToken cancel = {});
TemperatureSource nvidia_smi_source(Launcher& launcher, double timeout_s = NVIDIA_TIMEOUT_S, CancelToken cancel = {});
TemperatureSource disk_temperature_source(Launcher& launcher, double timeout_s = DISK_TEMPERATURE_TIMEOUT_S,
                                          CancelToken cancel = {});
// The three Windows sources.
std::vector<TemperatureSource> windows_temperature_sources(Launcher& launcher, const CancelToken& cancel = {});

// Runs every source at once on its own thread, gathers their readings in the order
// they finish within `limit` (later ones are dropped), waits for every source to
// end (their own time-outs bound that) and removes duplicates (kind and sensor
// without regard to case, same value text).
TemperatureList collect_hardware_temperatures(const std::vector<TemperatureSource>& sources,
                                              std::chrono::milliseconds limit = TEMPERATURE_LIMIT);

// Drops every reading equal to an earlier one as described above.
TemperatureList deduplicate_temperatures(const TemperatureList& readings);

}  // namespace velmora::sysinfo
