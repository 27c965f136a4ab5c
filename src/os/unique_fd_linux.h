/*
 * Move-only owners that close a descriptor or directory stream when destroyed or replaced. Moving
 * hands the resource over and leaves the source empty, so one owner at a time holds and closes it.
 */
#pragma once

// Owners of Linux descriptors: a file descriptor, a directory stream.
#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace velmora::os {

// Owns one file descriptor; -1 is empty.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The caller must close the returned descriptor; this owner is empty afterwards and closes
    // nothing.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    // The held descriptor is closed before the new one is stored, so passing the descriptor
    // already held would leave a closed number behind.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Owns one directory stream of opendir; null is empty.
class UniqueDir {
public:
    UniqueDir() = default;
    explicit UniqueDir(DIR* dir) : dir_(dir) {}
    UniqueDir(UniqueDir&& other) noexcept : dir_(std::exchange(other.dir_, nullptr)) {}
    UniqueDir& operator=(UniqueDir&& other) noexcept {
        // The source is emptied through std::exchange, as this class has no release.
        if (this != &other) reset(std::exchange(other.dir_, nullptr));
        return *this;
    }
    UniqueDir(const UniqueDir&) = delete;
    UniqueDir& operator=(const UniqueDir&) = delete;
    ~UniqueDir() { reset(); }

    DIR* get() const { return dir_; }
    explicit operator bool() const { return dir_ != nullptr; }
    void reset(DIR* dir = nullptr) {
        if (dir_) ::closedir(dir_);
        dir_ = dir;
    }

private:
    DIR* dir_ = nullptr;
};

}  // namespace velmora::os
