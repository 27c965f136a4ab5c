/*
 * Checks the RAII wrappers for Linux directory streams and file descriptors. Each test takes the
 * raw descriptor first, then checks with fcntl whether it is still open after a move, a reset, a
 * release or the end of a scope.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "os/unique_fd_linux.h"

using velmora::os::UniqueDir;
using velmora::os::UniqueFd;

namespace {

// fcntl fails with EBADF only for a closed descriptor, so any other outcome counts as open.
bool open_fd(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

TEST(UniqueDir, ClosesItsStreamOnceAndMovesOwnership) {
    UniqueDir dir(::opendir("/proc/self/fd"));
    ASSERT_TRUE(dir);
    const int fd = ::dirfd(dir.get());
    ASSERT_TRUE(open_fd(fd));

    UniqueDir moved(std::move(dir));
    EXPECT_FALSE(dir);
    EXPECT_TRUE(open_fd(fd)) << "a move closes nothing";
    moved.reset();
    EXPECT_FALSE(moved);
    // reset closes the stream, and with it the descriptor taken from it.
    EXPECT_FALSE(open_fd(fd));

    {
        UniqueDir scoped(::opendir("/"));
        ASSERT_TRUE(scoped);
        const int scoped_fd = ::dirfd(scoped.get());
        UniqueDir other;
        other = std::move(scoped);
        // The stream now belongs to other, so the descriptor stays open until the scope ends.
        EXPECT_TRUE(open_fd(scoped_fd));
    }
    // A failed opendir returns null, which gives an empty wrapper.
    EXPECT_FALSE(UniqueDir(::opendir("/no/such/folder")));
}

TEST(UniqueFd, ReleaseHandsTheDescriptorOver) {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    const int raw = fd.release();
    EXPECT_FALSE(fd);
    EXPECT_TRUE(open_fd(raw)) << "released, not closed";
    UniqueFd again(raw);
    again.reset();
    // The raw descriptor is taken over by again, and its reset closes it.
    EXPECT_FALSE(open_fd(raw));
}
