/*
 * Holds the script behind one mutex: setters store a value, and each override returns a copy of
 * what is stored, so a sampler thread and a test can share the object. The disk query from
 * open_disk_time_query keeps a reference to its owner and reads disk_value on every call, so a
 * later set_disk_value reaches a query that is already open. The owner must therefore outlive
 * every query it has opened.
 */
#include "testing/fake_native_counters.h"

namespace velmora::testing {

using namespace velmora::metrics;

// The query reads the counters' script, so a test can change the value after opening.
class FakeDiskQuery : public DiskTimeQuery {
public:
    // Keeps a reference, not a copy: the value and the collect count live in the owner, under the
    // owner's lock, which the friend declaration lets this class take.
    explicit FakeDiskQuery(FakeNativeCounters& owner) : owner(owner) {}
    bool collect() override {
        std::lock_guard<std::mutex> hold(owner.lock);
        // collect never fails here; an unusable reading is scripted by leaving disk_value absent.
        ++owner.collects;
        return true;
    }
    std::optional<double> disk_time_percent() override {
        std::lock_guard<std::mutex> hold(owner.lock);
        return owner.disk_value;
    }

private:
    FakeNativeCounters& owner;
};

void FakeNativeCounters::set_system_times(std::optional<SystemTimes> value) {
    std::lock_guard<std::mutex> hold(lock);
    times = value;
}
void FakeNativeCounters::set_memory_status(std::optional<MemoryStatus> value) {
    std::lock_guard<std::mutex> hold(lock);
    memory = value;
}
void FakeNativeCounters::set_interfaces(std::optional<std::vector<InterfaceRow>> value) {
    std::lock_guard<std::mutex> hold(lock);
    interfaces = std::move(value);
}
void FakeNativeCounters::set_disk_open_fails(bool fails) {
    std::lock_guard<std::mutex> hold(lock);
    disk_open_fails = fails;
}
void FakeNativeCounters::set_disk_value(std::optional<double> value) {
    std::lock_guard<std::mutex> hold(lock);
    disk_value = value;
}
// Both clocks move by the same amount, so the gap between them holds until set_wall; e.g.
// advance(2.5) from the starting monotonic 1000.0 gives 1002.5.
void FakeNativeCounters::advance(double seconds) {
    std::lock_guard<std::mutex> hold(lock);
    monotonic += seconds;
    wall += seconds;
}
void FakeNativeCounters::set_wall(double seconds) {
    std::lock_guard<std::mutex> hold(lock);
    wall = seconds;
}
void FakeNativeCounters::on_interface_table(std::function<void()> hook) {
    std::lock_guard<std::mutex> hold(lock);
    table_hook = std::move(hook);
}
int FakeNativeCounters::disk_open_attempts() const {
    std::lock_guard<std::mutex> hold(lock);
    return open_attempts;
}
int FakeNativeCounters::disk_collects() const {
    std::lock_guard<std::mutex> hold(lock);
    return collects;
}
int FakeNativeCounters::interface_table_reads() const {
    std::lock_guard<std::mutex> hold(lock);
    return table_reads;
}

std::optional<SystemTimes> FakeNativeCounters::system_times() {
    std::lock_guard<std::mutex> hold(lock);
    return times;
}
std::optional<MemoryStatus> FakeNativeCounters::memory_status() {
    std::lock_guard<std::mutex> hold(lock);
    return memory;
}
std::optional<std::vector<InterfaceRow>> FakeNativeCounters::interface_table() {
    // The hook and rows are copied under the lock, and the hook runs after the lock is released,
    // so the hook may call this object's setters without deadlocking on the non-recursive mutex;
    // rows it changes show from the next read on.
    std::function<void()> hook;
    std::optional<std::vector<InterfaceRow>> rows;
    {
        std::lock_guard<std::mutex> hold(lock);
        ++table_reads;
        hook = table_hook;
        rows = interfaces;
    }
    if (hook) hook();
    return rows;
}
std::unique_ptr<DiskTimeQuery> FakeNativeCounters::open_disk_time_query() {
    std::lock_guard<std::mutex> hold(lock);
    ++open_attempts;
    // The attempt is counted even when opening fails, so a test can see retries.
    if (disk_open_fails) return nullptr;
    return std::make_unique<FakeDiskQuery>(*this);
}
double FakeNativeCounters::monotonic_seconds() {
    std::lock_guard<std::mutex> hold(lock);
    return monotonic;
}
double FakeNativeCounters::wall_seconds() {
    std::lock_guard<std::mutex> hold(lock);
    return wall;
}

void FakeGpuLoad::set(std::optional<double> v) {
    std::lock_guard<std::mutex> hold(lock);
    value = v;
}
std::optional<double> FakeGpuLoad::gpu_percent() {
    std::lock_guard<std::mutex> hold(lock);
    return value;
}

}  // namespace velmora::testing
