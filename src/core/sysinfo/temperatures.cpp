/*
 * Gathers temperature readings by running external commands through the launcher and parsing their
 * output into kind, sensor and value triples. Each source is a closure that pairs a command with a
 * parser. collect_hardware_temperatures runs all sources on separate threads, merges what they
 * produce before the limit and removes duplicates. Every parser applies the same filters: a value
 * must pass temperature_in_range and is written with temperature_text, so all outputs share one
 * format. A source that prints nothing, fails or times out adds no readings.
 */
#include "core/sysinfo/temperatures.h"

#include "core/app/text_util.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/app/config.h"
#include "core/tools/tool_kit.h"

namespace velmora::sysinfo {

namespace {

// Only A to Z are folded. Other bytes, including those of multibyte UTF-8 sequences, pass through
// unchanged, so all matching here is ASCII-only.
std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Plain substring search, so "core" also matches inside longer words. The order of the word groups
// in temperature_kind relies on that.
bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (text.find(word) != std::string::npos) return true;
    }
    return false;
}

// The objects of a compressed JSON output: empty output is an empty list, one
// object a list of one, anything else that is not a list nothing.
std::vector<Json> json_objects(std::string_view output) {
    const std::string text = trimmed(output);
    if (text.empty()) return {};
    // Parsing without exceptions returns a discarded value on bad input instead of throwing, so
    // garbled command output yields no readings rather than failing the source.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return {};
    // A lone object is wrapped as a list of one, so the callers handle a single sensor and many
    // sensors the same way.
    if (parsed.is_object()) return {parsed};
    if (!parsed.is_array()) return {};
    std::vector<Json> objects;
    for (Json& item : parsed) {
        // Array items that are not objects, such as numbers or nulls, are skipped, so the parsers
        // only ever see objects.
        if (item.is_object()) objects.push_back(std::move(item));
    }
    return objects;
}

// A field that is present but not a string, such as a number or null, reads as empty, and the
// callers replace that with their own default name.
std::string text_field(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return {};
    return trimmed(found->get<std::string>());
}

}  // namespace

std::string temperature_kind(std::string_view name, std::string_view parent) {
    // Name and parent are joined with a space so the words of each stay separate. For example,
    // name "Temperature" with parent "NVMe drive" gives "temperature nvme drive", which falls to
    // the storage rule as "Disque".
    const std::string text = lower_ascii(std::string(name) + " " + std::string(parent));
    // "cpu" is decisive first; the GPU words come before the generic processor words so
    // that a graphics card's "GPU Core" sensor is not taken for the processor.
    if (contains_any(text, {"cpu"})) return "CPU";
    if (contains_any(text, {"gpu", "graphics", "hot spot"})) return "GPU";
    if (contains_any(text, {"core", "package", "tctl", "tdie"})) return "CPU";
    if (contains_any(text, {"ssd", "hdd", "nvme", "drive", "disk"})) return "Disque";
    return "Sonde";
}

// NaN and infinities are rejected before the bounds are checked. Both bounds are exclusive, so 0
// and 125 themselves are refused.
bool temperature_in_range(double celsius) { return std::isfinite(celsius) && celsius > 0 && celsius < 125; }

std::string temperature_text(double celsius) {
    // llround rounds halves away from zero: 48.6 and 48.5 both give 49, while 48.4 gives 48.
    return std::to_string(static_cast<long long>(std::llround(celsius))) + " \xC2\xB0" "C";
}

std::string hardware_monitor_script() {
    // Each namespace query is wrapped in an empty catch. A machine with neither namespace
    // therefore prints an empty pipeline, which parses to no readings.
    return "$ErrorActionPreference='SilentlyContinue'\n"
           "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8\n"
           "$items=@()\n"
           "foreach($ns in @('root\\LibreHardwareMonitor','root\\OpenHardwareMonitor')){\n"
           "  try{\n"
           "    $items+=Get-CimInstance -Namespace $ns -ClassName Sensor -ErrorAction Stop |"
           " Where-Object { $_.SensorType -eq 'Temperature' -and $_.Value -gt 0 -and $_.Value -lt 125 } |"
           " ForEach-Object { [pscustomobject]@{Name=[string]$_.Name;Parent=[string]$_.Parent;Value=[double]$_.Value} }\n"
           "  }catch{}\n"
           "}\n"
           "$items | ConvertTo-Json -Compress\n";
}

std::string disk_temperature_script() {
    // Temperature is whatever the counter holds. When it is not a number, the parser skips that
    // disk.
    return "$ErrorActionPreference='SilentlyContinue'\n"
           "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8\n"
           "Get-PhysicalDisk | ForEach-Object {\n"
           "  $c=$_ | Get-StorageReliabilityCounter\n"
           "  [pscustomobject]@{Name=[string]$_.FriendlyName;Temperature=$c.Temperature}\n"
           "} | ConvertTo-Json -Compress\n";
}

std::vector<std::string> nvidia_smi_command() {
    // noheader and nounits reduce each line to "name, value", which parse_nvidia_smi_csv splits at
    // its last comma.
    return {"nvidia-smi", "--query-gpu=name,temperature.gpu", "--format=csv,noheader,nounits"};
}

std::vector<std::string> powershell_command(const std::string& script) {
    // The whole script is one element after -Command, so it is never split into separate arguments
    // by this vector.
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script};
}

void parse_hardware_monitor_json(std::string_view output, TemperatureList& out) {
    for (const Json& object : json_objects(output)) {
        std::string name = text_field(object, "Name");
        if (name.empty()) name = "Sonde";
        const std::string parent = text_field(object, "Parent");
        auto value = object.find("Value");
        // A missing or non-numeric Value skips only this object, and the loop goes on with the
        // rest.
        if (value == object.end() || !value->is_number()) continue;
        const double celsius = value->get<double>();
        if (!temperature_in_range(celsius)) continue;
        out.push_back({temperature_kind(name, parent), name, temperature_text(celsius)});
    }
}

void parse_disk_temperature_json(std::string_view output, TemperatureList& out) {
    for (const Json& object : json_objects(output)) {
        auto value = object.find("Temperature");
        if (value == object.end() || !value->is_number()) continue;
        const double celsius = value->get<double>();
        if (!temperature_in_range(celsius)) continue;
        std::string name = text_field(object, "Name");
        if (name.empty()) name = "Stockage";
        // The counter is a whole number of degrees; shown as read.
        out.push_back({"Disque", name, temperature_text(celsius)});
    }
}

void parse_nvidia_smi_csv(std::string_view output, TemperatureList& out) {
    for_each_line(output, [&](std::string_view raw_line) {
        const std::string line = trimmed(raw_line);
        if (line.empty()) return true;
        // The last comma is used, so a name that contains commas stays whole. A line with no comma
        // at all returns false, which ends the walk with what was gathered.
        const auto comma = line.rfind(',');
        if (comma == std::string::npos) return false;
        const std::string name = trimmed(std::string_view(line).substr(0, comma));
        const std::string value = trimmed(std::string_view(line).substr(comma + 1));
        // Only digits, and at most six of them, so std::stoi below cannot meet a sign, a unit or
        // an overflowing value. Such a line is skipped, not fatal.
        if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos)
            return true;
        const int celsius = std::stoi(value);
        if (celsius <= 0 || celsius >= 125) return true;
        out.push_back({"GPU", name, std::to_string(celsius) + " °C"});
        return true;
    });
}

TemperatureSource hardware_monitor_source(Launcher& launcher, double timeout_s, CancelToken cancel) {
    // The launcher is captured by reference and must outlive the returned source. The timeout and
    // the cancel token are copied into the closure.
    return [&launcher, timeout_s, cancel](TemperatureList& out) {
        const RunResult result =
            tools::_run(launcher, powershell_command(hardware_monitor_script()), timeout_s, cancel);
        // The exit code is not checked here, so whatever the script printed is parsed.
        parse_hardware_monitor_json(result.out, out);
    };
}

TemperatureSource nvidia_smi_source(Launcher& launcher, double timeout_s, CancelToken cancel) {
    return [&launcher, timeout_s, cancel](TemperatureList& out) {
        const RunResult result = tools::_run(launcher, nvidia_smi_command(), timeout_s, cancel);
        // A non-zero exit discards the output entirely, so error text is never fed to the CSV
        // parser.
        if (result.exit_code != 0) return;
        parse_nvidia_smi_csv(result.out, out);
    };
}

TemperatureSource disk_temperature_source(Launcher& launcher, double timeout_s, CancelToken cancel) {
    return [&launcher, timeout_s, cancel](TemperatureList& out) {
        const RunResult result =
            tools::_run(launcher, powershell_command(disk_temperature_script()), timeout_s, cancel);
        parse_disk_temperature_json(result.out, out);
    };
}

std::vector<TemperatureSource> windows_temperature_sources(Launcher& launcher, const CancelToken& cancel) {
    return {hardware_monitor_source(launcher, HARDWARE_MONITOR_TIMEOUT_S, cancel),
            nvidia_smi_source(launcher, NVIDIA_TIMEOUT_S, cancel),
            disk_temperature_source(launcher, DISK_TEMPERATURE_TIMEOUT_S, cancel)};
}

// A quadratic scan that keeps the first of each group, in input order. For example,
// {"CPU","Package","50 °C"} followed by {"cpu","package","50 °C"} keeps only the first, while the
// same sensor at "51 °C" is kept as well.
TemperatureList deduplicate_temperatures(const TemperatureList& readings) {
    TemperatureList unique;
    for (const TemperatureReading& reading : readings) {
        bool seen = false;
        for (const TemperatureReading& kept : unique) {
            if (lower_ascii(kept.kind) == lower_ascii(reading.kind) &&
                lower_ascii(kept.sensor) == lower_ascii(reading.sensor) && kept.value == reading.value) {
                seen = true;
                break;
            }
        }
        if (!seen) unique.push_back(reading);
    }
    return unique;
}

TemperatureList collect_hardware_temperatures(const std::vector<TemperatureSource>& sources,
                                              std::chrono::milliseconds limit) {
    // Shared lives in this stack frame. The join loop below ensures no thread still touches it, or
    // the captured source, once the function returns.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        std::size_t finished = 0;
        bool closed = false;
        TemperatureList gathered;
    } shared;

    std::vector<std::thread> threads;
    threads.reserve(sources.size());
    for (const TemperatureSource& source : sources) {
        threads.emplace_back([&shared, &source] {
            TemperatureList own;
            // Exceptions are caught here because one escaping a std::thread would call
            // std::terminate.
            try {
                if (source) source(own);
            } catch (...) {
                // A failing source keeps what it had gathered.
            }
            std::lock_guard guard(shared.lock);
            // Once closed is set, the readings are dropped, so a source that finishes after the
            // limit contributes nothing even though its thread runs to the end.
            if (!shared.closed) shared.gathered.insert(shared.gathered.end(), own.begin(), own.end());
            ++shared.finished;
            shared.changed.notify_all();
        });
    }
    {
        std::unique_lock guard(shared.lock);
        // Waits until every thread has reported or the limit elapses, and the predicate guards
        // against spurious wake-ups. With no sources, the predicate holds at once.
        shared.changed.wait_for(guard, limit, [&] { return shared.finished == threads.size(); });
        shared.closed = true;
    }
    // Joining after the limit means the call can last as long as the slowest source's own timeout.
    for (std::thread& thread : threads) thread.join();
    return deduplicate_temperatures(shared.gathered);
}

}  // namespace velmora::sysinfo
