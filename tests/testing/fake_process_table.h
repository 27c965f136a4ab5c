/*
 * A test fills processes, sockets and processors directly, and each override reads them at call
 * time, so changes made between samples show at the next call. Lookups scan the vector for the
 * first entry with the pid.
 */
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "core/processes/process_table.h"

namespace velmora::testing {

// A process table answered from plain data that tests change between samples.
class FakeProcessTable : public processes::ProcessTable {
public:
    struct Process {
        processes::ProcessInfo info;
        std::optional<processes::IoCounters> io;  // absent: denied
        bool gone = false;                          // info() reports gone_or_denied
    };

    std::vector<Process> processes;
    std::optional<std::vector<processes::InetSocket>> sockets = std::vector<processes::InetSocket>{};
    std::optional<int> processors = 1;
    bool listing_fails = false;  // enumerate() reports os_error

    // Names the process "proc" plus its pid, e.g. add(42) gives "proc42"; the returned reference
    // points into the vector and may dangle after a later add.
    Process& add(long long pid, double create_time = 1000.0) {
        Process p;
        p.info.pid = pid;
        p.info.name = "proc" + std::to_string(pid);
        p.info.create_time = create_time;
        processes.push_back(p);
        return processes.back();
    }
    Process* find(long long pid) {
        for (Process& p : processes)
            if (p.info.pid == pid) return &p;
        return nullptr;
    }

    std::optional<int> logical_processors() override { return processors; }
    Result<std::vector<processes::InetSocket>> inet_sockets() override {
        // An absent sockets makes the call fail with os_error; the default, an empty list,
        // succeeds.
        if (!sockets) return ErrorKind::os_error;
        return *sockets;
    }
    Result<std::vector<processes::ProcessEntry>> enumerate() override {
        if (listing_fails) return ErrorKind::os_error;
        std::vector<processes::ProcessEntry> entries;
        // gone is not checked here: a gone process is still listed, and only info() reports it.
        for (const Process& p : processes) entries.push_back({p.info.pid, p.info.name, p.info.threads});
        return entries;
    }
    Result<processes::ProcessInfo> info(const processes::ProcessEntry& entry) override {
        const Process* p = find(entry.pid);
        if (!p || p->gone) return ErrorKind::gone_or_denied;
        return p->info;
    }
    Result<processes::IoCounters> io_counters(const processes::ProcessEntry& entry) override {
        const Process* p = find(entry.pid);
        // gone does not affect this: io is reported for as long as it is set.
        if (!p || !p->io) return ErrorKind::gone_or_denied;
        return *p->io;
    }
};

}  // namespace velmora::testing
