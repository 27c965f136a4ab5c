/*
 * Holds the two fixed theme palettes and the metric colours as function-local maps built on first
 * call, and a Colors object that copies one theme's palette into its own map. THEME_COLORS points
 * at the two palette statics. Colors::apply looks a name up there and falls back to dark, and
 * operator[] then answers from the copied map.
 */
#include "core/app/palette.h"

namespace velmora {

const ColorMap& DARK_COLORS() {
    static const ColorMap colors = {
        {"bg", "#111318"},        {"panel", "#181b22"},         {"card", "#222732"},
        {"card_soft", "#2f3542"}, {"accent", "#3b82f6"},        {"accent_hover", "#2563eb"},
        {"good", "#22c55e"},      {"warn", "#f59e0b"},          {"danger", "#ef4444"},
        {"text", "#f9fafb"},      {"muted", "#a8b0bd"},         {"line", "#454c59"},
        {"input", "#161a22"},     {"subtext", "#d8dee8"},       {"nav_text", "#d1d5db"},
        {"selected_text", "#ffffff"}, {"soft_outline", "#303744"},
    };
    return colors;
}

const ColorMap& LIGHT_COLORS() {
    static const ColorMap colors = {
        {"bg", "#edf1f7"},        {"panel", "#f6f8fb"},         {"card", "#ffffff"},
        {"card_soft", "#e9eef6"}, {"accent", "#2563eb"},        {"accent_hover", "#1d4ed8"},
        {"good", "#16a34a"},      {"warn", "#d97706"},          {"danger", "#dc2626"},
        {"text", "#111827"},      {"muted", "#5f6b7a"},         {"line", "#c8d0dc"},
        {"input", "#f1f5f9"},     {"subtext", "#334155"},       {"nav_text", "#334155"},
        {"selected_text", "#ffffff"}, {"soft_outline", "#cbd5e1"},
    };
    return colors;
}

const std::map<std::string, const ColorMap*, std::less<>>& THEME_COLORS() {
    static const std::map<std::string, const ColorMap*, std::less<>> themes = {
        {"dark", &DARK_COLORS()}, {"light", &LIGHT_COLORS()}};
    return themes;
}

const ColorMap& METRIC_COLORS() {
    static const ColorMap colors = {
        {"cpu", "#3b82f6"}, {"ram", "#22c55e"}, {"gpu", "#a78bfa"}, {"disk", "#f59e0b"}, {"network", "#22d3ee"}};
    return colors;
}

// Exact, case-sensitive match: "Light" or " light" gives "dark".
std::string normalize_theme(std::string_view theme) { return theme == "light" ? "light" : "dark"; }

void Colors::apply(std::string_view theme) {
    const auto& themes = THEME_COLORS();
    // The transparent comparator finds the string_view key without building a std::string.
    auto found = themes.find(theme);
    const ColorMap& source = found == themes.end() ? DARK_COLORS() : *found->second;
    // Refilling the same map object lets holders of a reference to this Colors see the new theme.
    colors.clear();
    colors.insert(source.begin(), source.end());
}

const std::string& Colors::operator[](std::string_view key) const {
    // Static, so the returned reference outlives the call for unknown keys.
    static const std::string black = "#000000";
    auto found = colors.find(key);
    return found == colors.end() ? black : found->second;
}

}  // namespace velmora
