/*
 * Turns free-form version text into a list of integer parts, compares two such lists, and picks
 * the highest among several texts. best_version drives the other two. It normalises each text and
 * skips those without digits. It replaces the current best only when the new version compares
 * strictly greater, so among equal versions the first text is kept.
 */
#include "core/diagnostic/versions.h"

#include <algorithm>
#include <limits>

namespace velmora {

std::optional<Version> normalize_version(std::string_view value) {
    Version version;
    std::size_t start = 0;
    // The bound is inclusive so a piece after a final separator is still read. For example, "1."
    // gives the piece "1" and then an empty piece, which is dropped.
    while (start <= value.size()) {
        std::size_t end = value.find_first_of(".,", start);
        if (end == std::string_view::npos) end = value.size();
        bool has_digit = false;
        std::uint64_t number = 0;
        for (char c : value.substr(start, end - start)) {
            if (c < '0' || c > '9') continue;
            has_digit = true;
            const auto digit = static_cast<std::uint64_t>(c - '0');
            constexpr auto top = std::numeric_limits<std::uint64_t>::max();
            // This checks for overflow before multiplying, so an over-long part sticks at the
            // 64-bit maximum instead of wrapping.
            number = number > (top - digit) / 10 ? top : number * 10 + digit;
        }
        if (has_digit) version.push_back(number);
        // When no separator was found, end is the size, so start goes past it and the loop stops.
        start = end + 1;
    }
    if (version.empty()) return std::nullopt;
    return version;
}

int compare_versions(const Version& left, const Version& right) {
    const std::size_t length = std::max(left.size(), right.size());
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint64_t a = i < left.size() ? left[i] : 0;
        const std::uint64_t b = i < right.size() ? right[i] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

std::optional<std::string> best_version(const std::vector<std::string>& values) {
    std::optional<std::string> best_text;
    Version best;
    for (const std::string& value : values) {
        auto version = normalize_version(value);
        if (!version) continue;
        if (!best_text || compare_versions(*version, best) > 0) {
            best_text = value;
            best = std::move(*version);
        }
    }
    return best_text;
}

}  // namespace velmora
