/*
 * Checks how settings are loaded and saved. load_config puts fixed defaults under either the app
 * file or, when that is absent, the legacy file. ConfigStore holds the merged map in memory,
 * writes only the app file, serialises concurrent saves and updates, and copies aside an unusable
 * app file. The readers config_string, config_string_list and config_object fall back to defaults
 * on wrong types, and t and format_text look up interface texts with a French fallback. Each case
 * builds its files in a fresh TempDir, so no state carries between cases.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/app/config.h"
#include "core/app/texts.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// One row of the load table; an absent file is simply never written.
struct LoadCase {
    const char* name;
    const char* app_file;     // nullptr: absent
    const char* legacy_file;  // nullptr: absent
    const char* expected;     // whole loaded map as compact JSON
};

// dump() output is compared as text, so key order is part of every expected map.
const char* DEFAULTS =
    R"({"theme":"dark","language":"fr","emails":[],"last_disabled_adapters":[],"public_location_cache":{}})";

}  // namespace

TEST(ConfigLoad, Cases) {
    // The legacy file counts only when the app file is absent: in the third case its light theme
    // is ignored and the default dark stays. Only default keys survive, and their values are kept
    // as read whatever their type. Text that is not a JSON object gives the defaults.
    const LoadCase cases[] = {
        {"nothing anywhere", nullptr, nullptr, DEFAULTS},
        {"legacy only", nullptr, R"({"theme":"light"})",
         R"({"theme":"light","language":"fr","emails":[],"last_disabled_adapters":[],"public_location_cache":{}})"},
        {"app file wins over legacy", R"({"language":"en"})", R"({"theme":"light"})",
         R"({"theme":"dark","language":"en","emails":[],"last_disabled_adapters":[],"public_location_cache":{}})"},
        {"extra key dropped", R"({"theme":"light","extra":1})", nullptr,
         R"({"theme":"light","language":"fr","emails":[],"last_disabled_adapters":[],"public_location_cache":{}})"},
        {"values kept unchanged, even of the wrong type", R"({"theme":3,"emails":"x","public_location_cache":[]})",
         nullptr, R"({"theme":3,"language":"fr","emails":"x","last_disabled_adapters":[],"public_location_cache":[]})"},
        {"not JSON", "{theme: dark", nullptr, DEFAULTS},
        {"not an object", "[1,2]", nullptr, DEFAULTS},
        {"byte-order mark tolerated", "\xEF\xBB\xBF{\"language\":\"en\"}", nullptr,
         R"({"theme":"dark","language":"en","emails":[],"last_disabled_adapters":[],"public_location_cache":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        auto app = dir / "data/config.json";
        auto legacy = dir / "res/config.json";
        if (c.app_file) write_text(app, c.app_file);
        if (c.legacy_file) write_text(legacy, c.legacy_file);
        // dump() without an indent gives the compact form the table holds.
        EXPECT_EQ(load_config(app, legacy).dump(), c.expected);
        if (!c.app_file) {
            // Loading only reads, so a missing app file must still be missing afterwards.
            EXPECT_FALSE(std::filesystem::exists(app)) << "load never creates the file";
        }
    }
}

TEST(ConfigStore, SaveWritesAppFileLeavesLegacyAndDropsExtraKeys) {
    TempDir dir;
    // The path has spaces and parent folders that do not exist yet, which the save must create.
    auto app = dir / "data/Kestrane/Velmora 2026/config.json";
    auto legacy = dir / "res/config.json";
    write_text(legacy, R"({"theme":"light","stale":true,"emails":["é@x.fr"]})");
    ConfigStore store(app, legacy);
    // With no app file the store starts from the legacy map, so the save carries over its theme
    // and email and drops stale.
    store.set_and_save("language", "en");
    const std::string written = read_text(app);
    // The saved form is indented by two spaces, follows default-key order, ends with a newline,
    // and writes non-ASCII text as raw UTF-8 rather than escapes.
    EXPECT_EQ(written,
              "{\n  \"theme\": \"light\",\n  \"language\": \"en\",\n  \"emails\": [\n    \"é@x.fr\"\n  ],\n"
              "  \"last_disabled_adapters\": [],\n  \"public_location_cache\": {}\n}\n");
    // The legacy file must be byte-identical after the save.
    EXPECT_EQ(read_text(legacy), R"({"theme":"light","stale":true,"emails":["é@x.fr"]})");
}

TEST(ConfigStore, ConcurrentSavesNeverInterleave) {
    TempDir dir;
    auto app = dir / "config.json";
    // An empty legacy path means no legacy file is read.
    ConfigStore store(app, {});
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&store, i] {
            // Four threads make 200 saves between them; in whatever order they land, the file must
            // parse as one whole object.
            for (int k = 0; k < 50; ++k) store.set_and_save("emails", Json::array({std::to_string(i * 100 + k)}));
        });
    }
    for (auto& th : threads) th.join();
    Json reread = Json::parse(read_text(app), nullptr, false);
    ASSERT_TRUE(reread.is_object());
    EXPECT_TRUE(reread["emails"].is_array());
    // Only config.json may remain, so a save must leave no side file behind on any path.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "config.json") << "no temporary file left behind";
    }
}

// Two writers each read-modify-write their own keys of one shared object: with
// the lock held across the whole change, no key of either writer is lost.
TEST(ConfigStore, ConcurrentUpdatesLoseNoKey) {
    TempDir dir;
    auto app = dir / "config.json";
    ConfigStore store(app, {});
    constexpr int kPerThread = 60;
    auto writer = [&store](const std::string& prefix) {
        for (int k = 0; k < kPerThread; ++k) {
            store.update([&](Json& data) {
                // The copy, edit and write-back all run inside one update callback. If another
                // writer's update could run between them, that writer's key would be lost.
                Json cache = data["public_location_cache"];
                if (!cache.is_object()) cache = Json::object();
                cache[prefix + std::to_string(k)] = k;
                data["public_location_cache"] = std::move(cache);
            });
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    for (const Json& seen :
         {store.get("public_location_cache"), Json::parse(read_text(app))["public_location_cache"]}) {
        ASSERT_TRUE(seen.is_object());
        // 2 × 60 gives 120 keys, checked both in memory and in the file on disk.
        EXPECT_EQ(seen.size(), std::size_t(2 * kPerThread));
        for (int k = 0; k < kPerThread; ++k) {
            EXPECT_EQ(seen.value("a" + std::to_string(k), -1), k);
            EXPECT_EQ(seen.value("b" + std::to_string(k), -1), k);
        }
    }
}

TEST(ConfigStore, FailedSaveKeepsValueInMemoryAndRaises) {
    TempDir dir;
    // A regular file where a folder is needed makes creating the parent folder, and so the save,
    // fail.
    write_text(dir / "blocker", "file, not a folder");
    ConfigStore store(dir / "blocker/config.json", {});
    EXPECT_THROW(store.set_and_save("theme", "light"), std::runtime_error);
    // The failed write still leaves the new value in memory; a key that was never set reads as
    // null.
    EXPECT_EQ(store.get("theme"), "light");
    EXPECT_TRUE(store.get("missing").is_null());
}

TEST(ConfigStore, FailedSaveRaises) {
    TempDir dir;
    write_text(dir / "blocker", "file, not a folder");
    ConfigStore store(dir / "blocker/config.json", {});
    EXPECT_THROW(store.save(), std::runtime_error);
}

TEST(ConfigReaders, WrongTypesGiveDefaults) {
    Json config =
        Json::parse(R"({"theme":3,"emails":"x","public_location_cache":[],"last_disabled_adapters":["a",2,"b"]})");
    // A value of the wrong type gives the default, and in a list only the string items survive:
    // "a" and "b", without the 2.
    EXPECT_EQ(config_string(config, "theme", "dark"), "dark");
    EXPECT_TRUE(config_string_list(config, "emails").empty());
    EXPECT_EQ(config_string_list(config, "last_disabled_adapters"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(config_object(config, "public_location_cache").empty());
    // A config that is not an object still yields an empty object rather than an error.
    EXPECT_TRUE(config_object(Json::array(), "x").is_object());
}

TEST(Texts, LookupFallbacks) {
    EXPECT_EQ(t("fr", "open"), "Ouvrir");
    EXPECT_EQ(t("en", "open"), "Open");
    // A language with no table reads French, and an unknown key reads as the key itself.
    EXPECT_EQ(t("de", "open"), "Ouvrir") << "a language without a table reads French";
    EXPECT_EQ(t("en", "no_such_key"), "no_such_key");
    // Every occurrence of a placeholder is replaced, not only the first.
    EXPECT_EQ(format_text("{app} {name}, {app}", {{"app", "Velmora"}, {"name", "x"}}), "Velmora x, Velmora");
}

TEST(Texts, KeyOnlyInFrenchFallsBackToFrench) {
    const std::map<std::string, TextTable, std::less<>> catalogue = {
        {"fr", {{"both", "les deux"}, {"fr_only", "seulement"}}},
        {"en", {{"both", "both"}}},
    };
    EXPECT_EQ(t(catalogue, "en", "both"), "both");
    // A key missing from the English table falls back to the French entry before falling back to
    // the key itself.
    EXPECT_EQ(t(catalogue, "en", "fr_only"), "seulement");
    EXPECT_EQ(t(catalogue, "xx", "both"), "les deux");
    EXPECT_EQ(t(catalogue, "en", "missing"), "missing");
}

TEST(ConfigStore, UnusableFileIsKeptBeforeTheFirstSave) {
    struct Case {
        const char* name;
        std::string content;
        bool kept;
    } cases[] = {
        {"random bytes", std::string("\x00\xff\x13\x9c garbage", 13), true},
        {"JSON array", "[1,2,3]", true},
        {"cut short", R"({"theme":"light",)", true},
        {"invalid UTF-8 in a string", "{\"theme\":\"\xc3\x28\"}", true},
        {"huge number and wrong types are still an object", R"({"theme":1e308,"emails":{"a":[]}})", false},
        {"valid settings", R"({"theme":"light"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto app = dir / "data/config.json";
        const auto bad = dir / "data/config.json.bad";
        write_text(app, c.content);
        ConfigStore store(app, {});
        // Construction only reads; the copy is made at the first save.
        EXPECT_TRUE(store.kept_bad_file().empty()) << "nothing is copied before a save";
        store.set_and_save("language", "en");
        EXPECT_EQ(std::filesystem::exists(bad), c.kept);
        if (c.kept) {
            EXPECT_EQ(read_text(bad), c.content);
            EXPECT_EQ(store.kept_bad_file(), bad);
            EXPECT_EQ(Json::parse(read_text(app))["language"], "en") << "the next save writes good settings";
        }
        // Later saves leave the kept copy alone.
        if (c.kept) write_text(bad, "kept");
        store.set_and_save("theme", "light");
        if (c.kept) {
            EXPECT_EQ(read_text(bad), "kept");
        }
    }
}

TEST(ConfigStore, NewerBadFileReplacesTheKeptCopyAndLegacyStaysPut) {
    TempDir dir;
    const auto app = dir / "data/config.json";
    const auto legacy = dir / "res/config.json";
    write_text(app, "first bad");
    // Each new store that finds a bad app file copies it at its save, replacing the previous .bad
    // copy.
    ConfigStore(app, {}).save();
    write_text(app, "second bad");
    ConfigStore(app, {}).save();
    EXPECT_EQ(read_text(dir / "data/config.json.bad"), "second bad");

    // A bad legacy file is never overwritten by a save, so it is not copied.
    TempDir other;
    write_text(other / "res/config.json", "[legacy]");
    ConfigStore(other / "data/config.json", other / "res/config.json").save();
    EXPECT_FALSE(std::filesystem::exists(other / "data/config.json.bad"));
    EXPECT_EQ(read_text(other / "res/config.json"), "[legacy]");
}

TEST(ConfigStore, DirectoryInPlaceOfTheFileStartsWithDefaultsAndSaveReportsIt) {
    TempDir dir;
    const auto app = dir / "data/config.json";
    // A folder sits at the file's own path. Loading treats it as absent, the save throws, and the
    // folder is not removed.
    std::filesystem::create_directories(app);
    ConfigStore store(app, {});
    EXPECT_EQ(store.get("theme"), "dark");
    EXPECT_THROW(store.set_and_save("theme", "light"), std::runtime_error);
    EXPECT_TRUE(std::filesystem::is_directory(app));
}
