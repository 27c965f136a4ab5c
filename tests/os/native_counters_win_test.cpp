/*
 * Checks the Windows native counters in two ways. read_interface_table is fed fake
 * GetIfTable2/FreeMibTable functions so each return path can be checked for freeing the table it
 * received, and the real counters are read from the running system with bounds-only checks. The
 * fakes and script() share file-level globals; script() resets both counts and sets the status and
 * whether a table is handed out, so it must run before each call. FILETIME joining, memory status,
 * the disk-time query across two collects and one sampler cycle with a GPU source are also
 * covered.
 */
#include "os/native_counters_win.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <thread>

#include "core/metrics/load_math.h"
#include "core/metrics/system_metrics.h"
#include "os/factory.h"
#include "os/metrics_factory.h"

using namespace velmora;
using namespace velmora::metrics;

namespace {

// A stand-in for GetIfTable2/FreeMibTable that hands out a two-row table and
// counts what is freed.
int tables_given = 0;
// Incremented by fake_free_table and compared with tables_given to prove each handed-out table was
// released.
int tables_freed = 0;
// What the fake returns, chosen independently of scripted_table so an error can be combined with a
// table.
DWORD scripted_status = NO_ERROR;
bool scripted_table = true;

NETIO_STATUS WINAPI fake_get_table(PMIB_IF_TABLE2* out) {
    *out = nullptr;
    if (scripted_table) {
        // Header bytes up to Table plus room for two rows; calloc zero-fills, so fields left
        // unset, such as row 1's transmit speed and octets, read as zero.
        const std::size_t size = offsetof(MIB_IF_TABLE2, Table) + 2 * sizeof(MIB_IF_ROW2);
        auto* table = static_cast<PMIB_IF_TABLE2>(std::calloc(1, size));
        table->NumEntries = 2;
        wcscpy(table->Table[0].Alias, L"Ethernet");
        table->Table[0].OperStatus = IfOperStatusUp;
        table->Table[0].ReceiveLinkSpeed = 1000000000;
        table->Table[0].TransmitLinkSpeed = 1000000000;
        table->Table[0].InOctets = 1000;
        table->Table[0].OutOctets = 500;
        // Row 1 is up and has a receive speed, yet the totals expected below count one interface,
        // so network_totals_from_rows leaves this row out.
        wcscpy(table->Table[1].Alias, L"Ethernet-WFP Native MAC Layer LightWeight Filter-0000");
        table->Table[1].OperStatus = IfOperStatusUp;
        table->Table[1].ReceiveLinkSpeed = 1000000000;
        *out = table;
        ++tables_given;
    }
    return scripted_status;
}

// Counts each release before freeing it, so tests can compare frees with tables given.
VOID WINAPI fake_free_table(PVOID table) {
    ++tables_freed;
    std::free(table);
}

void script(DWORD status, bool table) {
    tables_given = tables_freed = 0;
    scripted_status = status;
    scripted_table = table;
}

}  // namespace

TEST(WindowsInterfaceTable, FreedOnEveryPath) {
    script(NO_ERROR, true);
    const auto rows = os::win::read_interface_table(&fake_get_table, &fake_free_table);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].alias, "Ethernet");
    EXPECT_TRUE((*rows)[0].oper_up);
    EXPECT_EQ((*rows)[0].in_octets + (*rows)[0].out_octets, 1500u);
    // Expected totals: 1000 + 500 octets from row 0, its 1e9 link speed, and one counted
    // interface.
    EXPECT_EQ(network_totals_from_rows(*rows), (NetworkTotals{1500, 1000000000, 1}));
    EXPECT_EQ(tables_freed, tables_given);

    // An error status must fail the read while the table it received is still freed once.
    script(ERROR_NOT_ENOUGH_MEMORY, true);  // an error that still left a table behind
    EXPECT_FALSE(os::win::read_interface_table(&fake_get_table, &fake_free_table));
    EXPECT_EQ(tables_given, 1);
    EXPECT_EQ(tables_freed, 1);

    script(NO_ERROR, false);  // success without a table
    EXPECT_FALSE(os::win::read_interface_table(&fake_get_table, &fake_free_table));
    // With no table handed out, the free function must not be called at all.
    EXPECT_EQ(tables_freed, 0);
}

TEST(WindowsFiletime, HighAndLowHalves) {
    // FILETIME{low 5, high 2} joins as 2 * 2^32 + 5 = 8589934597.
    EXPECT_EQ(os::win::filetime_to_u64(FILETIME{5, 2}), (2ull << 32) + 5);
    // All bits set in both halves must give the full 64-bit maximum.
    EXPECT_EQ(os::win::filetime_to_u64(FILETIME{0xFFFFFFFF, 0xFFFFFFFF}), ~0ull);
}

TEST(WindowsNativeCounters, SystemTimesAndMemoryAreSane) {
    auto counters = os::make_native_counters();
    const auto first = counters->system_times();
    ASSERT_TRUE(first);
    EXPECT_GE(first->kernel, first->idle);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto second = counters->system_times();
    ASSERT_TRUE(second);
    // GE rather than GT, because the test only sleeps and may consume no processor time.
    EXPECT_GE(second->kernel + second->user, first->kernel + first->user);
    const int load = cpu_percent_between(cpu_times_of(*first), cpu_times_of(*second), 0);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);

    const auto memory = counters->memory_status();
    ASSERT_TRUE(memory);
    EXPECT_GT(memory->total_phys, 64ull << 20);
    EXPECT_LE(memory->avail_phys, memory->total_phys);
    EXPECT_LE(memory->memory_load, 100u);
}

TEST(WindowsNativeCounters, RealInterfaceTable) {
    auto counters = os::make_native_counters();
    const auto rows = counters->interface_table();
    ASSERT_TRUE(rows);
    // Many reads in a row: the table of each call is released (a leak would grow without bound).
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(counters->interface_table());
    for (const InterfaceRow& row : *rows) EXPECT_FALSE(row.alias.empty());
    const NetworkTotals totals = network_totals_from_rows(*rows);
    EXPECT_EQ(totals.interfaces == 0, totals.link_speed == 0);
}

TEST(WindowsNativeCounters, DiskQueryOpensOrFailsCleanly) {
    auto counters = os::make_native_counters();
    auto query = counters->open_disk_time_query();
    // The query cannot be opened without the PhysicalDisk counter, so the test skips instead of
    // failing.
    if (!query) GTEST_SKIP() << "no PhysicalDisk performance counter here (Wine has none)";
    EXPECT_TRUE(query->collect());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(query->collect());
    const auto value = query->disk_time_percent();
    // After two collects a value must exist; only its lower bound is checked.
    ASSERT_TRUE(value);
    EXPECT_GE(*value, 0.0);
}

TEST(WindowsNativeCounters, SamplerCycleAndGpuSource) {
    auto launcher = os::make_launcher();
    SystemMetrics metrics(os::make_native_counters(), os::make_gpu_load_source(*launcher));
    metrics.tick();
    metrics.stop_native_sampler();
    metrics._sample_native_dashboard_metrics();
    metrics.tick();
    const MetricsSnapshot s = metrics.snapshot();
    EXPECT_NE(s.ram_text, "RAM : -");
    EXPECT_TRUE(metrics.network_sample());
    // Every per-metric value, whatever its key, must lie within 0..100.
    for (const auto& [key, value] : s.process_metric_values) {
        SCOPED_TRACE(key);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 100.0);
    }
}
