/*
 * Renders the collected system map and its export context as a fixed-layout plain-text report, and
 * builds the bytes and default name of the file it is saved to. build_system_info_report reads
 * values through map_text, used_share, map_list and disk_tiles, pads each label by code points,
 * then joins the lines. report_file_bytes converts the result for the file, and
 * write_system_info_report hands it to write_file_atomic. default_report_file_name turns the map's
 * Computer value into a file-name part with report_computer_name.
 */
#include "core/sysinfo/report.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/case_folding.h"
#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/format.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/app/unicode_letters.h"
#include "core/sysinfo/system_info.h"
#include "core/sysinfo/tiles.h"

namespace velmora::sysinfo {

namespace {

const std::string RULE_HEAVY(52, '=');
const std::string RULE_LIGHT(52, '-');

// The label padded to the label width by code points ("Durée activité" is 14 of
// them and 16 bytes), then ": ".
std::string label(std::string_view text) {
    std::string out(text);
    for (std::size_t n = utf8_length(text); n < REPORT_LABEL_WIDTH; ++n) out += ' ';
    return out + ": ";
}

// Used size followed by the whole-number percentage in parentheses, as computed by used_share.
std::string used_text(const UsedShare& share) {
    return format_bytes(share.used) + " (" + std::to_string(share.percent) + "%)";
}

}  // namespace

std::string report_date_text(const LocalTime& t) {
    char text[80];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute,
                  t.second);
    return text;
}

// French is chosen only when fr_en picks it for context.language. Every map value goes through
// map_text, and every context string goes through single_line.
std::string build_system_info_report(const Json& map, const ReportContext& context) {
    const std::string_view lang = context.language;
    auto fe = [&](const char* fr, const char* en) { return std::string(fr_en(lang, fr, en)); };
    auto text = [&](const char* key) { return map_text(map, key); };
    const Json empty;
    // Returns a null Json, never an exception, when the value is not an object or has no such key.
    // The reference stays valid only for this call.
    auto member = [&](const Json& object, const char* key) -> const Json& {
        if (!object.is_object()) return empty;
        auto found = object.find(key);
        return found == object.end() ? empty : *found;
    };

    const UsedShare memory = used_share(member(map, "RamBytes"), member(map, "RamFreeBytes"));
    const std::vector<Json> adapters = map_list(member(map, "Gpu"));
    const std::vector<DiskTileSpec> disks = disk_tiles(map, lang);
    const std::string architecture = single_line(context.architecture);

    // The header and the system and hardware sections have a fixed line count. Only the GPU and
    // disk sections grow, through the loops below.
    std::vector<std::string> lines = {
        std::string(APP_NAME) + fe(" - Rapport d’informations système", " - System information report"),
        RULE_HEAVY,
        label(fe("Date d’export", "Export date")) + report_date_text(context.time),
        label("Application") + APP_NAME + " v" + single_line(context.version),
        "",
        fe("SYSTÈME", "SYSTEM"),
        RULE_LIGHT,
        label(fe("Ordinateur", "Computer")) + text("Computer"),
        label(fe("Utilisateur", "User")) + text("User"),
        label("Windows") + text("Windows"),
        label("Build Windows") + text("Build"),
        label("Architecture") + (architecture.empty() ? std::string("-") : architecture),
        label(fe("Durée activité", "Approx. uptime")) + format_uptime_ms(context.uptime_ms),
        "",
        fe("MATÉRIEL", "HARDWARE"),
        RULE_LIGHT,
        label("Machine") + text("Manufacturer") + " " + text("Model"),
        label(fe("Carte mère", "Motherboard")) + text("BoardManufacturer") + " " + text("BoardProduct"),
        label("BIOS") + text("Bios"),
        label("CPU") + text("Cpu"),
        label(fe("Cœurs / Threads", "Cores / Threads")) + text("CpuCores") + " / " + text("CpuThreads"),
        label(fe("RAM totale", "Total RAM")) + format_bytes(memory.total),
        label(fe("RAM utilisée", "Used RAM")) + used_text(memory),
        label(fe("RAM libre", "Free RAM")) + format_bytes(memory.free),
        "",
        fe("CARTE(S) GRAPHIQUE(S)", "GRAPHICS CARD(S)"),
        RULE_LIGHT,
        label(fe("Nombre de GPU", "GPU count")) + std::to_string(adapters.size()),
    };
    // Each adapter adds a name line and a memory line, numbered from 1.
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        lines.push_back(label("GPU " + n) + map_text(adapters[i], "Name"));
        lines.push_back(label(fe("Mémoire GPU ", "Memory GPU ") + n) + format_bytes(member(adapters[i], "AdapterRAM")));
    }
    lines.insert(lines.end(), {"", fe("STOCKAGE", "STORAGE"), RULE_LIGHT,
                               label(fe("Nombre de disques", "Disk count")) + std::to_string(disks.size())});
    for (std::size_t i = 0; i < disks.size(); ++i) {
        lines.push_back(label(fe("Disque ", "Disk ") + std::to_string(i + 1)) + disks[i].label);
        lines.push_back(label("  Total") + format_bytes(disks[i].share.total));
        lines.push_back(label(fe("  Utilisé", "  Used")) + used_text(disks[i].share));
        lines.push_back(label(fe("  Libre", "  Free")) + format_bytes(disks[i].share.free));
    }
    // The final empty string makes the joined report end with "\n".
    lines.insert(lines.end(),
                 {"", fe("CHEMINS", "PATHS"), RULE_LIGHT,
                  label(fe("Dossier appli", "Application folder")) + single_line(context.app_folder),
                  label(fe("Fichier config", "Configuration file")) + single_line(context.config_file), ""});
    std::string report;
    // Lines are joined with a newline between them, not after each one, so the trailing "" above
    // supplies the last line end.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) report += '\n';
        report += lines[i];
    }
    return report;
}

std::string report_file_bytes(std::string_view report) {
    std::string bytes = "\xEF\xBB\xBF";
    // The BOM and each added "\r" make the output longer than the input; report.size() / 16
    // estimates the carriage returns, and 3 covers the BOM.
    bytes.reserve(report.size() + report.size() / 16 + 3);
    for (char c : report) {
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void write_system_info_report(const std::filesystem::path& path, std::string_view report) {
    write_file_atomic(path, report_file_bytes(report));
}

std::string report_computer_name(std::string_view computer) {
    std::u32string kept;
    for (const char32_t cp : utf8_decode(computer)) {
        // The cap counts only kept code points, so dropped characters such as spaces do not use it
        // up. "Bureau 01!" gives "Bureau01".
        if (kept.size() == REPORT_COMPUTER_NAME_MAX) break;
        if (cp == '-' || cp == '_' || is_letter_digit_or_mark(cp)) kept += cp;
    }
    return kept.empty() ? std::string("PC") : utf8_encode(kept);
}

std::string default_report_file_name(const Json& map, const LocalTime& t) {
    std::string computer;
    if (map.is_object()) {
        auto found = map.find("Computer");
        if (found != map.end() && found->is_string()) computer = found->get<std::string>();
    }
    // "-" is the map's word for a name it could not read.
    if (computer == "-") computer.clear();
    // The stamp is yyyyMMdd_HHmm with zero padding; seconds are left out.
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d_%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
    return "Infos_Systeme_" + report_computer_name(computer) + "_" + stamp + ".txt";
}

}  // namespace velmora::sysinfo
