/*
 * Checks the helpers shared by the tool windows: colour lightening, window sizing and centring,
 * button widths and the process runner. The table-driven tests label each row with SCOPED_TRACE.
 * The runner tests use a scripted launcher that records each call, so the options the runner
 * builds can be read back without starting a process.
 */
#include <gtest/gtest.h>

#include "core/app/constants.h"
#include "core/tools/tool_kit.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::tools;

// Each channel gains the amount and stops at ff: with 24, f5 saturates, 9e (158) becomes b6 (182)
// and 0b (11) becomes 23 (35). Output is lower case, and text other than # followed by six hex
// digits comes back unchanged.
TEST(ToolKitLighten, AddsAndCapsEachChannel) {
    struct Case {
        const char* color;
        int amount;
        const char* expected;
    } cases[] = {
        {"#f59e0b", 24, "#ffb623"},
        {"#3B82F6", 18, "#4d94ff"},
        {"#000000", 0, "#000000"},
        {"#fefefe", 48, "#ffffff"},
        {"orange", 24, "orange"},
        {"#12345", 24, "#12345"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(_lighten(c.color, c.amount), c.expected);
    }
    EXPECT_EQ(_lighten("#f59e0b"), "#ffb623") << "24 by default";
}

// Read each expectation as x, y, width, height and the minimum size, which is 760 x 500 unless the
// window itself is smaller. A 920-wide window gets height 568, the width over about 1.618, centred
// at (1920-920)/2 = 500 and (1080-568)/2 = 256. A height is kept within the screen less 110, so
// 900 on a 700-high screen becomes 590 at y 55.
TEST(ToolKitWindow, GoldenHeightFittedAndCentred) {
    struct Case {
        const char* name;
        int width;
        std::optional<int> min_height;
        int screen_w, screen_h;
        WindowGeometry expected;
    } cases[] = {
        {"large screen", 920, {}, 1920, 1080, {500, 256, 920, 568, 760, 500}},
        {"1024 x 700 is large enough", 920, {}, 1024, 700, {52, 66, 920, 568, 760, 500}},
        {"800 x 600 keeps the minimum size", 920, {}, 800, 600, {20, 50, 760, 500, 760, 500}},
        {"minimum height wins over the golden height", 920, 700, 1920, 1080, {500, 190, 920, 700, 760, 500}},
        {"minimum height still fitted to the screen", 920, 900, 1024, 700, {52, 55, 920, 590, 760, 500}},
        {"narrow window keeps its own minimum", 600, {}, 1920, 1080, {660, 355, 600, 370, 600, 370}},
        {"screen smaller than the window", 920, {}, 640, 480, {0, 0, 760, 500, 760, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_window(c.width, c.min_height, c.screen_w, c.screen_h), c.expected);
    }
}

// Content gains 24 pixels each way, so 1200 x 700 gives 1224 x 724 centred at 348, 178, and
// anything larger stops at 1850 x 970.
TEST(ToolKitWindow, GrowsToContentWithinTheScreen) {
    const WindowGeometry large = fit_window(920, {}, 1920, 1080);
    EXPECT_EQ(grow_to_content(large, 300, 200, 1920, 1080), large) << "small content keeps the golden size";
    EXPECT_EQ(grow_to_content(large, 1200, 700, 1920, 1080), (WindowGeometry{348, 178, 1224, 724, 760, 500}));
    EXPECT_EQ(grow_to_content(large, 3000, 2000, 1920, 1080), (WindowGeometry{35, 55, 1850, 970, 760, 500}))
        << "never beyond the screen less 70 x 110";
    const WindowGeometry small = fit_window(920, {}, 800, 600);
    EXPECT_EQ(grow_to_content(small, 3000, 2000, 800, 600), small)
        << "a small screen's margins never shrink the window below its minimum";
}

// The pairs fit about 8.2 pixels per character rounded down (13 gives 106, 20 gives 164), with 92
// as the floor for short labels.
TEST(ToolKitButton, WidthFromCharacters) {
    struct Case {
        double chars;
        int pixels;
    } cases[] = {{13, 106}, {10, 92}, {0, 92}, {18, 147}, {20, 164}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        EXPECT_EQ(button_pixel_width(c.chars), c.pixels);
    }
}

TEST(ToolKitRun, CapturesBothOutputsWithATimeout) {
    velmora::testing::ScriptedLauncher launcher;
    launcher.when("tool", {3, "out", "err"});
    RunResult r = _run(launcher, {"tool", "a b"});
    EXPECT_EQ(r.exit_code, 3) << "a non-zero exit code is the caller's to test";
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "err");
    _run(launcher, {"tool"}, 2.5);
    auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"tool", "a b"}));
    const LaunchOptions& o = calls[0].options;
    EXPECT_EQ(o.stdout_mode, StreamMode::capture);
    EXPECT_EQ(o.stderr_mode, StreamMode::capture);
    EXPECT_TRUE(o.text);
    EXPECT_EQ(o.timeout, 20.0);
    EXPECT_EQ(o.creation_flags, 0u) << "a launcher without console windows asks for no flag";
    EXPECT_EQ(calls[1].options.timeout, 2.5);

    // A scripted timeout must reach the caller as LaunchTimeout, not as a result.
    launcher.when("slow").timeout = true;
    EXPECT_THROW(_run(launcher, {"slow"}, 1), LaunchTimeout);
}

TEST(ToolKitRun, AsksForTheLaunchersHiddenFlags) {
    // A launcher of a platform with console windows, such as the Windows one.
    class ConsoleLauncher : public velmora::testing::ScriptedLauncher {
    public:
        std::uint32_t hidden_creation_flags() const override { return CREATE_NO_WINDOW_FLAG; }
    } launcher;
    // _hidden_flags passes through the launcher's own answer, and _run copies it into the launch
    // options.
    EXPECT_EQ(_hidden_flags(launcher), CREATE_NO_WINDOW_FLAG);
    _run(launcher, {"tool"});
    ASSERT_EQ(launcher.call_count(), 1u);
    EXPECT_EQ(launcher.calls()[0].options.creation_flags, CREATE_NO_WINDOW_FLAG);
}
