#pragma once

// Walks of folder trees that end in a move or a deletion. Such a walk must never
// leave the tree through a link: every entry is put to the link test before it
// is entered, copied or deleted, and a linked entry stops the work.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmora {

// True when the entry itself (not followed) is a link of any kind or cannot be
// examined. The platform's test is os::linked (os/linked.h).
using LinkTest = std::function<bool(const std::filesystem::path&)>;

// Whether `inner` is `outer` or lies inside it, compared component by component
// without regard to (ASCII) case, as Windows compares names. Both should be
// absolute and normal; a trailing separator of `outer` counts for nothing.
bool path_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// Renames one folder; the error code says why it could not.
using RenameFolder = std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>;

// std::filesystem::rename with its error code.
std::error_code rename_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// A linked entry met by a walk that copies, moves or deletes.
struct LinkedEntryError : std::runtime_error {
    explicit LinkedEntryError(const std::filesystem::path& entry);
    std::filesystem::path entry;
};

// Whether `root` or anything below it is linked, walked top-down without
// following links. A subfolder that cannot be listed is passed over.
bool tree_holds_link(const std::filesystem::path& root, const LinkTest& linked);

// Copies the folder tree `from` to `to` (which must not exist yet). Throws
// LinkedEntryError at a linked entry and std::filesystem::filesystem_error when
// something cannot be listed, created or copied; special files (devices, pipes)
// count as failures too.
void copy_tree_unlinked(const std::filesystem::path& from, const std::filesystem::path& to, const LinkTest& linked);

// Deletes the folder tree, contents before their folder. Throws like
// copy_tree_unlinked; a linked entry is never deleted nor entered.
void remove_tree_unlinked(const std::filesystem::path& root, const LinkTest& linked);

// move_folder across volumes: the copy is whole, but the original could not be
// deleted entirely (what is left of it stays where it was).
struct OriginalLeftError : std::runtime_error {
    OriginalLeftError(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& why);
    std::filesystem::path original, copy;
};

// Moves a folder by renaming it; when the target is on another volume, copies
// the tree and then deletes the original, both through the walks above. A
// failed copy removes its partial result and leaves the original untouched.
void move_folder(const std::filesystem::path& from, const std::filesystem::path& to, const LinkTest& linked,
                 const RenameFolder& rename = rename_folder);

}  // namespace velmora
