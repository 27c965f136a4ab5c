/*
 * Converts paths to and from UTF-8, picks the per-user data folder and the Desktop folder, and
 * reads one entry of an XDG user-dirs file. app_data_dir and the default Environment::desktop take
 * variables and folders only from the Environment they are given.
 */
#include "core/app/platform.h"

#include <filesystem>

#include "core/app/constants.h"
#include "core/app/text_util.h"

namespace velmora {

std::filesystem::path path_from_utf8(const std::string& text) {
    // Building from char8_t reads the bytes as UTF-8 on every platform, rather than in the native
    // narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::filesystem::path app_data_dir(const Environment& env) {
    std::filesystem::path base;
    // An empty LOCALAPPDATA counts as unset.
    if (auto local = env.get("LOCALAPPDATA"); local && !local->empty()) {
        base = path_from_utf8(*local);
    } else {
        base = env.data_home_fallback();
    }
    return base / APP_DATA_VENDOR / APP_DATA_PRODUCT;
}

std::filesystem::path desktop_fallback(const std::filesystem::path& home) {
    // With the error_code overload, a folder that cannot be checked counts as absent instead of
    // throwing.
    std::error_code ec;
    const std::filesystem::path desktop = home / "Desktop";
    if (std::filesystem::is_directory(desktop, ec)) return desktop;
    return home;
}

std::filesystem::path Environment::desktop() const {
    return desktop_fallback(home());
}

std::optional<std::filesystem::path> xdg_user_dir(std::string_view text, std::string_view key,
                                                  const std::filesystem::path& home) {
    std::optional<std::string> value;
    bool usable = false;
    for_each_line(text, [&](std::string_view raw_line) {
        const std::string line = trimmed(raw_line);
        if (line.empty() || line[0] == '#') return true;
        const auto equals = line.find('=');
        if (equals == std::string::npos || trimmed(std::string_view(line).substr(0, equals)) != key) return true;
        // The first line of the key decides: a double-quoted value, a backslash
        // escaping the next character.
        const std::string quoted = trimmed(std::string_view(line).substr(equals + 1));
        // The key has been found from here on: an unquoted or unterminated value leaves usable
        // false and gives none.
        value.emplace();
        if (quoted.size() < 2 || quoted.front() != '"') return false;
        for (std::size_t i = 1; i < quoted.size(); ++i) {
            // A backslash as the last character has nothing to escape and is kept; `\"` adds a
            // quote to the value.
            if (quoted[i] == '\\' && i + 1 < quoted.size()) {
                *value += quoted[++i];
            } else if (quoted[i] == '"') {
                usable = true;
                break;
            } else {
                *value += quoted[i];
            }
        }
        return false;
    });
    if (!value || !usable || value->empty()) return std::nullopt;
    // Example: "$HOME/Desktop" gives home/Desktop; "$HOME" and "$HOME//" give home itself.
    if (value->rfind("$HOME", 0) == 0) {
        std::string rest = value->substr(5);
        if (!rest.empty() && rest[0] != '/') return std::nullopt;  // "$HOMEX" is not the home folder
        while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
        return rest.empty() ? home : home / path_from_utf8(rest);
    }
    // Anything else must be absolute, so "Desktop" alone gives none.
    if ((*value)[0] != '/') return std::nullopt;
    return path_from_utf8(*value);
}

}  // namespace velmora
