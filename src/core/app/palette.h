#pragma once

#include <map>
#include <string>
#include <string_view>

namespace velmora {

using ColorMap = std::map<std::string, std::string, std::less<>>;

const ColorMap& DARK_COLORS();
const ColorMap& LIGHT_COLORS();
// "dark" and "light" to their palettes.
const std::map<std::string, const ColorMap*, std::less<>>& THEME_COLORS();
// Fixed resource colours, the same in both themes.
const ColorMap& METRIC_COLORS();

// The one live palette. Holders keep a reference; a theme switch refills it in place.
class Colors {
public:
    Colors() { apply("dark"); }
    // Empties the map and refills it from the theme's palette (dark for any unknown name).
    void apply(std::string_view theme);
    // The colour of `key`, or "#000000" for a key the palettes do not have.
    const std::string& operator[](std::string_view key) const;
    const ColorMap& map() const { return colors; }

private:
    ColorMap colors;
};

// "dark" or "light"; anything else gives "dark".
std::string normalize_theme(std::string_view theme);

}  // namespace velmora
