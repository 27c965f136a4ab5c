#include <gtest/gtest.h>
#include <windows.h>

#include "os/win/unique_handle.h"

using namespace velmora::os::win;

namespace {

// A resource whose release, like many a Win32 close, leaves its own last error.
struct NoisyTraits {
    using handle_type = int;
    static inline int closed = 0;
    static handle_type empty() { return 0; }
    static bool valid(handle_type h) { return h != 0; }
    static void close(handle_type) {
        ++closed;
        ::SetLastError(ERROR_INVALID_HANDLE);
    }
};
using Noisy = UniqueHandle<NoisyTraits>;

}  // namespace

TEST(UniqueHandle, ClosingKeepsTheLastErrorOfTheFailedCall) {
    NoisyTraits::closed = 0;
    {
        Noisy handle(7);
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        handle.reset();
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(NoisyTraits::closed, 1);

        handle.reset(8);
        ::SetLastError(ERROR_ACCESS_DENIED);
    }  // the destructor closes too
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(NoisyTraits::closed, 2);

    // A real kernel handle: the error of the call before the close survives it.
    Handle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    event.reset();
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(UniqueHandle, ReleaseAndMoveHandOverWithoutClosing) {
    NoisyTraits::closed = 0;
    Noisy first(5);
    Noisy second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(second.get(), 5);
    const int owned = second.release();
    EXPECT_EQ(owned, 5);
    EXPECT_FALSE(second);
    EXPECT_EQ(NoisyTraits::closed, 0);

    Noisy third(6);
    third = Noisy(9);  // the old value is closed, the new one kept
    EXPECT_EQ(third.get(), 9);
    EXPECT_EQ(NoisyTraits::closed, 1);
}

TEST(UniqueHandle, EmptyValuesAreNeverClosed) {
    // Both failure values of the kernel APIs, and the predefined registry roots.
    EXPECT_FALSE(KernelHandleTraits::valid(nullptr));
    EXPECT_FALSE(KernelHandleTraits::valid(INVALID_HANDLE_VALUE));
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS})
        EXPECT_FALSE(RegistryKeyTraits::valid(root));
}
