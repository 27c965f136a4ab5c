#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/path_fwd.h"

namespace velmora {

struct WorkArea;  // core/app/placement.h

// Paths from and to UTF-8 text on every platform.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// home/Desktop when that folder exists, else home.
std::filesystem::path desktop_fallback(const std::filesystem::path& home);

// Environment variables and the user's folders.
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // The names of every variable set, for lookups that ignore case where the
    // platform's own lookup does not.
    virtual std::vector<std::string> names() const { return {}; }
    // The user's home folder.
    virtual std::filesystem::path home() const = 0;
    // Where per-user data goes when LOCALAPPDATA is not set: the home folder on
    // Windows, the XDG data home elsewhere.
    virtual std::filesystem::path data_home_fallback() const = 0;
    // The user's Desktop folder as the system names it, when it exists; else
    // desktop_fallback(home()).
    virtual std::filesystem::path desktop() const;
    // The processor architecture the system reports ("AMD64", "x86_64"), empty
    // when unknown. Windows names it in PROCESSOR_ARCHITECTURE.
    virtual std::string architecture() const { return get("PROCESSOR_ARCHITECTURE").value_or(""); }
};

// One folder of an XDG user-dirs file (`XDG_DESKTOP_DIR="$HOME/Desktop"` lines):
// "$HOME" at the start stands for `home`, other values must be absolute.
// None when the key is missing or its value unusable.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs_text, std::string_view key,
                                                  const std::filesystem::path& home);

// The data folder: LOCALAPPDATA (else the fallback), then Kestrane, then "Velmora 2026".
std::filesystem::path app_data_dir(const Environment& env);

// Desktop integration calls made once at start and by the shell.
class DesktopPlatform {
public:
    virtual ~DesktopPlatform() = default;
    // Per-monitor DPI awareness, falling back to system awareness; failures ignored.
    virtual void make_dpi_aware() = 0;
    // Taskbar grouping identity; failures ignored.
    virtual void set_app_user_model_id(const std::string& id) = 0;
    // The primary monitor's work area in physical pixels, when the platform
    // reports one itself.
    virtual std::optional<WorkArea> work_area() = 0;
    // Whether the current user is an administrator.
    virtual bool is_admin() = 0;
};

}  // namespace velmora
