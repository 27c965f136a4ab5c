#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A version number: its parts in order, each a non-negative integer.
using Version = std::vector<std::uint64_t>;

// Commas count as points; each point-separated piece keeps only its decimal
// digits ("v14" is 14, "33130a" is 33130) and a piece without digits is dropped.
// Empty text, or text without any digit, gives nothing. A part too large for
// 64 bits is held at the largest value.
std::optional<Version> normalize_version(std::string_view value);

// -1, 0 or 1; the shorter version counts as extended with zeros (1.2 == 1.2.0).
int compare_versions(const Version& left, const Version& right);

// The raw text of the highest version among `values`, skipping texts that do not
// normalise; among equal versions the first one wins. Nothing when none normalises.
std::optional<std::string> best_version(const std::vector<std::string>& values);

}  // namespace velmora
