/*
 * Supplies the Linux side of the platform factory. The environment is read through getenv and
 * environ, the home, data and Desktop folders follow the XDG conventions, and the architecture
 * comes from uname. The desktop platform's Windows-only calls do nothing. make_environment and
 * make_desktop_platform each return a new object without fields of its own.
 */
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "core/app/config.h"
#include "core/app/placement.h"
#include "os/factory.h"

extern char** environ;

namespace velmora::os {

namespace {

class LinuxEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    }
    std::vector<std::string> names() const override {
        std::vector<std::string> out;
        // Each entry is "name=value" and the text before the first '='; an entry without '=' is
        // kept whole, since find then gives npos.
        for (char** entry = environ; entry && *entry; ++entry) {
            const std::string_view text(*entry);
            out.emplace_back(text.substr(0, text.find('=')));
        }
        return out;
    }
    std::filesystem::path home() const override {
        // An unset or empty HOME falls back to the password entry of the real user id, and only
        // then to /tmp.
        if (const char* h = std::getenv("HOME"); h && *h) return h;
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
        return "/tmp";
    }
    // XDG base directories: $XDG_DATA_HOME, else ~/.local/share.
    std::filesystem::path data_home_fallback() const override {
        // An empty or relative XDG_DATA_HOME is ignored.
        if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && x[0] == '/') return x;
        return home() / ".local" / "share";
    }
    // The Desktop of xdg-user-dirs: XDG_DESKTOP_DIR in $XDG_CONFIG_HOME/user-dirs.dirs
    // (~/.config by default), which names a translated or moved folder.
    std::filesystem::path desktop() const override {
        const std::filesystem::path user_home = home();
        std::filesystem::path config = user_home / ".config";
        if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && x[0] == '/') config = x;
        // XDG_DESKTOP_DIR is used only when the file can be read, holds that entry and names an
        // existing folder. Otherwise desktop_fallback decides from the home folder.
        if (const auto text = read_file(config / "user-dirs.dirs")) {
            std::error_code ec;
            if (auto named = xdg_user_dir(*text, "XDG_DESKTOP_DIR", user_home);
                named && std::filesystem::is_directory(*named, ec))
                return *named;
        }
        return desktop_fallback(user_home);
    }
    // The machine field of uname(2): x86_64, aarch64...
    std::string architecture() const override {
        utsname names{};
        // An empty string when uname fails.
        if (::uname(&names) != 0) return {};
        return names.machine;
    }
};

// DPI and taskbar identity are Windows matters; the work area comes from the
// toolkit's screen geometry on this platform.
class LinuxDesktopPlatform : public DesktopPlatform {
public:
    void make_dpi_aware() override {}
    void set_app_user_model_id(const std::string&) override {}
    std::optional<WorkArea> work_area() override { return std::nullopt; }
    // Admin here means an effective user id of root.
    bool is_admin() override { return ::geteuid() == 0; }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<LinuxEnvironment>(); }
std::unique_ptr<DesktopPlatform> make_desktop_platform() { return std::make_unique<LinuxDesktopPlatform>(); }

}  // namespace velmora::os
