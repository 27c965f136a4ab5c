/*
 * Tests the internet switch, which cuts and restores network adapters. The detection tests parse
 * PowerShell JSON and filter it to physical adapters that are up and not Bluetooth. The script
 * tests check that adapter names are quoted and that disable and enable scripts are built
 * correctly, and PowerShellAdapterControl is run through a scripted launcher and a fake elevation
 * runner. Other tests cover the list of cut adapter names kept in the config. InternetSwitch is
 * driven by hooks that queue worker jobs and posts instead of using threads and timers, and
 * settle() runs them so each flow is followed step by step against FakeAdapters.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>

#include "core/app/config.h"
#include "core/app/elevation.h"
#include "core/app/powershell.h"
#include "core/diagnostic/velmora_windows.h"
#include "core/metrics/adapters.h"
#include "core/metrics/internet_switch.h"
#include "core/metrics/system_metrics.h"
#include "testing/fake_elevation.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/fake_native_counters.h"
#include "testing/ps_literal.h"

using namespace velmora;
using namespace velmora::metrics;
using velmora::testing::ps_literals;

namespace {

// Builds AdapterState entries in the given order from name and up pairs, for expected values and
// fake detections.
std::vector<AdapterState> adapters(std::initializer_list<std::pair<const char*, bool>> list) {
    std::vector<AdapterState> out;
    for (const auto& [name, up] : list) out.push_back({name, up});
    return out;
}

// ----- detection parse --------------------------------------------------------------

TEST(InternetSwitchDetection, ParsesAndFiltersUpPhysicalAdapters) {
    // active is none when the parse must fail; otherwise it holds the names expected after
    // filtering.
    struct Case {
        const char* name;
        const char* output;
        std::optional<std::vector<std::string>> active;  // none: the parse fails
    };
    // Status is compared without case ("up" is kept), and names containing Bluetooth are dropped
    // in any case. Names are trimmed after a BOM, a single object counts as one adapter, and
    // entries of the wrong type are skipped. Non-JSON text or a bare number fails the parse.
    const Case cases[] = {
        {"array",
         R"([{"Name":"Ethernet","Status":"Up"},{"Name":"Wi-Fi","Status":"Disconnected"},)"
         R"({"Name":"Bluetooth PAN","Status":"Up"},{"Name":"LAN 2","Status":"up"}])",
         std::vector<std::string>{"Ethernet", "LAN 2"}},
        {"single object", R"({"Name":"Ethernet 3","Status":"Up"})", std::vector<std::string>{"Ethernet 3"}},
        {"bom and blanks", "\xEF\xBB\xBF  [{\"Name\":\" Wi-Fi \",\"Status\":\"Up\"}]\r\n",
         std::vector<std::string>{"Wi-Fi"}},
        {"bluetooth in any case", R"([{"Name":"my BLUETOOTH link","Status":"Up"}])", std::vector<std::string>{}},
        {"wrong types skipped", R"([{"Name":5,"Status":"Up"},{"Name":"A"},{"Name":"B","Status":"Up"},7])",
         std::vector<std::string>{"B"}},
        {"empty array", "[]", std::vector<std::string>{}},
        {"empty output", "", std::nullopt},
        {"garbage", "Get-NetAdapter : not recognised", std::nullopt},
        {"a number", "42", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse_adapter_detection(c.output);
        ASSERT_EQ(parsed.has_value(), c.active.has_value());
        // For a failed parse active_adapter_names must give an empty list, so value_or lets one
        // comparison cover both outcomes.
        EXPECT_EQ(active_adapter_names(parsed), c.active.value_or(std::vector<std::string>{}));
    }
}

TEST(InternetSwitchDetection, ScriptPrintsNameAndStatusOfPhysicalAdapters) {
    const std::string script = adapter_detection_script();
    // These fragments check that only physical adapters are listed, that $list is printed as JSON,
    // and that Status is converted to a string.
    EXPECT_NE(script.find("Get-NetAdapter -Physical"), std::string::npos);
    EXPECT_NE(script.find("ConvertTo-Json -InputObject $list"), std::string::npos);
    EXPECT_NE(script.find("Status = [string]$_.Status"), std::string::npos);
    // The filters live in the parser, not the script: nothing is dropped by name there.
    EXPECT_EQ(script.find("Bluetooth"), std::string::npos);
}

TEST(InternetSwitchDetection, PowerShellControlRunsDetectionHiddenWithTimeout) {
    velmora::testing::ScriptedLauncher launcher;
    // The scripted answers are used in order: one success with one adapter, one exit 1, then a
    // launch error for every later run.
    launcher.when("C:\\ps.exe", {0, R"([{"Name":"Ethernet","Status":"Up"}])", ""}).times = 1;
    launcher.when("C:\\ps.exe", {1, "", "boom"}).times = 1;
    launcher.when("C:\\ps.exe").launch_error = true;
    PowerShellAdapterControl control(launcher, "C:\\ps.exe", nullptr);
    const CancelToken token;
    EXPECT_EQ(control.detect(token), adapters({{"Ethernet", true}}));
    EXPECT_EQ(control.detect(token), std::nullopt);  // non-zero exit
    EXPECT_EQ(control.detect(token), std::nullopt);  // cannot start
    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args.at(1), "-NoProfile");
    EXPECT_EQ(calls[0].args.at(3), "-Command");
    // Detection must run with a time-out, and that time-out must be ADAPTER_DETECTION_TIMEOUT.
    ASSERT_TRUE(calls[0].options.timeout);
    EXPECT_EQ(*calls[0].options.timeout, ADAPTER_DETECTION_TIMEOUT);

    // Without PowerShell nothing is started and nothing is found.
    PowerShellAdapterControl none(launcher, std::nullopt, nullptr);
    EXPECT_EQ(none.detect(token), std::nullopt);
    EXPECT_EQ(launcher.call_count(), 3u);
}

// ----- quoting ------------------------------------------------------------------------

TEST(InternetSwitchScripts, NamesReachScriptsAsOneLiteralEach) {
    // These names mix an apostrophe, a typographic apostrophe, a subexpression, brackets, a
    // wildcard and double quotes. ps_name_list must double both kinds of apostrophe inside its
    // single-quoted literals, and gives an empty array for no names.
    const std::vector<std::string> names = {"Bob's LAN", "Bob\u2019s", "$(Remove-Item C:\\x)",
                                            "LAN [2]",   "*",          "say \"hi\""};
    EXPECT_EQ(ps_name_list({"Bob's LAN"}), "@('Bob''s LAN')");
    EXPECT_EQ(ps_name_list({"Bob\u2019s"}), "@('Bob\u2019\u2019s')");
    EXPECT_EQ(ps_name_list({}), "@()");
    for (const auto& [kind, script] :
         {std::pair{"disable", disable_adapters_script(names)}, std::pair{"enable", enable_adapters_script(names)}}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> values;
        // ps_literals splits the script into its string literals. Each name must come back exactly
        // once, which shows that no name broke out of its quotes or was split.
        for (const auto& literal : ps_literals(script)) values.push_back(literal.value);
        // Every name comes back whole, once, among the script's own fixed literals.
        for (const std::string& name : names) {
            EXPECT_EQ(std::count(values.begin(), values.end(), name), 1) << name;
        }
        // Adapters are chosen by exact name, never through -Name (which reads wildcards).
        EXPECT_EQ(script.find("Get-NetAdapter -Name"), std::string::npos);
        EXPECT_NE(script.find("Where-Object { $_.Name -eq $n }"), std::string::npos);
        // netsh from the system folder, the name as one argument, skipped for names with ".
        EXPECT_NE(script.find("Join-Path ([Environment]::SystemDirectory) 'netsh.exe'"), std::string::npos);
        EXPECT_NE(script.find("\"name=$n\""), std::string::npos);
        EXPECT_NE(script.find("if (-not $n.Contains('\"'))"), std::string::npos);
        // Names reach netsh only through $n, never pasted into the command text.
        EXPECT_EQ(script.find("name=Bob"), std::string::npos);
    }
}

// In the disable script, the disable comes first. After it comes the check for adapters still Up,
// then the re-enable, then exit 4. The check loop is bounded by 12 passes with 250 ms sleeps, and
// the success path (a 450 ms sleep, then exit 0) comes after exit 4.
TEST(InternetSwitchScripts, DisableChecksItselfAndRollsBackEnableCountsSuccesses) {
    const std::string disable = disable_adapters_script({"A"});
    const auto checks = disable.find("$_.Status -eq 'Up'");
    const auto rollback = disable.find("Enable-NetAdapter");
    const auto exit4 = disable.find("exit 4");
    ASSERT_NE(checks, std::string::npos);
    ASSERT_NE(rollback, std::string::npos);
    ASSERT_NE(exit4, std::string::npos);
    EXPECT_LT(disable.find("Disable-NetAdapter -Confirm:$false"), checks);
    EXPECT_LT(checks, rollback);
    EXPECT_LT(rollback, exit4);
    EXPECT_NE(disable.find("$i -lt 12"), std::string::npos);
    EXPECT_NE(disable.find("Start-Sleep -Milliseconds 250"), std::string::npos);
    EXPECT_LT(exit4, disable.find("Start-Sleep -Milliseconds 450\nexit 0"));

    const std::string enable = enable_adapters_script({"A"});
    // The enable script counts each adapter enabled without error, exits 3 before the success
    // path's 700 ms sleep if none was enabled, and never disables anything.
    EXPECT_NE(enable.find("Enable-NetAdapter -Confirm:$false -ErrorAction Stop; $enabled++"), std::string::npos);
    EXPECT_LT(enable.find("if ($enabled -eq 0) { exit 3 }"), enable.find("Start-Sleep -Milliseconds 700\nexit 0"));
    EXPECT_EQ(enable.find("Disable-NetAdapter"), std::string::npos);
}

TEST(InternetSwitchScripts, PowerShellControlSwitchesThroughTheElevatedRunner) {
    velmora::testing::ScriptedLauncher launcher;
    velmora::testing::FakeElevation elevation;
    int code = 0;
    // code sets the exit code of the next elevated run. Exit 0 means success;
    // DISABLE_ROLLED_BACK_CODE and ENABLE_NOTHING_ENABLED_CODE both turn into false.
    elevation.respond = [&](const velmora::testing::FakeElevation::Call&) {
        return ElevatedExit{ElevatedExit::Kind::ended, code, ""};
    };
    PowerShellAdapterControl control(launcher, "ps", [&](const std::string& script, const CancelToken& cancel) {
        return run_elevated_powershell_wait(script, false, ElevatedRunners{elevation, launcher}, cancel);
    });
    const CancelToken token;
    EXPECT_TRUE(control.disable({"Bob's LAN"}, token));
    code = DISABLE_ROLLED_BACK_CODE;
    EXPECT_FALSE(control.disable({"Bob's LAN"}, token));
    code = ENABLE_NOTHING_ENABLED_CODE;
    EXPECT_FALSE(control.enable({"Bob's LAN"}, token));
    EXPECT_FALSE(control.enable({}, token));  // nothing to run
    // Three elevated runs, not four, because an enable with no names starts nothing.
    const auto calls = elevation.calls();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_TRUE(calls[0].decoded);
    // The script that reached the elevated runner must equal the generated script exactly.
    EXPECT_EQ(calls[0].decoded->script, disable_adapters_script({"Bob's LAN"}));
    ASSERT_TRUE(calls[2].decoded);
    EXPECT_EQ(calls[2].decoded->script, enable_adapters_script({"Bob's LAN"}));
}

// ----- stored names -------------------------------------------------------------------

TEST(InternetSwitchStoredNames, UntrustedListKeepsNonEmptyStringsOnce) {
    // Only non-empty strings are kept, each once and in first-seen order. Numbers, null and nested
    // arrays are dropped, and "*" is kept as a plain name; anything other than an array gives an
    // empty list.
    EXPECT_EQ(stored_adapter_names(Json::parse(R"(["A", "", 3, "B", "A", null, ["C"], "*"])")),
              (std::vector<std::string>{"A", "B", "*"}));
    EXPECT_TRUE(stored_adapter_names(Json::parse(R"("A")")).empty());
    EXPECT_TRUE(stored_adapter_names(Json()).empty());
    EXPECT_TRUE(stored_adapter_names(Json::parse(R"({"A":1})")).empty());
}

TEST(InternetSwitchStoredNames, CutKeepsEarlierNamesStillOff) {
    // Stored A, B; A is off, B up; a USB adapter C came up meanwhile; D is gone;
    // a Bluetooth adapter put in the file by hand is up, so not off from a cut.
    const auto detected = adapters({{"A", false}, {"B", true}, {"C", true}, {"Bluetooth PAN", true}});
    // The names of this cut come first in their order (B, C), then stored names detected as down
    // (A). D, which is absent from the detection, and Bluetooth PAN, which is up, are dropped, and
    // B is not repeated.
    EXPECT_EQ(adapters_to_store({"B", "C"}, {"A", "B", "D", "Bluetooth PAN"}, detected),
              (std::vector<std::string>{"B", "C", "A"}));
    // With nothing stored, only the names of this cut are kept.
    EXPECT_EQ(adapters_to_store({"B"}, {}, detected), (std::vector<std::string>{"B"}));
}

// ----- the switch ----------------------------------------------------------------------

// Adapters whose detections come from a queue (the last one repeats) and whose
// switching answers are set by the test; every call is recorded.
class FakeAdapters : public AdapterControl {
public:
    bool switchable = true;
    // detect returns the front entry, keeps the last one so it repeats, and returns none once the
    // queue is empty.
    std::deque<std::optional<std::vector<AdapterState>>> detections;
    bool disable_result = true, enable_result = true;
    // One entry per disable or enable call, holding the names it received.
    std::vector<std::vector<std::string>> disabled, enabled;
    int detect_calls = 0;

    bool can_switch() const override { return switchable; }
    std::optional<std::vector<AdapterState>> detect(const CancelToken&) override {
        ++detect_calls;
        if (detections.empty()) return std::nullopt;
        auto next = detections.front();
        if (detections.size() > 1) detections.pop_front();
        return next;
    }
    bool disable(const std::vector<std::string>& names, const CancelToken&) override {
        disabled.push_back(names);
        return disable_result;
    }
    bool enable(const std::vector<std::string>& names, const CancelToken&) override {
        enabled.push_back(names);
        return enable_result;
    }
};

// The hooks record jobs, posts, sleeps, redraws and message boxes instead of acting, so a test
// runs background work only when it calls settle or runs a post itself.
class InternetSwitchFlow : public ::testing::Test {
protected:
    struct Post {
        int delay;
        std::function<void()> callback;
    };
    velmora::testing::TempDir dir;
    // The config lives in a temporary folder, so stored names start empty in each test.
    ConfigStore config{dir / "config.json", dir / "legacy.json"};
    // Built on fake counters; the switch writes its network state here, and the tests read it
    // back.
    SystemMetrics figures{std::make_unique<velmora::testing::FakeNativeCounters>()};
    FakeAdapters fake;
    std::deque<std::function<void()>> jobs;
    std::deque<Post> posts;
    std::vector<double> slept;
    std::vector<std::pair<std::string, std::string>> errors, infos;
    int redraws = 0;
    std::unique_ptr<InternetSwitch> sw;

    // The table test calls SetUp again for each case to get a fresh switch bound to the same fake.
    void SetUp() override { sw = make(&fake); }

    std::unique_ptr<InternetSwitch> make(AdapterControl* control) {
        InternetSwitchHooks hooks;
        hooks.start_worker = [this](std::function<void()> job) {
            jobs.push_back(std::move(job));
            return true;
        };
        hooks.post = [this](int delay, std::function<void()> callback) {
            posts.push_back({delay, std::move(callback)});
        };
        // Records the requested seconds without waiting, so re-check counts can be read from
        // slept.
        hooks.sleep = [this](double seconds, const CancelToken&) { slept.push_back(seconds); };
        hooks.redraw = [this] { ++redraws; };
        hooks.error = [this](const std::string& t, const std::string& x) { errors.emplace_back(t, x); };
        hooks.info = [this](const std::string& t, const std::string& x) { infos.emplace_back(t, x); };
        hooks.language = [] { return std::string("en"); };
        return std::make_unique<InternetSwitch>(control, &config, &figures, std::move(hooks));
    }

    // Runs the queued worker jobs, then the posts of zero delay, until none is left.
    void settle() {
        // Loops because a job or post callback may queue new jobs or posts.
        while (!jobs.empty() || has_immediate_post()) {
            while (!jobs.empty()) {
                auto job = std::move(jobs.front());
                jobs.pop_front();
                job();
            }
            for (auto it = posts.begin(); it != posts.end();) {
                if (it->delay != 0) {
                    ++it;
                    continue;
                }
                auto callback = std::move(it->callback);
                it = posts.erase(it);
                callback();
                // Stops after one callback because the callback may have added posts, which
                // invalidates the deque iterator. The outer loop then rescans.
                break;
            }
        }
    }
    bool has_immediate_post() const {
        return std::any_of(posts.begin(), posts.end(), [](const Post& p) { return p.delay == 0; });
    }
    // Lists the delays of the posts still waiting; after settle only delayed ones remain.
    std::vector<int> delayed_posts() const {
        std::vector<int> delays;
        for (const Post& p : posts) delays.push_back(p.delay);
        return delays;
    }
    // Reads the config key through the same filter the switch uses.
    std::vector<std::string> stored() const { return stored_adapter_names(config.get("last_disabled_adapters")); }
};

// The detection runs only when the queued job runs. Ethernet counts as up even though Bluetooth
// PAN would not.
TEST_F(InternetSwitchFlow, StartupDetectionRunsOnTheWorker) {
    fake.detections = {adapters({{"Ethernet", true}, {"Bluetooth PAN", true}})};
    sw->refresh_network_status_async();
    EXPECT_EQ(fake.detect_calls, 0);  // nothing on the calling thread
    EXPECT_FALSE(sw->internet_switch_online);
    settle();
    EXPECT_TRUE(sw->internet_switch_online);
    EXPECT_TRUE(figures.network_online());

    // A failed detection also sets the network figures offline and resets level and detail.
    fake.detections = {std::nullopt};  // a failed detection counts as none
    figures.set_network_level(40);
    figures.set_network_detail("12 Mbits/s");
    sw->refresh_network_status_async();
    settle();
    EXPECT_FALSE(sw->internet_switch_online);
    EXPECT_FALSE(figures.network_online());
    EXPECT_EQ(figures.network_level(), 0);
    EXPECT_EQ(figures.network_detail(), "0 Kbits/s");
}

TEST_F(InternetSwitchFlow, CutWithTwoAdaptersUp) {
    struct Case {
        const char* name;
        bool runner_succeeds;
        // The first detection is taken before the run; the rest are the re-checks after it.
        std::deque<std::optional<std::vector<AdapterState>>> detections;  // first one before the run
        bool switch_on_after;
        bool error_box;
        std::size_t rechecks;  // sleeps of 0.25 s
    };
    const auto both = adapters({{"Ethernet", true}, {"Wi-Fi", true}});
    const auto none = adapters({{"Ethernet", false}, {"Wi-Fi", false}});
    const auto one_up = adapters({{"Ethernet", false}, {"Wi-Fi", true}});
    // In "goes down after two re-checks", after the run the checks see both, then one_up, then
    // none, so two 0.25 s sleeps come before the all-down check. A failed run leads to no checks
    // at all. An adapter that stays up gives 12 sleeps and then the error.
    const Case cases[] = {
        {"prompt refused", false, {both, both}, true, true, 0},
        {"succeeds", true, {both, none}, false, false, 0},
        {"goes down after two re-checks", true, {both, both, one_up, none}, false, false, 2},
        {"one stays up (the script rolled back)", false, {both, both}, true, true, 0},
        {"runner ok but one stays up for 12 re-checks", true, {both, one_up}, true, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is assigned in place, so the fresh switch still holds its address.
        SetUp();
        fake = FakeAdapters{};
        fake.detections = c.detections;
        fake.disable_result = c.runner_succeeds;
        errors.clear();
        slept.clear();
        sw->internet_switch_online = true;
        figures.set_network_online(true);
        figures.set_network_detail("3 Mbits/s");

        ASSERT_TRUE(sw->switch_clicked());
        EXPECT_FALSE(sw->internet_switch_online);  // the target shows at once
        EXPECT_TRUE(sw->internet_action_in_progress);
        settle();
        EXPECT_FALSE(sw->internet_action_in_progress);
        ASSERT_EQ(fake.disabled.size(), 1u);
        EXPECT_EQ(fake.disabled[0], (std::vector<std::string>{"Ethernet", "Wi-Fi"}));
        // Stored before the run, whatever the run did.
        EXPECT_EQ(stored(), (std::vector<std::string>{"Ethernet", "Wi-Fi"}));
        EXPECT_EQ(sw->internet_switch_online, c.switch_on_after);
        EXPECT_EQ(figures.network_online(), c.switch_on_after);
        EXPECT_EQ(errors.size(), c.error_box ? 1u : 0u);
        if (c.error_box) {
            EXPECT_EQ(errors[0].first, "Internet control");
            EXPECT_EQ(errors[0].second, "The network action failed. The switch was restored to its previous state.");
        } else {
            EXPECT_EQ(figures.network_detail(), "0 Kbits/s");
            EXPECT_EQ(figures.network_level(), 0);
        }
        EXPECT_EQ(slept, std::vector<double>(c.rechecks, DISABLE_RECHECK_SECONDS));
        EXPECT_TRUE(delayed_posts().empty());  // no burst after a cut
    }
}

// Only Bluetooth PAN is up and it is filtered out, so no disable runs, the stored list stays as it
// was, and the switch returns on with an error.
TEST_F(InternetSwitchFlow, CutWithNothingUpFailsAtOnce) {
    config.set_and_save("last_disabled_adapters", Json::array({"Old"}));
    fake.detections = {adapters({{"Ethernet", false}, {"Bluetooth PAN", true}})};
    sw->internet_switch_online = true;
    sw->switch_clicked();
    settle();
    EXPECT_TRUE(fake.disabled.empty());
    EXPECT_EQ(stored(), (std::vector<std::string>{"Old"}));
    EXPECT_TRUE(sw->internet_switch_online);
    EXPECT_EQ(errors.size(), 1u);
}

// A is already off and only B is up, so only B is disabled. The store then keeps B, then A because
// it is still off, and drops Gone.
TEST_F(InternetSwitchFlow, CutStoresNewNamesThenEarlierOnesStillOff) {
    config.set_and_save("last_disabled_adapters", Json::array({"A", "B", "Gone"}));
    fake.detections = {adapters({{"A", false}, {"B", true}}), adapters({{"A", false}, {"B", false}})};
    sw->internet_switch_online = true;
    sw->switch_clicked();
    settle();
    EXPECT_EQ(fake.disabled.at(0), (std::vector<std::string>{"B"}));
    EXPECT_EQ(stored(), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(config.get("last_disabled_adapters").is_array());
}

TEST_F(InternetSwitchFlow, Reconnect) {
    // No stored list: an information box, nothing run, the switch back off.
    ASSERT_TRUE(sw->switch_clicked());
    EXPECT_FALSE(sw->internet_action_in_progress);
    EXPECT_FALSE(sw->internet_switch_online);
    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].first, "Reconnect Internet");
    // The message must start with this sentence and must have had its {app} placeholder filled in.
    EXPECT_EQ(infos[0].second.find("Velmora does not have a saved network adapter yet."), 0u);
    EXPECT_EQ(infos[0].second.find("{app}"), std::string::npos);
    EXPECT_TRUE(fake.enabled.empty());

    // Nothing could be enabled (exit 3): the switch goes back off with the error box.
    config.set_and_save("last_disabled_adapters", Json::array({"Bob's LAN", 4, "Bob's LAN"}));
    fake.enable_result = false;
    sw->switch_clicked();
    // The switch shows the target at once, before the job runs.
    EXPECT_TRUE(sw->internet_switch_online);
    settle();
    EXPECT_EQ(fake.enabled.at(0), (std::vector<std::string>{"Bob's LAN"}));
    EXPECT_FALSE(sw->internet_switch_online);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(fake.detect_calls, 0);  // a failed run is not followed by checks

    // Succeeds after three checks half a second apart: level at least 1, then five detections.
    fake.enable_result = true;
    fake.detections = {adapters({{"Bob's LAN", false}}), adapters({{"Bob's LAN", false}}),
                       adapters({{"Bob's LAN", true}})};
    figures.set_network_level(0);
    sw->switch_clicked();
    EXPECT_EQ(figures.network_level(), 0);
    settle();
    EXPECT_TRUE(sw->internet_switch_online);
    EXPECT_TRUE(figures.network_online());
    EXPECT_GE(figures.network_level(), 1);
    // Three detections (down, down, up) need two 0.5 s sleeps between them.
    EXPECT_EQ(slept, (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(errors.size(), 1u);
    // After a successful reconnect, five follow-up detections are posted with these delays.
    EXPECT_EQ(delayed_posts(), (std::vector<int>{1000, 2500, 4500, 7000, 10000}));
    // Each burst post starts one more detection.
    const int before = fake.detect_calls, applied = sw->detections_applied;
    while (!posts.empty()) {
        auto callback = std::move(posts.front().callback);
        posts.pop_front();
        callback();
        settle();
    }
    EXPECT_EQ(fake.detect_calls - before, 5);
    EXPECT_EQ(sw->detections_applied - applied, 5);
}

// With A never coming up, the check runs ENABLE_CHECKS detections with one sleep between each
// pair, then fails with the switch off and the level at 0.
TEST_F(InternetSwitchFlow, ReconnectGivesUpAfterSixteenChecks) {
    config.set_and_save("last_disabled_adapters", Json::array({"A"}));
    fake.detections = {adapters({{"A", false}})};
    sw->switch_clicked();
    settle();
    EXPECT_EQ(fake.detect_calls, ENABLE_CHECKS);
    EXPECT_EQ(slept.size(), static_cast<std::size_t>(ENABLE_CHECKS - 1));
    EXPECT_FALSE(sw->internet_switch_online);
    EXPECT_EQ(figures.network_level(), 0);
    EXPECT_EQ(errors.size(), 1u);
}

// While an action is pending, a second click returns false and queues nothing. Detections still
// update the figures but not the switch.
TEST_F(InternetSwitchFlow, DetectionOrSecondClickDuringAnAction) {
    config.set_and_save("last_disabled_adapters", Json::array({"A"}));
    fake.detections = {adapters({{"A", true}})};
    ASSERT_TRUE(sw->switch_clicked());  // reconnect starts; its job waits in the queue
    EXPECT_TRUE(sw->internet_switch_online);
    EXPECT_FALSE(sw->switch_clicked());  // ignored
    EXPECT_EQ(jobs.size(), 1u);

    sw->apply_network_status({});  // a detection meanwhile
    EXPECT_FALSE(figures.network_online());
    EXPECT_TRUE(sw->internet_switch_online);  // the switch keeps the target
    sw->apply_network_status({"A"});
    EXPECT_TRUE(figures.network_online());
    EXPECT_TRUE(sw->internet_action_in_progress);
    settle();
    EXPECT_FALSE(sw->internet_action_in_progress);
    EXPECT_EQ(fake.enabled.size(), 1u);
}

// close comes after the click but before its queued job runs.
TEST_F(InternetSwitchFlow, ClosingDuringAnActionPostsNothing) {
    fake.detections = {adapters({{"A", true}})};
    sw->internet_switch_online = true;
    sw->switch_clicked();
    sw->close();
    settle();
    EXPECT_TRUE(fake.disabled.empty());  // the worker stopped before the run
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(errors.empty());
}

// When can_switch is false, a click in either starting state leaves the switch as it was, shows
// one info box and queues no job.
TEST_F(InternetSwitchFlow, WithoutSwitchingTheSwitchGoesBackWithABox) {
    fake.switchable = false;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        infos.clear();
        sw->internet_switch_online = on;
        sw->switch_clicked();
        EXPECT_EQ(sw->internet_switch_online, on);
        EXPECT_FALSE(sw->internet_action_in_progress);
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0].second, "Available on Windows or with NetworkManager only.");
        EXPECT_TRUE(jobs.empty());
    }
    // No adapter control at all: the same, and no detection is started.
    auto bare = make(nullptr);
    bare->refresh_network_status_async();
    EXPECT_TRUE(jobs.empty());
    bare->switch_clicked();
    // With no control the switch starts off and stays off after the click.
    EXPECT_FALSE(bare->internet_switch_online);
}

// The token is already cancelled, so a 30 s sleep must return well inside the 10 s bound.
TEST(InternetSwitchSleep, EndsEarlyOnCancel) {
    const CancelToken token = CancelToken::make();
    token.cancel();
    const auto start = std::chrono::steady_clock::now();
    sleep_unless_cancelled(30, token);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
