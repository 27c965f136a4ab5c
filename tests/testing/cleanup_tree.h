#pragma once

// Fixtures of the browser cleanup: a file facade over std::filesystem with
// switches for the faults a test needs (a deletion that fails, a folder that
// cannot be listed, owners, files held open), and a builder of TempDir trees.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/tools/browser_cleanup.h"
#include "testing/fake_environment.h"

namespace velmora::testing {

// The platform this test program runs on.
tools::CleanupPlatform host_cleanup_platform();

// std::filesystem without following links; listings come in name order.
// Modification times count from the file clock's epoch, which is all a test
// comparing them needs.
class StdFileAccess : public tools::FileAccess {
public:
    explicit StdFileAccess(tools::CleanupPlatform rules = host_cleanup_platform()) : rules(rules) {}

    tools::CleanupPlatform rules;
    // remove_file of these paths fails with the given message.
    std::map<std::filesystem::path, std::string> failing_removals;
    // list() of these folders fails.
    std::set<std::filesystem::path> unlistable;
    // Owners by path, and the user; files without an entry have owner `default_owner`.
    std::map<std::filesystem::path, std::uint32_t> owners;
    std::optional<std::uint32_t> default_owner, user;
    // Paths that a process holds open.
    std::set<std::filesystem::path> held;
    bool held_unreadable = false;
    // Every path removed, in order.
    std::vector<std::filesystem::path> removed;

    tools::CleanupPlatform platform() const override { return rules; }
    bool linked(const std::filesystem::path& path) const override;
    Result<std::vector<tools::FolderEntry>> list(const std::filesystem::path& folder) const override;
    Result<tools::EntryInfo> stat(const std::filesystem::path& path) const override;
    Result<void> remove_file(const std::filesystem::path& path) override;
    Result<std::set<tools::FileId>> held_open() const override;
    std::optional<std::uint32_t> user_id() const override { return user; }

    static tools::FileId id_of(const std::filesystem::path& path);
};

// A tree of folders and files in its own TempDir.
class CleanupTree {
public:
    const std::filesystem::path& path() const { return dir.path(); }
    std::filesystem::path operator/(const std::string& relative) const { return dir.path() / relative; }

    // A file of `size` bytes (folders made as needed).
    std::filesystem::path file(const std::string& relative, std::size_t size = 16);
    std::filesystem::path folder(const std::string& relative);
    // A link to a folder at `relative`: a symbolic link here. False (and
    // nothing made) where the file system or the library cannot make one.
    bool link_folder(const std::string& relative, const std::filesystem::path& target);
    // Sets a file's modification time to `ns` of the facade's clock.
    void set_mtime(const std::filesystem::path& file, std::int64_t ns);

private:
    TempDir dir;
};

}  // namespace velmora::testing
