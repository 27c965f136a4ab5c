/*
 * Computes the home page's card figures and texts without drawing anything. It covers eased
 * percentages, card targets, the seven quick-information rows built from the system JSON and live
 * values, text cutting sized to the card width, the five-process list and the comet animation.
 * Each function is a pure computation from its arguments.
 */
#include "core/dashboard/dashboard_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/app/format.h"
#include "core/app/text_util.h"

namespace velmora::dashboard {

double ease_towards(std::optional<double> displayed, double target) {
    if (!displayed) return target;
    // Example: a displayed value of 50 with a target of 60 moves to 52.8. A displayed value of
    // 59.6 becomes 59.712; it is then within 0.35 of the target, so it snaps to 60.
    double value = *displayed + (target - *displayed) * 0.28;
    if (std::fabs(target - value) < 0.35) value = target;
    return value;
}

// Rounding half to even makes 42.5 show as "42%" and 43.5 show as "44%".
std::string percent_text(double displayed) { return std::to_string(round_half_even(displayed)) + "%"; }

double disk_card_target(double disk_level) {
    // NaN and infinities give 0 before clamping, because clamping cannot order a NaN.
    if (!std::isfinite(disk_level)) return 0;
    // Truncation keeps 99.9 at 99, so the disk card never reads 100.
    return std::clamp(std::trunc(disk_level), 0.0, 99.0);
}

double network_card_target(double network_level) {
    if (!std::isfinite(network_level)) return 0;
    return std::clamp(static_cast<double>(round_half_even(network_level)), 0.0, 100.0);
}

double gpu_card_target(std::optional<double> gpu) {
    if (!gpu || !std::isfinite(*gpu)) return 0;
    // Unlike the disk card, this target has no upper clamp.
    return std::trunc(*gpu);
}

std::string ram_detail(std::string_view ram_text, std::string_view fallback) {
    std::string text = trimmed(ram_text);
    // rfind with start 0 is a prefix test: "RAM : 8 Go" becomes "8 Go".
    if (text.rfind("RAM :", 0) == 0) text = trimmed(std::string_view(text).substr(5));
    return text.empty() ? std::string(fallback) : text;
}

namespace {

std::string text_of(const Json& info, const char* key) {
    auto found = info.find(key);
    if (found == info.end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    // Values that are neither null nor strings appear as their JSON text; a number 22631 gives
    // "22631".
    return found->dump();
}

std::string or_dash(std::string text) { return text.empty() ? "-" : text; }

// Digits with at most one decimal point.
bool numeric_text(std::string_view text) {
    if (text.empty()) return false;
    int points = 0, digits = 0;
    for (char c : text) {
        if (c == '.') ++points;
        else if (c >= '0' && c <= '9') ++digits;
        else return false;
    }
    // "12.5" passes. "." fails because it has no digit, "1.2.3" fails because it has two points,
    // and "-1" fails on the sign.
    return points <= 1 && digits > 0;
}

// A size field: JSON numbers and numeric texts through format_bytes, other texts as they are.
std::string size_field(const Json& disk, std::initializer_list<const char*> keys) {
    // The first key with a usable value wins. A null or empty string value moves on to the next
    // key, while a boolean or an object is shown as its JSON text.
    for (const char* key : keys) {
        auto found = disk.find(key);
        if (found == disk.end() || found->is_null()) continue;
        if (found->is_number()) return format_bytes(found->get<double>());
        if (found->is_string()) {
            const std::string text = found->get<std::string>();
            if (text.empty()) continue;
            return numeric_text(text) ? format_bytes(std::strtod(text.c_str(), nullptr)) : text;
        }
        return found->dump();
    }
    return {};
}

std::string trim_slashes(std::string_view text) {
    const auto first = text.find_first_not_of(" /");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" /");
    // This strips spaces and slashes from both ends. With a missing size, "10 Go libres / "
    // becomes "10 Go libres".
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string storage_text(const Json& disks) {
    if (!disks.is_array() || disks.empty()) return "-";
    const Json& disk = disks.front();
    // Only the first disk is shown; a plain string entry is shown as it is.
    if (!disk.is_object()) return disk.is_string() ? or_dash(disk.get<std::string>()) : "-";
    // A free value of 0 is a full disk, shown as "0 o": only a missing value is left out.
    const std::string free_text = size_field(disk, {"Free", "FreeSpace"});
    const std::string size_text = size_field(disk, {"Size"});
    return or_dash(trim_slashes(free_text + " libres / " + size_text));
}

std::string location_text(std::string_view geo_text, std::string_view public_ip, std::string_view lang) {
    const std::string lower = lower_ascii(std::string(geo_text));
    // The test is ASCII case-insensitive, so "En attente" and "PENDING" also count as pending.
    const bool pending = trimmed(geo_text).empty() || lower.find("attente") != std::string::npos ||
                         lower.find("pending") != std::string::npos;
    // When the location is pending but no IP is known yet, a non-blank pending text such as the
    // catalogue's waiting message is shown as it stands.
    if (pending && !trimmed(public_ip).empty()) return std::string(public_ip);
    if (!trimmed(geo_text).empty()) return std::string(geo_text);
    return lang == "fr" ? "Localisation en attente" : "Location pending";
}

std::vector<InfoRow> quick_info_rows(const Json& info_in, const LiveInfo& live, std::string_view lang) {
    static const Json empty = Json::object();
    // Any non-object input is treated as an empty object, so every find below is valid.
    const Json& info = info_in.is_object() ? info_in : empty;
    const bool fr = lang == "fr";
    auto label = [fr](const char* french, const char* english) { return std::string(fr ? french : english); };

    std::string windows = text_of(info, "Windows");
    if (windows.empty()) windows = "Windows";
    // Trimming removes the trailing blank when there is no "Build" value, leaving "Windows".
    const std::string system = trimmed(windows + " " + text_of(info, "Build"));
    std::string board_maker = text_of(info, "BoardManufacturer");
    if (board_maker.empty()) board_maker = "-";
    // The collector writes "-" for an unread field: "- -" would say nothing more.
    std::string board_product = text_of(info, "BoardProduct");
    if (board_product == "-") board_product.clear();
    const std::string board = trimmed(board_maker + " " + board_product);

    std::string gpu = "-";
    // Only the first GPU entry is used. An object supplies its "Name", a string is used directly,
    // and anything else appears as JSON text.
    if (auto found = info.find("Gpu"); found != info.end() && found->is_array() && !found->empty()) {
        const Json& first = found->front();
        if (first.is_object()) gpu = or_dash(text_of(first, "Name"));
        else if (first.is_string()) gpu = or_dash(first.get<std::string>());
        else gpu = first.dump();
    }
    auto disks = info.find("Disks");
    const std::string storage = disks == info.end() ? "-" : storage_text(*disks);

    return {
        {label("Système d'exploitation", "Operating system"), system, 0xE782, "#22d3ee"},
        {label("Processeur", "Processor"), or_dash(text_of(info, "Cpu")), 0xE950, "#3b82f6"},
        {label("Carte mère", "Motherboard"), board, 0xE964, "#22c55e"},
        {label("Mémoire RAM", "Memory"), ram_detail(live.ram_text, "-"), 0xE8B9, "#22c55e"},
        {label("Carte graphique", "Graphics card"), gpu, 0xE7F4, "#8b5cf6"},
        {label("Stockage principal", "Main storage"), storage, 0xEDA2, "#f59e0b"},
        {label("Adresse IP", "IP address"), location_text(live.geo_text, live.public_ip, lang), 0xE946, "#22d3ee"},
    };
}

std::size_t quick_value_limit(double width) {
    // Width 400 gives floor(324 / 5.7) = 56. Width 200 gives 21, which is raised to 42. The floor
    // of 42 also keeps limit - 3 in cut_quick_value from underflowing.
    const double fitted = std::floor((width - 76) / 5.7);
    return static_cast<std::size_t>(std::max(42.0, fitted));
}

std::string cut_quick_value(std::string_view value, double width) {
    const std::size_t limit = quick_value_limit(width);
    if (utf8_length(value) <= limit) return std::string(value);
    // At width 400, a 60-code-point value becomes its first 53 code points plus "...", 56 in all.
    // The cut counts code points, so no UTF-8 sequence is split.
    return utf8_prefix(value, limit - 3) + "...";
}

// The value takes the canvas height minus 28 and six gaps of 6, spread over seven rows. Height 320
// gives 256 / 7 ≈ 36.6.
double quick_row_height(double height) { return std::clamp((height - 28 - 6 * 6) / 7, 34.0, 39.0); }

std::vector<processes::ListedProcess> top_processes(const std::vector<processes::ListedProcess>& rows) {
    std::vector<processes::ListedProcess> sorted = rows;
    // The stable sort keeps the input order among processes with equal memory. The input is copied
    // and left unsorted.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.ram_bytes.value_or(0) > b.ram_bytes.value_or(0);
    });
    if (sorted.size() > 5) sorted.resize(5);
    return sorted;
}

std::string cut_process_name(std::string_view name, double width) {
    const double room = std::max(90.0, width - 118);
    // Width 300 gives room 182 and a limit of 26. Width 150 uses the minimum room of 90, giving a
    // limit of 12. The limit is at least 10, so limit - 1 cannot underflow, and the cut name,
    // ellipsis included, is exactly limit code points.
    const std::size_t limit = static_cast<std::size_t>(std::max(10.0, std::floor(room / 7)));
    if (utf8_length(name) <= limit) return std::string(name);
    return utf8_prefix(name, limit - 1) + "\u2026";
}

// Height 150 gives 102 / 5 = 20.4.
double top_row_step(double height) { return std::clamp((height - 48) / 5, 19.0, 23.0); }

std::vector<CometSegment> comet_segments(double left, double right, double phase) {
    std::vector<CometSegment> out;
    const double span = right - left;
    if (span <= 0) return out;
    const double tail = 0.4 * span;
    // The head moves from left - tail at phase 0 to left + span = right as the phase approaches 1.
    // The lit stretch is always [head - tail, head], so near phase 0 it lies entirely left of the
    // track and nothing is drawn.
    const double head = left - tail + phase * 1.4 * span;
    const double piece = tail / 16;
    for (int i = 0; i < 16; ++i) {
        double x1 = head - tail + i * piece;
        double x2 = x1 + piece;
        x1 = std::max(x1, left);
        x2 = std::min(x2, right);
        if (x2 - x1 <= 0) continue;
        // Mix grows towards the head, and the piece ending at the head has mix 1. Example: track
        // 0..100 at phase 0.5 puts the head at 30 with pieces of 2.5. Pieces 0 to 3 fall at or
        // before 0 and are skipped, and piece 4 covers 0..2.5 with mix 5/16.
        out.push_back({x1, x2, (i + 1) / 16.0});
    }
    return out;
}

double comet_phase(double seconds) {
    const double m = std::fmod(seconds, 1.8);
    // fmod keeps the sign of a negative time, so adding 1.8 maps the result back into [0, 1). For
    // example, 4.0 seconds gives 0.4 / 1.8 ≈ 0.222.
    return (m < 0 ? m + 1.8 : m) / 1.8;
}

}  // namespace velmora::dashboard
