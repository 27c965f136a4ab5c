/*
 * These tests drive SystemInfoCollector through a fake event loop that holds each posted callback,
 * with its delay, until the test runs it. They also use a starter that runs every job on its own
 * thread and joins them all. A request collects the system map, posts its rendering, then starts a
 * temperature reading whose result and time-out both come back as posts tagged with the request
 * number. The tests run those posts in chosen orders. They check that only the newest request's
 * temperatures and time-out are shown, and that a failed map starts no reading. They also check
 * that destroying the collector cancels a running reading and turns pending posts into no-ops, and
 * that a refused start runs nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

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
    // Every push wakes next(). The lock lets pushes from worker threads reach a test thread
    // waiting there.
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
        // A 10 s limit turns a post that never comes into a thrown error, and so a failed test,
        // rather than a hang.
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

// The owner's side of the job starter: every job on its own thread, all joined
// when this goes (or at join_all), and refused from then on.
class JoinedThreads {
public:
    ~JoinedThreads() { join_all(); }
    // closing is checked and the thread started under the same lock, so once join_all has set it
    // no job can slip in unjoined.
    SystemInfoCollector::JobStarter starter() {
        return [this](std::function<void()> job) {
            std::lock_guard guard(lock);
            if (closing) return false;
            ++started;
            threads.emplace_back(std::move(job));
            return true;
        };
    }
    // The list is swapped out under the lock and joined outside it. A running job that calls the
    // starter, as the map job does for the temperatures, needs that lock, and holding it while
    // joining would deadlock.
    void join_all() {
        std::list<std::thread> running;
        {
            std::lock_guard guard(lock);
            closing = true;
            running.swap(threads);
        }
        for (std::thread& t : running) t.join();
    }
    int started_count() {
        std::lock_guard guard(lock);
        return started;
    }

private:
    std::mutex lock;
    std::list<std::thread> threads;
    bool closing = false;
    int started = 0;
};

// Everything the collector rendered, with the request number for each temperature list and each
// time-out.
struct Seen {
    std::vector<Json> maps;
    std::vector<std::pair<TemperatureList, std::uint64_t>> shown;
    std::vector<std::uint64_t> timeouts;
};

// The callbacks hold seen by reference, so it must outlive the collector; each test declares it
// first.
SystemInfoCollector::Steps steps(Seen& seen, std::function<Result<Json>()> fast,
                                 std::function<TemperatureList(const CancelToken&)> temps) {
    SystemInfoCollector::Steps s;
    s.fetch_fast = std::move(fast);
    s.fetch_temperatures = std::move(temps);
    s.render_system_info = [&seen](const Json& map) { seen.maps.push_back(map); };
    s.render_system_temperatures = [&seen](const TemperatureList& r, std::uint64_t id) {
        seen.shown.push_back({r, id});
    };
    s.temperature_timed_out = [&seen](std::uint64_t id) { seen.timeouts.push_back(id); };
    return s;
}

const TemperatureList READINGS = {{"CPU", "Package",
                                   "45 \xC2\xB0"
                                   "C"}};

// A one-key map that the rendering and system_info_data() are checked against.
Result<Json> fast_map() {
    return Json{{"Cpu", "x"}};
}

TEST(SysinfoCollector, MapThenTimeoutThenLateResultStillShown) {
    FakeLoop loop;
    JoinedThreads threads;
    Seen seen;
    SystemInfoCollector collector(steps(seen, fast_map, [](const CancelToken&) { return READINGS; }), loop.poster(),
                                  threads.starter(), std::chrono::milliseconds(9000));
    collector.fetch_system_info();        // the worker body, run here
    FakeLoop::Post render = loop.next();  // posted before the temperature worker starts
    FakeLoop::Post timeout = loop.next();
    FakeLoop::Post result = loop.next();  // the temperature worker's post, in either order
    // The time-out is told apart from the result by its non-zero delay, since the worker may post
    // before or after it.
    if (timeout.delay.count() == 0) std::swap(timeout, result);
    EXPECT_EQ(render.delay.count(), 0);
    EXPECT_EQ(timeout.delay.count(), 9000);
    EXPECT_EQ(result.delay.count(), 0);
    render.callback();
    ASSERT_EQ(seen.maps.size(), 1u);
    EXPECT_EQ(seen.maps[0]["Cpu"], "x");
    EXPECT_EQ(collector.system_info_data()["Cpu"], "x");
    // A successful map makes this the first request, numbered 1.
    EXPECT_EQ(collector.latest_request(), 1u);

    timeout.callback();  // nothing has come yet
    EXPECT_EQ(seen.timeouts, std::vector<std::uint64_t>{1});
    result.callback();
    ASSERT_EQ(seen.shown.size(), 1u);
    EXPECT_EQ(seen.shown[0].first, READINGS);
    EXPECT_FALSE(collector.request_pending());
    // Once the result has been shown, a late time-out for the same request adds nothing to
    // seen.timeouts.
    collector.temperature_read_timeout(1);  // a time-out after the result says nothing
    EXPECT_EQ(seen.timeouts.size(), 1u);
}

TEST(SysinfoCollector, OlderRequestResultAndTimeoutIgnored) {
    FakeLoop loop;
    JoinedThreads threads;
    Seen seen;
    SystemInfoCollector collector(steps(seen, fast_map, [](const CancelToken&) { return TemperatureList{}; }),
                                  loop.poster(), threads.starter());
    collector.refresh_system_info_async();
    std::vector<FakeLoop::Post> first = {loop.next(), loop.next(), loop.next()};
    collector.refresh_system_info_async();
    std::vector<FakeLoop::Post> second = {loop.next(), loop.next(), loop.next()};
    EXPECT_EQ(collector.latest_request(), 2u);
    // The first request's map still renders, but its time-out and temperatures are dropped because
    // 2 is now the latest request.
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
        JoinedThreads threads;
        Seen seen;
        bool temps_called = false;
        SystemInfoCollector collector(steps(seen, fast,
                                            [&](const CancelToken&) {
                                                temps_called = true;
                                                return TemperatureList{};
                                            }),
                                      loop.poster(), threads.starter());
        collector.fetch_system_info();
        loop.next().callback();
        ASSERT_EQ(seen.maps.size(), 1u);
        EXPECT_EQ(seen.maps[0], Json({{"Erreur", "no registry"}}));
        // A failed map gets no request number; the count stays at 0.
        EXPECT_EQ(collector.latest_request(), 0u);
        EXPECT_FALSE(temps_called);
        EXPECT_EQ(threads.started_count(), 0) << "the map was collected on this thread; nothing else started";
    }
}

TEST(SysinfoCollector, GoingCancelsTheTemperatureStepAndPostsNothingMore) {
    FakeLoop loop;
    JoinedThreads threads;
    Seen seen;
    std::mutex lock;
    std::condition_variable changed;
    bool reading = false;
    std::atomic<bool> saw_cancel{false};
    auto collector = std::make_unique<SystemInfoCollector>(
        steps(seen, fast_map,
              [&](const CancelToken& cancel) {
                  {
                      std::lock_guard guard(lock);
                      reading = true;
                  }
                  changed.notify_all();
                  // A command that runs until it is cancelled (bounded so a fault fails instead of hanging).
                  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                  while (!cancel.cancelled() && std::chrono::steady_clock::now() < give_up)
                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  saw_cancel = cancel.cancelled();
                  return READINGS;
              }),
        loop.poster(), threads.starter());
    // The map job runs on a starter thread and starts the temperature job through the same
    // starter, which the count of 2 below confirms.
    ASSERT_TRUE(collector->refresh_system_info_async());
    {
        std::unique_lock guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return reading; }));
    }
    EXPECT_EQ(threads.started_count(), 2) << "the map and the temperatures, both through the starter";
    std::vector<FakeLoop::Post> before = {loop.next(), loop.next()};  // the render and the time-out
    const auto start = std::chrono::steady_clock::now();
    // Destroying the collector must cancel the token the reading loops on. The 2 s bound shows the
    // loop left long before its own 10 s give-up.
    collector.reset();
    threads.join_all();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(saw_cancel);
    // Posts made before the end run as no-ops.
    for (auto& post : before) post.callback();
    EXPECT_TRUE(seen.maps.empty());
    EXPECT_TRUE(seen.timeouts.empty());
    EXPECT_TRUE(seen.shown.empty());
}

TEST(SysinfoCollector, RefusedStartRunsNothing) {
    FakeLoop loop;
    JoinedThreads threads;
    threads.join_all();  // closing: every start is refused from now on
    Seen seen;
    bool fetched = false;
    SystemInfoCollector collector(steps(
                                      seen,
                                      [&]() -> Result<Json> {
                                          fetched = true;
                                          return Json::object();
                                      },
                                      [](const CancelToken&) { return TemperatureList{}; }),
                                  loop.poster(), threads.starter());
    // The refused start is reported as false, before the map step runs or any request number is
    // taken.
    EXPECT_FALSE(collector.refresh_system_info_async());
    EXPECT_FALSE(fetched);
    EXPECT_EQ(collector.latest_request(), 0u);
}

}  // namespace
}  // namespace velmora::sysinfo
