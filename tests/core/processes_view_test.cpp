/*
 * Checks how sampled rows become displayed rows. list_process adds vendor, publisher and badge,
 * and the other helpers handle protected names, sort order per column, the ten display strings,
 * the summary line, shortened paths and catalogue texts. row() builds a listed process from a pid
 * and a name only, so every other value starts absent, and pids() reads back the order after a
 * sort.
 */
#include <gtest/gtest.h>

#include "core/app/texts.h"
#include "core/processes/process_view.h"

using namespace velmora;
using namespace velmora::processes;

namespace {

// Absent values are displayed as this em dash.
const std::string DASH = "\u2014";

// Listing happens here, before any path is set. A test that needs a vendor taken from the path
// must list the process again.
ListedProcess row(long long pid, std::string name = "app.exe") {
    SampleRow sample;
    sample.pid = pid;
    sample.name = std::move(name);
    return list_process(std::move(sample));
}

std::vector<long long> pids(const std::vector<ListedProcess>& rows) {
    std::vector<long long> out;
    for (const auto& r : rows) out.push_back(r.pid);
    return out;
}

}  // namespace

// Vendor rules are case-insensitive substring checks over the name and path, tried in a fixed
// order, with "App" when none matches. A name that fits two rules gets the vendor of the earlier
// rule. vendor_badge maps each vendor to a short badge and anything unknown to "APP".
TEST(ProcessVendor, SubstringRulesFirstMatchWins) {
    struct Case {
        const char* name;
        const char* path;
        const char* vendor;
        const char* badge;
    } cases[] = {
        {"explorer.exe", "C:\\Windows\\explorer.exe", "Windows", "WIN"},
        {"tool.exe", "D:\\apps\\WINDOWS\\tool.exe", "Windows", "WIN"},  // the folder, in any case
        {"Windows.exe", "C:\\apps\\Windows.exe", "App", "APP"},         // only a \windows\ folder counts
        {"MicrosoftEdge.exe", "", "Windows", "WIN"},
        {"nvcontainer.exe", "C:\\Program Files\\NVIDIA Corporation\\nv.exe", "NVIDIA", "NV"},
        {"microsoft_nvidia.exe", "", "Windows", "WIN"},  // the first rule wins
        {"RadeonSoftware.exe", "", "AMD", "AMD"},
        {"StreamDeck.exe", "", "AMD", "AMD"},  // "amd" inside a word counts
        {"command.exe", "", "App", "APP"},     // c-o-m-m-a-n-d holds no "amd"
        {"x.exe", "C:\\Tools\\Radeon\\x.exe", "AMD", "AMD"},
        {"x.exe", "C:\\Advanced Micro Devices\\x.exe", "AMD", "AMD"},
        {"IntelGraphics.exe", "", "Intel", "INT"},
        {"firefox.exe", "C:\\Program Files\\Mozilla Firefox\\firefox.exe", "Mozilla", "MOZ"},
        {"chrome.exe", "C:\\Program Files\\Google\\Chrome\\chrome.exe", "Google", "GOO"},
        {"notepad++.exe", "C:\\Tools\\notepad++.exe", "App", "APP"},
        {"", "", "App", "APP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " | " + c.path);
        EXPECT_EQ(process_vendor(c.name, c.path), c.vendor);
        EXPECT_EQ(vendor_badge(c.vendor), c.badge);
    }
    EXPECT_EQ(vendor_badge("Someone"), "APP");
}

// Pid and values carry over unchanged. Publisher repeats a recognised vendor and is the dash for
// the default vendor, and icon holds the badge. A default SampleRow gets the default vendor.
TEST(ProcessVendor, ListedRowCarriesVendorPublisherAndBadge) {
    SampleRow sample;
    sample.pid = 42;
    sample.name = "chrome.exe";
    sample.path = "C:\\Program Files\\Google\\Chrome\\chrome.exe";
    sample.cpu = 3.0;
    const std::vector<ListedProcess> listed = list_processes({sample, SampleRow{}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].pid, 42);
    EXPECT_EQ(listed[0].cpu, 3.0);
    EXPECT_EQ(listed[0].vendor, "Google");
    EXPECT_EQ(listed[0].publisher, "Google");
    EXPECT_EQ(listed[0].icon, "GOO");
    EXPECT_EQ(listed[1].vendor, "App");
    EXPECT_EQ(listed[1].publisher, DASH);
    EXPECT_EQ(listed[1].icon, "APP");
}

// A name is protected only when it equals one of the ten as a whole, ignoring case. "svchost"
// without its extension, a longer name and a leading space do not match.
TEST(ProtectedProcesses, TheTenNamesInAnyCase) {
    EXPECT_EQ(PROTECTED_PROCESSES.size(), 10u);
    for (const char* name :
         {"svchost.exe", "SVCHOST.EXE", "System", "system", "SYSTEM", "Registry", "smss.exe", "csrss.exe", "LSASS.exe",
          "wininit.exe", "services.exe", "winlogon.exe", "FontDrvHost.exe"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(is_protected_process(name));
    }
    for (const char* name : {"svchost", "system32.exe", "explorer.exe", "", " system"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_protected_process(name));
    }
}

// Unknown columns start ascending, like name.
TEST(ProcessSort, FirstDirectionPerColumn) {
    for (const char* column : {"cpu", "ram", "gpu", "pid"}) EXPECT_TRUE(sorts_descending_first(column)) << column;
    for (const char* column : {"name", "disk", "network", "other"}) {
        EXPECT_FALSE(sorts_descending_first(column)) << column;
    }
}

// Sorting is stable, and absent cpu sorts below 0.0. Descending therefore gives 3 (5.0), then the
// 0.0 ties 1 and 4, then the absent 2 and 5; ascending reverses the groups but keeps each tie in
// input order.
TEST(ProcessSort, KeysAbsentValuesAndStableTies) {
    std::vector<ListedProcess> rows = {row(1), row(2), row(3), row(4), row(5)};
    rows[0].cpu = 0.0;    // 1: 0.0
    rows[1].cpu.reset();  // 2: absent
    rows[2].cpu = 5.0;    // 3
    rows[3].cpu = 0.0;    // 4: tie with 1
    rows[4].cpu.reset();  // 5: tie with 2

    auto sorted = rows;
    sort_process_rows(sorted, "cpu", true);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{3, 1, 4, 2, 5}));  // absent below 0.0, ties in order
    sorted = rows;
    sort_process_rows(sorted, "cpu", false);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{2, 5, 1, 4, 3}));

    rows[0].io_bps = 10.0;
    rows[2].io_bps = 0.0;
    rows[3].io_bps = 99.0;
    sorted = rows;
    // For disk the expected order puts pid 3 (0.0) between the absent 2 and 5, so absent io sorts
    // level with 0 here. The second call re-sorts the already sorted rows, and its ties keep that
    // order.
    sort_process_rows(sorted, "disk", sorts_descending_first("disk"));  // first click: ascending
    EXPECT_EQ(pids(sorted), (std::vector<long long>{2, 3, 5, 1, 4}));
    sort_process_rows(sorted, "disk", true);  // second click
    EXPECT_EQ(pids(sorted), (std::vector<long long>{4, 1, 2, 3, 5}));

    rows[1].ram_bytes = 500;
    rows[4].ram_bytes = 500;
    rows[2].ram_bytes = 1000;
    // An unknown column gives the same order as ram: 1000 first, then the 500 ties 2 and 5, then
    // the absent rows.
    for (const char* column : {"ram", "bogus"}) {
        SCOPED_TRACE(column);
        sorted = rows;
        sort_process_rows(sorted, column, true);
        EXPECT_EQ(pids(sorted), (std::vector<long long>{3, 2, 5, 1, 4}));
    }

    rows[0].connections = 2;
    rows[4].connections = 1;
    sorted = rows;
    sort_process_rows(sorted, "network", true);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{1, 5, 2, 3, 4}));

    rows[1].gpu = 0.0;
    sorted = rows;
    sort_process_rows(sorted, "gpu", true);
    // Here absent gpu sorts below 0.0, so pid 2 comes first and the absent rows follow in input
    // order.
    EXPECT_EQ(pids(sorted), (std::vector<long long>{2, 1, 3, 4, 5}));

    sorted = rows;
    sort_process_rows(sorted, "pid", true);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{5, 4, 3, 2, 1}));
}

// Names compare ignoring case, so "beta" and "BETA" tie and keep their relative order in both
// directions.
TEST(ProcessSort, NameIgnoresCaseAndKeepsTies) {
    std::vector<ListedProcess> rows = {row(1, "beta"), row(2, "Alpha"), row(3, "BETA"), row(4, "gamma")};
    auto sorted = rows;
    sort_process_rows(sorted, "name", false);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{2, 1, 3, 4}));
    sort_process_rows(sorted, "name", true);
    EXPECT_EQ(pids(sorted), (std::vector<long long>{4, 1, 3, 2}));
}

TEST(ProcessItem, ValuesInOrderWithAbsentAsDash) {
    ListedProcess full = row(1234, "firefox.exe");
    full.path = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
    // Listed again after setting the path so vendor, publisher and badge follow it.
    full = list_process(full);
    full.cpu = 2.46;
    full.ram_bytes = 1536;
    full.gpu = 0.0;
    full.io_bps = 512.0;
    full.connections = 0;
    full.state = "running";
    // Columns in order: badge, name, cpu to one decimal (2.46 shows as "2.5"), ram in 1024 steps
    // (1536 shows as "1.5 Ko"), gpu, pid, publisher, state, io per second and connections.
    EXPECT_EQ(process_item_values(full), (std::array<std::string, 10>{"MOZ", "firefox.exe", "2.5", "1.5 Ko", "0.0",
                                                                      "1234", "Mozilla", "running", "512 o/s", "0"}));

    const ListedProcess bare = row(7, "x");
    EXPECT_EQ(process_item_values(bare),
              (std::array<std::string, 10>{"APP", "x", DASH, DASH, DASH, "7", DASH, DASH, DASH, DASH}));
}

// Absent cpu and ram print as 0. 12 × 1024 × 1024 bytes show as "12.0 Mo", while plain bytes show
// no decimal.
TEST(ProcessItem, SummaryCountsAbsentAsZero) {
    ListedProcess r = row(1234);
    EXPECT_EQ(process_summary(r), "PID 1234  |  CPU 0.0%  |  RAM 0 o");
    r.cpu = 2.5;
    r.ram_bytes = 12ull * 1024 * 1024;
    EXPECT_EQ(process_summary(r), "PID 1234  |  CPU 2.5%  |  RAM 12.0 Mo");
}

// Paths longer than 95 characters keep the first 46 and the last 42 around "...". Lengths are
// counted in UTF-8 characters, never bytes, so a cut never splits a character.
TEST(ProcessPath, LongPathsKeepHeadAndTailByCharacters) {
    std::string ascii;
    for (int i = 0; i < 120; ++i) ascii += static_cast<char>('a' + i % 26);
    EXPECT_EQ(shorten_process_path(ascii), ascii.substr(0, 46) + "..." + ascii.substr(120 - 42));
    EXPECT_EQ(shorten_process_path(ascii.substr(0, 95)), ascii.substr(0, 95));  // 95 shown whole
    EXPECT_EQ(shorten_process_path(ascii.substr(0, 96)), ascii.substr(0, 46) + "..." + ascii.substr(96 - 42, 42));
    EXPECT_EQ(shorten_process_path(""), "");

    // 95 two-byte characters stay whole; at 120 the cut falls between characters.
    std::string accents;
    for (int i = 0; i < 95; ++i) accents += "é";
    EXPECT_EQ(shorten_process_path(accents), accents);
    std::string mixed;  // "é" then 119 times "€", 3 bytes each
    mixed += "é";
    for (int i = 0; i < 119; ++i) mixed += "€";
    std::string expected = "é";
    for (int i = 0; i < 45; ++i) expected += "€";
    expected += "...";
    for (int i = 0; i < 42; ++i) expected += "€";
    // At 120 characters, "é" plus 45 "€" make the 46-character head, and the tail is the last 42
    // "€".
    EXPECT_EQ(shorten_process_path(mixed), expected);
}

// t looks up a key for a language, and format_text fills named placeholders from the given pairs.
TEST(ProcessTexts, CatalogueHasThePageKeysInBothLanguages) {
    EXPECT_EQ(t("fr", "process_stop"), "Arrêter");
    EXPECT_EQ(t("en", "windows_suspend_denied"), "Windows denied the process suspension.");
    EXPECT_EQ(format_text(t("en", "terminate_process_confirm"), {{"name", "a.exe"}, {"pid", "12"}}),
              "Terminate this process?\n\na.exe\nPID 12");
    EXPECT_EQ(format_text(t("fr", "protected_process_stop"), {{"app", "Velmora"}, {"name", "System"}}),
              "Velmora ne termine pas System, car il s’agit d’un processus système sensible.");
}
