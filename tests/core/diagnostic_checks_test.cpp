/*
 * Tests the system diagnostic. It covers the Visual C++ runtime rows, which are built from runtime
 * registry keys and uninstall entries, along with the DirectX and UAC readings and the timed cache
 * of uninstall scans. Registry contents live in a MemoryRegistry. CountingRegistry wraps it so the
 * tests can count scans, and a lambda over a local `now` serves as the clock, so each cache age is
 * set exactly. The table-driven cases run under SCOPED_TRACE so that a failure names its case, and
 * "fr" or "en" picks the language of every expected text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "core/diagnostic/checks.h"
#include "core/registry/memory_registry.h"

using namespace velmora;

namespace {

const RegistryHive HKLM = RegistryHive::local_machine;
const RegistryHive HKCU = RegistryHive::current_user;
// CountingRegistry compares against this exact string, so only opens of the native root path are
// counted; opens of the WOW6432Node path and of subkeys under the root are not.
const char* UNINSTALL = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Builds the key under which a case stores Installed and Version; for example, ("11.0", "x64")
// gives SOFTWARE\Microsoft\VisualStudio\11.0\VC\Runtimes\x64.
std::string runtime_key(const char* key_version, const char* arch) {
    return std::string("SOFTWARE\\Microsoft\\VisualStudio\\") + key_version + "\\VC\\Runtimes\\" + arch;
}

// Counts the opens of the uninstall roots, which is what one scan does once per root and path.
class CountingRegistry : public Registry {
public:
    // Holds a reference only, so the wrapped registry must outlive this wrapper.
    explicit CountingRegistry(Registry& inner) : inner(inner) {}
    RegResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path, RegistryView view,
                                                      RegistryAccess access) override {
        // This is a plain string equality, so "...\Uninstall\A" does not count while the scan
        // reads each entry.
        if (path == UNINSTALL) ++uninstall_opens;
        return inner.open_key(hive, path, view, access);
    }
    RegResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                        RegistryView view) override {
        return inner.create_key(hive, path, view);
    }
    RegStatus delete_key(RegistryHive hive, std::string_view path, RegistryView view) override {
        return inner.delete_key(hive, path, view);
    }
    Registry& inner;
    int uninstall_opens = 0;  // two per scan: HKLM and HKCU
};

// Records each action as one string so a test can check both the order and the arguments of the
// dispatched calls.
struct FakeActions : CheckActionHandler {
    std::vector<std::string> calls;
    void open_url(const std::string& url, const std::string& label) override { calls.push_back(url + " " + label); }
    void run_vc_runtime_installer(const std::string& label, const std::string& arch) override {
        calls.push_back("install " + label + " " + arch);
    }
};

}  // namespace

// Each case seeds the HKLM runtime key in chosen views and passes uninstall entries directly, then
// compares value, colour, action text and status. As an example, 2008 x86 registered at
// 9.0.30729.4148 sits below its target 9.0.30729.5677, so the value reads "old  ->  target" with
// two spaces on each side of the arrow, the colour is warn and the action offers an update. The
// 2015-2022 family has no target, so it can only reach "Installé".
TEST(CheckVcRuntime, RowStates) {
    struct Registered {
        RegistryView view;
        RegistryValue installed;
        RegistryValue version;
    };
    const struct {
        const char* name;
        const char* label;
        const char* key_version;
        const char* arch;
        std::vector<Registered> registered;
        std::vector<UninstallEntry> entries;
        VcRuntimeState expected;
    } cases[] = {
        {"no candidate at all", "2012", "11.0", "x86", {}, {},
         {"À installer", "warn", "Télécharger", "À installer"}},
        {"2015-2022 has no target, so it is installed, never up to date", "2015-2022", "14.0", "x64", {},
         {{"Microsoft Visual C++ 2015-2022 Redistributable (x64) - 14.38.33130", "14.38.33130.0"}},
         {"14.38.33130.0", "good", "Télécharger", "Installé"}},
        {"2008 x86 below its target", "2008", "9.0", "x86",
         {{RegistryView::view_32, RegistryValue::dword(1), RegistryValue::string("9.0.30729.4148")}}, {},
         {"9.0.30729.4148  ->  9.0.30729.5677", "warn", "Mettre à jour", "Mise à jour disponible"}},
        {"2005 x64 has its own target", "2005", "8.0", "x64", {},
         {{"Microsoft Visual C++ 2005 Redistributable (x64)", "8.0.61000"}},
         {"8.0.61000", "good", "Télécharger", "À jour"}},
        {"2005 x86 at the x64 target is behind", "2005", "8.0", "x86", {},
         {{"Microsoft Visual C++ 2005 Redistributable", "8.0.61000"}},
         {"8.0.61000  ->  8.0.61001", "warn", "Mettre à jour", "Mise à jour disponible"}},
        {"2010 past 10.0.40219 counts as current", "2010", "10.0", "x64", {},
         {{"Microsoft Visual C++ 2010  x64 Redistributable - 10.0.40219", "10.0.40219.325"}},
         {"10.0.40219.325", "good", "Télécharger", "À jour"}},
        {"2010 before 10.0.40219 needs the update", "2010", "10.0", "x86", {},
         {{"Microsoft Visual C++ 2010  x86 Redistributable - 10.0.30319", "10.0.30319"}},
         {"10.0.30319  ->  10.0.40219", "warn", "Mettre à jour", "Mise à jour disponible"}},
        {"equal candidates keep the first raw text", "2010", "10.0", "x86",
         {{RegistryView::view_64, RegistryValue::dword(1), RegistryValue::string("10.0.40219")}},
         {{"Microsoft Visual C++ 2010  x86 Redistributable - 10.0.40219", "10.0.40219.0"}},
         {"10.0.40219", "good", "Télécharger", "À jour"}},
        {"both views add a candidate, the higher wins", "2015-2022", "14.0", "x86",
         {{RegistryView::view_64, RegistryValue::dword(1), RegistryValue::string("v14.30.30704.00")},
          {RegistryView::view_32, RegistryValue::dword(1), RegistryValue::string("v14.38.33130.00")}},
         {},
         {"v14.38.33130.00", "good", "Télécharger", "Installé"}},
        {"Installed other than the number 1 is ignored", "2013", "12.0", "x64",
         {{RegistryView::view_64, RegistryValue::dword(0), RegistryValue::string("12.0.40664.0")},
          {RegistryView::view_32, RegistryValue::string("1"), RegistryValue::string("12.0.40664.0")}},
         {},
         {"À installer", "warn", "Télécharger", "À installer"}},
        {"an empty registered version is no candidate", "2013", "12.0", "x64",
         {{RegistryView::view_64, RegistryValue::dword(1), RegistryValue::string("")}},
         {},
         {"À installer", "warn", "Télécharger", "À installer"}},
        {"a registered number counts as its text", "2012", "11.0", "x64",
         {{RegistryView::view_64, RegistryValue::dword(1), RegistryValue::dword(11)}},
         {},
         {"11  ->  11.0.61030.0", "warn", "Mettre à jour", "Mise à jour disponible"}},
        {"an entry without version offers its name", "2012", "11.0", "x86", {},
         {{"Microsoft Visual C++ 2012 Redistributable (x86) - 11.0.61030", std::nullopt}},
         {"Microsoft Visual C++ 2012 Redistributable (x86) - 11.0.61030", "good", "Télécharger", "À jour"}},
        {"entries of the other architecture do not count", "2013", "12.0", "x86", {},
         {{"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.40664", "12.0.40664.0"}},
         {"À installer", "warn", "Télécharger", "À installer"}},
        {"a version without digits does not count", "2013", "12.0", "x86", {},
         {{"Microsoft Visual C++ 2013 Redistributable (x86)", "unknown"}},
         {"À installer", "warn", "Télécharger", "À installer"}},
    };
    // A fresh registry per case keeps the values of one case from leaking into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRegistry registry;
        for (const Registered& r : c.registered) {
            // Both values go into the same view. A candidate needs Installed to be the number 1
            // and a non-empty Version, as the later cases show.
            registry.set(HKLM, runtime_key(c.key_version, c.arch), "Installed", r.installed, r.view);
            registry.set(HKLM, runtime_key(c.key_version, c.arch), "Version", r.version, r.view);
        }
        // The entries are handed over as a list, so no uninstall scan of the registry takes place
        // here.
        EXPECT_EQ(check_vc_runtime_version(registry, "fr", c.arch, c.key_version, c.label, c.entries), c.expected);
    }
}

// With "en" every text switches language. An empty registry and no entries give the absent state,
// where value and status both read "Install".
TEST(CheckVcRuntime, TextsFollowTheLanguage) {
    MemoryRegistry registry;
    const std::vector<UninstallEntry> old2008 = {{"Microsoft Visual C++ 2008 Redistributable - x86", "9.0.30729.4148"}};
    EXPECT_EQ(check_vc_runtime_version(registry, "en", "x86", "9.0", "2008", old2008),
              (VcRuntimeState{"9.0.30729.4148  ->  9.0.30729.5677", "warn", "Update", "Update available"}));
    EXPECT_EQ(check_vc_runtime_version(registry, "en", "x64", "9.0", "2008", {}),
              (VcRuntimeState{"Install", "warn", "Download", "Install"}));
}

// For 2005 the target differs by architecture: x86 needs 8.0.61001 and x64 needs 8.0.61000.
// 2015-2022 has no target at all. The legacy rule accepts 2010 from 10.0.40219 on, never accepts
// 2012 even at 99.0, and rejects text without a version.
TEST(VcTargets, PerArchitectureThenShared) {
    EXPECT_EQ(get_vc_target_version("2005", "x86"), "8.0.61001");
    EXPECT_EQ(get_vc_target_version("2005", "x64"), "8.0.61000");
    EXPECT_EQ(get_vc_target_version("2008", "x64"), "9.0.30729.5677");
    EXPECT_EQ(get_vc_target_version("2013", "x86"), "12.0.40664.0");
    EXPECT_EQ(get_vc_target_version("2015-2022", "x64"), std::nullopt);
    EXPECT_TRUE(is_legacy_vc_equivalent_current("2010", "10.0.40219"));
    EXPECT_FALSE(is_legacy_vc_equivalent_current("2010", "10.0.30319.1"));
    EXPECT_FALSE(is_legacy_vc_equivalent_current("2012", "99.0"));
    EXPECT_FALSE(is_legacy_vc_equivalent_current("2010", "none"));
}

// Each name is checked against all six labels and both architectures. A hit is expected only for
// its own label and the flagged architecture. IA64 and Itanium names match neither architecture.
// "x 64", "64-bit", "64 bit" and "(64)" count as x64, upper-case text still matches, and 2017,
// 2019, 2022 and v14 all fall under 2015-2022.
TEST(VcUninstallMatching, NamesCountForTheirFamilyAndArchitectureOnly) {
    const struct {
        const char* name;
        const char* label;
        bool x86;
        bool x64;
    } cases[] = {
        {"Microsoft Visual C++ 2013 Redistributable (x64) - 12.0.40664", "2013", false, true},
        {"Microsoft Visual C++ 2005 Redistributable", "2005", true, false},
        {"Microsoft Visual C++ 2008 Redistributable - IA64 9.0.30729.4148", "2008", false, false},
        {"Microsoft Visual C++ 2005 Redistributable (Itanium)", "2005", false, false},
        {"Microsoft Visual C++ 2010 x 64 Redistributable", "2010", false, true},
        {"Microsoft Visual C++ 2012 64-bit Runtime", "2012", false, true},
        {"Microsoft Visual C++ 2012 64 bit Runtime", "2012", false, true},
        {"Microsoft Visual C++ 2012 Runtime (64)", "2012", false, true},
        {"MICROSOFT VISUAL C++ 2022 X64 MINIMUM RUNTIME - 14.38.33130", "2015-2022", false, true},
        {"Microsoft Visual C++ 2017 Redistributable (x86)", "2015-2022", true, false},
        {"Microsoft Visual C++ v14 Redistributable (x64)", "2015-2022", false, true},
        {"Microsoft Visual C++ 2019 X86 Additional Runtime", "2015-2022", true, false},
    };
    const std::string_view labels[] = {"2005", "2008", "2010", "2012", "2013", "2015-2022"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The version "1.0" has digits, so it counts as a version; only the name decides the
        // outcome.
        const std::vector<UninstallEntry> entries = {{c.name, "1.0"}};
        for (std::string_view label : labels) {
            const bool family = label == c.label;
            // `!empty()` turns the returned version list into a yes/no match. The label is
            // streamed so a failure shows which family mismatched.
            EXPECT_EQ(!find_vc_uninstall_versions(label, "x86", entries).empty(), family && c.x86) << label;
            EXPECT_EQ(!find_vc_uninstall_versions(label, "x64", entries).empty(), family && c.x64) << label;
        }
    }
    // Only Visual C++ products count, whatever they contain.
    EXPECT_TRUE(find_vc_uninstall_versions("2013", "x64", {{"Microsoft Visual Studio 2013 (x64)", "12.0"}}).empty());
    // These helpers receive lower-case text here; arm64 is not one of the accepted architectures.
    EXPECT_TRUE(vc_label_matches("2005", "visual c++ 2005"));
    EXPECT_FALSE(vc_label_matches("2015-2022", "visual c++ 2013"));
    EXPECT_FALSE(vc_arch_matches("arm64", "visual c++ 2022 arm64"));
}

// Expects the native HKLM path first, then HKLM WOW6432Node, then HKCU. Subkeys come out in name
// order, so A comes before B even though the JSON lists B first. Keys with no DisplayName or an
// empty one are dropped, an empty DisplayVersion becomes nullopt, and the number 3 becomes the
// text "3".
TEST(UninstallEntries, ReadsBothRootsAndPathsAndSkipsWhatFails) {
    MemoryRegistry registry;
    ASSERT_FALSE(registry.load_json(R"({
      "HKLM": {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\B": {"DisplayName": "Second", "DisplayVersion": "2.0"},
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\A": {"DisplayName": "First", "DisplayVersion": ""},
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NoName": {"DisplayVersion": "1.0"},
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EmptyName": {"DisplayName": ""},
        "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\C": {"DisplayName": "Third", "DisplayVersion": 3}
      },
      "HKCU": {
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\D": {"DisplayName": "Fourth"}
      }
    })"));
    // Makes opening this subkey fail, so the scan must pass over it without stopping and without
    // adding an entry.
    registry.deny(HKLM, std::string(UNINSTALL) + "\\Locked");
    // HKCU has no WOW6432Node path at all: skipped.
    std::vector<UninstallEntry> entries;
    iter_uninstall_entries(registry, [&](UninstallEntry entry) { entries.push_back(std::move(entry)); });
    EXPECT_EQ(entries, (std::vector<UninstallEntry>{
                           {"First", std::nullopt}, {"Second", "2.0"}, {"Third", "3"}, {"Fourth", std::nullopt}}));

    MemoryRegistry empty;
    // With nothing stored, the callback must never run.
    iter_uninstall_entries(empty, [&](UninstallEntry) { ADD_FAILURE() << "no entry expected"; });
}

// The clock lambda reads `now` by reference, so each step moves time before reading. The window is
// inclusive: 130.0 is 30 s after the scan at 100.0 and reuses the list, while 130.5 scans again. A
// forced read scans even straight after another one, and clearing the cache makes the next plain
// read scan.
TEST(UninstallCache, ReusedForThirtySecondsUnlessForcedOrCleared) {
    MemoryRegistry memory;
    memory.set(HKLM, std::string(UNINSTALL) + "\\A", "DisplayName", RegistryValue::string("Microsoft Visual C++ 2005"));
    CountingRegistry registry(memory);
    double now = 100.0;
    SystemChecks checks(registry, [&] { return now; });

    const struct {
        const char* step;
        double at;
        bool force;
        bool clear_first;
        int scans;  // scans so far after the step
    } steps[] = {
        {"first read scans", 100.0, false, false, 1},
        {"29 s later reuses", 129.0, false, false, 1},
        {"30 s is still fresh", 130.0, false, false, 1},
        {"past 30 s scans again", 130.5, false, false, 2},
        {"forced always scans", 130.5, true, false, 3},
        {"forced again at once still scans", 130.5, true, false, 4},
        {"cleared cache scans", 131.0, false, true, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        now = s.at;
        if (s.clear_first) checks.clear_vc_uninstall_cache();
        // The single stored entry is returned whether it came from the cache or from a new scan;
        // only the open count tells the two apart.
        EXPECT_EQ(checks.get_vc_uninstall_entries(s.force).size(), 1u);
        // A scan opens the counted root once in HKLM and once in HKCU, hence two opens per scan.
        EXPECT_EQ(registry.uninstall_opens, 2 * s.scans);
    }

    // An unforced diagnostic within the window sees the stored list, a forced one the registry.
    memory.set(HKLM, std::string(UNINSTALL) + "\\B", "DisplayName", RegistryValue::string("Other"));
    // The new key B is invisible because the list from the forced scan at 130.5 is still fresh.
    EXPECT_EQ(checks.get_vc_uninstall_entries().size(), 1u);
    EXPECT_EQ(checks.get_vc_uninstall_entries(true).size(), 2u);
}

// The second argument of get_system_checks forces a scan. Reads at 5 s and 20 s share one scan,
// and the forced read adds a second one. The 13 rows are DirectX plus six families times two
// architectures.
TEST(UninstallCache, TwoDiagnosticsWithinThirtySecondsScanOnce) {
    MemoryRegistry memory;
    CountingRegistry registry(memory);
    double now = 5.0;
    SystemChecks checks(registry, [&] { return now; });
    EXPECT_EQ(checks.get_system_checks("fr").size(), 13u);
    now = 20.0;
    EXPECT_EQ(checks.get_system_checks("fr").size(), 13u);
    EXPECT_EQ(registry.uninstall_opens, 2);
    EXPECT_EQ(checks.get_system_checks("fr", true).size(), 13u);
    EXPECT_EQ(registry.uninstall_opens, 4);
}

// The third argument is the accepted age of the stored scan. With infinity, any stored list is
// reused even 100000 s later, but the very first call still has to scan because nothing is stored
// yet.
TEST(UninstallCache, AnyAgeTakesTheLastScanHoweverOldButScansWhenThereIsNone) {
    MemoryRegistry memory;
    CountingRegistry registry(memory);
    double now = 5.0;
    SystemChecks checks(registry, [&] { return now; });
    const double any_age = std::numeric_limits<double>::infinity();
    // Nothing stored yet: even an any-age diagnostic has to scan once.
    checks.get_system_checks("fr", false, any_age);
    EXPECT_EQ(registry.uninstall_opens, 2);
    now = 100000.0;
    const auto rows = checks.get_system_checks("en", false, any_age);
    EXPECT_EQ(registry.uninstall_opens, 2);
    EXPECT_EQ(rows.size(), 13u);
    // The stored list is empty, so the first Visual C++ row, 2005 x86, shows the absent state in
    // English even though the scan was made during a French call.
    EXPECT_EQ(rows[1].status, "Install");
    // The ordinary age limit scans again.
    checks.get_system_checks("en");
    EXPECT_EQ(registry.uninstall_opens, 4);
}

// EnableLUA 0 means disabled, whatever the consent value. EnableLUA 1 with
// ConsentPromptBehaviorAdmin 0 means enabled without a prompt. Any other consent value, a missing
// one or a text one gives plain "Actif" with good. A missing EnableLUA, or one that is not the
// number 0 or 1, gives unknown with muted. get_uac_value returns EnableLUA as stored, including a
// text value.
TEST(CheckUac, StoredSettingTable) {
    const struct {
        std::optional<RegistryValue> enable_lua;
        std::optional<RegistryValue> consent;
        const char* lang;
        UacState expected;
    } cases[] = {
        {RegistryValue::dword(0), std::nullopt, "fr", {"Désactivé dans Windows — réglage utilisateur", "accent"}},
        {RegistryValue::dword(0), RegistryValue::dword(0), "en", {"Disabled in Windows — user setting", "accent"}},
        {RegistryValue::dword(1), RegistryValue::dword(0), "fr", {"Actif, sans demande pour les administrateurs", "accent"}},
        {RegistryValue::dword(1), RegistryValue::dword(0), "en", {"Enabled, no prompt for administrators", "accent"}},
        {RegistryValue::dword(1), RegistryValue::dword(5), "fr", {"Actif", "good"}},
        {RegistryValue::dword(1), std::nullopt, "en", {"Active", "good"}},
        {RegistryValue::dword(1), RegistryValue::string("0"), "fr", {"Actif", "good"}},
        {std::nullopt, RegistryValue::dword(0), "fr", {"Inconnu", "muted"}},
        {RegistryValue::dword(2), std::nullopt, "en", {"Unknown", "muted"}},
        {RegistryValue::string("1"), std::nullopt, "fr", {"Inconnu", "muted"}},
    };
    for (const auto& c : cases) {
        // The cases carry no name, so the expected text labels the trace.
        SCOPED_TRACE(::testing::PrintToString(c.expected.text));
        MemoryRegistry registry;
        if (c.enable_lua) registry.set(HKLM, UAC_POLICY_KEY, "EnableLUA", *c.enable_lua);
        if (c.consent) registry.set(HKLM, UAC_POLICY_KEY, "ConsentPromptBehaviorAdmin", *c.consent);
        EXPECT_EQ(check_uac(registry, c.lang), c.expected);
        EXPECT_EQ(get_uac_value(registry), c.enable_lua);
    }
    // Only the 64-bit view is read.
    MemoryRegistry registry;
    // Written only to the 32-bit view, so the 64-bit read finds nothing and the state is unknown.
    registry.set(HKLM, UAC_POLICY_KEY, "EnableLUA", RegistryValue::dword(1), RegistryView::view_32);
    EXPECT_EQ(check_uac(registry, "fr"), (UacState{"Inconnu", "muted"}));
}

// Only a non-empty version string in the 64-bit view counts. An empty string, a value only in the
// 32-bit view, or no value at all gives the install state. Only value, colour and status are
// compared.
TEST(CheckDirectx, VersionInThe64BitView) {
    const struct {
        std::optional<RegistryValue> version;
        RegistryView view;
        DirectxState expected;
    } cases[] = {
        {RegistryValue::string("4.09.00.0904"), RegistryView::view_64, {"4.09.00.0904", "good", "Installé"}},
        {RegistryValue::string(""), RegistryView::view_64, {"À installer", "warn", "À installer"}},
        {RegistryValue::string("4.09.00.0904"), RegistryView::view_32, {"À installer", "warn", "À installer"}},
        {std::nullopt, RegistryView::view_64, {"À installer", "warn", "À installer"}},
    };
    for (const auto& c : cases) {
        MemoryRegistry registry;
        if (c.version) registry.set(HKLM, DIRECTX_KEY, "Version", *c.version, c.view);
        const DirectxState state = check_directx(registry, "fr");
        EXPECT_EQ(state.value, c.expected.value);
        EXPECT_EQ(state.colour, c.expected.colour);
        EXPECT_EQ(state.status, c.expected.status);
    }
}

TEST(ReadRegistry, DefaultsToThe64BitViewAndOwnOnRequest) {
    // The registry is built with the 32-bit view as its own view, so "own" and view_32 resolve to
    // the same data here.
    MemoryRegistry registry(RegistryView::view_32);  // as a 32-bit program would see it
    registry.set(HKLM, "SOFTWARE\\K", "V", RegistryValue::dword(64), RegistryView::view_64);
    registry.set(HKLM, "SOFTWARE\\K", "V", RegistryValue::dword(32), RegistryView::view_32);
    // With no view given, read_registry reads the 64-bit view and returns 64, not the 32 the
    // registry's own view holds.
    EXPECT_EQ(read_registry(registry, HKLM, "SOFTWARE\\K", "V")->number, 64u);
    EXPECT_EQ(read_registry(registry, HKLM, "SOFTWARE\\K", "V", RegistryView::view_32)->number, 32u);
    EXPECT_EQ(read_registry(registry, HKLM, "SOFTWARE\\K", "V", RegistryView::own)->number, 32u);
    // A missing value and a missing key both give nullopt rather than an error.
    EXPECT_EQ(read_registry(registry, HKLM, "SOFTWARE\\K", "Missing"), std::nullopt);
    EXPECT_EQ(read_registry(registry, HKCU, "Software\\Missing", "V"), std::nullopt);
}

// Loads a fixture machine and pins the clock at 1.0. Rows come in the order DirectX, then each
// family with x86 before x64. A Visual C++ action carries an empty URL plus the label and
// architecture that run_check_action passes to the installer call.
TEST(SystemChecks, WindowsElevenMachineGivesThirteenRows) {
    MemoryRegistry registry;
    ASSERT_FALSE(registry.load_json_file(std::string(VELMORA_FIXTURES) + "/registry/windows11.json"));
    SystemChecks checks(registry, [] { return 1.0; });

    auto install = [](const char* label, const char* arch) {
        return CheckAction{CheckAction::Kind::run_vc_runtime_installer, "", label, arch};
    };
    const CheckAction directx{CheckAction::Kind::open_url, DIRECTX_DOWNLOAD_URL, "DirectX", ""};
    const std::vector<CheckRow> expected = {
        {"DirectX", "4.09.00.0904", "good", directx, "Télécharger", "Installé"},
        {"Visual C++ 2005 x86", "8.0.61001", "good", install("2005", "x86"), "Télécharger", "À jour"},
        {"Visual C++ 2005 x64", "À installer", "warn", install("2005", "x64"), "Télécharger", "À installer"},
        {"Visual C++ 2008 x86", "9.0.30729.4148  ->  9.0.30729.5677", "warn", install("2008", "x86"), "Mettre à jour",
         "Mise à jour disponible"},
        {"Visual C++ 2008 x64", "9.0.30729.6161", "good", install("2008", "x64"), "Télécharger", "À jour"},
        {"Visual C++ 2010 x86", "10.0.40219", "good", install("2010", "x86"), "Télécharger", "À jour"},
        {"Visual C++ 2010 x64", "10.0.40219", "good", install("2010", "x64"), "Télécharger", "À jour"},
        {"Visual C++ 2012 x86", "À installer", "warn", install("2012", "x86"), "Télécharger", "À installer"},
        {"Visual C++ 2012 x64", "11.0.61030.0", "good", install("2012", "x64"), "Télécharger", "À jour"},
        {"Visual C++ 2013 x86", "12.0.40664", "good", install("2013", "x86"), "Télécharger", "À jour"},
        {"Visual C++ 2013 x64", "12.0.30501.0  ->  12.0.40664.0", "warn", install("2013", "x64"), "Mettre à jour",
         "Mise à jour disponible"},
        {"Visual C++ 2015-2022 x86", "v14.38.33130.00", "good", install("2015-2022", "x86"), "Télécharger",
         "Installé"},
        {"Visual C++ 2015-2022 x64", "v14.38.33130.00", "good", install("2015-2022", "x64"), "Télécharger",
         "Installé"},
    };
    const std::vector<CheckRow> rows = checks.get_system_checks("fr");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(rows[i], expected[i]);
    }

    // Index 0 is DirectX, 2 is 2005 x64, which is absent, and 3 is 2008 x86, which needs an
    // update.
    const std::vector<CheckRow> english = checks.get_system_checks("en");
    EXPECT_EQ(english[0].status, "Installed");
    EXPECT_EQ(english[2].value, "Install");
    EXPECT_EQ(english[3].action_text, "Update");

    FakeActions actions;
    run_check_action(rows[0].action, actions);
    // rows[12] is the last row, 2015-2022 x64.
    run_check_action(rows[12].action, actions);
    EXPECT_EQ(actions.calls, (std::vector<std::string>{std::string(DIRECTX_DOWNLOAD_URL) + " DirectX",
                                                       "install 2015-2022 x64"}));

    EXPECT_EQ(check_uac(registry, "fr"), (UacState{"Actif", "good"}));
}

// Built without a clock argument, so the default clock is used. Every one of the 13 rows must show
// the English absent state.
TEST(SystemChecks, EmptyRegistryShowsEveryAbsentState) {
    MemoryRegistry registry;
    SystemChecks checks(registry);
    const std::vector<CheckRow> rows = checks.get_system_checks("en");
    ASSERT_EQ(rows.size(), 13u);
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.value, "Install");
        EXPECT_EQ(row.colour, "warn");
        EXPECT_EQ(row.action_text, "Download");
        EXPECT_EQ(row.status, "Install");
    }
    EXPECT_EQ(check_uac(registry, "en"), (UacState{"Unknown", "muted"}));
}
