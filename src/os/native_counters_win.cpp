// Machine-wide counters on Windows: GetSystemTimes, GlobalMemoryStatusEx, the
// interface table of GetIfTable2, and performance counters through PDH (disk
// time, GPU engines).
#include "os/native_counters_win.h"

#include <pdh.h>
#include <pdhmsg.h>

#include <chrono>
#include <cwchar>
#include <string>
#include <utility>

#include "core/metrics/gpu_load.h"
#include "core/metrics/load_math.h"
#include "os/metrics_factory.h"
#include "os/win/growing_buffer.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace win {

namespace {

// Frees the table whatever happens after GetIfTable2 returned.
class MibTableOwner {
public:
    explicit MibTableOwner(FreeMibTableFn free_fn) : free_table(free_fn) {}
    ~MibTableOwner() {
        if (table) free_table(table);
    }
    MibTableOwner(const MibTableOwner&) = delete;
    MibTableOwner& operator=(const MibTableOwner&) = delete;
    PMIB_IF_TABLE2 table = nullptr;

private:
    FreeMibTableFn free_table;
};

}  // namespace

metrics::InterfaceRow interface_row_of(const MIB_IF_ROW2& row) {
    metrics::InterfaceRow out;
    const std::size_t length = ::wcsnlen(row.Alias, sizeof row.Alias / sizeof row.Alias[0]);
    out.alias = narrow(std::wstring_view(row.Alias, length));
    out.oper_up = row.OperStatus == IfOperStatusUp;
    out.receive_link_speed = row.ReceiveLinkSpeed;
    out.transmit_link_speed = row.TransmitLinkSpeed;
    out.in_octets = row.InOctets;
    out.out_octets = row.OutOctets;
    return out;
}

std::optional<std::vector<metrics::InterfaceRow>> read_interface_table(GetIfTable2Fn get_table,
                                                                       FreeMibTableFn free_table) {
    MibTableOwner owner(free_table);
    const auto status = get_table(&owner.table);
    if (status != NO_ERROR || owner.table == nullptr) return std::nullopt;
    std::vector<metrics::InterfaceRow> rows;
    rows.reserve(owner.table->NumEntries);
    for (ULONG i = 0; i < owner.table->NumEntries; ++i) rows.push_back(interface_row_of(owner.table->Table[i]));
    return rows;
}

}  // namespace win

namespace {

using namespace velmora::metrics;

struct PdhQueryTraits {
    using handle_type = PDH_HQUERY;
    static handle_type empty() { return nullptr; }
    static bool valid(handle_type h) { return h != nullptr; }
    static void close(handle_type h) { ::PdhCloseQuery(h); }
};
using PdhQuery = win::UniqueHandle<PdhQueryTraits>;

// A formatted value counts when the call succeeded and the counter status is
// one of the two valid-data states.
bool valid_counter_status(DWORD status) { return status == PDH_CSTATUS_VALID_DATA || status == PDH_CSTATUS_NEW_DATA; }

// An open query with one counter added by its English path, so that it works on
// every display language. Null when either step fails.
std::pair<PdhQuery, PDH_HCOUNTER> open_counter(const wchar_t* path) {
    PdhQuery query;
    if (::PdhOpenQueryW(nullptr, 0, query.put()) != ERROR_SUCCESS) return {};
    PDH_HCOUNTER counter = nullptr;
    if (::PdhAddEnglishCounterW(query.get(), path, 0, &counter) != ERROR_SUCCESS || counter == nullptr) return {};
    return {std::move(query), counter};
}

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class PdhDiskTimeQuery : public DiskTimeQuery {
public:
    PdhDiskTimeQuery(PdhQuery q, PDH_HCOUNTER c) : query(std::move(q)), counter(c) {}
    bool collect() override { return ::PdhCollectQueryData(query.get()) == ERROR_SUCCESS; }
    std::optional<double> disk_time_percent() override {
        PDH_FMT_COUNTERVALUE value{};
        if (::PdhGetFormattedCounterValue(counter, PDH_FMT_DOUBLE, nullptr, &value) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        if (!valid_counter_status(value.CStatus)) return std::nullopt;
        return value.doubleValue;
    }

private:
    PdhQuery query;  // owns the counter too
    PDH_HCOUNTER counter;
};

class WindowsNativeCounters : public NativeCounters {
public:
    std::optional<SystemTimes> system_times() override {
        FILETIME idle{}, kernel{}, user{};
        if (!::GetSystemTimes(&idle, &kernel, &user)) return std::nullopt;
        return SystemTimes{win::filetime_to_u64(idle), win::filetime_to_u64(kernel), win::filetime_to_u64(user)};
    }

    std::optional<MemoryStatus> memory_status() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
        return MemoryStatus{status.dwMemoryLoad, status.ullTotalPhys, status.ullAvailPhys};
    }

    std::optional<std::vector<InterfaceRow>> interface_table() override { return win::read_interface_table(); }

    std::unique_ptr<DiskTimeQuery> open_disk_time_query() override {
        auto [query, counter] = open_counter(L"\\PhysicalDisk(_Total)\\% Disk Time");
        if (!query) return nullptr;
        return std::make_unique<PdhDiskTimeQuery>(std::move(query), counter);
    }

    double monotonic_seconds() override { return steady_now(); }

    double wall_seconds() override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
};

// The busiest GPU engine from the per-process engine counters. The query is
// opened on first use and, when that fails (older Windows, no WDDM 2 driver),
// tried again at most every 30 seconds.
class PdhGpuLoad : public GpuLoadSource {
public:
    std::optional<double> gpu_percent() override {
        if (!ready()) return std::nullopt;
        if (::PdhCollectQueryData(query.get()) != ERROR_SUCCESS) return std::nullopt;
        // The instance list changes as processes come and go: size (with an empty
        // buffer, as PDH wants), then fill, retrying on growth with room for the
        // instances that appear meanwhile.
        std::vector<unsigned char> buffer;
        DWORD size = 0, count = 0;
        const PDH_STATUS status = win::call_with_growing_buffer(
            buffer, size, static_cast<PDH_STATUS>(PDH_MORE_DATA),
            [&](unsigned char* data, DWORD* bytes) {
                return ::PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE, bytes, &count,
                                                      reinterpret_cast<PPDH_FMT_COUNTERVALUE_ITEM_W>(data));
            },
            4096);
        if (status != ERROR_SUCCESS) return std::nullopt;
        const auto* items = reinterpret_cast<const PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
        std::vector<std::pair<std::string, double>> instances;
        instances.reserve(count);
        for (DWORD i = 0; i < count; ++i) {
            if (!items[i].szName || !valid_counter_status(items[i].FmtValue.CStatus)) continue;
            instances.emplace_back(win::narrow(items[i].szName), items[i].FmtValue.doubleValue);
        }
        return gpu_engine_load(instances);
    }

private:
    bool ready() {
        if (query) return true;
        const double now = steady_now();
        if (last_attempt && now - *last_attempt < PDH_RETRY_S) return false;
        last_attempt = now;
        auto [opened, added] = open_counter(L"\\GPU Engine(*)\\Utilization Percentage");
        if (!opened) return false;
        query = std::move(opened);
        counter = added;
        ::PdhCollectQueryData(query.get());  // the first raw sample of the rate
        return true;
    }

    PdhQuery query;
    PDH_HCOUNTER counter = nullptr;
    std::optional<double> last_attempt;
};

}  // namespace

std::unique_ptr<metrics::NativeCounters> make_native_counters() { return std::make_unique<WindowsNativeCounters>(); }

std::unique_ptr<metrics::GpuLoadSource> make_gpu_load_source(Launcher&) { return std::make_unique<PdhGpuLoad>(); }

}  // namespace velmora::os
