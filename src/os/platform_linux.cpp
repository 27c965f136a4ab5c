#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/app/placement.h"
#include "os/factory.h"

namespace velmora::os {

namespace {

class LinuxEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    std::filesystem::path home() const override {
        if (const char* h = std::getenv("HOME"); h && *h) return h;
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
        return "/tmp";
    }
    // XDG base directories: $XDG_DATA_HOME, else ~/.local/share.
    std::filesystem::path data_home_fallback() const override {
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && x[0] == '/') return x;
        return home() / ".local" / "share";
    }
};

// DPI and taskbar identity are Windows matters; the work area comes from the
// toolkit's screen geometry on this platform.
class LinuxDesktopPlatform : public DesktopPlatform {
public:
    void make_dpi_aware() override {}
    void set_app_user_model_id(const std::string&) override {}
    std::optional<WorkArea> work_area() override { return std::nullopt; }
    bool is_admin() override { return ::geteuid() == 0; }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<LinuxEnvironment>(); }
std::unique_ptr<DesktopPlatform> make_desktop_platform() { return std::make_unique<LinuxDesktopPlatform>(); }

}  // namespace velmora::os
