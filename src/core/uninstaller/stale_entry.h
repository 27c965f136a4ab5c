#pragma once

// Removing a current-user uninstall entry whose uninstaller and folder are both
// gone, after saving it to a backup file that is read back first.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/registry.h"
#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
}

namespace velmora::uninstaller {

inline constexpr const char* STALE_USER_ONLY =
    "Seules les entrées utilisateur classiques sont traitées ici. Les entrées machine restent accessibles via "
    "Windows.";
inline constexpr const char* STALE_NOT_SHOWN = "Entrée non démontrée invalide : aucune modification.";
inline constexpr const char* STALE_HAS_SUBKEYS = "Cette entrée a des sous-clés : retrait automatique refusé.";
inline constexpr const char* STALE_CHANGED = "L’entrée a changé depuis l’inventaire : aucune modification.";
inline constexpr const char* STALE_GONE = "Cette entrée n’existe plus dans le registre.";
inline constexpr const char* STALE_BACKUP_MISMATCH =
    "La sauvegarde relue ne correspond pas à l’entrée : aucune modification.";

// What the file system says about a path.
enum class PathState {
    present,
    // The system's own "not found" (the volume itself is there).
    missing,
    // Anything else: access denied, an absent drive, a network path, an error.
    unknown,
};
using PathProbe = std::function<PathState(const std::string& path)>;

// The probe of this machine: missing only for a not-found answer on a volume
// whose root is there; network and device paths are never examined.
PathState probe_path(const std::string& path);

// Why the entry cannot be removed as invalid, or none when it qualifies: a
// current-user classic entry whose command splits, whose program is an absolute
// path that is missing and whose install folder is set, absolute and missing.
std::optional<std::string> stale_entry_refusal(const ProgramRecord& app, const Environment& env,
                                               const PathProbe& probe);

// The backup of one entry: its path under the current-user hive, its view flag
// and its values.
struct EntryBackup {
    std::string key;
    std::uint32_t view = 0;
    std::vector<NamedRegistryValue> values;
};

// {"key": ..., "view": 256, "values": [[name, data, type], ...]}: texts as text,
// numbers as numbers, lists of texts as arrays of texts, every other type as an
// array of bytes 0-255. Indent 2, UTF-8.
std::string entry_backup_text(const EntryBackup& backup);
// The reverse; none for a text that is not such a backup.
std::optional<EntryBackup> parse_entry_backup(std::string_view text);

// Opens the entry (current user, the record's view), refuses when it has
// subkeys or no longer matches the record (name, command, location), writes
// backups_dir/<now_ns>.json atomically, reads it back and compares, then deletes
// the key in that view. Returns the backup file. Throws std::runtime_error with
// the text for the user; nothing is deleted before the backup was checked.
// `uninstall_root` is the entries' parent key (tests use a throwaway one).
std::filesystem::path remove_stale_entry(Registry& registry, const ProgramRecord& app,
                                         const std::filesystem::path& backups_dir, std::uint64_t now_ns,
                                         std::string_view uninstall_root = UNINSTALL);

}  // namespace velmora::uninstaller
