/*
 * Checks the version helpers. normalize_version turns loose version text into a Version made of
 * numeric pieces. compare_versions orders two Versions, and best_version picks the raw text whose
 * version is highest. Each table row runs under SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include "core/diagnostic/versions.h"

using namespace velmora;

// Dots and commas both split pieces, and only a piece's digits count. A name with a year, a
// bitness and a major number therefore collapses into one first piece: 2012, 86 and 11 join as
// 20128611. Leading zeros vanish, and digits beyond the uint64 range saturate at UINT64_MAX.
TEST(NormalizeVersion, Cases) {
    const struct {
        const char* text;
        std::optional<Version> expected;
    } cases[] = {
        {"v14.38.33130.00", Version{14, 38, 33130, 0}},
        {"1,2,3", Version{1, 2, 3}},
        {"1,2.3", Version{1, 2, 3}},
        {"14.0.33130a", Version{14, 0, 33130}},
        {"10..0.x.40219", Version{10, 0, 40219}},  // pieces without digits are dropped
        {"Microsoft Visual C++ 2012 (x86) - 11.0.61030", Version{20128611, 0, 61030}},
        {"007", Version{7}},
        {"99999999999999999999999.1", Version{UINT64_MAX, 1}},
        {"no digits", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(normalize_version(c.text), c.expected);
    }
}

TEST(CompareVersions, ShorterCountsAsZeroExtended) {
    const struct {
        Version left, right;
        int expected;
    } cases[] = {
        {{10, 0, 40219}, {10, 0, 40219, 0}, 0},
        {{10, 0, 40219}, {10, 0, 40219, 325}, -1},
        {{9, 0, 30729, 4148}, {9, 0, 30729, 5677}, -1},
        {{8, 0, 61001}, {8, 0, 61000}, 1},
        {{12}, {11, 99}, 1},
        {{}, {0, 0}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_versions(c.left, c.right), c.expected);
        // Swapping the arguments must negate the result, so each row also checks that the ordering
        // is antisymmetric.
        EXPECT_EQ(compare_versions(c.right, c.left), -c.expected);
    }
}

// Texts that do not normalize are skipped. Among equal highest versions the earliest raw string is
// returned unchanged, prefix and extra zeros included.
TEST(BestVersion, KeepsTheRawTextOfTheFirstHighest) {
    const struct {
        std::vector<std::string> values;
        std::optional<std::string> expected;
    } cases[] = {
        {{"10.0.40219", "10.0.40219.0"}, "10.0.40219"},
        {{"10.0.40219.0", "10.0.40219"}, "10.0.40219.0"},
        {{"v14.38.33130.00", "14.38.33130.0"}, "v14.38.33130.00"},
        {{"9.0.30729.4148", "9.0.30729.6161", "9.0.30729.5677"}, "9.0.30729.6161"},
        {{"none", "1.0", "garbage"}, "1.0"},
        {{"", "no digits"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(best_version(c.values), c.expected);
    }
}
