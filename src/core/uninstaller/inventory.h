#pragma once

// The inventory of Windows programs: the uninstall entries of both hives in both
// registry views, and the removable Store packages through PowerShell.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/uninstaller/program_icons.h"
#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
class Launcher;
class Registry;
}  // namespace velmora

namespace velmora::uninstaller {

// The Store query's time-out, in seconds.
inline constexpr double STORE_TIMEOUT_S = 45;
inline constexpr const char* STORE_UNAVAILABLE = "Inventaire Store indisponible : ";

// Every listed uninstall entry: current user then local machine, 64-bit view
// then 32-bit view; entries without a name, system components and updates
// (ParentKeyName) skipped; a (name, command, location) met before skipped.
// Unreadable keys and values are passed over. No icons.
std::vector<ProgramRecord> classic_programs(Registry& registry, const CancelToken& cancel = {});

// The records of the Store query's output: an array, one object, or nothing.
// Throws std::runtime_error with the parser's message for anything that is not JSON.
std::vector<ProgramRecord> parse_store_packages(std::string_view json);

// Runs the Store query. Throws std::runtime_error: STORE_UNAVAILABLE and the
// error output's last 300 characters for a failed run; the platform's message
// for a time-out or output that is not JSON.
std::vector<ProgramRecord> store_packages(Launcher& launcher, const CancelToken& cancel);

// By name compared case-folded (casefold); equal names keep their order.
void sort_inventory(std::vector<ProgramRecord>& records);

// The inventory source of Windows: the registry walk and the Store query, with icons.
class WindowsPrograms : public ProgramSource {
public:
    struct Parts {
        Registry& registry;
        Launcher& launcher;
        const Environment& environment;
        // Each may be null (no icons of that kind).
        const ImageCodec* codec = nullptr;
        const NativeIconSource* native_icons = nullptr;
        const AppxManifestReader* manifests = nullptr;
        // Where bare uninstaller names (MsiExec.exe) are found.
        std::filesystem::path system_dir;
    };
    explicit WindowsPrograms(Parts parts) : parts(std::move(parts)) {}

    std::vector<ProgramRecord> inventory(const CancelToken& cancel) override;
    bool manages_programs() const override { return true; }
    int uninstall(const ProgramRecord& app, const CancelToken& cancel) override;

private:
    Parts parts;
};

}  // namespace velmora::uninstaller
