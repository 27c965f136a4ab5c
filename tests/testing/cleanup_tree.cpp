/*
 * Implements the test file facade and tree builder: StdFileAccess answers the cleanup code's
 * queries from the real disk, while its public fields inject refusals, failures, owners and open
 * handles. CleanupTree makes the files and folders it inspects inside its own TempDir. stat and
 * held_open both take file ids from id_of, so a path put in `held` matches the id stat reports for
 * that file.
 */
#include "testing/cleanup_tree.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>

namespace velmora::testing {

namespace fs = std::filesystem;

tools::CleanupPlatform host_cleanup_platform() {
#ifdef _WIN32
    return tools::CleanupPlatform::windows;
#else
    return tools::CleanupPlatform::unix_like;
#endif
}

namespace {

// Counts from the file clock's own epoch, the same base set_mtime uses, so a value written there
// reads back unchanged up to the clock's tick.
std::int64_t file_time_ns(fs::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

}  // namespace

// The first part is fixed at 1 and the second hashes the normalized generic path, so "a/./b" and
// "a/b" get the same id.
tools::FileId StdFileAccess::id_of(const fs::path& path) {
    return {1, static_cast<std::uint64_t>(std::hash<std::string>{}(path.lexically_normal().generic_string()))};
}

bool StdFileAccess::linked(const fs::path& path) const {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // A status error or a missing path also counts as linked, so list refuses anything it cannot
    // inspect.
    return ec || status.type() == fs::file_type::not_found || status.type() == fs::file_type::symlink;
}

Result<std::vector<tools::FolderEntry>> StdFileAccess::list(const fs::path& folder) const {
    // The injected refusal is checked before the disk, so it applies even to folders that exist.
    if (unlistable.count(folder)) return Error{ErrorKind::os_error, "listing refused"};
    if (linked(folder)) return Error{ErrorKind::os_error, "folder is a link"};
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return Error{ErrorKind::os_error, ec.message()};
    std::vector<tools::FolderEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return Error{ErrorKind::os_error, ec.message()};
        tools::FolderEntry entry;
        entry.name = it->path().filename();
        // An entry whose stat fails keeps a default-constructed info instead of failing the whole
        // listing.
        if (Result<tools::EntryInfo> info = stat(it->path())) entry.info = *info;
        entries.push_back(std::move(entry));
    }
    // directory_iterator order is unspecified; sorting by name gives the same order on every run.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

Result<tools::EntryInfo> StdFileAccess::stat(const fs::path& path) const {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return ErrorKind::not_found;
    tools::EntryInfo info;
    switch (status.type()) {
        case fs::file_type::regular:
            info.kind = tools::EntryKind::file;
            break;
        case fs::file_type::directory:
            info.kind = tools::EntryKind::folder;
            break;
        case fs::file_type::symlink:
            info.kind = tools::EntryKind::linked;
            break;
        default:
            info.kind = tools::EntryKind::other;
            break;
    }
    // Only regular files get size, time, id and owner; folders, links and other entries report
    // their kind alone.
    if (info.kind == tools::EntryKind::file) {
        info.size = fs::file_size(path, ec);
        info.mtime_ns = file_time_ns(fs::last_write_time(path, ec));
        info.id = id_of(path);
        // Owners match by exact path; a path with no entry takes default_owner, which may itself
        // be empty.
        if (auto owner = owners.find(path); owner != owners.end())
            info.owner = owner->second;
        else
            info.owner = default_owner;
    }
    return info;
}

Result<void> StdFileAccess::remove_file(const fs::path& path) {
    // An injected failure returns before touching the disk, so the file stays and is not added to
    // removed.
    if (auto failing = failing_removals.find(path); failing != failing_removals.end())
        return Error{ErrorKind::os_error, failing->second};
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::directory) return Error{ErrorKind::os_error, "folder"};
    // fs::remove returns false with no error code when nothing exists at the path, hence
    // "missing".
    if (!fs::remove(path, ec)) return Error{ErrorKind::os_error, ec ? ec.message() : "missing"};
    removed.push_back(path);
    return {};
}

Result<std::set<tools::FileId>> StdFileAccess::held_open() const {
    if (held_unreadable) return Error{ErrorKind::os_error, "unreadable"};
    std::set<tools::FileId> ids;
    for (const fs::path& path : held) ids.insert(id_of(path));
    return ids;
}

fs::path CleanupTree::file(const std::string& relative, std::size_t size) {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    // trunc makes an existing file end up as exactly `size` bytes of 'x'.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << std::string(size, 'x');
    return path;
}

fs::path CleanupTree::folder(const std::string& relative) {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path);
    return path;
}

bool CleanupTree::link_folder(const std::string& relative, const fs::path& target) {
    const fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    std::error_code ec;
    fs::create_directory_symlink(target, path, ec);
    return !ec;
}

void CleanupTree::set_mtime(const fs::path& file, std::int64_t ns) {
    // Example: ns = 2000000000 sets the time 2 s after the file clock's epoch; parts finer than
    // the clock's tick are cut off.
    fs::last_write_time(
        file,
        fs::file_time_type(std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::nanoseconds(ns))));
}

}  // namespace velmora::testing
