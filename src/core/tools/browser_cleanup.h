#pragma once

// Browser and temporary-file cleanup. The rule is: analyse first, then delete
// only files that the analysis listed and the user chose, never through a link,
// junction, mount point or other reparse point, and never a file that changed
// since it was listed. Only files are deleted; folders stay. Passwords,
// bookmarks and Firefox history (which shares its database with the bookmarks)
// are never targets.
//
// Every file access goes through the small FileAccess facade so that the walk
// never relies on a library's idea of links (not every one knows junctions).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/cancel.h"
#include "core/app/result.h"

namespace velmora {
class Environment;
}
namespace velmora::processes {
class ProcessTable;
}

namespace velmora::tools {

// Which rules apply: the browsers' folders, their process names, and how paths
// compare (without case on Windows, exactly elsewhere).
enum class CleanupPlatform { windows, unix_like };

// What an entry is, examined without following it. `linked` covers symbolic
// links, junctions, mount points, cloud placeholders and every other reparse
// point: such an entry is never entered, listed, nor deleted.
enum class EntryKind { file, folder, linked, other };

// A file's identity where the system has one (device and inode), to match the
// files that processes hold open; zero elsewhere.
struct FileId {
    std::uint64_t device = 0, inode = 0;
    auto operator<=>(const FileId&) const = default;
};

struct EntryInfo {
    EntryKind kind = EntryKind::other;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;           // since 1970
    std::optional<std::uint32_t> owner;  // the owner's user id, where entries carry one
    FileId id;
};

struct FolderEntry {
    std::filesystem::path name;
    EntryInfo info;
};

// The file-system calls of the cleanup, on the entry itself, never followed.
class FileAccess {
public:
    virtual ~FileAccess() = default;
    virtual CleanupPlatform platform() const = 0;
    // The shared link test: the entry is a link or reparse point of any kind (a
    // mount point on Linux), or cannot be examined.
    virtual bool linked(const std::filesystem::path& path) const = 0;
    // The same test for the folder a walk starts from (a browser root, the
    // temporary folder), which may itself be a mount point on Linux (a tmpfs
    // /tmp): only a link or an entry that cannot be examined counts there.
    virtual bool root_linked(const std::filesystem::path& path) const { return linked(path); }
    // The entries of one folder, each examined relative to the open folder and
    // without following it. A folder that is itself a link is refused.
    virtual Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder) const = 0;
    virtual Result<EntryInfo> stat(const std::filesystem::path& path) const = 0;
    // Deletes one file, never a folder; an error carries the system's message.
    virtual Result<void> remove_file(const std::filesystem::path& path) = 0;
    // The files that running processes hold open, where the system would delete
    // them silently (Linux); none where it refuses by itself (Windows).
    virtual Result<std::set<FileId>> held_open() const { return std::set<FileId>{}; }
    // The user's id, to keep only their own temporary files; none where
    // entries carry no owner.
    virtual std::optional<std::uint32_t> user_id() const { return std::nullopt; }
};

// Browser name -> process names (lower case) that mean it is running.
using ProcessNames = std::vector<std::pair<std::string, std::vector<std::string>>>;
const ProcessNames& PROCESSES(CleanupPlatform platform);

inline constexpr const char* TEMP_BROWSER = "Windows";
inline constexpr const char* TEMP_PROFILE = "Session utilisateur";
inline constexpr const char* TEMP_CATEGORY = "Temporaires > 7 jours";
inline constexpr std::int64_t TEMP_MIN_AGE_NS = 604800LL * 1000000000LL;  // 7 days
inline constexpr std::size_t ERRORS_MAX_CHARS = 250;

inline constexpr const char* CLEANUP_TITLE = "Velmora — Nettoyage détaillé";
inline constexpr const char* CLEANUP_HEADING = "Nettoyage détaillé";
inline constexpr const char* CLEANUP_SUBTITLE =
    "Analyse avant suppression · Sélectionnez uniquement les catégories à effacer.";
inline constexpr const char* CLEANUP_NOTICE =
    "Cookies : déconnexion des sites. Sessions : perte des onglets à restaurer.\n"
    "Mots de passe et favoris exclus. Historique Firefox exclu car il partage la base des favoris. "
    "Temporaires : plus de 7 jours uniquement.";
inline constexpr const char* STATUS_FIRST = "Aucune suppression automatique. Cliquez sur Analyser.";
inline constexpr const char* STATUS_SCANNING = "Analyse en cours…";
inline constexpr const char* STATUS_CLEANING = "Nettoyage en cours…";
inline constexpr const char* CONFIRM_TITLE = "Confirmer la suppression";
inline constexpr const char* CONFIRM_QUESTION = "Fermez les navigateurs. Supprimer ces éléments ?";
inline constexpr const char* BROWSER_OPEN = " ouvert : aucun nettoyage.";
inline constexpr const char* PROCESSES_UNREADABLE = "Processus en cours illisibles : aucun nettoyage des navigateurs.";
inline constexpr const char* OPEN_FILES_UNREADABLE =
    "Fichiers ouverts illisibles : aucun nettoyage de cette catégorie.";
// Linux deletes a file that a process holds open without a word; the cleanup
// refuses it as Windows would.
inline constexpr const char* HELD_OPEN_MESSAGE = "Le fichier est utilisé par un autre processus.";

// A browser's folder of profiles. On Linux the Chromium family keeps each
// profile's caches apart, in `cache_root`/<profile>.
struct BrowserRoot {
    std::string browser;
    std::filesystem::path root;
    std::optional<std::filesystem::path> cache_root;
};

// What the dialog analyses: the browsers in table order, and the temporary folder.
struct CleanupRoots {
    std::vector<BrowserRoot> browsers;
    std::optional<std::filesystem::path> temp;
};

// A file as the analysis found it.
struct FoundFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::optional<std::uint32_t> owner;
    FileId id;
};

// One browser, profile and category holding at least one file.
struct AnalysisRow {
    std::string browser, profile, category;
    std::filesystem::path root;
    std::vector<FoundFile> files;
    std::uint64_t total_size() const;
};

// The paths of one category of one profile, all confined to `root`.
struct Target {
    std::string browser, profile, category;
    std::filesystem::path root;
    std::vector<std::filesystem::path> paths;
};

struct CleanResult {
    std::size_t removed = 0, skipped = 0;
    std::vector<std::string> errors;
};

// Whether `path` is `root` or lies below it, compared component by component on
// the text (nothing is resolved): without case on Windows, exactly elsewhere.
// A path or root holding a "." or ".." component is never inside.
bool inside(const std::filesystem::path& path, const std::filesystem::path& root, CleanupPlatform platform);

// Called with each file found; returning false stops the walk.
using FileVisitor = std::function<bool(const FoundFile&)>;
// What a folder that cannot be listed does to a walk: end it with the error, or
// be passed over.
enum class OnError { stop, pass_over };

// The regular files below `path`, confined to `root`: nothing when `path` is
// not inside `root` or when `path` or one of its parents up to `root` is
// linked; `path` itself when it is a file; else the files below it, in listing
// order, each folder tested with `linked` before it is listed. The walk ends at
// a cancel (with no error).
Result<void> files_under(const FileAccess& files, const std::filesystem::path& path, const std::filesystem::path& root,
                         const FileVisitor& visit, OnError on_error = OnError::stop, const CancelToken& cancel = {});

// The profiles of one browser (in name order) and their targets by category.
std::vector<Target> targets(const FileAccess& files, const BrowserRoot& browser);

// One row per browser, profile and category that holds at least one file. A
// linked browser root is skipped; a listing error ends the collection of that
// target path, keeping what was found before it.
std::vector<AnalysisRow> analyze(const FileAccess& files, const std::vector<BrowserRoot>& roots,
                                 const CancelToken& cancel = {});

// analyze, then the temporary folder's row: only when the folder's own name is
// "temp" or "tmp" (any case) and it is not linked, its files modified more than
// 7 days before `now_ns` and, where files have owners, the user's own.
// Folders that cannot be listed are passed over.
std::vector<AnalysisRow> analyze_with_temp(const FileAccess& files, const CleanupRoots& roots, std::int64_t now_ns,
                                           const CancelToken& cancel = {});

// The names (lower case) of the running processes and their executables' file
// names; an error when the list cannot be read.
Result<std::set<std::string>> running_process_names(processes::ProcessTable& table);

struct CleanOptions {
    CleanOptions(FileAccess& files, processes::ProcessTable* process_table = nullptr)
        : files(files), process_table(process_table) {}

    FileAccess& files;
    // Null: the list cannot be read, and every browser row is refused.
    processes::ProcessTable* process_table = nullptr;
    // Null: PROCESSES(files.platform()).
    const ProcessNames* processes = nullptr;
    // Set between two files: the rest is left in place and counted as skipped.
    CancelToken cancel;
    // Called after each file with the number handled so far.
    std::function<void(std::size_t)> progress;
};

// Deletes the rows' files. Before each browser row the process list is read
// again: a running browser (or a list that cannot be read) keeps every file of
// the row. Each file is deleted only while files_under(file, root) still gives
// exactly that file with its recorded size and time, and no process holds it
// open; otherwise it is skipped. Errors name the file and the system's message.
CleanResult clean(const CleanOptions& options, const std::vector<AnalysisRow>& rows);

// The status lines and texts of the dialog.
std::string scan_status(std::size_t rows);
// "<n> fichiers supprimés ; <m> ignorés. Relancez une analyse." then the
// distinct errors in order of first appearance, joined by one blank and cut to
// 250 characters.
std::string clean_status(const CleanResult& result);
std::string failure_status(std::string_view error);
// Bytes as mebibytes with two decimals: "1.50 Mo".
std::string size_text(std::uint64_t bytes);
// One "browser / profile / category" line per row, a blank line, the question.
std::string confirmation_text(const std::vector<AnalysisRow>& rows);

// The browsers' folders that exist, in table order: on Windows below
// LOCALAPPDATA and APPDATA; elsewhere below $XDG_CONFIG_HOME (~/.config) and
// ~/.mozilla, with the caches below $XDG_CACHE_HOME (~/.cache).
std::vector<BrowserRoot> _browser_profiles(const Environment& env, const FileAccess& files);
// The user's temporary folder: TMP, TEMP, then USERPROFILE on Windows; TMPDIR,
// else /tmp, elsewhere.
std::optional<std::filesystem::path> temp_folder(const Environment& env, CleanupPlatform platform);
// Both of the above.
CleanupRoots cleanup_roots(const Environment& env, const FileAccess& files);

}  // namespace velmora::tools
