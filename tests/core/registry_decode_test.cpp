/*
 * Tests decode_registry_value on raw registry bytes. Types 1 and 2 decode UTF-16LE into UTF-8
 * text, 7 into a list of texts, and 4 and 11 into little-endian numbers. Other types keep their
 * bytes along with their type number. units builds the input from code units.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/registry/registry.h"

using namespace velmora;

namespace {

// UTF-16LE bytes of the given code units.
std::vector<std::uint8_t> units(std::initializer_list<std::uint16_t> list) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t unit : list) {
        // Low byte first, which makes the input little-endian.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

RegistryValue decode(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
    return decode_registry_value(type, bytes.data(), bytes.size());
}

}  // namespace

// Text stops at the first null or at the end of the data. A lone surrogate of either kind becomes
// the same three-byte sequence. Types 1 and 2 must give the same text and differ only in type.
TEST(RegistryDecode, Texts) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    std::vector<Case> cases = {
        {"with its null", units({'a', 0xE9, 0}), "a\xC3\xA9"},
        {"without its null", units({'a', 'b'}), "ab"},
        {"cut at the first null", units({'a', 0, 'b', 0}), "a"},
        {"a surrogate pair", units({0xD83D, 0xDE00, 0}), "\xF0\x9F\x98\x80"},
        {"a lone high surrogate", units({'x', 0xD83D, 'y'}), "x\xEF\xBF\xBDy"},
        {"a lone low surrogate at the end", units({'x', 0xDE00}), "x\xEF\xBF\xBD"},
        {"empty", {}, ""},
    };
    // The odd byte is added after construction because units only makes whole code units. The
    // decoder must drop it.
    Case odd{"an odd last byte", units({'o', 'k'}), "ok"};
    odd.bytes.push_back(0x41);
    cases.push_back(odd);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RegistryValue sz = decode(1, c.bytes);
        EXPECT_EQ(sz.type, RegistryType::string);
        EXPECT_EQ(sz.text, c.text);
        const RegistryValue expand = decode(2, c.bytes);
        EXPECT_EQ(expand.type, RegistryType::expand_string);
        EXPECT_EQ(expand.text, c.text);
    }
}

// A list ends at its first empty text or at the end of the data. Numbers take up to 4 or 8 bytes,
// low first: two short bytes 01 02 give 0x0201, extra bytes are ignored, and no bytes give 0. Type
// 5 keeps its number and its bytes unchanged.
TEST(RegistryDecode, ListsNumbersAndRawData) {
    EXPECT_EQ(decode(7, units({'a', 0, 'b', 'c', 0, 0})).strings, (std::vector<std::string>{"a", "bc"}));
    // A list that lacks its closing empty text, or stops at an inner empty one.
    EXPECT_EQ(decode(7, units({'a', 0, 'b'})).strings, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(decode(7, units({'a', 0, 0, 'b', 0, 0})).strings, (std::vector<std::string>{"a"}));

    EXPECT_EQ(decode(4, {0x78, 0x56, 0x34, 0x12}).number, 0x12345678u);
    EXPECT_EQ(decode(4, {0x01, 0x02}).number, 0x0201u);      // short data
    EXPECT_EQ(decode(4, {0x01, 0, 0, 0, 0xFF}).number, 1u);  // extra bytes ignored
    EXPECT_EQ(decode(11, {1, 0, 0, 0, 2, 0, 0, 0}).number, 0x0000000200000001ull);
    EXPECT_EQ(decode(4, {}).number, 0u);

    const RegistryValue big_endian = decode(5, {0x12, 0x34, 0x56, 0x78});
    EXPECT_EQ(static_cast<std::uint32_t>(big_endian.type), 5u);
    EXPECT_EQ(big_endian.bytes, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(decode(3, {0, 1}).bytes, (std::vector<std::uint8_t>{0, 1}));
}
