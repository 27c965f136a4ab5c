/*
 * Checks the pure helpers behind the dashboard: the easing of shown percentages, the card targets,
 * the quick-info rows with their fallbacks and cut lengths, the top-process list and the comet
 * moving along a track. Each helper takes plain numbers, JSON or strings and returns values, so
 * the cases call them directly without any widget.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/text_util.h"
#include "core/dashboard/dashboard_model.h"

using namespace velmora;
using namespace velmora::dashboard;

TEST(DashboardEasing, StartsAtTargetThenMovesWithoutOvershoot) {
    // With no shown value yet, the easing jumps straight to the target.
    EXPECT_DOUBLE_EQ(ease_towards(std::nullopt, 63), 63);
    double shown = ease_towards(std::nullopt, 0);
    // From 0 towards 100 the first step shows 28%. Later steps keep rising, never pass 100, and
    // reach it.
    shown = ease_towards(shown, 100);
    EXPECT_EQ(percent_text(shown), "28%");
    int draws = 1;
    while (shown != 100 && draws < 100) {
        const double next = ease_towards(shown, 100);
        EXPECT_GT(next, shown);
        EXPECT_LE(next, 100);
        shown = next;
        ++draws;
    }
    EXPECT_EQ(shown, 100);
    EXPECT_LT(draws, 30);  // a few seconds of 500 ms ticks
    // Snap: 0.34 away jumps, 0.5 away does not.
    EXPECT_EQ(ease_towards(99.66, 100), 100);
    EXPECT_LT(ease_towards(99.0, 100), 100);
}

TEST(DashboardCards, TargetsAndShownNumbers) {
    // Disk targets are floored into 0..99, GPU targets floored with nothing read giving 0, and
    // network targets capped at 100. percent_text rounds halves to the even number, so 2.5 shows
    // 2% and 3.5 shows 4%.
    EXPECT_EQ(disk_card_target(100), 99);
    EXPECT_EQ(disk_card_target(250), 99);
    EXPECT_EQ(disk_card_target(42.9), 42);
    EXPECT_EQ(disk_card_target(-3), 0);
    EXPECT_EQ(percent_text(network_card_target(0.5)), "0%");
    EXPECT_EQ(percent_text(network_card_target(1.5)), "2%");
    EXPECT_EQ(network_card_target(180), 100);
    EXPECT_EQ(gpu_card_target(std::nullopt), 0);
    EXPECT_EQ(gpu_card_target(57.8), 57);
    EXPECT_EQ(percent_text(2.5), "2%");
    EXPECT_EQ(percent_text(3.5), "4%");
}

TEST(DashboardCards, RamDetail) {
    // The text up to "RAM :" is dropped and the rest trimmed; an empty rest gives the fallback.
    EXPECT_EQ(ram_detail("RAM : 43%  (6.8 / 15.9 Go)", "x"), "43%  (6.8 / 15.9 Go)");
    EXPECT_EQ(ram_detail("  ", "Mémoire utilisée"), "Mémoire utilisée");
    EXPECT_EQ(ram_detail("RAM :", "Memory used"), "Memory used");
}

TEST(DashboardQuickInfo, StorageRows) {
    struct Case {
        const char* disks;
        const char* expected;
    } cases[] = {
        // A full disk shows its 0 free bytes.
        {R"([{"Size": 500107862016, "FreeSpace": 0}])", "0 o libres / 465.8 Go"},
        {R"([{"Size": "500107862016", "Free": "1610612736"}])", "1.5 Go libres / 465.8 Go"},
        {R"([{"Size": 1024}])", "libres / 1.0 Ko"},
        {R"([{"Size": "about 1 TB", "FreeSpace": "12.5"}])", "12 o libres / about 1 TB"},
        {R"([{"FreeSpace": 2048}])", "2.0 Ko libres"},
        {R"([])", "-"},
        {R"(["D:"])", "D:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disks);
        EXPECT_EQ(storage_text(Json::parse(c.disks)), c.expected);
    }
}

TEST(DashboardQuickInfo, RowsFromMapAndFallbacks) {
    Json info = Json::parse(R"({"Windows": "Windows 11 Pro", "Build": "22631", "Cpu": "Ryzen 7",
        "BoardManufacturer": "Makers Inc", "BoardProduct": "B650", "Gpu": [{"Name": "Radeon 780M"}],
        "Disks": [{"Size": 1073741824, "FreeSpace": 536870912}]})");
    LiveInfo live{"RAM : 43%  (6.8 / 15.9 Go)", "En attente", "203.0.113.7"};
    auto rows = quick_info_rows(info, live, "fr");
    ASSERT_EQ(rows.size(), 7u);
    // Version and build are joined by a space, maker and product likewise, and the GPU row shows
    // the first adapter's Name.
    EXPECT_EQ(rows[0].value, "Windows 11 Pro 22631");
    EXPECT_EQ(rows[1].value, "Ryzen 7");
    EXPECT_EQ(rows[2].value, "Makers Inc B650");
    EXPECT_EQ(rows[3].value, "43%  (6.8 / 15.9 Go)");
    EXPECT_EQ(rows[4].value, "Radeon 780M");
    EXPECT_EQ(rows[4].color, "#8b5cf6");
    EXPECT_EQ(rows[5].value, "512.0 Mo libres / 1.0 Go");
    // While the location still waits, the last row shows the IP address under an IP label.
    EXPECT_EQ(rows[6].value, "203.0.113.7");
    EXPECT_EQ(rows[6].label, "Adresse IP");

    // An empty map after a failed snapshot: only the live rows keep their values.
    auto bare = quick_info_rows(Json::object(), {"", "", ""}, "en");
    EXPECT_EQ(bare[0].value, "Windows");
    EXPECT_EQ(bare[0].label, "Operating system");
    for (int i : {1, 2, 3, 4, 5}) EXPECT_EQ(bare[i].value, "-") << i;
    EXPECT_EQ(bare[6].value, "Location pending");
    EXPECT_EQ(quick_info_rows(Json::parse(R"({"Gpu": ["Basic adapter"]})"), {}, "fr")[4].value, "Basic adapter");
    // Unread board fields from the collector.
    EXPECT_EQ(quick_info_rows(Json::parse(R"({"BoardManufacturer": "-", "BoardProduct": "-"})"), {}, "fr")[2].value, "-");
}

TEST(DashboardQuickInfo, LocationText) {
    // A pending text in either language and any case gives way to the IP when there is one. A real
    // place name is kept, and with neither an empty location nor an IP the pending text in that
    // language is shown.
    EXPECT_EQ(location_text("Localisation en attente...", "198.51.100.2", "fr"), "198.51.100.2");
    EXPECT_EQ(location_text("Location PENDING", "", "en"), "Location PENDING");
    EXPECT_EQ(location_text("Lyon, France", "198.51.100.2", "fr"), "Lyon, France");
    EXPECT_EQ(location_text("", "", "fr"), "Localisation en attente");
    EXPECT_EQ(location_text("", "198.51.100.2", "en"), "198.51.100.2");
}

TEST(DashboardQuickInfo, ValueCutAtTheLimit) {
    const double width = 700;  // floor(624 / 5.7) = 109
    ASSERT_EQ(quick_value_limit(width), 109u);
    EXPECT_EQ(quick_value_limit(300), 42u);
    const std::string whole(109, 'a');
    EXPECT_EQ(cut_quick_value(whole, width), whole);
    const std::string longer = whole + "b";
    // One character over the limit gives 106 characters plus "...", 109 again, so a cut text never
    // exceeds the limit.
    EXPECT_EQ(cut_quick_value(longer, width), std::string(106, 'a') + "...");
    // Accented letters count once and are never split.
    std::string accents;
    for (int i = 0; i < 50; ++i) accents += "é";
    const std::string cut = cut_quick_value(accents, 300);
    // Fifty two-byte letters at width 300 cut to 42 characters, counted as UTF-8 code points
    // rather than bytes.
    EXPECT_EQ(utf8_length(cut), 42u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
}

TEST(DashboardQuickInfo, RowHeightClamp) {
    EXPECT_EQ(quick_row_height(300), 34);  // (300 - 64) / 7 = 33.7
    EXPECT_DOUBLE_EQ(quick_row_height(320), 256.0 / 7);
    // Heights are clamped to 34..39: 300 gives 33.7 raised to 34, 600 gives 76.6 lowered to 39,
    // and 320 gives 36.6, kept exact.
    EXPECT_EQ(quick_row_height(600), 39);
}

TEST(DashboardTopProcesses, FiveLargestAndNameCut) {
    std::vector<processes::ListedProcess> rows(7);
    const std::optional<std::uint64_t> sizes[] = {10, std::nullopt, 70, 30, 50, 70, 20};
    for (int i = 0; i < 7; ++i) {
        rows[i].pid = i + 1;
        rows[i].ram_bytes = sizes[i];
    }
    // Sizes 70, 70, 50, 30 and 20 make the five; pid 1 at 10 and pid 2 with no size are left out.
    auto top = top_processes(rows);
    ASSERT_EQ(top.size(), 5u);
    std::vector<long long> pids;
    for (auto& r : top) pids.push_back(r.pid);
    EXPECT_EQ(pids, (std::vector<long long>{3, 6, 5, 4, 7}));  // ties keep their order
    rows.resize(2);
    EXPECT_EQ(top_processes(rows).size(), 2u);

    // width 300: max(90, 182) / 7 = 26 characters.
    const std::string name(26, 'n');
    EXPECT_EQ(cut_process_name(name, 300), name);
    // One character over: 25 characters plus an ellipsis, 26 in all.
    EXPECT_EQ(cut_process_name(name + "x", 300), std::string(25, 'n') + "\u2026");
    EXPECT_EQ(utf8_length(cut_process_name(std::string(40, 'n'), 100)), 12u);  // 90 / 7
    EXPECT_EQ(top_row_step(168), 23);
    EXPECT_EQ(top_row_step(100), 19);
}

TEST(DashboardComet, SegmentsStayOnTheTrackAndBrightenTowardsTheHead) {
    for (double phase : {0.0, 0.1, 0.5, 0.9, 0.999}) {
        SCOPED_TRACE(phase);
        // At every phase each segment lies within 48..183 and runs left to right, and mix rises
        // strictly towards the head.
        auto segments = comet_segments(48, 183, phase);
        double last_mix = 0;
        for (const auto& s : segments) {
            EXPECT_GE(s.x1, 48);
            EXPECT_LE(s.x2, 183);
            EXPECT_LT(s.x1, s.x2);
            EXPECT_GT(s.mix, last_mix);
            last_mix = s.mix;
        }
    }
    EXPECT_TRUE(comet_segments(48, 183, 0).empty());  // the head starts 0.4 span before the track
    auto middle = comet_segments(0, 100, 0.5);        // head at 30, tail from -10
    ASSERT_FALSE(middle.empty());
    EXPECT_DOUBLE_EQ(middle.back().x2, 30);
    EXPECT_DOUBLE_EQ(middle.back().mix, 1.0);
    // comet_phase wraps time into a 1.8 period: 0.9 is half way through, and 2.25 is 0.45 into the
    // next cycle, a quarter.
    EXPECT_DOUBLE_EQ(comet_phase(0.9), 0.5);
    EXPECT_DOUBLE_EQ(comet_phase(1.8 + 0.45), 0.25);
}
