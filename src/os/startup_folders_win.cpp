// The Start Menu Startup folders: the user's under APPDATA (editable) and the
// machine's under PROGRAMDATA (all users). Renames go through MoveFileExW without
// MOVEFILE_REPLACE_EXISTING, which refuses an existing target.
#include <windows.h>

#include <system_error>

#include "core/app/text_util.h"
#include "os/startup_folders_factory.h"
#include "os/win/text.h"

namespace velmora::os {

namespace {

namespace fs = std::filesystem;

fs::path startup_under(const std::string& base) {
    return path_from_utf8(base) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
}

class WinStartupFolders : public tools::StartupFolders {
public:
    explicit WinStartupFolders(const Environment& environment) : env(environment) {}

    std::vector<tools::StartupFolder> folders() const override {
        std::vector<tools::StartupFolder> places;
        if (auto appdata = env.get("APPDATA"); appdata && !appdata->empty())
            places.push_back({tools::SCOPE_USER, true, startup_under(*appdata)});
        if (auto programdata = env.get("PROGRAMDATA"); programdata && !programdata->empty())
            places.push_back({tools::SCOPE_ALL_USERS, false, startup_under(*programdata)});
        return places;
    }

    std::vector<std::string> files(const fs::path& folder) const override {
        // desktop.ini holds the folder's own display settings, which Explorer keeps there.
        return tools::regular_file_names(folder,
                                         [](const std::string& name) { return lower_ascii(name) != "desktop.ini"; });
    }

    std::optional<std::string> rename(const fs::path& from, const fs::path& to) override {
        if (::MoveFileExW(from.c_str(), to.c_str(), 0)) return std::nullopt;
        const DWORD code = ::GetLastError();
        return tools::rename_failure_text(from, to, win::error_text(code));
    }

private:
    const Environment& env;
};

}  // namespace

std::unique_ptr<tools::StartupFolders> make_startup_folders(const Environment& environment) {
    return std::make_unique<WinStartupFolders>(environment);
}

}  // namespace velmora::os
