#pragma once

#include <optional>
#include <string>

#include "core/app/path_fwd.h"

namespace velmora {

struct WorkArea;  // core/app/placement.h

// Paths from and to UTF-8 text on every platform.
std::filesystem::path path_from_utf8(const std::string& text);
std::string path_to_utf8(const std::filesystem::path& path);

// Environment variables and the user's folders.
class Environment {
public:
    virtual ~Environment() = default;
    virtual std::optional<std::string> get(const std::string& name) const = 0;
    // The user's home folder.
    virtual std::filesystem::path home() const = 0;
    // Where per-user data goes when LOCALAPPDATA is not set: the home folder on
    // Windows, the XDG data home elsewhere.
    virtual std::filesystem::path data_home_fallback() const = 0;
};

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
