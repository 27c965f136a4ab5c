#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "os/win/growing_buffer.h"
#include "os/win/text.h"

using namespace velmora::os::win;

namespace {

// An API of the "too small: here is the size" kind over an answer of `needed`
// bytes, which grows by `growth` on every call (rows added meanwhile).
struct FakeTableCall {
    DWORD needed = 0;
    DWORD growth = 0;
    bool reports_size = true;
    int calls = 0;
    bool first_data_null = false;

    DWORD operator()(unsigned char* data, DWORD* size) {
        if (calls++ == 0) first_data_null = data == nullptr;
        const DWORD now = needed;
        needed += growth;
        if (*size < now) {
            if (reports_size) *size = now;
            return ERROR_INSUFFICIENT_BUFFER;
        }
        for (DWORD i = 0; i < now; ++i) data[i] = static_cast<unsigned char>(i);
        *size = now;
        return NO_ERROR;
    }
};

}  // namespace

TEST(GrowingBuffer, SizesThenFillsAndKeepsUpWithAGrowingAnswer) {
    struct Case {
        const char* name;
        FakeTableCall call;
        std::size_t initial;
        std::size_t slack;
        DWORD status;
        int calls;
    } cases[] = {
        {"fits at once", {100, 0, true}, 256, 0, NO_ERROR, 1},
        {"sized by a first call on no buffer", {5000, 0, true}, 0, 0, NO_ERROR, 2},
        {"grows by less than the slack", {5000, 100, true}, 0, 4096, NO_ERROR, 2},
        {"grows by more than the size asked", {5000, 100, true}, 0, 0, NO_ERROR, 3},
        {"no size reported: doubles", {5000, 0, false}, 256, 0, NO_ERROR, 6},
        // Doubling catches up with any steady growth, so only a size beyond the
        // limit or a call that never says its size can exhaust the attempts.
        {"outgrows the size limit: stops", {5000, 1u << 24, true}, 0, 0, ERROR_INSUFFICIENT_BUFFER, 4},
        {"never fits, no size: stops after the last attempt",
         {5000000, 0, false},
         256,
         0,
         ERROR_INSUFFICIENT_BUFFER,
         BUFFER_ATTEMPTS},
        {"absurd size: no allocation", {0xFFFFFFF0u, 0, true}, 0, 0, ERROR_INSUFFICIENT_BUFFER, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> buffer(c.initial);
        DWORD size = 0;
        const DWORD status = call_with_growing_buffer(buffer, size, static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER),
                                                      std::ref(c.call), c.slack);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(c.call.calls, c.calls);
        EXPECT_EQ(c.call.first_data_null, c.initial == 0);
        EXPECT_LE(buffer.size(), BUFFER_LIMIT_BYTES);
        if (status == NO_ERROR) {
            ASSERT_GE(buffer.size(), size);
            EXPECT_EQ(buffer[size - 1], static_cast<unsigned char>(size - 1));
        }
    }
}

TEST(GrowingBuffer, FillStringRetriesUntilTheTextFits) {
    // A value that grows once between the sizing call and the next one.
    std::wstring value(300, L'a');
    int calls = 0;
    const auto text = fill_string([&](wchar_t* buffer, unsigned long capacity) -> unsigned long {
        ++calls;
        if (calls == 2) value.append(300, L'b');
        if (value.size() + 1 > capacity) return static_cast<unsigned long>(value.size() + 1);
        value.copy(buffer, value.size());
        buffer[value.size()] = L'\0';
        return static_cast<unsigned long>(value.size());
    });
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, value);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(fill_string([](wchar_t*, unsigned long) -> unsigned long { return 0; }));
    // A text that never fits gives nothing after the bounded retries.
    EXPECT_FALSE(fill_string([](wchar_t*, unsigned long capacity) -> unsigned long { return capacity + 1; }));
}
