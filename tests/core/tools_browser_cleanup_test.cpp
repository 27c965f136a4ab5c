// The browser cleanup on small TempDir trees: which profiles and files the
// analysis lists, that links are never walked through, and that cleaning
// deletes only what is still exactly what the analysis saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tools/browser_cleanup.h"
#include "testing/cleanup_tree.h"
#include "testing/fake_environment.h"
#include "testing/fake_process_table.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::CleanupTree;
using velmora::testing::FakeEnvironment;
using velmora::testing::FakeProcessTable;
using velmora::testing::StdFileAccess;
namespace fs = std::filesystem;

namespace {

// Joins browser, profile and category with " / ", the same form confirmation_text lists rows in.
std::string key(const AnalysisRow& row) {
    return row.browser + " / " + row.profile + " / " + row.category;
}

// Keeps the rows' order, so comparisons also check the order that analyze returns.
std::vector<std::string> keys(const std::vector<AnalysisRow>& rows) {
    std::vector<std::string> out;
    for (const AnalysisRow& row : rows) out.push_back(key(row));
    return out;
}

// Paths relative to base with forward slashes, sorted so that the walk's order does not matter.
std::vector<std::string> names(const AnalysisRow& row, const fs::path& base) {
    std::vector<std::string> out;
    for (const FoundFile& file : row.files) out.push_back(file.path.lexically_relative(base).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// exe is set only when it is given, so the process can be matched by its name alone.
void add_process(FakeProcessTable& table, long long pid, const std::string& name, const std::string& exe = {}) {
    FakeProcessTable::Process& process = table.add(pid);
    process.info.name = name;
    if (!exe.empty()) process.info.exe = exe;
}

// The path must exist, because the stat result is dereferenced without a check.
std::int64_t mtime_of(const StdFileAccess& files, const fs::path& path) {
    return files.stat(path)->mtime_ns;
}

}  // namespace

// inside compares whole components: a trailing separator on the root is ignored, so is case on
// Windows, and "ChromeBeta" is not below "Chrome". Nothing is normalised, so any "." or ".." in
// either path gives false. An empty root or a relative path also gives false.
TEST(BrowserCleanupPaths, InsideComparesComponentsByThePlatformsRule) {
    struct Case {
        const char* path;
        const char* root;
        CleanupPlatform platform;
        bool inside;
    };
    const Case cases[] = {
        {"/u/Chrome/Default/Cache", "/u/Chrome", CleanupPlatform::unix_like, true},
        {"/u/Chrome", "/u/Chrome/", CleanupPlatform::unix_like, true},
        {"/u/chrome/Default", "/u/Chrome", CleanupPlatform::unix_like, false},
        {"/u/chrome/Default", "/u/Chrome", CleanupPlatform::windows, true},
        {"/u/ChromeBeta/Default", "/u/Chrome", CleanupPlatform::windows, false},
        {"/u", "/u/Chrome", CleanupPlatform::unix_like, false},
        {"/u/Chrome/../Edge/Cookies", "/u/Chrome", CleanupPlatform::unix_like, false},
        {"/u/Chrome/./Default", "/u/Chrome", CleanupPlatform::windows, false},
        {"/u/Chrome/Default", "/u/./Chrome", CleanupPlatform::unix_like, false},
        {"/u/Chrome/Default", "", CleanupPlatform::unix_like, false},
        {"u/Chrome/Default", "/u/Chrome", CleanupPlatform::unix_like, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.root);
        EXPECT_EQ(inside(c.path, c.root, c.platform), c.inside);
    }
}

// Chromium roots accept "Default" and "Profile <n>"; Guest Profile, System Profile, a bare
// "Profile" and "Opera Stable" under Chrome are not profiles. Opera roots also accept Opera Stable
// and Opera GX Stable, but not "Backup". Loose files at the root such as "Local State" are
// ignored. Rows follow the order of the given roots, then profile, with the history category named
// "Historique".
TEST(BrowserCleanupProfiles, ChromiumProfilesByNameOperaByItsOwnPrefix) {
    CleanupTree tree;
    for (const char* profile : {"Default", "Profile 3", "Guest Profile", "System Profile", "Profile", "Opera Stable"})
        tree.file(std::string("Chrome/") + profile + "/History");
    for (const char* profile : {"Opera Stable", "Opera GX Stable", "Default", "Backup"})
        tree.file(std::string("Opera/") + profile + "/Cookies");
    tree.file("Chrome/Local State");
    StdFileAccess files;
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}, {"Opera", tree / "Opera", {}}});
    EXPECT_EQ(keys(rows), (std::vector<std::string>{"Chrome / Default / Historique", "Chrome / Profile 3 / Historique",
                                                    "Opera / Default / Cookies", "Opera / Opera GX Stable / Cookies",
                                                    "Opera / Opera Stable / Cookies"}));
    for (const AnalysisRow& row : rows) EXPECT_EQ(row.root, row.browser == "Chrome" ? tree / "Chrome" : tree / "Opera");
}

// Cache gathers Cache, Code Cache and GPUCache. Cookies takes the file in the profile and in
// Network, together with its -wal companion. History takes its -shm companion. Sessions takes the
// folder plus Current Tabs and Last Session. Rows come sorted by category name. The Cache row's
// size is 4 files × 16 bytes, the tree's default file size.
TEST(BrowserCleanupProfiles, ChromiumTargetsByCategoryAndNothingElse) {
    CleanupTree tree;
    const std::string p = "Edge/Default/";
    for (const char* target : {"Cache/Cache_Data/f_000001", "Cache/index", "Code Cache/js/1", "GPUCache/data_0",
                               "Network/Cookies", "Network/Cookies-wal", "Cookies", "History", "History-shm",
                               "Sessions/Session_1", "Current Tabs", "Last Session"})
        tree.file(p + target);
    // Passwords, bookmarks and everything else stay out.
    for (const char* kept : {"Login Data", "Bookmarks", "Preferences", "Web Data", "Network/Trust Tokens"})
        tree.file(p + kept);
    StdFileAccess files;
    const auto rows = analyze(files, {{"Edge", tree / "Edge", {}}});
    ASSERT_EQ(keys(rows), (std::vector<std::string>{"Edge / Default / Cache", "Edge / Default / Cookies",
                                                    "Edge / Default / Historique", "Edge / Default / Sessions"}));
    const fs::path profile = tree / "Edge" / "Default";
    EXPECT_EQ(names(rows[0], profile), (std::vector<std::string>{"Cache/Cache_Data/f_000001", "Cache/index",
                                                                 "Code Cache/js/1", "GPUCache/data_0"}));
    EXPECT_EQ(names(rows[1], profile), (std::vector<std::string>{"Cookies", "Network/Cookies", "Network/Cookies-wal"}));
    EXPECT_EQ(names(rows[2], profile), (std::vector<std::string>{"History", "History-shm"}));
    EXPECT_EQ(names(rows[3], profile),
              (std::vector<std::string>{"Current Tabs", "Last Session", "Sessions/Session_1"}));
    EXPECT_EQ(rows[0].total_size(), 4u * 16u);
}

// Only cookies.sqlite, sessionstore and their companions and backups are taken. Chromium-style
// names in a Firefox profile, and places, logins and key4, stay. "Crash Reports" is not taken for
// a profile.
TEST(BrowserCleanupProfiles, FirefoxGivesOnlyCookiesAndSessions) {
    CleanupTree tree;
    const std::string p = "Firefox/abcd.default-release/";
    for (const char* target :
         {"cookies.sqlite", "cookies.sqlite-wal", "sessionstore.jsonlz4", "sessionstore-backups/recovery.jsonlz4",
          "places.sqlite", "logins.json", "key4.db", "History", "Cache/entry", "cache2/entries/x", "Cookies"})
        tree.file(p + target);
    tree.file("Firefox/Crash Reports/events/1");
    StdFileAccess files;
    const auto rows = analyze(files, {{"Firefox", tree / "Firefox", {}}});
    ASSERT_EQ(keys(rows), (std::vector<std::string>{"Firefox / abcd.default-release / Cookies",
                                                    "Firefox / abcd.default-release / Sessions"}));
    const fs::path profile = tree / "Firefox" / "abcd.default-release";
    EXPECT_EQ(names(rows[0], profile), (std::vector<std::string>{"cookies.sqlite", "cookies.sqlite-wal"}));
    EXPECT_EQ(names(rows[1], profile),
              (std::vector<std::string>{"sessionstore-backups/recovery.jsonlz4", "sessionstore.jsonlz4"}));
}

// Given a cache_root, the Cache row reads from cache_root/<profile> alone and its root is set
// there: 100 + 50 = 150 bytes. The profile's own Cache and GPUCache, and unrelated folders under
// the cache root, are not listed. The Historique row keeps the config root.
TEST(BrowserCleanupProfiles, SeparateCacheFolderIsTheCacheRowsRoot) {
    CleanupTree tree;
    tree.file("config/google-chrome/Default/History");
    tree.file("config/google-chrome/Default/Cache/stale");  // not where this layout keeps its cache
    tree.file("config/google-chrome/Default/GPUCache/data_0");
    tree.file("cache/google-chrome/Default/Cache/Cache_Data/f_1", 100);
    tree.file("cache/google-chrome/Default/Code Cache/wasm/1", 50);
    tree.file("cache/google-chrome/Default/Other/kept");
    StdFileAccess files;
    const BrowserRoot chrome{"Chrome", tree / "config/google-chrome", tree / "cache/google-chrome"};
    const auto rows = analyze(files, {chrome});
    ASSERT_EQ(keys(rows), (std::vector<std::string>{"Chrome / Default / Cache", "Chrome / Default / Historique"}));
    EXPECT_EQ(rows[0].root, tree / "cache/google-chrome/Default");
    EXPECT_EQ(names(rows[0], rows[0].root), (std::vector<std::string>{"Cache/Cache_Data/f_1", "Code Cache/wasm/1"}));
    EXPECT_EQ(rows[0].total_size(), 150u);
    EXPECT_EQ(rows[1].root, tree / "config/google-chrome");
}

// A linked profile folder (Profile 1), a linked browser root (Brave) and a linked cache root give
// no rows. The real Chromium config profile is still analysed without a cache row.
TEST(BrowserCleanupProfiles, LinkedProfileRootOrCacheFolderIsSkipped) {
    CleanupTree tree;
    tree.file("elsewhere/Default/History");
    tree.file("elsewhere/Default/Cache/f");
    tree.file("Chrome/Default/History");
    if (!tree.link_folder("Chrome/Profile 1", tree / "elsewhere/Default") ||
        !tree.link_folder("Brave", tree / "elsewhere") || !tree.link_folder("cache/chromium", tree / "elsewhere"))
        GTEST_SKIP() << "this file system or library cannot make symbolic links";
    tree.file("config/chromium/Default/History");
    StdFileAccess files;
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}},
                                      {"Brave", tree / "Brave", {}},
                                      {"Chromium", tree / "config/chromium", tree / "cache/chromium"}});
    EXPECT_EQ(keys(rows),
              (std::vector<std::string>{"Chrome / Default / Historique", "Chromium / Default / Historique"}));
}

// Neither a linked Cache folder nor a link nested inside Code Cache is walked, so only the file
// that really sits there is listed. A walk started below a link gives nothing, yet still reports
// success.
TEST(BrowserCleanupLinks, NothingIsListedThroughALinkedFolder) {
    CleanupTree tree;
    tree.file("outside/precious-1", 10);
    tree.file("outside/deep/precious-2", 10);
    tree.file("Edge/Default/Code Cache/js/own", 10);
    if (!tree.link_folder("Edge/Default/Cache", tree / "outside") ||
        !tree.link_folder("Edge/Default/Code Cache/js/sub", tree / "outside"))
        GTEST_SKIP() << "this file system or library cannot make symbolic links";
    StdFileAccess files;
    const auto rows = analyze(files, {{"Edge", tree / "Edge", {}}});
    ASSERT_EQ(keys(rows), (std::vector<std::string>{"Edge / Default / Cache"}));
    EXPECT_EQ(names(rows[0], tree / "Edge/Default"), (std::vector<std::string>{"Code Cache/js/own"}));

    // Asked directly for a path below the link, the walk gives nothing either.
    int seen = 0;
    EXPECT_TRUE(files_under(files, tree / "Edge/Default/Cache/deep", tree / "Edge", [&](const FoundFile&) {
                    ++seen;
                    return true;
                }).ok());
    EXPECT_EQ(seen, 0);
}

// The decoy gets the same size and time as the analysed file, so only the link differs. clean must
// still refuse it: the file is counted as skipped and nothing outside is removed.
TEST(BrowserCleanupLinks, LinkMadeAfterTheAnalysisIsNotFollowed) {
    CleanupTree tree;
    const fs::path cached = tree.file("Chrome/Default/Cache/a/f", 10);
    const fs::path decoy = tree.file("outside/f", 10);
    StdFileAccess files;
    tree.set_mtime(decoy, mtime_of(files, cached));
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    // The folder becomes a link to a folder whose file looks the same.
    fs::remove_all(tree / "Chrome/Default/Cache/a");
    if (!tree.link_folder("Chrome/Default/Cache/a", tree / "outside"))
        GTEST_SKIP() << "this file system or library cannot make symbolic links";
    FakeProcessTable processes;
    const CleanResult result = clean({files, &processes}, rows);
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(fs::exists(decoy));
    EXPECT_TRUE(files.removed.empty());
}

// After analysis, each case changes one of the three files. The other two are deleted and the
// changed one is skipped without any error text, so removed 2, skipped 1. The size case rewrites
// 16 bytes as 17 and restores the time; the time case moves it back one second.
TEST(BrowserCleanupChanges, OnlyFilesStillAsAnalysedAreDeleted) {
    struct Case {
        const char* name;
        void (*change)(CleanupTree& tree, const fs::path& file, StdFileAccess& files);
    };
    const Case cases[] = {
        {"size changed",
         [](CleanupTree& tree, const fs::path& file, StdFileAccess& files) {
             const std::int64_t time = mtime_of(files, file);
             tree.file(file.lexically_relative(tree.path()).string(), 17);
             tree.set_mtime(file, time);
         }},
        {"time changed", [](CleanupTree& tree, const fs::path& file,
                            StdFileAccess& files) { tree.set_mtime(file, mtime_of(files, file) - 1000000000); }},
        {"gone", [](CleanupTree&, const fs::path& file, StdFileAccess&) { fs::remove(file); }},
        {"now a folder",
         [](CleanupTree& tree, const fs::path& file, StdFileAccess&) {
             fs::remove(file);
             tree.file(file.lexically_relative(tree.path()).string() + "/inner", 16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CleanupTree tree;
        const fs::path changed = tree.file("Chrome/Default/Cache/changed", 16);
        const fs::path kept_a = tree.file("Chrome/Default/Cache/a", 16);
        const fs::path kept_b = tree.file("Chrome/Default/History", 16);
        StdFileAccess files;
        const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}});
        ASSERT_EQ(rows.size(), 2u);
        c.change(tree, changed, files);
        FakeProcessTable processes;
        const CleanResult result = clean({files, &processes}, rows);
        EXPECT_EQ(result.removed, 2u);
        EXPECT_EQ(result.skipped, 1u);
        EXPECT_TRUE(result.errors.empty());
        EXPECT_FALSE(fs::exists(kept_a));
        EXPECT_FALSE(fs::exists(kept_b));
        EXPECT_EQ(std::count(files.removed.begin(), files.removed.end(), changed), 0);
        EXPECT_EQ(clean_status(result), "2 fichiers supprimés ; 1 ignorés. Relancez une analyse.");
    }
}

TEST(BrowserCleanupChanges, DeletionErrorsAndHeldFilesAreSkippedWithTheirMessage) {
    CleanupTree tree;
    const fs::path locked = tree.file("Chrome/Default/Cache/locked");
    const fs::path held = tree.file("Chrome/Default/Cache/held");
    const fs::path free = tree.file("Chrome/Default/Cache/free");
    StdFileAccess files;
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}});
    files.failing_removals[locked] = "Accès refusé.";
    files.held.insert(held);
    FakeProcessTable processes;
    const CleanResult result = clean({files, &processes}, rows);
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.skipped, 2u);
    EXPECT_FALSE(fs::exists(free));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_EQ(result.errors,
              (std::vector<std::string>{std::string("held : ") + HELD_OPEN_MESSAGE, "locked : Accès refusé."}));

    // Open files that cannot be read refuse the whole row.
    files.held_unreadable = true;
    // The re-analysis finds only locked and held, because free is already gone. Once open files
    // cannot be read, that whole row is refused with one OPEN_FILES_UNREADABLE error, and both
    // files are skipped.
    const CleanResult refused = clean({files, &processes}, analyze(files, {{"Chrome", tree / "Chrome", {}}}));
    EXPECT_EQ(refused.removed, 0u);
    EXPECT_EQ(refused.skipped, 2u);
    EXPECT_EQ(refused.errors, (std::vector<std::string>{OPEN_FILES_UNREADABLE}));
}

// The unlistable folder b ends the walk of the Cache target: a, listed before it, stays in the
// row, but c, after it, is lost. The separate Code Cache target is still walked.
TEST(BrowserCleanupChanges, FolderThatCannotBeListedEndsOnlyItsTargetPath) {
    CleanupTree tree;
    tree.file("Chrome/Default/Cache/a/1");
    tree.file("Chrome/Default/Cache/b/2");
    tree.file("Chrome/Default/Cache/c/3");
    tree.file("Chrome/Default/Code Cache/4");
    StdFileAccess files;
    files.unlistable.insert(tree / "Chrome/Default/Cache/b");
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(names(rows[0], tree / "Chrome/Default"), (std::vector<std::string>{"Cache/a/1", "Code Cache/4"}));
}

// On Windows, process names match without regard to case, so "MsEdge.exe" refuses both Edge rows,
// one file each, while Chrome is cleaned. The status adds the browser note once.
TEST(BrowserCleanupBrowsers, RunningBrowserKeepsItsRowsOthersAreCleaned) {
    CleanupTree tree;
    const fs::path edge_cache = tree.file("Edge/Default/Cache/f");
    const fs::path edge_cookies = tree.file("Edge/Default/Network/Cookies");
    const fs::path chrome = tree.file("Chrome/Default/History");
    StdFileAccess files(CleanupPlatform::windows);
    const auto rows = analyze(files, {{"Edge", tree / "Edge", {}}, {"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 3u);
    FakeProcessTable processes;
    add_process(processes, 10, "explorer.exe");
    add_process(processes, 11, "MsEdge.exe");
    const CleanResult result = clean({files, &processes}, rows);
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.skipped, 2u);
    EXPECT_TRUE(fs::exists(edge_cache));
    EXPECT_TRUE(fs::exists(edge_cookies));
    EXPECT_FALSE(fs::exists(chrome));
    EXPECT_EQ(clean_status(result),
              "1 fichiers supprimés ; 2 ignorés. Relancez une analyse. Edge ouvert : aucun nettoyage.");
}

// Each refused row records its own error (20 in all), but the status line shows the error only
// once.
TEST(BrowserCleanupBrowsers, TwentyRefusedRowsShowTheErrorOnce) {
    CleanupTree tree;
    std::vector<AnalysisRow> rows;
    for (int i = 0; i < 20; ++i) tree.file("Edge/Profile " + std::to_string(i) + "/History");
    StdFileAccess files(CleanupPlatform::windows);
    rows = analyze(files, {{"Edge", tree / "Edge", {}}});
    ASSERT_EQ(rows.size(), 20u);
    FakeProcessTable processes;
    add_process(processes, 11, "msedge.exe");
    const CleanResult result = clean({files, &processes}, rows);
    EXPECT_EQ(result.errors.size(), 20u);
    EXPECT_EQ(clean_status(result),
              "0 fichiers supprimés ; 20 ignorés. Relancez une analyse. Edge ouvert : aucun nettoyage.");
}

// Rows sort as Chrome Cookies, Chrome Historique, Firefox Cookies, Firefox Sessions.
TEST(BrowserCleanupBrowsers, ProcessMatchedByNameOrExecutableAndReadBeforeEachRow) {
    CleanupTree tree;
    tree.file("Chrome/Default/History");
    tree.file("Chrome/Default/Cookies");
    tree.file("Firefox/x.default/cookies.sqlite");
    tree.file("Firefox/x.default/sessionstore.jsonlz4");
    StdFileAccess files(CleanupPlatform::unix_like);
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}, {"Firefox", tree / "Firefox", {}}});
    ASSERT_EQ(keys(rows),
              (std::vector<std::string>{"Chrome / Default / Cookies", "Chrome / Default / Historique",
                                        "Firefox / x.default / Cookies", "Firefox / x.default / Sessions"}));
    {
        SCOPED_TRACE("executable's file name, replaced on disk");
        FakeProcessTable processes;
        // The name does not match, but the executable's file name, once " (deleted)" is dropped,
        // is "chrome", and that refuses the row.
        add_process(processes, 20, "Web Content", "/opt/google/chrome/chrome (deleted)");
        const CleanResult result = clean({files, &processes}, {rows[0]});
        EXPECT_EQ(result.removed, 0u);
        EXPECT_EQ(result.errors, (std::vector<std::string>{"Chrome ouvert : aucun nettoyage."}));
    }
    {
        SCOPED_TRACE("a browser started during the clean keeps the rest of its rows");
        FakeProcessTable processes;
        CleanOptions options{files, &processes};
        // progress reports files handled so far, and each row here has one file. Firefox starts
        // after the Chrome history is removed, so both Firefox rows are refused: the process list
        // is read again before each row.
        options.progress = [&processes](std::size_t handled) {
            if (handled == 1) add_process(processes, 30, "firefox-esr");
        };
        const CleanResult result = clean(options, {rows[1], rows[2], rows[3]});
        EXPECT_EQ(result.removed, 1u);
        EXPECT_EQ(result.skipped, 2u);
        EXPECT_FALSE(fs::exists(tree / "Chrome/Default/History"));
        EXPECT_TRUE(fs::exists(tree / "Firefox/x.default/cookies.sqlite"));
        EXPECT_EQ(result.errors, (std::vector<std::string>(2, "Firefox ouvert : aucun nettoyage.")));
    }
}

// The old file is set one nanosecond past TEMP_MIN_AGE_NS, so it qualifies. A failing listing or a
// null table refuses every browser row with PROCESSES_UNREADABLE. The temporary-files row needs no
// process check and is still cleaned.
TEST(BrowserCleanupBrowsers, UnreadableProcessListRefusesEveryBrowserRowOnly) {
    CleanupTree tree;
    const fs::path chrome = tree.file("Chrome/Default/History");
    const fs::path old = tree.file("Temp/old.tmp");
    StdFileAccess files;
    const std::int64_t now = mtime_of(files, old);
    tree.set_mtime(old, now - TEMP_MIN_AGE_NS - 1);
    auto rows = analyze_with_temp(files, {{{"Chrome", tree / "Chrome", {}}}, tree / "Temp"}, now);
    ASSERT_EQ(keys(rows), (std::vector<std::string>{"Chrome / Default / Historique",
                                                    "Windows / Session utilisateur / Temporaires > 7 jours"}));
    FakeProcessTable failing;
    failing.listing_fails = true;
    for (processes::ProcessTable* table :
         {static_cast<processes::ProcessTable*>(&failing), static_cast<processes::ProcessTable*>(nullptr)}) {
        SCOPED_TRACE(table ? "listing fails" : "no process table");
        const CleanResult result = clean({files, table}, {rows[0]});
        EXPECT_EQ(result.removed, 0u);
        EXPECT_EQ(result.skipped, 1u);
        EXPECT_EQ(result.errors, (std::vector<std::string>{PROCESSES_UNREADABLE}));
        EXPECT_TRUE(fs::exists(chrome));
    }
    const CleanResult temp = clean({files, &failing}, {rows[1]});
    EXPECT_EQ(temp.removed, 1u);
    EXPECT_FALSE(fs::exists(old));
}

// progress counts files: after the second of six files the token is cancelled. The four files
// still left, the History row's file among them, are counted as skipped and stay on disk.
TEST(BrowserCleanupBrowsers, CancelLeavesTheRestInPlace) {
    CleanupTree tree;
    for (int i = 0; i < 5; ++i) tree.file("Chrome/Default/Cache/" + std::to_string(i));
    tree.file("Chrome/Default/History");
    StdFileAccess files;
    const auto rows = analyze(files, {{"Chrome", tree / "Chrome", {}}});
    FakeProcessTable processes;
    CleanOptions options{files, &processes};
    options.cancel = CancelToken::make();
    options.progress = [&options](std::size_t handled) {
        if (handled == 2) options.cancel.cancel();
    };
    const CleanResult result = clean(options, rows);
    EXPECT_EQ(result.removed, 2u);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_EQ(files.removed.size(), 2u);
    EXPECT_TRUE(fs::exists(tree / "Chrome/Default/History"));
}

// The folder's name must be temp or tmp in any case; a trailing separator is allowed. Only files
// older than seven days and owned by the user are taken, at any depth: eight-days qualifies,
// six-days is too young, and theirs, owned by 0, is excluded despite being 30 days old.
TEST(BrowserCleanupTemp, OnlyOldOwnFilesOfAFolderNamedTempOrTmp) {
    struct Case {
        const char* folder;
        bool analysed;
    };
    const Case cases[] = {{"Temp", true}, {"tmp", true}, {"TMP/", true}, {"Cache", false}, {"temporary", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        CleanupTree tree;
        const fs::path folder = tree / c.folder;
        // For "TMP/" the filename is empty, so the parent gives the folder path without the
        // separator, which is the row's expected root.
        const fs::path base = folder.has_filename() ? folder : folder.parent_path();
        const fs::path six = tree.file(base.filename().string() + "/six-days");
        const fs::path eight = tree.file(base.filename().string() + "/sub/eight-days");
        const fs::path theirs = tree.file(base.filename().string() + "/theirs");
        StdFileAccess files;
        files.user = 1000;
        files.default_owner = 1000;
        files.owners[theirs] = 0;
        // The clock stands at the files' own time; only their ages are set.
        const std::int64_t now = mtime_of(files, six);
        // Nanoseconds in a day, the unit the mtime values use.
        const std::int64_t day = 86400LL * 1'000'000'000LL;
        tree.set_mtime(six, now - 6 * day);
        tree.set_mtime(eight, now - 8 * day);
        tree.set_mtime(theirs, now - 30 * day);
        const auto rows = analyze_with_temp(files, {{}, folder}, now);
        if (!c.analysed) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(key(rows[0]), "Windows / Session utilisateur / Temporaires > 7 jours");
        EXPECT_EQ(rows[0].root, base);
        EXPECT_EQ(names(rows[0], base), (std::vector<std::string>{"sub/eight-days"}));
    }
}

TEST(BrowserCleanupTemp, UnlistableFolderIsPassedOverLinkedTempIsNotAnalysed) {
    CleanupTree tree;
    const fs::path a = tree.file("tmp/a/old");
    const fs::path b = tree.file("tmp/b/old");
    const fs::path c = tree.file("tmp/c/old");
    StdFileAccess files;
    // Puts the clock one second past the minimum age of a's time, so every file counts as old.
    const std::int64_t now = mtime_of(files, a) + TEMP_MIN_AGE_NS + 1000000000;
    // Unlike the browser walk, the unlistable b is passed over and c is still found.
    files.unlistable.insert(tree / "tmp/b");
    const auto rows = analyze_with_temp(files, {{}, tree / "tmp"}, now);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(names(rows[0], tree / "tmp"), (std::vector<std::string>{"a/old", "c/old"}));

    // A temp folder that is a link gives no row at all.
    if (!tree.link_folder("other/Temp", tree / "tmp"))
        GTEST_SKIP() << "this file system or library cannot make symbolic links";
    EXPECT_TRUE(analyze_with_temp(files, {{}, tree / "other/Temp"}, now).empty());
}

// Browser folders are found below LOCALAPPDATA and APPDATA in the order Edge, Chrome, Opera,
// Firefox. Vivaldi is skipped because it has no User Data folder. Windows roots never get a
// cache_root, and temp comes from TEMP.
TEST(BrowserCleanupRoots, WindowsTableBelowLocalAndRoamingAppData) {
    CleanupTree tree;
    tree.folder("Local/Google/Chrome/User Data");
    tree.folder("Local/Microsoft/Edge/User Data");
    tree.folder("Roaming/Mozilla/Firefox/Profiles");
    tree.folder("Roaming/Opera Software");
    tree.folder("Local/Vivaldi");  // no User Data below it
    FakeEnvironment env;
    env.vars["LOCALAPPDATA"] = (tree / "Local").string();
    env.vars["APPDATA"] = (tree / "Roaming").string();
    env.vars["TEMP"] = (tree / "Local/Temp").string();
    StdFileAccess files(CleanupPlatform::windows);
    const CleanupRoots roots = cleanup_roots(env, files);
    std::vector<std::string> found;
    for (const BrowserRoot& root : roots.browsers) {
        found.push_back(root.browser);
        EXPECT_FALSE(root.cache_root);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"Edge", "Chrome", "Opera", "Firefox"}));
    EXPECT_EQ(roots.browsers[1].root, tree / "Local" / "Google" / "Chrome" / "User Data");
    EXPECT_EQ(roots.temp, tree / "Local/Temp");

    // With LOCALAPPDATA unset and APPDATA empty, no browser roots remain.
    env.vars.erase("LOCALAPPDATA");
    env.vars["APPDATA"] = "";
    EXPECT_TRUE(_browser_profiles(env, files).empty());
}

// Chromium-family folders are looked for under XDG_CONFIG_HOME, so home/.config/chromium is not
// seen. Each cache_root is the same relative path under XDG_CACHE_HOME, even though that folder
// was never made. Firefox comes from home/.mozilla and has no cache root.
TEST(BrowserCleanupRoots, LinuxFoldersFollowTheXdgBaseDirectories) {
    CleanupTree tree;
    tree.folder("conf/google-chrome");
    tree.folder("conf/BraveSoftware/Brave-Browser");
    tree.folder("home/.config/chromium");
    tree.folder("home/.mozilla/firefox");
    FakeEnvironment env;
    env.home_dir = tree / "home";
    env.vars["XDG_CONFIG_HOME"] = (tree / "conf").string();
    env.vars["XDG_CACHE_HOME"] = (tree / "cache").string();
    StdFileAccess files(CleanupPlatform::unix_like);
    auto roots = _browser_profiles(env, files);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].browser, "Chrome");
    EXPECT_EQ(roots[0].cache_root, tree / "cache/google-chrome");
    EXPECT_EQ(roots[1].browser, "Brave");
    EXPECT_EQ(roots[1].cache_root, tree / "cache" / "BraveSoftware" / "Brave-Browser");
    EXPECT_EQ(roots[2].browser, "Firefox");
    EXPECT_FALSE(roots[2].cache_root);

    // A relative base directory is not one: the defaults below home apply.
    env.vars["XDG_CONFIG_HOME"] = "conf";
    env.vars["XDG_CACHE_HOME"] = "cache";
    roots = _browser_profiles(env, files);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].browser, "Chromium");
    EXPECT_EQ(roots[0].root, tree / "home/.config/chromium");
    EXPECT_EQ(roots[0].cache_root, tree / "home/.cache/chromium");
}

// On Windows the order is TMP, then TEMP, then USERPROFILE, with empty values skipped; if none is
// set the result is nullopt. Elsewhere TMPDIR is used only when it is absolute, and otherwise the
// result is /tmp.
TEST(BrowserCleanupRoots, TemporaryFolderByPlatform) {
    struct Case {
        const char* name;
        CleanupPlatform platform;
        std::vector<std::pair<std::string, std::string>> vars;
        std::optional<fs::path> temp;
    };
    const Case cases[] = {
        {"windows TMP first", CleanupPlatform::windows, {{"TMP", "C:/T1"}, {"TEMP", "C:/T2"}}, fs::path("C:/T1")},
        {"windows TEMP", CleanupPlatform::windows, {{"TMP", ""}, {"TEMP", "C:/T2"}}, fs::path("C:/T2")},
        {"windows profile", CleanupPlatform::windows, {{"USERPROFILE", "C:/Users/x"}}, fs::path("C:/Users/x")},
        {"windows none", CleanupPlatform::windows, {}, std::nullopt},
        {"TMPDIR", CleanupPlatform::unix_like, {{"TMPDIR", "/var/tmp"}}, fs::path("/var/tmp")},
        {"relative TMPDIR", CleanupPlatform::unix_like, {{"TMPDIR", "tmp"}}, fs::path("/tmp")},
        {"no TMPDIR", CleanupPlatform::unix_like, {}, fs::path("/tmp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.vars[name] = value;
        EXPECT_EQ(temp_folder(env, c.platform), c.temp);
    }
}

// Sizes are in units of 1048576 bytes rounded to two decimals. 1572864 gives 1.50, and 1048575
// rounds up to 1.00. 5242 bytes is 0.004999… and gives 0.00, while 5243 is 0.0050001 and gives
// 0.01.
TEST(BrowserCleanupTexts, StatusLinesSizesAndConfirmation) {
    EXPECT_EQ(scan_status(4),
              "4 catégories détectées. Rien sélectionné par défaut. Ctrl+clic pour sélectionner plusieurs lignes.");
    EXPECT_EQ(failure_status("disque absent"), "Échec : disque absent");
    struct Size {
        std::uint64_t bytes;
        const char* text;
    };
    for (const Size& s : {Size{0, "0.00 Mo"}, Size{1572864, "1.50 Mo"}, Size{1048575, "1.00 Mo"}, Size{5242, "0.00 Mo"},
                          Size{5243, "0.01 Mo"}, Size{10737418240ULL, "10240.00 Mo"}}) {
        SCOPED_TRACE(s.text);
        EXPECT_EQ(size_text(s.bytes), s.text);
    }
    AnalysisRow edge{"Edge", "Default", "Cache", "/r", {}};
    AnalysisRow temp{TEMP_BROWSER, TEMP_PROFILE, TEMP_CATEGORY, "/tmp", {}};
    // The confirmation lists each row's key, then a blank line and the question.
    EXPECT_EQ(confirmation_text({edge, temp}),
              "Edge / Default / Cache\nWindows / Session utilisateur / Temporaires > 7 jours\n\n"
              "Fermez les navigateurs. Supprimer ces éléments ?");
}

// Repeated errors appear once, in first-seen order, joined with spaces.
TEST(BrowserCleanupTexts, ErrorsDistinctInOrderCutTo250Characters) {
    CleanResult result;
    result.removed = 3;
    result.skipped = 2;
    result.errors = {"b : refusé", "a : refusé", "b : refusé"};
    EXPECT_EQ(clean_status(result), "3 fichiers supprimés ; 2 ignorés. Relancez une analyse. b : refusé a : refusé");

    // 300 two-byte characters: the cut keeps 250 characters, never half of one.
    std::string long_error;
    // Each "é" is two bytes in UTF-8, so 250 characters are the first 500 bytes.
    for (int i = 0; i < 300; ++i) long_error += "é";
    result.errors = {long_error};
    const std::string prefix = "3 fichiers supprimés ; 2 ignorés. Relancez une analyse. ";
    const std::string status = clean_status(result);
    ASSERT_EQ(status.substr(0, prefix.size()), prefix);
    EXPECT_EQ(status.substr(prefix.size()), long_error.substr(0, 500));
}
