#pragma once

// One installed program of the uninstaller's inventory, and the platform side
// that lists and removes them.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/cancel.h"

namespace velmora::uninstaller {

// The uninstall entries' key, relative to a hive.
inline constexpr const char* UNINSTALL = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Scope and hive labels, and the two kinds.
inline constexpr const char* SCOPE_USER = "Utilisateur";
inline constexpr const char* SCOPE_MACHINE = "Machine";
inline constexpr const char* SCOPE_STORE = "Microsoft Store";
inline constexpr const char* KIND_DESKTOP = "desktop";
inline constexpr const char* KIND_APPX = "appx";

// The answer of every change on a platform that only lists its programs.
inline constexpr const char* WINDOWS_ONLY = "Disponible uniquement sous Windows.";

// A classic program (kind "desktop", read from an uninstall entry or, on Linux,
// a desktop entry) or a Store package (kind "appx"). Texts are UTF-8; a value
// the entry does not have is empty.
struct ProgramRecord {
    std::string name;
    std::string version;
    std::string publisher;
    std::string scope;
    std::string command;
    std::string location;
    std::string kind;
    // desktop: the DisplayIcon value.
    std::string icon;
    // desktop: the entry's subkey name under UNINSTALL, its hive label (same as
    // scope) and the view flag it was read under (0x100 or 0x200).
    std::string key;
    std::string hive;
    std::uint32_t view = 0;
    // appx: the full package name.
    std::string package;
    // PNG bytes of an icon of at most 24 x 24 pixels, when one was found.
    std::optional<std::vector<std::uint8_t>> icon_png;

    bool is_appx() const { return kind == KIND_APPX; }
    bool is_desktop() const { return kind == KIND_DESKTOP; }
};

// A platform's installed programs.
class ProgramSource {
public:
    virtual ~ProgramSource() = default;
    // The inventory, sorted by name. Blocking; throws std::runtime_error (with
    // the text shown to the user) when it cannot be made whole. A raised cancel
    // flag ends the work early with LaunchCancelled or an empty result.
    virtual std::vector<ProgramRecord> inventory(const CancelToken& cancel) = 0;
    // False where programs are only listed: uninstalling, removing an entry and
    // the system's settings page answer WINDOWS_ONLY there.
    virtual bool manages_programs() const = 0;
    // Runs the official uninstaller and waits for its end; the success code
    // (0, 3010 or 1641). Throws CommandError for a command that cannot be used
    // and std::runtime_error for a failure, with the text for the user.
    virtual int uninstall(const ProgramRecord& app, const CancelToken& cancel) = 0;
};

// The command of an uninstall entry cannot be used (the text says why).
struct CommandError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

}  // namespace velmora::uninstaller
