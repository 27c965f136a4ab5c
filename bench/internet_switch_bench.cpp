// The longest stall of the UI event loop while the Internet switch cuts the
// connection and its detection takes 1.5 s: the detection and the elevated run
// are on a worker, so the loop keeps turning (goal: under 50 ms).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/app/cancel.h"
#include "core/app/config.h"
#include "core/metrics/adapters.h"
#include "core/metrics/internet_switch.h"
#include "qt_bench_main.h"
#include "testing/fake_environment.h"
#include "ui/base/post.h"
#include "ui/base/worker_threads.h"

using namespace velmora;

namespace {

// Detection takes 1.5 s; the cut takes the adapter down at once.
class SlowAdapters : public metrics::AdapterControl {
public:
    bool can_switch() const override { return true; }
    // The sleep ignores the cancel token, so every detection takes the full 1.5 s. It reports one
    // adapter, "Ethernet", in its current state.
    std::optional<std::vector<metrics::AdapterState>> detect(const CancelToken&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return std::vector<metrics::AdapterState>{{"Ethernet", up}};
    }
    bool disable(const std::vector<std::string>&, const CancelToken&) override {
        up = false;
        return true;
    }
    bool enable(const std::vector<std::string>&, const CancelToken&) override {
        up = true;
        return true;
    }
    // Atomic because disable and enable can run on a worker thread while the loop resets the flag
    // between iterations.
    std::atomic<bool> up{true};
};

// Each iteration builds a fresh switch wired to a WorkerThreads pool and to safe_after. A 2 ms
// heartbeat records the largest gap between its ticks, and the loop ends after an accepted click
// once no action is in progress.
void BM_CutEventLoopStall(benchmark::State& state) {
    velmora::testing::TempDir dir;
    ConfigStore config(dir / "config.json", dir / "legacy.json");
    SlowAdapters adapters;
    double longest_ms = 0;
    for (auto _ : state) {
        adapters.up = true;
        QObject guard_object;
        const QPointer<QObject> guard(&guard_object);
        auto workers = std::make_shared<ui::WorkerThreads>();
        metrics::InternetSwitchHooks hooks;
        // The hook holds the pool by shared_ptr, so the pool lives as long as the hook does.
        hooks.start_worker = [workers](std::function<void()> job) { return workers->start(std::move(job)); };
        hooks.post = [guard](int delay, std::function<void()> callback) {
            ui::safe_after(delay, guard, std::move(callback));
        };
        metrics::InternetSwitch sw(&adapters, &config, nullptr, std::move(hooks));
        // The switch starts online, so the click cuts the connection.
        sw.internet_switch_online = true;

        QEventLoop loop;
        QElapsedTimer since;
        since.start();
        qint64 last = 0, longest = 0;
        bool clicked = false;
        QTimer beat;
        beat.setInterval(2);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = since.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
            // Stops only once switch_clicked has returned true and the action has finished.
            if (clicked && !sw.internet_action_in_progress) loop.quit();
        });
        beat.start();
        // The click runs once the loop turns. last is reset at that moment, so the measured gaps
        // start at the click.
        QTimer::singleShot(0, [&] {
            last = since.nsecsElapsed();
            clicked = sw.switch_clicked();
        });
        loop.exec();
        // Nanoseconds to milliseconds: a gap of 12,000,000 ns is 12 ms. The worst gap over all
        // iterations is kept.
        longest_ms = std::max(longest_ms, longest / 1e6);
    }
    state.counters["longest_stall_ms"] = longest_ms;
    state.counters["goal_ms"] = 50;
}
// UseRealTime because the main thread idles while the worker sleeps, so CPU time would understate
// each iteration of at least 1.5 s.
BENCHMARK(BM_CutEventLoopStall)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return run_qt_benchmarks(argc, argv);
}
