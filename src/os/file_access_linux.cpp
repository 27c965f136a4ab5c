// The cleanup's file calls on Linux. A folder is opened with O_NOFOLLOW and its
// entries examined with fstatat relative to it, as du does, so that a walk
// costs one call per entry and never follows a link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/file_access_factory.h"
#include "os/linked.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

using tools::EntryInfo;
using tools::EntryKind;
using tools::FileId;
using tools::FolderEntry;

Error errno_error(int error) {
    return Error{error == ENOENT ? ErrorKind::not_found : ErrorKind::os_error, std::strerror(error)};
}

// `folder_device`: the device of the folder holding the entry, when known; a
// folder on another device is a mount point.
EntryInfo entry_info(const struct stat& st, const dev_t* folder_device) {
    EntryInfo info;
    if (S_ISLNK(st.st_mode)) {
        info.kind = EntryKind::linked;
    } else if (S_ISDIR(st.st_mode)) {
        info.kind = folder_device && *folder_device != st.st_dev ? EntryKind::linked : EntryKind::folder;
    } else if (S_ISREG(st.st_mode)) {
        info.kind = EntryKind::file;
    }
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    info.owner = static_cast<std::uint32_t>(st.st_uid);
    info.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return info;
}

bool all_digits(const char* text) {
    if (!*text) return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

class LinuxFileAccess : public tools::FileAccess {
public:
    tools::CleanupPlatform platform() const override { return tools::CleanupPlatform::unix_like; }

    bool linked(const std::filesystem::path& path) const override { return os::linked(path); }

    bool root_linked(const std::filesystem::path& path_in) const override {
        std::filesystem::path path = path_in;
        // With a trailing slash lstat would follow a link to a folder.
        while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
        struct stat st {};
        return path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
    }

    Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder) const override {
        // O_NOFOLLOW: a folder swapped for a link after its test is refused (ELOOP).
        UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) return errno_error(errno);
        struct stat self {};
        if (::fstat(fd.get(), &self) != 0) return errno_error(errno);
        const int dir_fd = fd.get();
        UniqueDir dir(::fdopendir(dir_fd));
        if (!dir) return errno_error(errno);
        (void)fd.release();  // the stream owns it now
        std::vector<FolderEntry> entries;
        errno = 0;
        while (const dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat st {};
            FolderEntry out;
            out.name = name;
            // An entry gone since the listing, or that cannot be examined, is neither file nor folder.
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) out.info = entry_info(st, &self.st_dev);
            entries.push_back(std::move(out));
            errno = 0;
        }
        if (errno != 0) return errno_error(errno);
        return entries;
    }

    Result<EntryInfo> stat(const std::filesystem::path& path) const override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return errno_error(errno);
        return entry_info(st, nullptr);
    }

    Result<void> remove_file(const std::filesystem::path& path) override {
        struct stat st {};
        // unlink never follows a link; a folder is refused by it too (EISDIR).
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return errno_error(EISDIR);
        if (::unlink(path.c_str()) != 0) return errno_error(errno);
        return {};
    }

    // Every file that a process shows in /proc/<pid>/fd; processes that cannot
    // be examined (another user's, or ended meanwhile) are passed over.
    Result<std::set<FileId>> held_open() const override {
        UniqueDir proc(::opendir("/proc"));
        if (!proc) return errno_error(errno);
        std::set<FileId> held;
        while (const dirent* process = ::readdir(proc.get())) {
            if (!all_digits(process->d_name)) continue;
            const std::string fds = std::string("/proc/") + process->d_name + "/fd";
            UniqueFd fds_fd(::open(fds.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!fds_fd) continue;
            const int dir_fd = fds_fd.get();
            UniqueDir listing(::fdopendir(dir_fd));
            if (!listing) continue;
            (void)fds_fd.release();
            while (const dirent* fd = ::readdir(listing.get())) {
                if (!all_digits(fd->d_name)) continue;
                struct stat st {};
                // Followed on purpose: the link names the open file.
                if (::fstatat(dir_fd, fd->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
                    held.insert({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
            }
        }
        return held;
    }

    std::optional<std::uint32_t> user_id() const override { return static_cast<std::uint32_t>(::geteuid()); }
};

}  // namespace

std::unique_ptr<tools::FileAccess> make_file_access() {
    return std::make_unique<LinuxFileAccess>();
}

}  // namespace velmora::os
