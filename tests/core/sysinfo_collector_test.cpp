#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/sysinfo/collector.h"

namespace velmora::sysinfo {
namespace {

// Stands in for the UI event loop: posted callbacks wait here until the test runs them.
class FakeLoop {
public:
    struct Post {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
    };
    SystemInfoCollector::Poster poster() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            std::lock_guard guard(lock);
            posts.push_back({delay, std::move(callback)});
            changed.notify_all();
        };
    }
    // Waits for the next post (worker threads post from elsewhere).
    Post next() {
        std::unique_lock guard(lock);
        const bool got = changed.wait_for(guard, std::chrono::seconds(10), [&] { return !posts.empty(); });
        if (!got) throw std::runtime_error("no post arrived");
        Post post = std::move(posts.front());
        posts.pop_front();
        return post;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Post> posts;
};

struct Seen {
    std::vector<Json> maps;
    std::vector<std::pair<TemperatureList, std::uint64_t>> shown;
    std::vector<std::uint64_t> timeouts;
};

SystemInfoCollector::Hooks hooks(Seen& seen, std::function<Result<Json>()> fast,
                                 std::function<TemperatureList()> temps) {
    SystemInfoCollector::Hooks h;
    h.fetch_fast = std::move(fast);
    h.fetch_temperatures = std::move(temps);
    h.render_system_info = [&seen](const Json& map) { seen.maps.push_back(map); };
    h.render_system_temperatures = [&seen](const TemperatureList& r, std::uint64_t id) { seen.shown.push_back({r, id}); };
    h.temperature_timed_out = [&seen](std::uint64_t id) { seen.timeouts.push_back(id); };
    return h;
}

const TemperatureList READINGS = {{"CPU", "Package", "45 \xC2\xB0" "C"}};

Result<Json> fast_map() {
    return Json{{"Cpu", "x"}};
}

TEST(SysinfoCollector, MapThenTimeoutThenLateResultStillShown) {
    FakeLoop loop;
    Seen seen;
    SystemInfoCollector collector(hooks(seen, fast_map, [] { return READINGS; }), loop.poster(),
                                  std::chrono::milliseconds(9000));
    collector.fetch_system_info();  // the worker body, run here
    FakeLoop::Post render = loop.next();  // posted before the temperature worker starts
    FakeLoop::Post timeout = loop.next();
    FakeLoop::Post result = loop.next();  // the temperature worker's post, in either order
    if (timeout.delay.count() == 0) std::swap(timeout, result);
    EXPECT_EQ(render.delay.count(), 0);
    EXPECT_EQ(timeout.delay.count(), 9000);
    EXPECT_EQ(result.delay.count(), 0);
    render.callback();
    ASSERT_EQ(seen.maps.size(), 1u);
    EXPECT_EQ(seen.maps[0]["Cpu"], "x");
    EXPECT_EQ(collector.system_info_data()["Cpu"], "x");
    EXPECT_EQ(collector.latest_request(), 1u);

    timeout.callback();  // nothing has come yet
    EXPECT_EQ(seen.timeouts, std::vector<std::uint64_t>{1});
    result.callback();
    ASSERT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(seen.shown[0].first, READINGS);
    EXPECT_FALSE(collector.request_pending());
    collector.temperature_read_timeout(1);  // a time-out after the result says nothing
    EXPECT_EQ(seen.timeouts.size(), 1u);
}

TEST(SysinfoCollector, OlderRequestResultAndTimeoutIgnored) {
    FakeLoop loop;
    Seen seen;
    SystemInfoCollector collector(hooks(seen, fast_map, [] { return TemperatureList{}; }), loop.poster());
    collector.refresh_system_info_async();
    std::vector<FakeLoop::Post> first = {loop.next(), loop.next(), loop.next()};
    collector.refresh_system_info_async();
    std::vector<FakeLoop::Post> second = {loop.next(), loop.next(), loop.next()};
    EXPECT_EQ(collector.latest_request(), 2u);
    for (auto& post : first) post.callback();  // render map 1, old timeout, old result
    EXPECT_TRUE(seen.shown.empty());
    EXPECT_TRUE(seen.timeouts.empty());
    EXPECT_EQ(seen.maps.size(), 1u);
    for (auto& post : second) post.callback();
    ASSERT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(seen.shown[0].second, 2u);
    EXPECT_EQ(seen.maps.size(), 2u);
}

TEST(SysinfoCollector, FailedMapStartsNoTemperatureReading) {
    // An error of the source, and an exception that escaped it: both fail the map.
    const std::pair<const char*, std::function<Result<Json>()>> failures[] = {
        {"error",
         []() -> Result<Json> {
             return Error{ErrorKind::os_error, "no registry"};
         }},
        {"exception", []() -> Result<Json> { throw std::runtime_error("no registry"); }},
    };
    for (const auto& [name, fast] : failures) {
        SCOPED_TRACE(name);
        FakeLoop loop;
        Seen seen;
        bool temps_called = false;
        SystemInfoCollector collector(hooks(seen, fast,
                                            [&] {
                                                temps_called = true;
                                                return TemperatureList{};
                                            }),
                                      loop.poster());
        collector.fetch_system_info();
        loop.next().callback();
        ASSERT_EQ(seen.maps.size(), 1u);
        EXPECT_EQ(seen.maps[0], Json({{"Erreur", "no registry"}}));
        EXPECT_EQ(collector.latest_request(), 0u);
        EXPECT_FALSE(temps_called);
    }
}

}  // namespace
}  // namespace velmora::sysinfo
