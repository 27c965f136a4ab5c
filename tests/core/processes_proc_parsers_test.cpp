#include <gtest/gtest.h>

#include "core/processes/proc_pid_parsers.h"
#include "testing/fake_environment.h"

using namespace velmora::processes;
using velmora::testing::read_text;

namespace {
std::string fixture(const char* name) { return read_text(std::string(VELMORA_FIXTURES) + "/proc_pid/" + name); }
}  // namespace

TEST(ProcPidStat, NameWithSpacesAndParenthesesIsCutAtTheLastParenthesis) {
    const auto stat = parse_proc_pid_stat(fixture("stat_odd_name"));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->comm, "we (ird) ) name");
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->utime, 250u);
    EXPECT_EQ(stat->stime, 75u);
    EXPECT_EQ(stat->num_threads, 3);
    EXPECT_EQ(stat->starttime, 98765u);
    EXPECT_EQ(stat->rss_pages, 1500);

    const char* bad[] = {"", "4242 (x S 1 2", "4242 (x) S 1 2 3", "4242 (x) S 1 4242 4242 0 -1 0 0 0 0 0 a 75 0 0 20 0 3 0 9 1 1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_proc_pid_stat(text));
    }
}

TEST(ProcPidIo, StorageBytesOrAbsent) {
    const auto io = parse_proc_pid_io(fixture("io"));
    ASSERT_TRUE(io);
    EXPECT_EQ(io->read_bytes, 8192u);
    EXPECT_EQ(io->write_bytes, 4096u);
    EXPECT_FALSE(parse_proc_pid_io("rchar: 5\nread_bytes: 1\n"));
    EXPECT_FALSE(parse_proc_pid_io(""));
    EXPECT_FALSE(parse_proc_pid_io("read_bytes: x\nwrite_bytes: 1\n"));
}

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
    EXPECT_EQ(socket_inode_of_link("socket:[12345]"), 12345u);
    for (const char* link : {"pipe:[1]", "socket:[]", "socket:[12", "/dev/null", "socket:[1x]"}) {
        SCOPED_TRACE(link);
        EXPECT_FALSE(socket_inode_of_link(link));
    }
    EXPECT_EQ(status_word('R'), "running");
    EXPECT_EQ(status_word('T'), "stopped");
    EXPECT_EQ(status_word('Z'), "zombie");
    EXPECT_EQ(status_word('?'), "");
    EXPECT_EQ(parse_boot_time("cpu  1 2 3 4\nbtime 1700000000\nprocesses 5\n"), 1700000000);
    EXPECT_FALSE(parse_boot_time("cpu  1 2 3 4\nxbtime 5\n"));
}
