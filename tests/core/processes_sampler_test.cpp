/*
 * Checks ProcessSampler and the helpers around it. Each sample() lists processes from a
 * FakeProcessTable and calls the pause callback once per listed process. It then turns counter
 * changes since the last good sample into rates with sample_delta, taking elapsed time from the
 * clock callback. A process keeps its base only while its create time stays the same, and a failed
 * listing returns an error without touching any base. matches_resource filters rows by resource,
 * and history_points turns a value history into drawing coordinates.
 */
#include <gtest/gtest.h>

#include "core/processes/process_metrics.h"
#include "testing/fake_process_table.h"

using namespace velmora::processes;
using velmora::testing::FakeProcessTable;

namespace {

// table, now and pauses are declared before sampler so they already exist when it is built. The
// lambdas capture this, so tests can move now forward and read pauses between samples.
struct SamplerFixture : ::testing::Test {
    FakeProcessTable table;
    double now = 100.0;
    int pauses = 0;
    ProcessSampler sampler{table, [this] { ++pauses; }, [this] { return now; }};

    // CPU time is split evenly between user and system, and bytes count as reads only. The
    // returned reference lets a test change the process further, for example mark it gone or deny
    // its io.
    FakeProcessTable::Process& busy(long long pid, double cpu_seconds, std::uint64_t bytes, double created = 1000.0) {
        auto& p = table.add(pid, created);
        p.info.user_seconds = cpu_seconds / 2;
        p.info.system_seconds = cpu_seconds / 2;
        p.io = IoCounters{bytes, 0};
        return p;
    }
    // Puts all CPU time into user time and splits bytes between reads and writes (3000 gives 1500
    // + 1500), so the checks depend only on the sums. The pid must already be in the table, since
    // find's result is used unchecked.
    void set_times(long long pid, double cpu_seconds, std::uint64_t bytes) {
        auto* p = table.find(pid);
        p->info.user_seconds = cpu_seconds;
        p->info.system_seconds = 0.0;
        p->io = IoCounters{bytes / 2, bytes - bytes / 2};
    }
    // The pointer points into rows and is valid only while that vector lives; a pid that was not
    // listed gives nullptr.
    const SampleRow* row(const std::vector<SampleRow>& rows, long long pid) {
        for (const auto& r : rows)
            if (r.pid == pid) return &r;
        return nullptr;
    }
};

}  // namespace

// The result is (current - previous) / seconds / scale, for example 2 / 1 / 0.08 = 25. A dropping
// counter gives 0, either side missing or a non-positive interval gives absent, and without a
// scale (5 - 3) / 2 = 1.
TEST(SampleDelta, Cases) {
    struct Case {
        std::optional<double> current, previous;
        double seconds, scale;
        std::optional<double> expected;
    } cases[] = {
        {12.0, 10.0, 1.0, 0.08, 25.0},            // 2 s over 1 s on 8 processors
        {10.0, 12.0, 1.0, 1.0, 0.0},              // a counter that drops
        {std::nullopt, 1.0, 1.0, 1.0, std::nullopt},
        {1.0, std::nullopt, 1.0, 1.0, std::nullopt},
        {2.0, 1.0, 0.0, 1.0, std::nullopt},
        {2.0, 1.0, -1.0, 1.0, std::nullopt},
        {3000.0, 1000.0, 2.0, 1.0, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current.value_or(-1) << " " << c.previous.value_or(-1) << " " << c.seconds);
        EXPECT_EQ(sample_delta(c.current, c.previous, c.seconds, c.scale), c.expected);
    }
    EXPECT_EQ(sample_delta(5.0, 3.0, 2.0), 1.0);
}

// With 8 processors, 2 CPU seconds over 1 s come out as 2 / 1 / 0.08 = 25 percent, and bytes going
// from 1000 to 3000 give 2000 per second. The first sample has no base, so its rates are absent,
// and listing one process means one pause.
TEST_F(SamplerFixture, FirstSampleHasNoRatesSecondHasRatesFromThePreviousOnly) {
    table.processors = 8;
    busy(10, 4.0, 1000);
    auto first = sampler.sample().value();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0].cpu);
    EXPECT_FALSE(first[0].io_bps);
    EXPECT_EQ(pauses, 1);

    now += 1.0;
    set_times(10, 6.0, 3000);
    auto second = sampler.sample().value();
    ASSERT_EQ(second.size(), 1u);
    ASSERT_TRUE(second[0].cpu);
    EXPECT_DOUBLE_EQ(*second[0].cpu, 25.0);
    EXPECT_DOUBLE_EQ(second[0].io_bps.value(), 2000.0);

    // The third sample measures against the second, not the first.
    now += 2.0;
    set_times(10, 7.0, 3000);
    auto third = sampler.sample().value();
    // One more CPU second over 2 s gives 0.5 / 0.08 = 6.25 percent, and unchanged bytes give 0.
    EXPECT_DOUBLE_EQ(third[0].cpu.value(), 1.0 / 2.0 / 0.08);
    EXPECT_DOUBLE_EQ(third[0].io_bps.value(), 0.0);
}

TEST_F(SamplerFixture, FailedListingIsAnErrorAndKeepsThePreviousSampleAsTheBase) {
    table.processors = 1;
    busy(10, 4.0, 1000);
    ASSERT_TRUE(sampler.sample());

    // Listing fails twice in a row: no rows, an error, and nothing forgotten.
    now += 1.0;
    table.listing_fails = true;
    const auto failed = sampler.sample();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, velmora::ErrorKind::os_error);
    now += 1.0;
    EXPECT_FALSE(sampler.sample());

    // The next good sample measures against the last good one, 3 s earlier.
    now += 1.0;
    table.listing_fails = false;
    set_times(10, 7.0, 4000);
    const auto rows = sampler.sample().value();
    ASSERT_EQ(rows.size(), 1u);
    // On one processor, 3 CPU seconds over the 3 s since the last good sample give 100 percent,
    // and 3000 more bytes give 1000 per second.
    EXPECT_DOUBLE_EQ(rows[0].cpu.value(), 100.0);
    EXPECT_DOUBLE_EQ(rows[0].io_bps.value(), 1000.0);
}

// Pid 1 gains 3 CPU seconds in 1 s, 300 percent on one processor, and is shown capped at 100. Pid
// 2 drops from 10 to 4 CPU seconds and from 5000 to 10 bytes, so both of its rates are 0 rather
// than negative.
TEST_F(SamplerFixture, ShareIsCappedAndDroppingCountersGiveZero) {
    table.processors = std::nullopt;  // counted as one processor
    busy(1, 0.0, 5000);
    busy(2, 10.0, 5000);
    sampler.sample().value();
    now += 1.0;
    set_times(1, 3.0, 6000);
    set_times(2, 4.0, 10);
    auto rows = sampler.sample().value();
    EXPECT_DOUBLE_EQ(row(rows, 1)->cpu.value(), 100.0);
    EXPECT_DOUBLE_EQ(row(rows, 2)->cpu.value(), 0.0);
    EXPECT_DOUBLE_EQ(row(rows, 2)->io_bps.value(), 0.0);
}

// Pid 0 gets a pause but never a row, and a gone process is left out. Changing pid 7's create time
// from 500 to 600 makes it a new process, so its rates are absent for one sample. In the third
// sample, 1 CPU second and 200 bytes over 1 s give 100 percent and 200 per second.
TEST_F(SamplerFixture, PidZeroSkippedGoneProcessLeftOutAndPidReuseStartsAfresh) {
    busy(0, 1.0, 0);
    busy(7, 1.0, 100, 500.0);
    busy(8, 1.0, 100).gone = true;
    auto first = sampler.sample().value();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].pid, 7);
    EXPECT_EQ(pauses, 3);  // one pause per listed process, pid 0 included

    // Pid 7 ends and a new process takes its identifier; 8 comes back readable.
    now += 1.0;
    table.find(7)->info.create_time = 600.0;
    set_times(7, 5.0, 500);
    table.find(8)->gone = false;
    auto second = sampler.sample().value();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FALSE(row(second, 7)->cpu);
    EXPECT_FALSE(row(second, 7)->io_bps);
    EXPECT_FALSE(row(second, 8)->cpu);  // nothing was recorded while it was unreadable

    now += 1.0;
    set_times(7, 6.0, 700);
    auto third = sampler.sample().value();
    EXPECT_DOUBLE_EQ(row(third, 7)->cpu.value(), 100.0);
    EXPECT_DOUBLE_EQ(row(third, 7)->io_bps.value(), 200.0);
}

// A process with an empty name is shown by its pid. Attributes the table leaves unset stay absent,
// threads read 0 and the state is the dash. Denied io removes only the io rate: pid 43 still gets
// 0.5 CPU seconds over 1 s as 50 percent, plus its memory, threads, state and path.
TEST_F(SamplerFixture, UnreadableAttributesStayAbsent) {
    auto& bare = table.add(42);
    bare.info.name = "";
    busy(43, 2.0, 0).io = std::nullopt;  // io denied: the process stays, its rate is absent
    table.find(43)->info.rss_bytes = 4096;
    table.find(43)->info.threads = 5;
    table.find(43)->info.status = "sleeping";
    table.find(43)->info.exe = "/usr/bin/x";
    sampler.sample().value();
    now += 1.0;
    set_times(43, 2.5, 0);
    table.find(43)->io = std::nullopt;
    auto rows = sampler.sample().value();
    ASSERT_EQ(rows.size(), 2u);

    // Indexing rows directly relies on pid 42 being listed before 43.
    const SampleRow& r = rows[0];
    EXPECT_EQ(r.name, "42");
    EXPECT_EQ(r.path, "");
    EXPECT_FALSE(r.cpu);
    EXPECT_FALSE(r.ram_bytes);
    EXPECT_FALSE(r.io_bps);
    EXPECT_FALSE(r.gpu);
    EXPECT_EQ(r.threads, 0);
    EXPECT_EQ(r.state, "\u2014");

    const SampleRow& s = rows[1];
    EXPECT_DOUBLE_EQ(s.cpu.value(), 50.0);
    EXPECT_FALSE(s.io_bps);
    EXPECT_EQ(s.ram_bytes, 4096u);
    EXPECT_EQ(s.threads, 5);
    EXPECT_EQ(s.state, "sleeping");
    EXPECT_EQ(s.path, "/usr/bin/x");
}

// With a map, each pid gets its mapped value and pids missing from the map get 0. With no map, gpu
// is absent on every row.
TEST_F(SamplerFixture, GpuMapGivesValueOrZeroAndNoMapGivesAbsent) {
    busy(1, 0, 0);
    busy(2, 0, 0);
    auto with_map = sampler.sample(GpuMap{{1, 37.5}}).value();
    EXPECT_EQ(row(with_map, 1)->gpu, 37.5);
    EXPECT_EQ(row(with_map, 2)->gpu, 0.0);
    auto without = sampler.sample(std::nullopt).value();
    EXPECT_FALSE(row(without, 1)->gpu);
    EXPECT_FALSE(row(without, 2)->gpu);
}

// Pid 5 counts its two established TCP sockets and the UDP one, 3 in all; the listening socket and
// the one with no owner count for nobody. When the socket table is unreadable, connections are
// absent on every row and the network filter rejects them.
TEST_F(SamplerFixture, ConnectionsCountEverythingButListeningAndUnownedSockets) {
    busy(5, 0, 0);
    busy(6, 0, 0);
    table.sockets = std::vector<InetSocket>{
        {5, false, true}, {5, false, true},  // two established TCP
        {5, false, false},                   // one UDP, no state
        {5, true, true},                     // listening
        {std::nullopt, false, true},         // owner unknown
    };
    auto rows = sampler.sample().value();
    EXPECT_EQ(row(rows, 5)->connections, 3);
    EXPECT_EQ(row(rows, 6)->connections, 0);
    EXPECT_TRUE(matches_resource(*row(rows, 5), "network"));
    EXPECT_FALSE(matches_resource(*row(rows, 6), "network"));

    table.sockets = std::nullopt;  // socket table unreadable
    rows = sampler.sample().value();
    EXPECT_FALSE(row(rows, 5)->connections);
    EXPECT_FALSE(row(rows, 6)->connections);
    EXPECT_FALSE(matches_resource(*row(rows, 5), "network"));
}

// Each resource name selects one field, with disk reading io_bps and network reading connections.
// A row matches only when that field is present and above zero. An empty or unknown resource
// matches even a row with nothing set.
TEST(MatchesResource, FieldPresentAndPositive) {
    SampleRow zero;
    zero.cpu = 0.0;
    zero.ram_bytes = 0;
    zero.gpu = 0.0;
    zero.io_bps = 0.0;
    zero.connections = 0;
    SampleRow some;
    some.cpu = 0.1;
    some.ram_bytes = 1;
    some.gpu = 2.0;
    some.io_bps = 3.0;
    some.connections = 1;
    const SampleRow absent;
    for (const char* resource : {"cpu", "ram", "gpu", "disk", "network"}) {
        SCOPED_TRACE(resource);
        EXPECT_FALSE(matches_resource(absent, resource));
        EXPECT_FALSE(matches_resource(zero, resource));
        EXPECT_TRUE(matches_resource(some, resource));
    }
    EXPECT_TRUE(matches_resource(absent, ""));
    EXPECT_TRUE(matches_resource(absent, "threads"));
}

// In these checks x is 54 plus the value's index times max(1, width - 72) / 59, and y is bottom
// minus the value, clamped to 0..100, scaled to bottom - top. Width 190 gives a step of 118 / 59 =
// 2, so index 2 sits at 58, and 30 on 0..100 gives y = 70. The missing value at index 1 draws no
// point but keeps its slot.
TEST(HistoryPoints, GapsKeepTheirPlaceAndTheWindowIsTheLastSixty) {
    auto points = history_points({10.0, std::nullopt, 30.0}, 190, 0, 100);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].first, 54.0);
    EXPECT_DOUBLE_EQ(points[0].second, 90.0);
    EXPECT_DOUBLE_EQ(points[1].first, 58.0);
    EXPECT_DOUBLE_EQ(points[1].second, 70.0);

    std::vector<std::optional<double>> many(70, 50.0);
    many[10] = -5.0;   // first of the window, clamped to 0
    many[69] = 250.0;  // clamped to 100
    // Of 70 values only the last 60 are drawn, starting at index 10. On 20..120 the clamped -5
    // maps to 120 and 250 maps to 20, and the 60th point lands at 54 + 59 × 2 = 172.
    points = history_points(many, 190, 20, 120);
    ASSERT_EQ(points.size(), 60u);
    EXPECT_DOUBLE_EQ(points.front().first, 54.0);
    EXPECT_DOUBLE_EQ(points.front().second, 120.0);
    EXPECT_DOUBLE_EQ(points.back().first, 190.0 - 18.0);
    EXPECT_DOUBLE_EQ(points.back().second, 20.0);

    // A very narrow area still advances by at least 1/59 px per value.
    points = history_points({1.0, 1.0}, 10, 0, 100);
    EXPECT_DOUBLE_EQ(points[1].first, 54.0 + 1.0 / 59.0);
    EXPECT_TRUE(history_points({}, 190, 0, 100).empty());
}
