/*
 * Copies, deletes and moves folder trees without passing through links: each walk puts every entry
 * to the caller's link test before touching it. move_folder tries a plain rename and, only across
 * volumes, copies with copy_tree_unlinked and then deletes the original with remove_tree_unlinked.
 * tree_holds_link asks the same question without changing anything, and path_within compares paths
 * by component.
 */
#include "core/app/file_tree.h"

#include <vector>

#include "core/app/platform.h"
#include "core/app/text_util.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// The entries of one folder, listed before any of them is touched so that
// deleting while iterating never skips or repeats an entry.
std::vector<fs::path> list_folder(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

void refuse_linked(const fs::path& entry, const LinkTest& linked) {
    if (linked(entry)) throw LinkedEntryError(entry);
}

}  // namespace

LinkedEntryError::LinkedEntryError(const fs::path& linked_entry)
    : std::runtime_error("Élément lié refusé : " + path_to_utf8(linked_entry)), entry(linked_entry) {}

OriginalLeftError::OriginalLeftError(const fs::path& from, const fs::path& to, const std::string& why)
    : std::runtime_error(why), original(from), copy(to) {}

bool path_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o) {
        if (o->empty()) continue;
        if (i == inner.end() || lower_ascii(path_to_utf8(*i)) != lower_ascii(path_to_utf8(*o))) return false;
        ++i;
    }
    return true;
}

std::error_code rename_folder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

bool tree_holds_link(const fs::path& root, const LinkTest& linked) {
    if (linked(root)) return true;
    std::error_code ec;
    // A root that is no folder (a file, or missing) holds nothing below it; a folder that cannot
    // be listed is passed over.
    if (fs::symlink_status(root, ec).type() != fs::file_type::directory) return false;
    fs::directory_iterator it(root, ec);
    if (ec) return false;
    // Subfolders wait until every entry of this level is tested, so a link here is found before
    // any descent; an entry whose type cannot be read is not entered.
    std::vector<fs::path> folders;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        if (linked(entry)) return true;
        std::error_code type_ec;
        if (it->symlink_status(type_ec).type() == fs::file_type::directory) folders.push_back(entry);
    }
    for (const fs::path& folder : folders) {
        if (tree_holds_link(folder, linked)) return true;
    }
    return false;
}

void copy_tree_unlinked(const fs::path& from, const fs::path& to, const LinkTest& linked) {
    refuse_linked(from, linked);
    // create_directory returns false for an existing target, which is refused so a copy never
    // merges into another tree.
    if (!fs::create_directory(to))
        throw fs::filesystem_error("target exists", to, std::make_error_code(std::errc::file_exists));
    for (const fs::path& entry : list_folder(from)) {
        refuse_linked(entry, linked);
        // The entry's own type is used, so nothing is followed; copy_options::none makes copy_file
        // fail rather than overwrite.
        const fs::file_status status = fs::symlink_status(entry);
        const fs::path target = to / entry.filename();
        if (status.type() == fs::file_type::directory) {
            copy_tree_unlinked(entry, target, linked);
        } else if (status.type() == fs::file_type::regular) {
            fs::copy_file(entry, target, fs::copy_options::none);
        } else {
            throw fs::filesystem_error("not a file or folder", entry,
                                       std::make_error_code(std::errc::operation_not_supported));
        }
    }
}

void remove_tree_unlinked(const fs::path& root, const LinkTest& linked) {
    refuse_linked(root, linked);
    // Only a real folder is entered; anything else is removed directly, and fs::remove throws when
    // it fails.
    if (fs::symlink_status(root).type() == fs::file_type::directory) {
        for (const fs::path& entry : list_folder(root)) remove_tree_unlinked(entry, linked);
    }
    fs::remove(root);
}

void move_folder(const fs::path& from, const fs::path& to, const LinkTest& linked, const RenameFolder& rename) {
    const std::error_code ec = rename(from, to);
    if (!ec) return;
    // A rename cannot cross volumes: POSIX says EXDEV; on Windows the drive
    // letters differ (MoveFileEx gives no dedicated code for folders).
    const bool other_volume = ec == std::errc::cross_device_link || from.root_name() != to.root_name();
    // On the same volume a failed rename is a real failure, and nothing is copied.
    if (!other_volume) throw fs::filesystem_error("cannot move", from, to, ec);
    try {
        copy_tree_unlinked(from, to, linked);
    } catch (...) {
        // The original is whole: the partial copy goes (it holds nothing linked,
        // the copy refused such entries), the failure passes on.
        std::error_code ignored;
        if (fs::exists(to, ignored)) {
            // Errors of this clean-up are swallowed so that the copy's own failure is what the
            // rethrow passes on.
            try {
                remove_tree_unlinked(to, linked);
            } catch (...) {
            }
        }
        throw;
    }
    try {
        // The original is deleted only once the copy is whole; a failure here becomes
        // OriginalLeftError naming both trees.
        remove_tree_unlinked(from, linked);
    } catch (const std::exception& e) {
        throw OriginalLeftError(from, to, e.what());
    }
}

}  // namespace velmora
