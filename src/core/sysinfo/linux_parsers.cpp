/*
 * Turns the raw text of Linux files (os-release, /proc/cpuinfo, /proc/mounts, sysfs attributes,
 * hwmon inputs) and PCI vendor ids into the plain values the system page shows. Each parser is a
 * pure function of the text it is given: reading the files is left to the caller, and nothing is
 * shared between calls. The two helpers in the anonymous namespace undo the quoting of os-release
 * values and the octal escapes of mount fields.
 */
#include "core/sysinfo/linux_parsers.h"

#include "core/app/text_util.h"

#include <cerrno>
#include <cstdlib>

namespace velmora::sysinfo {

namespace {

// Strips one pair of matching outer quotes and drops each backslash inside them, so "\"a\\\"b\""
// gives a"b. A backslash just before the closing quote is kept as text, because skipping it would
// consume the quote. Unquoted or mismatched values come back only trimmed.
std::string unquote(std::string value) {
    value = trimmed(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            out += value[i];
        }
        return out;
    }
    return value;
}

// Decodes each backslash followed by three octal digits, the first 0 to 3 so the result fits one
// byte; "\\040" becomes a space. Any other backslash is copied as it stands.
std::string unescape_octal(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() + 0 && text.size() - i >= 4 && text[i + 1] >= '0' &&
            text[i + 1] <= '3' && text[i + 2] >= '0' && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string os_release_pretty_name(std::string_view text) {
    std::string pretty, name;
    for_each_line(text, [&](std::string_view line) {
        const std::string l = trimmed(line);
        // rfind(prefix, 0) is a starts-with test, so "NAME=" never matches a PRETTY_NAME line.
        // Only the first occurrence of each key is kept.
        if (l.rfind("PRETTY_NAME=", 0) == 0 && pretty.empty()) pretty = unquote(l.substr(12));
        if (l.rfind("NAME=", 0) == 0 && name.empty()) name = unquote(l.substr(5));
    });
    return pretty.empty() ? name : pretty;
}

std::string cpuinfo_model_name(std::string_view text) {
    std::string model, hardware, processor;
    for_each_line(text, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (value.empty()) return;
        if (key == "model name" && model.empty()) model = value;
        if (key == "Hardware" && hardware.empty()) hardware = value;
        // On some ARM kernels "Processor" holds the name; on x86 "processor" is a number.
        if (key == "Processor" && processor.empty()) processor = value;
    });
    // The precedence is fixed whatever order the keys appear in the file: model name, then
    // Hardware, then Processor.
    if (!model.empty()) return model;
    if (!hardware.empty()) return hardware;
    return processor;
}

std::string sysfs_text(std::string_view text) { return trimmed(text); }

std::vector<MountEntry> local_block_mounts(std::string_view text) {
    std::vector<MountEntry> mounts;
    for_each_line(text, [&](std::string_view line) {
        std::vector<std::string> fields;
        std::size_t pos = 0;
        // Only the first three whitespace-separated fields are taken (device, mount point, type);
        // the rest of the line is ignored.
        while (pos < line.size() && fields.size() < 3) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
            std::size_t end = pos;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
            // Escapes are decoded after splitting, so a "\\040" inside a mount point does not
            // break it into two fields.
            if (end > pos) fields.push_back(unescape_octal(line.substr(pos, end - pos)));
            pos = end;
        }
        if (fields.size() < 3) return;
        const std::string& device = fields[0];
        const std::string& type = fields[2];
        if (device.rfind("/dev/", 0) != 0) return;
        if (device.rfind("/dev/loop", 0) == 0 || device.rfind("/dev/ram", 0) == 0 || device.rfind("/dev/zram", 0) == 0)
            return;
        if (type == "squashfs" || type == "iso9660" || type == "udf" || type == "erofs") return;
        // A linear scan keeps only the first mount of each device, such as a device mounted twice.
        for (const MountEntry& seen : mounts) {
            if (seen.device == device) return;
        }
        mounts.push_back({device, fields[1], type});
    });
    return mounts;
}

std::string drm_adapter_name(std::string_view vendor_id, std::string_view driver) {
    std::string id = trimmed(vendor_id);
    for (char& c : id) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const char* vendor = nullptr;
    if (id == "0x10de") vendor = "NVIDIA";
    else if (id == "0x1002" || id == "0x1022") vendor = "AMD";
    else if (id == "0x8086") vendor = "Intel";
    else if (id == "0x1af4") vendor = "Virtio";
    else if (id == "0x15ad") vendor = "VMware";
    else if (id == "0x1234") vendor = "QEMU";
    else if (id == "0x1414") vendor = "Microsoft";
    else if (id == "0x80ee") vendor = "VirtualBox";
    else if (id == "0x1a03") vendor = "ASPEED";
    else if (id == "0x102b") vendor = "Matrox";
    const std::string drv = trimmed(driver);
    // Known ids get the vendor word; an unknown id is shown raw. For example "0x10DE" with
    // "nouveau" gives "NVIDIA (nouveau)", and "0xabcd" with no driver gives "PCI 0xabcd".
    std::string name = vendor ? std::string(vendor) : (id.empty() ? std::string() : "PCI " + id);
    if (!drv.empty()) name = name.empty() ? drv : name + " (" + drv + ")";
    return name;
}

std::optional<TemperatureReading> hwmon_reading(std::string_view chip, std::string_view label,
                                                std::string_view fallback_name, std::string_view millidegrees) {
    const std::string text = trimmed(millidegrees);
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long milli = std::strtoll(text.c_str(), &end, 10);
    // The reading is rejected when strtoll overflows, reads no digits or stops before the end, so
    // "45000x" fails while "45000" becomes 45.0 °C.
    if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
    const double celsius = static_cast<double>(milli) / 1000.0;
    if (!temperature_in_range(celsius)) return std::nullopt;
    std::string name = trimmed(label);
    if (name.empty()) name = trimmed(fallback_name);
    // The name falls back from the label to fallback_name, then to "Sonde".
    if (name.empty()) name = "Sonde";
    return TemperatureReading{temperature_kind(name, trimmed(chip)), name, temperature_text(celsius)};
}

}  // namespace velmora::sysinfo
