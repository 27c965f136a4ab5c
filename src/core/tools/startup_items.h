#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/registry.h"

// What starts at logon: the registry Run keys and the Startup folders, and the
// switch that turns the current user's entries off and on again. A disabled Run
// value moves to the program's own key (DISABLED_STARTUP_KEY), which keeps its
// command; a disabled file gets the suffix ".disabled", which the system ignores.
namespace velmora::tools {

inline constexpr const char* RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* SCOPE_USER = "Utilisateur";
inline constexpr const char* SCOPE_ALL_USERS = "Tous les utilisateurs";
inline constexpr std::string_view DISABLED_SUFFIX = ".disabled";

inline constexpr const char* STARTUP_TITLE = "Applications au démarrage";
inline constexpr const char* STARTUP_ADMIN_MESSAGE = "Cette entrée système nécessite les droits administrateur.";

// One folder whose files start at logon.
struct StartupFolder {
    std::string scope;  // SCOPE_USER or SCOPE_ALL_USERS
    bool editable = false;
    std::filesystem::path path;
};

// The Startup folders of this platform: on Windows the user's and the all-users
// Start Menu Startup folders, on Linux the XDG autostart folders.
class StartupFolders {
public:
    virtual ~StartupFolders() = default;
    // The folders read, in order: the user's first, then the all-users ones.
    virtual std::vector<StartupFolder> folders() const = 0;
    // The names of the startup files of `folder`, in listing order: regular files
    // only, without what the platform itself never starts (desktop.ini, files that
    // are not desktop entries). A missing or unreadable folder gives none.
    virtual std::vector<std::string> files(const std::filesystem::path& folder) const = 0;
    // Renames a file; an existing target is never replaced (that is an error).
    // Returns the system's message on failure.
    virtual std::optional<std::string> rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The names of the regular files of `folder` that `keep` accepts, in listing order
// (subfolders are not files); none when the folder is missing or unreadable. What
// the Startup folder facades list from.
std::vector<std::string> regular_file_names(const std::filesystem::path& folder,
                                            const std::function<bool(const std::string& name)>& keep);
// The message of a refused rename, with the system's reason.
std::string rename_failure_text(const std::filesystem::path& from, const std::filesystem::path& to,
                                const std::string& reason);

// One entry of the list.
struct StartupItem {
    std::string scope;
    std::string name;     // registry value name, or file name without its last extension
    std::string command;  // the command line, or the file's full path
    std::string source;   // "registry", "folder" or "disabled_registry"
    bool editable = false;
    bool enabled = true;
    // Registry items: the value type written back (REG_SZ or REG_EXPAND_SZ), so
    // that "%ProgramFiles%\..." stays expanded at logon after a round trip.
    RegistryType type = RegistryType::string;
    // A stored value that is not {"command": text}: `command` shows its raw text
    // and the entry cannot be switched.
    bool unreadable = false;
};

// Every entry, in this order: the user's Run key, the all-users Run key (64-bit,
// then 32-bit view), the Startup folders, the disabled store. Within a key in
// value-enumeration order, within a folder in listing order. What cannot be read
// is simply absent.
std::vector<StartupItem> _startup_items(Registry& registry, const StartupFolders& folders);

// The stored form of a disabled Run value: {"command": text} and, for a
// REG_EXPAND_SZ value, "type": 2; non-ASCII characters are written as they are.
std::string startup_store_json(std::string_view command, RegistryType type);
struct StoredStartup {
    std::string command;
    RegistryType type = RegistryType::string;
    bool operator==(const StoredStartup&) const = default;
};
// Reads the stored form back; nothing for anything else.
std::optional<StoredStartup> parse_startup_store(std::string_view data);

struct StartupSwitchResult {
    enum class Kind { done, admin_required, failed };
    Kind kind = Kind::done;
    std::string error;  // failed: the message for the error box
};

// Turns one entry on (`enabled`) or off. Registry entries: writes the target
// first, then removes the source only when it still holds what was just written,
// so that a newer registration or a kept command of the same name survives.
// Files: renames them, never over an existing file.
StartupSwitchResult set_startup_enabled(Registry& registry, StartupFolders& folders, const StartupItem& item,
                                        bool enabled);

// What stays the same when an entry is switched: its scope and name for registry
// entries (which move between Run and the store), its path without the disabled
// suffix for files (which are renamed).
std::string startup_identity(const StartupItem& item);

// The status line under the list.
std::string startup_status_text(std::size_t count);

}  // namespace velmora::tools
