#pragma once

// The one grow-and-retry loop of the Win32 calls that fill a caller's buffer
// and, when it is too small, answer so with the size they need (ERROR_MORE_DATA,
// ERROR_INSUFFICIENT_BUFFER, PDH_MORE_DATA...). Included by *_win.cpp files only.
#include <windows.h>

#include <algorithm>
#include <cstddef>

namespace velmora::os::win {

// At most this many calls, and never a buffer beyond BUFFER_LIMIT_BYTES: an
// answer that keeps growing, or a size that makes no sense, ends with the
// call's own "too small" status instead of a loop without end or memory
// exhausted. Registry values, socket tables and counter arrays stay far below.
inline constexpr int BUFFER_ATTEMPTS = 8;
inline constexpr std::size_t BUFFER_LIMIT_BYTES = std::size_t{64} << 20;

// Calls `call(data, &size)`: the buffer (null while it is empty, as some APIs
// want for their first, sizing call) and its size in elements in, the size
// the answer needs or took out. While the call returns `more_data`, the buffer
// grows to that size plus `slack`, and at least to twice its size (the answer
// may grow again before the next call, and some APIs report no size at all),
// and the call is made again. Returns the last status; `size` holds what the
// last call reported.
template <typename Buffer, typename Status, typename Call>
Status call_with_growing_buffer(Buffer& buffer, DWORD& size, Status more_data, Call call, std::size_t slack = 0) {
    using Element = typename Buffer::value_type;
    for (int attempt = 1;; ++attempt) {
        size = static_cast<DWORD>(buffer.size());
        const Status status = call(buffer.empty() ? nullptr : buffer.data(), &size);
        if (status != more_data || attempt == BUFFER_ATTEMPTS) return status;
        const std::size_t wanted = std::max<std::size_t>(std::size_t{size} + slack, buffer.size() * 2);
        if (wanted > BUFFER_LIMIT_BYTES / sizeof(Element)) return status;
        buffer.resize(wanted);
    }
}

}  // namespace velmora::os::win
