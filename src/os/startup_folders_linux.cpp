// The XDG autostart folders (freedesktop.org Desktop Application Autostart): the
// user's $XDG_CONFIG_HOME/autostart (default ~/.config), then autostart in each
// folder of $XDG_CONFIG_DIRS (default /etc/xdg). Only *.desktop files start, so a
// "name.desktop.disabled" file is switched off by the same rename as on Windows.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "os/startup_folders_factory.h"

namespace velmora::os {

namespace {

namespace fs = std::filesystem;

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string rename_failure(const fs::path& from, const fs::path& to, int error) {
    return tools::rename_failure_text(from, to, std::string(std::strerror(error)) + ".");
}

class XdgAutostartFolders : public tools::StartupFolders {
public:
    explicit XdgAutostartFolders(const Environment& environment) : env(environment) {}

    std::vector<tools::StartupFolder> folders() const override {
        std::vector<tools::StartupFolder> places;
        fs::path config_home;
        if (auto value = env.get("XDG_CONFIG_HOME"); value && !value->empty() && path_from_utf8(*value).is_absolute())
            config_home = path_from_utf8(*value);
        else
            config_home = env.home() / ".config";
        places.push_back({tools::SCOPE_USER, true, config_home / "autostart"});

        std::string dirs = env.get("XDG_CONFIG_DIRS").value_or("");
        if (dirs.empty()) dirs = "/etc/xdg";
        std::set<fs::path> seen{places.front().path.lexically_normal()};
        std::size_t start = 0;
        while (start <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const fs::path dir = path_from_utf8(dirs.substr(start, end - start));
            start = end + 1;
            // Relative entries are invalid and ignored.
            if (!dir.is_absolute()) continue;
            const fs::path autostart = dir / "autostart";
            if (!seen.insert(autostart.lexically_normal()).second) continue;
            places.push_back({tools::SCOPE_ALL_USERS, false, autostart});
        }
        return places;
    }

    std::vector<std::string> files(const fs::path& folder) const override {
        std::vector<std::string> names = tools::regular_file_names(folder, [](const std::string& name) {
            return ends_with(name, ".desktop") || ends_with(name, ".desktop.disabled");
        });
        // The directory's own order is a hash order here; a sorted list reads better.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<std::string> rename(const fs::path& from, const fs::path& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return std::nullopt;
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return rename_failure(from, to, error);
        // A file system without RENAME_NOREPLACE: a new link refuses an existing target too.
        if (::link(from.c_str(), to.c_str()) != 0) return rename_failure(from, to, errno);
        if (::unlink(from.c_str()) != 0) {
            const int unlink_error = errno;
            ::unlink(to.c_str());
            return rename_failure(from, to, unlink_error);
        }
        return std::nullopt;
    }

private:
    const Environment& env;
};

}  // namespace

std::unique_ptr<tools::StartupFolders> make_startup_folders(const Environment& environment) {
    return std::make_unique<XdgAutostartFolders>(environment);
}

}  // namespace velmora::os
