#pragma once
// What the fuzz targets share: the input as text, split into a selector byte
// and the rest, and a check that stops the run with a message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace velmora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The first byte picks what is parsed; the rest is the input.
struct Selected {
    unsigned choice = 0;
    std::string_view text;
};
inline Selected select(const std::uint8_t* data, std::size_t size, unsigned choices) {
    if (size == 0) return {};
    return {static_cast<unsigned>(data[0]) % choices, as_text(data + 1, size - 1)};
}

// A property that must hold whatever the input: a failure is a crash libFuzzer keeps.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

}  // namespace velmora::fuzz
