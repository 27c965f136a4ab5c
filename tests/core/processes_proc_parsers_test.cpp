/*
 * Checks the text parsers for Linux /proc files: per-process stat and io, the socket tables, the
 * sockstat and snmp counters, socket link targets, state letters and the boot time. Captured
 * samples come from the fixture folder through fixture(), and edge cases are written inline. Each
 * parser returns an optional. EXPECT_FALSE on such a result checks that it is absent, not that it
 * holds zero.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/processes/proc_pid_parsers.h"
#include "testing/fake_environment.h"

using namespace velmora::processes;
using velmora::testing::read_text;

namespace {
// Fixture names are relative to the "proc_pid" folder under VELMORA_FIXTURES.
std::string fixture(const char* name) { return read_text(std::string(VELMORA_FIXTURES) + "/proc_pid/" + name); }
}  // namespace

TEST(ProcPidStat, CapturedFilesGiveEveryFieldRead) {
    struct Case {
        const char* file;
        const char* comm;
        char state;
        long long ppid;
        std::uint64_t utime, stime;
        long long num_threads;
        std::uint64_t starttime;
        long long rss_pages;
        std::array<std::uint64_t, 3> exec_marks;
    } cases[] = {
        // The name runs to the LAST ')', whatever it holds.
        {"stat_odd_name", "we (ird) ) name", 'S', 1, 250, 75, 3, 98765, 1500, {1, 1, 0}},
        {"stat_sleep", "sleep", 'S', 17133, 0, 0, 1, 195583, 420, {94343615725568u, 94343615743497u, 140728596036464u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The text is kept in a named local because comm is a view into it; parsing a temporary
        // would leave comm dangling before the checks run.
        const std::string text = fixture(c.file);
        const auto stat = parse_proc_pid_stat(text);
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->comm, c.comm);
        EXPECT_EQ(stat->state, c.state);
        EXPECT_EQ(stat->ppid, c.ppid);
        EXPECT_EQ(stat->utime, c.utime);
        EXPECT_EQ(stat->stime, c.stime);
        EXPECT_EQ(stat->num_threads, c.num_threads);
        EXPECT_EQ(stat->starttime, c.starttime);
        EXPECT_EQ(stat->rss_pages, c.rss_pages);
        EXPECT_EQ(stat->exec_marks, c.exec_marks);
        // A view into the text, not a copy: the sample allocates nothing for it.
        EXPECT_GE(stat->comm.data(), text.data());
        EXPECT_LE(stat->comm.data() + stat->comm.size(), text.data() + text.size());
    }
}

// Every field through rss is required. The field right after rss is skipped, and the three after
// that are optional marks, each staying 0 when missing or not a number. In "two marks of three"
// the huge value is the skipped field, 7 and 8 fill the first two marks, and the third stays 0. In
// " 1 7 x8 9" the 1 is skipped, x8 gives 0 and 9 lands in the third mark.
TEST(ProcPidStat, RequiredFieldsUpToRssExecMarksOptional) {
    // Fields 3 to 24 of stat_odd_name, then what a case puts after them.
    const std::string head = "4242 (x) S 1 4242 4242 0 -1 4194560 1234 0 5 0 250 75 0 0 20 0 3 0 98765 123456789 1500";
    struct Case {
        const char* name;
        std::string text;
        bool parsed;
        std::array<std::uint64_t, 3> marks;
        // Defaults to 1, the parent written in head, so only the "?" case overrides it. A parent
        // that is not a number leaves ppid absent without failing the parse.
        std::optional<long long> ppid = 1;
    } cases[] = {
        {"up to rss, nothing after", head, true, {0, 0, 0}},
        {"up to rss with a line break", head + "\n", true, {0, 0, 0}},
        {"two marks of three", head + " 18446744073709551615 7 8\n", true, {7, 8, 0}},
        {"a malformed mark stays 0", head + " 1 7 x8 9\n", true, {7, 0, 9}},
        {"parent not a number is left out",
         "4242 (x) S ? 4242 4242 0 -1 0 0 0 0 0 1 75 0 0 20 0 3 0 9 1 1",
         true,
         {0, 0, 0},
         std::nullopt},
        {"empty", "", false, {}},
        {"no closing parenthesis", "4242 (x S 1 2", false, {}},
        {"too few fields", "4242 (x) S 1 2 3", false, {}},
        {"rss missing", head.substr(0, head.rfind(' ')), false, {}},
        {"utime not a number", "4242 (x) S 1 4242 4242 0 -1 0 0 0 0 0 a 75 0 0 20 0 3 0 9 1 1", false, {}},
        {"state of two letters", "4242 (x) SS 1 4242 4242 0 -1 0 0 0 0 0 1 75 0 0 20 0 3 0 9 1 1", false, {}},
        {"negative utime", "4242 (x) S 1 4242 4242 0 -1 0 0 0 0 0 -1 75 0 0 20 0 3 0 9 1 1", false, {}},
        {"closing before opening", "4242 )x( S 1 4242 4242 0 -1 0 0 0 0 0 1 75 0 0 20 0 3 0 9 1 1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stat = parse_proc_pid_stat(c.text);
        // Marks and parent are compared only for parsed cases, which is why rejected cases leave
        // them empty. Rejections include a two-letter state, a negative utime and a ')' placed
        // before the '('.
        ASSERT_EQ(stat.has_value(), c.parsed);
        if (stat) {
            EXPECT_EQ(stat->exec_marks, c.marks);
            EXPECT_EQ(stat->ppid, c.ppid);
        }
    }
}

// A label line holds name-value pairs after "LABEL:", and a name is looked up among them. The
// label must match whole, so "TCP" never reads the "TCP6:" line. A name or label that is not
// present gives absent.
TEST(ProcNetCounters, SockstatValuesByLabelAndName) {
    const std::string sockstat = fixture("sockstat");
    const std::string sockstat6 = fixture("sockstat6");
    struct Case {
        const std::string* text;
        const char* label;
        const char* name;
        std::optional<long long> value;
    } cases[] = {
        {&sockstat, "TCP", "inuse", 12},
        {&sockstat, "TCP", "orphan", 2},
        {&sockstat, "TCP", "mem", 3},  // the last pair of the line
        {&sockstat, "UDP", "inuse", 7},
        {&sockstat, "UDPLITE", "inuse", 1},
        {&sockstat, "FRAG", "memory", 0},
        {&sockstat, "TCP", "missing", std::nullopt},
        {&sockstat, "TCP6", "inuse", std::nullopt},
        {&sockstat6, "TCP6", "inuse", 4},
        {&sockstat6, "UDP6", "inuse", 3},
        {&sockstat6, "TCP", "inuse", std::nullopt},  // "TCP6:" is another label
        {&sockstat6, "UDP", "inuse", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.name);
        EXPECT_EQ(sockstat_value(*c.text, c.label, c.name), c.value);
    }
    EXPECT_FALSE(sockstat_value("TCP: inuse\n", "TCP", "inuse"));  // a name without its value
    // A value that is not a number, a label line without pairs and empty text are all absent as
    // well.
    EXPECT_FALSE(sockstat_value("TCP: inuse x\n", "TCP", "inuse"));
    EXPECT_FALSE(sockstat_value("TCP:\n", "TCP", "inuse"));
    EXPECT_FALSE(sockstat_value("", "TCP", "inuse"));
}

// Tcp counters sit in two "Tcp:" lines, names first and values next, and a counter is the value in
// the same position as its name. RtoAlgorithm is the first position and InCsumErrors the last.
// Negative values such as MaxConn's -1 are kept. The line after the names must also be a Tcp line
// with a number in that position, or the counter is absent.
TEST(ProcNetCounters, TcpCountersFromTheNamesAndValuesLines) {
    const std::string snmp = fixture("snmp");
    EXPECT_EQ(tcp_counter(snmp, "ActiveOpens"), 2417);
    EXPECT_EQ(tcp_counter(snmp, "PassiveOpens"), 96);
    EXPECT_EQ(tcp_counter(snmp, "MaxConn"), -1);
    EXPECT_EQ(tcp_counter(snmp, "RtoAlgorithm"), 1);  // the first pair
    EXPECT_EQ(tcp_counter(snmp, "InCsumErrors"), 0);  // the last pair
    EXPECT_FALSE(tcp_counter(snmp, "InDatagrams"));   // an Udp counter
    EXPECT_FALSE(tcp_counter(snmp, "Missing"));
    const char* broken[] = {
        "",
        "Ip: Forwarding\nIp: 2\n",
        "Ip: Forwarding\nTcp: ActiveOpens PassiveOpens\n",            // no values line
        "Ip: Forwarding\nTcp: ActiveOpens PassiveOpens\nUdp: 1 2\n",  // not a Tcp line
        "Ip: Forwarding\nTcp: ActiveOpens PassiveOpens\nTcp: x 2\n",  // not a number
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tcp_counter(text, "ActiveOpens"));
    }
}

// Both read_bytes and write_bytes must be present and numeric. A text holding only read_bytes is
// rejected, as is a non-numeric read_bytes.
TEST(ProcPidIo, StorageBytesOrAbsent) {
    const auto io = parse_proc_pid_io(fixture("io"));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->read_bytes, 8192u);
    EXPECT_EQ(io->write_bytes, 4096u);
    EXPECT_FALSE(parse_proc_pid_io("rchar: 5\nread_bytes: 1\n"));
    EXPECT_FALSE(parse_proc_pid_io(""));
    EXPECT_FALSE(parse_proc_pid_io("read_bytes: x\nwrite_bytes: 1\n"));
}

// The second argument marks the table as TCP; only then can a row be listening. A row with inode 0
// is still listed. Empty text and a text without rows are absent.
TEST(ProcNetSockets, ListeningOnlyForTcpStateTen) {
    const auto tcp = parse_proc_net_sockets(fixture("tcp"), true);
    ASSERT_TRUE(tcp);
    ASSERT_EQ(tcp->size(), 3u);
    EXPECT_EQ((*tcp)[0].inode, 5001u);
    EXPECT_TRUE((*tcp)[0].listening);
    EXPECT_FALSE((*tcp)[1].listening);
    EXPECT_EQ((*tcp)[2].inode, 0u);  // time-wait: no inode, no owner

    const auto udp = parse_proc_net_sockets(fixture("udp6"), false);
    ASSERT_TRUE(udp);
    ASSERT_EQ(udp->size(), 1u);
    EXPECT_EQ((*udp)[0].inode, 6001u);
    EXPECT_FALSE((*udp)[0].listening);

    EXPECT_FALSE(parse_proc_net_sockets("", true));
    EXPECT_FALSE(parse_proc_net_sockets("garbage\n", true));
}

TEST(ProcPidMisc, SocketLinksStatusWordsAndBootTime) {
    // Only the exact "socket:[digits]" form yields an inode. Other link kinds, an empty or
    // unclosed bracket and trailing non-digits give absent.
    EXPECT_EQ(socket_inode_of_link("socket:[12345]"), 12345u);
    for (const char* link : {"pipe:[1]", "socket:[]", "socket:[12", "/dev/null", "socket:[1x]"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(socket_inode_of_link(link));
    }
    // Known state letters map to words, and an unknown letter maps to an empty string.
    EXPECT_EQ(status_word('R'), "running");
    EXPECT_EQ(status_word('T'), "stopped");
    EXPECT_EQ(status_word('Z'), "zombie");
    EXPECT_EQ(status_word('?'), "");
    // The boot time comes only from a line whose first word is exactly "btime".
    EXPECT_EQ(parse_boot_time("cpu  1 2 3 4\nbtime 1700000000\nprocesses 5\n"), 1700000000);
    EXPECT_FALSE(parse_boot_time("cpu  1 2 3 4\nxbtime 5\n"));
}
