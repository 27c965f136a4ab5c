// The exported system report, its file name, and the tile arithmetic of the system page.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/config.h"
#include "core/app/text_util.h"
#include "core/sysinfo/report.h"
#include "core/sysinfo/tiles.h"
#include "testing/fake_environment.h"

namespace velmora::sysinfo {
namespace {

using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

// One adapter and two disks, the second without a volume label.
Json sample_map() {
    // RAM is 34359738368 bytes (32 GiB) with 12884901888 (12 GiB) free, and the adapter has
    // 8589934592 bytes (8 GiB); the tile tests trace these numbers.
    return Json{
        {"Computer", "PC-LEA"},
        {"User", "lea"},
        {"Windows", "Windows 11 Pro"},
        {"Build", "23H2 (22631.3007)"},
        {"Cpu", "AMD Ryzen 7 5800X 8-Core Processor"},
        {"CpuCores", "-"},
        {"CpuThreads", 16},
        {"RamBytes", 34359738368ull},
        {"RamFreeBytes", 12884901888ull},
        {"Manufacturer", "Micro-Star International Co., Ltd."},
        {"Model", "MS-7C02"},
        {"BoardManufacturer", "Micro-Star International Co., Ltd."},
        {"BoardProduct", "B550 TOMAHAWK (MS-7C91)"},
        {"Bios", "ALASKA - 1072009 A.C0"},
        {"Gpu", Json::array({Json{{"Name", "NVIDIA GeForce RTX 3070"}, {"AdapterRAM", 8589934592ull}}})},
        {"Disks", Json::array({Json{{"DeviceID", "C:"},
                                    {"Size", 1000202039296ull},
                                    {"FreeSpace", 400080815718ull},
                                    {"VolumeName", "Système"}},
                               Json{{"DeviceID", "D:"},
                                    {"Size", 2000396746752ull},
                                    {"FreeSpace", 1900376909414ull},
                                    {"VolumeName", ""}}})},
    };
}

ReportContext sample_context(const char* language) {
    ReportContext context;
    context.language = language;
    // The fields read year, month, day, hour, minute and second, as report_date_text shows for the
    // same values further down.
    context.time = {2026, 8, 4, 14, 5, 9};
    context.version = "1.11";
    context.architecture = "AMD64";
    // 90061000 ms is one day, one hour and one minute, as in the uptime cases of the map tests.
    context.uptime_ms = 90061000;
    context.app_folder = "C:\\Program Files\\Velmora";
    context.config_file =
        "C:\\Users\\Lé"
        "a\\AppData\\Local\\Kestrane\\Velmora 2026\\config.json";
    return context;
}

std::string fixture(const std::string& name) {
    // Golden files sit under report/ below the VELMORA_FIXTURES folder.
    return read_text(std::string(VELMORA_FIXTURES) + "/report/" + name);
}

// The lines of a report text (without the final empty one).
std::vector<std::string> lines_of(const std::string& report) {
    std::vector<std::string> lines;
    // Text after the last newline is never pushed, so a report ending in '\n' gives no final empty
    // line, and an unterminated last line is dropped too.
    std::size_t start = 0;
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(report.substr(start, end - start));
    return lines;
}

// The value after the label of the line starting with `label`.
std::string value_of(const std::string& report, const std::string& label) {
    for (const std::string& line : lines_of(report)) {
        // The length check skips lines too short to hold a value; searching for ": " from
        // REPORT_LABEL_WIDTH - 1 finds the separator after the padded label, so a value holding ":
        // " of its own stays whole.
        if (line.rfind(label, 0) == 0 && line.size() > REPORT_LABEL_WIDTH + 2)
            return line.substr(line.find(": ", REPORT_LABEL_WIDTH - 1) + 2);
    }
    // A marker instead of an empty string makes a missing line show plainly in the failure
    // message.
    return "<no line " + label + ">";
}

TEST(SystemReport, GoldenFilesInBothLanguages) {
    TempDir dir;
    for (const char* language : {"fr", "en"}) {
        SCOPED_TRACE(language);
        // The text goes through the real writer, so the golden files hold file bytes, mark and
        // CRLF line ends included.
        const std::string report = build_system_info_report(sample_map(), sample_context(language));
        const auto path = dir / (std::string("report-") + language + ".txt");
        write_system_info_report(path, report);
        EXPECT_EQ(read_text(path), fixture(std::string("system_report_") + language + ".txt"));
    }
}

TEST(SystemReport, LabelsArePaddedByCodePoints) {
    const std::string report = build_system_info_report(sample_map(), sample_context("fr"));
    int labelled = 0;
    for (const std::string& line : lines_of(report)) {
        const auto colon = line.find(": ");
        // Lines without ": " and indented lines starting with three spaces are not label lines and
        // are skipped.
        if (colon == std::string::npos || line.find("   ") == 0) continue;
        // Every value starts at the same column, accented labels included.
        EXPECT_EQ(utf8_length(line.substr(0, colon)), REPORT_LABEL_WIDTH) << line;
        ++labelled;
    }
    EXPECT_EQ(labelled, 30);  // 2 heading lines, 6 system, 8 hardware, 3 graphics, 9 storage, 2 paths
    // Both accented labels are followed by their padding spaces and then the separator.
    EXPECT_NE(report.find("Duré"
                          "e activité    : "),
              std::string::npos);
    EXPECT_NE(report.find("Cœurs / Threads   : "), std::string::npos);
}

TEST(SystemReport, WriterAddsTheMarkAndCrLfOnly) {
    // Only two changes: the three-byte mark is put first and each "\n" becomes "\r\n"; an empty
    // report is the mark alone.
    EXPECT_EQ(report_file_bytes("a\nb\n"),
              "\xEF\xBB\xBF"
              "a\r\nb\r\n");
    EXPECT_EQ(report_file_bytes(""), "\xEF\xBB\xBF");
}

TEST(SystemReport, UsedSizesNeverNegativeAndZeroTotalsGiveZeroPercent) {
    struct Case {
        const char* what;
        Json ram_total, ram_free, disk_size, disk_free;
        const char* used_ram;
        const char* used_disk;
    };
    // Used amounts are total minus free, floored at zero, and a zero or unreadable total gives 0%,
    // for RAM and disk alike.
    const Case cases[] = {
        {"nothing known", 0, 0, 0, 0, "0 o (0%)", "0 o (0%)"},
        {"free above total", 1024, 4096, 1000, 5000, "0 o (0%)", "0 o (0%)"},
        {"absent values", Json(), Json(), Json(), Json(), "0 o (0%)", "0 o (0%)"},
        {"text that is no number", "many", "few", "big", "-", "0 o (0%)", "0 o (0%)"},
        // 29 of 100 is 29 %, not 28 from 0.29 × 100.
        {"percent rounds down", 100, 71, 3000, 1, "29 o (29%)", "2.9 Ko (99%)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json map = sample_map();
        map["RamBytes"] = c.ram_total;
        map["RamFreeBytes"] = c.ram_free;
        map["Disks"] = Json::array({Json{{"DeviceID", "C:"}, {"Size", c.disk_size}, {"FreeSpace", c.disk_free}}});
        const std::string report = build_system_info_report(map, sample_context("fr"));
        // "RAM utilis" prefixes the RAM line of the French report, "  Utilis" the indented line
        // under the disk.
        EXPECT_EQ(value_of(report, "RAM utilis"), c.used_ram);
        EXPECT_EQ(value_of(report, "  Utilis"), c.used_disk);
    }
}

TEST(SystemReport, OutsideTextsStayOnOneLine) {
    Json map = sample_map();
    // Each control character becomes one space, so "\r\t" gives two spaces and the two characters
    // before "end" give two more.
    map["Cpu"] =
        "Fake\nCPU\r\tX\x7F"
        "\xC2\x85"
        "end";
    map["Bios"] =
        "A\xE2\x80\xA8"
        "B";
    // The ": " inside the name survives, since value_of splits at the separator after the label.
    map["Disks"][0]["VolumeName"] = "Vol\r\nBAD : 1";
    // The explicit length keeps the embedded NUL in the string; it comes out as one space.
    map["Gpu"][0]["Name"] = std::string("G\0PU", 4);
    ReportContext context = sample_context("en");
    context.architecture = "x86\n64";
    const std::string report = build_system_info_report(map, context);
    // As many lines as the report of clean values: nothing was split.
    EXPECT_EQ(lines_of(report).size(), lines_of(fixture("system_report_en.txt")).size());
    EXPECT_EQ(value_of(report, "CPU"), "Fake CPU  X  end");
    EXPECT_EQ(value_of(report, "BIOS"), "A B");
    EXPECT_EQ(value_of(report, "Disk 1"), "C: Vol  BAD : 1");
    EXPECT_EQ(value_of(report, "GPU 1"), "G PU");
    EXPECT_EQ(value_of(report, "Architecture"), "x86 64");
    // No '\r' is left anywhere, the volume name's "\r\n" included.
    EXPECT_EQ(report.find('\r'), std::string::npos);
}

TEST(SystemReport, MissingValuesAndSingleMaps) {
    // An adapter given as one map counts as a list of one; absent disks as none.
    Json map = Json{{"Gpu", Json{{"Name", "Solo"}, {"AdapterRAM", 1536}}}};
    ReportContext context = sample_context("en");
    context.architecture.clear();
    context.uptime_ms = 0;
    const std::string report = build_system_info_report(map, context);
    EXPECT_EQ(value_of(report, "GPU count"), "1");
    EXPECT_EQ(value_of(report, "GPU 1"), "Solo");
    // 1536 bytes is 1.5 × 1024, shown as 1.5 Ko.
    EXPECT_EQ(value_of(report, "Memory GPU 1"), "1.5 Ko");
    EXPECT_EQ(value_of(report, "Disk count"), "0");
    EXPECT_EQ(value_of(report, "Computer"), "-");
    EXPECT_EQ(value_of(report, "Architecture"), "-");
    EXPECT_EQ(value_of(report, "Approx. uptime"), "-");
    // Machine joins manufacturer and model with a space, each "-" when absent.
    EXPECT_EQ(value_of(report, "Machine"), "- -");
}

TEST(SystemReportFileName, ComputerPartKeepsLettersDigitsDashAndUnderscore) {
    struct Case {
        std::string computer, part;
    };
    // Spaces and path punctuation are removed and non-Latin letters kept; an empty result, as from
    // "" or "...", becomes "PC".
    const Case cases[] = {
        {"PC de Lé"
         "a",
         "PCdeLé"
         "a"},
        {"", "PC"},
        {"..\\a/b:c", "abc"},
        {"WS_01-b", "WS_01-b"},
        {"ПК 工作室", "ПК工作室"},
        {"a*?\"<>|\xE2\x80\xA2\xF0\x9F\x98\x80"
         "b",
         "ab"},                          // symbols and emoji go
        {"e\xCC\x81té", "e\xCC\x81té"},  // a decomposed accent stays on its letter
        {"\xFF\xFE"
         "ok",
         "ok"},  // undecodable bytes go
        {"...", "PC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.computer);
        EXPECT_EQ(report_computer_name(c.computer), c.part);
    }
    // At most 64 code points, never a split sequence.
    std::string long_name;
    // Each é is two bytes in UTF-8, so 80 of them exceed the limit and the cut must land between
    // whole characters.
    for (int i = 0; i < 80; ++i) long_name += "é";
    const std::string cut = report_computer_name(long_name);
    EXPECT_EQ(utf8_length(cut), REPORT_COMPUTER_NAME_MAX);
    // Twice the limit in bytes shows that only whole two-byte characters were kept.
    EXPECT_EQ(cut.size(), 2 * REPORT_COMPUTER_NAME_MAX);
}

TEST(SystemReportFileName, NameAndDateFromTheLocalTime) {
    const LocalTime time{2026, 8, 4, 14, 5, 9};
    // The name is "Infos_Systeme_", the computer part, the date as YYYYMMDD and the time as HHMM;
    // seconds are left out.
    EXPECT_EQ(default_report_file_name(Json{{"Computer",
                                             "PC de Lé"
                                             "a"}},
                                       time),
              "Infos_Systeme_PCdeLé"
              "a_20260804_1405.txt");
    // A missing computer name gives "PC".
    EXPECT_EQ(default_report_file_name(Json::object(), time), "Infos_Systeme_PC_20260804_1405.txt");
    // "-" is the map's word for a name it could not read.
    EXPECT_EQ(default_report_file_name(Json{{"Computer", "-"}}, time), "Infos_Systeme_PC_20260804_1405.txt");
    // A non-string name is treated like a missing one.
    EXPECT_EQ(default_report_file_name(Json{{"Computer", 42}}, {2027, 1, 2, 3, 4, 5}),
              "Infos_Systeme_PC_20270102_0304.txt");
    // The display date is day/month/year and includes seconds.
    EXPECT_EQ(report_date_text(time), "04/08/2026 14:05:09");
}

TEST(SystemReport, FailedWriteNamesThePathAndLeavesNoFile) {
    TempDir dir;
    write_text(dir / "occupied", "a file, not a folder");
    // The target's parent is a regular file, so the folder cannot exist and the write must fail.
    const auto target = dir / "occupied" / "report.txt";
    try {
        write_system_info_report(target, "x\n");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The message must contain the target path in UTF-8.
        EXPECT_NE(std::string(error.what()).find(path_to_utf8(target)), std::string::npos) << error.what();
    }
    // No partial file is left and the blocking file keeps its contents.
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(read_text(dir / "occupied"), "a file, not a folder");
    // An existing report is replaced whole.
    write_system_info_report(dir / "r.txt", "long old report\n");
    write_system_info_report(dir / "r.txt", "new\n");
    // The shorter new report leaves no tail of the old one.
    EXPECT_EQ(read_text(dir / "r.txt"),
              "\xEF\xBB\xBF"
              "new\r\n");
}

TEST(SystemTiles, BarWidthRoundsDownAndHidesFourPixelsOrLess) {
    struct Case {
        double track, ratio;
        int width;
    };
    const Case cases[] = {
        {228, 0.5, 114}, {228, 0.01, 0}, {228, 0.0219, 4 * 0}, {228, 0.022, 5},
        {228, 1.7, 228}, {228, -0.3, 0}, {0, 0.5, 0},          {212, 0.999, 211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.track) + " x " + std::to_string(c.ratio));
        EXPECT_EQ(usage_bar_width(c.track, c.ratio), c.width);
    }
}

TEST(SystemTiles, DiskColourByFullness) {
    // Below 0.75 is good, from 0.75 to below 0.90 warn, 0.90 and above danger; each limit belongs
    // to the higher band.
    const std::pair<double, const char*> cases[] = {{0.0, "good"},    {0.10, "good"},   {0.7499, "good"},
                                                    {0.75, "warn"},   {0.80, "warn"},   {0.8999, "warn"},
                                                    {0.90, "danger"}, {0.95, "danger"}, {1.0, "danger"}};
    for (const auto& [ratio, key] : cases) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(disk_bar_color(ratio), key);
    }
}

TEST(SystemTiles, SummaryTilesFromTheMap) {
    const auto tiles = summary_tiles(sample_map(), "fr");
    ASSERT_EQ(tiles.size(), 6u);
    const char* icons[] = {"windows", "cpu", "ram", "pc", "gpu", "board"};
    for (std::size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i].icon, icons[i]);
    // Tiles come in the fixed order of the icons array.
    EXPECT_EQ(tiles[0].detail, "Build 23H2 (22631.3007)");
    EXPECT_EQ(tiles[1].detail, "- cœurs / 16 threads");
    // 32 GiB total with 12 free leaves 20 used, ratio 20 / 32 = 0.625, shown rounded down as 62%.
    EXPECT_EQ(tiles[2].value, "32.0 Go");
    EXPECT_EQ(tiles[2].detail, "62% utilisé");
    ASSERT_TRUE(tiles[2].ratio.has_value());
    EXPECT_DOUBLE_EQ(*tiles[2].ratio, 0.625);
    // The machine tile joins manufacturer and model, with the computer name as detail.
    EXPECT_EQ(tiles[3].value, "Micro-Star International Co., Ltd. MS-7C02");
    EXPECT_EQ(tiles[3].detail, "PC-LEA");
    EXPECT_EQ(tiles[4].title, "Carte graphique");
    EXPECT_EQ(tiles[4].detail, "8.0 Go");
    EXPECT_EQ(tiles[5].detail, "BIOS ALASKA - 1072009 A.C0");
    EXPECT_EQ(summary_tiles(sample_map(), "en")[1].detail, "- cores / 16 threads");
    // The single adapter fits in the summary tiles, so there is no extra GPU tile.
    EXPECT_TRUE(extra_gpu_tiles(sample_map()).empty());

    Json none = sample_map();
    none["Gpu"] = Json::array();
    none["RamBytes"] = 0;
    const auto bare = summary_tiles(none, "en");
    // With no adapter the GPU tile shows "-" twice; a zero RAM total gives ratio 0 and 0%.
    EXPECT_EQ(bare[4].value, "-");
    EXPECT_EQ(bare[4].detail, "-");
    EXPECT_EQ(bare[2].detail, "0% used");
    EXPECT_EQ(*bare[2].ratio, 0.0);
}

TEST(SystemTiles, DiskTilesLabelAndShare) {
    const auto disks = disk_tiles(sample_map(), "en");
    ASSERT_EQ(disks.size(), 2u);
    // A label is the drive id and the volume name, or a language-dependent word when the name is
    // empty.
    EXPECT_EQ(disks[0].label, "C: Système");
    EXPECT_EQ(disks[1].label, "D: Disk");
    // 400080815718 bytes ≈ 372.6 GiB free of 1000202039296 ≈ 931.5 GiB, so about 60% is used.
    EXPECT_EQ(disks[0].detail, "372.6 Go libres / 931.5 Go");
    EXPECT_EQ(disks[0].share.percent, 60);
    EXPECT_EQ(disk_tiles(sample_map(), "fr")[1].label, "D: Disque");
}

TEST(SystemTiles, IconsAsItems) {
    using Kind = IconItem::Kind;
    using Paint = IconItem::Paint;
    // Every icon starts with its background square, the unknown one has nothing else.
    for (const char* icon : {"windows", "cpu", "ram", "gpu", "pc", "board", "disk", "other"}) {
        SCOPED_TRACE(icon);
        const auto items = system_icon_items(icon, 15, 25, 32);
        ASSERT_FALSE(items.empty());
        // The background square spans x..x + size and y..y + size, here 15 + 32 = 47 and 25 + 32 =
        // 57.
        EXPECT_EQ(items[0], (IconItem{Kind::rounded_rect, Paint::background, 15, 25, 47, 57, 10, 1}));
        EXPECT_EQ(items.size() == 1, std::string(icon) == "other");
    }
    // Windows: four squares of (42 - 16) / 2 = 13 px, 2 px apart.
    const auto windows = system_icon_items("windows", 0, 0, 42);
    ASSERT_EQ(windows.size(), 5u);
    // The first square spans 8 to 8 + 13 = 21; the last starts 2 px after it at 23 and ends at 36.
    EXPECT_EQ(windows[1], (IconItem{Kind::rect, Paint::filled, 8, 8, 21, 21, 0, 0}));
    EXPECT_EQ(windows[4], (IconItem{Kind::rect, Paint::filled, 23, 23, 36, 36, 0, 0}));
    // CPU pins at 9, 16, 23 and 30 for size 42 (o < 34), four lines each.
    const auto cpu = system_icon_items("cpu", 0, 0, 42);
    // The background, the chip body and four pins on each of four sides, each pin a line.
    EXPECT_EQ(cpu.size(), 1u + 1u + 4u * 4u);
    EXPECT_EQ(cpu[1], (IconItem{Kind::rounded_rect, Paint::outline, 12, 12, 30, 30, 4, 2}));
    EXPECT_EQ(cpu.back(), (IconItem{Kind::line, Paint::outline, 31, 30, 36, 30, 0, 1}));
    // RAM pins at 12, 18, 24 and 30 for size 42 (p < 32).
    const auto ram = system_icon_items("ram", 0, 0, 42);
    EXPECT_EQ(ram.size(), 1u + 1u + 4u);
    EXPECT_EQ(ram[1], (IconItem{Kind::rounded_rect, Paint::outline, 8, 16, 34, 29, 4, 2}));
    EXPECT_EQ(ram[5], (IconItem{Kind::line, Paint::outline, 30, 30, 30, 35, 0, 1}));
    // The memory and computer pictures stay inside a smaller square.
    for (const char* icon : {"ram", "pc", "cpu", "gpu", "board", "disk", "windows"}) {
        for (int size : {28, 32, 42}) {
            SCOPED_TRACE(std::string(icon) + " " + std::to_string(size));
            // Every item stays inside the tile square for each icon and size, whichever end of a
            // line comes first.
            for (const IconItem& item : system_icon_items(icon, 15, 25, size)) {
                EXPECT_GE(std::min(item.x1, item.x2), 15);
                EXPECT_LE(std::max(item.x1, item.x2), 15 + size);
                EXPECT_GE(std::min(item.y1, item.y2), 25);
                EXPECT_LE(std::max(item.y1, item.y2), 25 + size);
            }
        }
    }
    // GPU: a circle of radius 7 on the centre and the fan line.
    const auto gpu = system_icon_items("gpu", 10, 10, 42);
    // The centre is 10 + 42 / 2 = 31, so the oval spans 31 - 7 to 31 + 7; the fan line runs at y
    // 31 from 40 to 47.
    EXPECT_EQ(gpu[2], (IconItem{Kind::oval, Paint::outline, 24, 24, 38, 38, 0, 2}));
    EXPECT_EQ(gpu[3], (IconItem{Kind::line, Paint::outline, 40, 31, 47, 31, 0, 2}));
    // Disk at size 28: the centre is x + 14.
    const auto disk = system_icon_items("disk", 14, 18, 28);
    // The centre is 14 + 14 = 28 across and 18 + 14 = 32 down, so the oval reaches 4 px on each
    // side.
    EXPECT_EQ(disk[2], (IconItem{Kind::oval, Paint::outline, 24, 28, 32, 36, 0, 2}));
}

}  // namespace
}  // namespace velmora::sysinfo
