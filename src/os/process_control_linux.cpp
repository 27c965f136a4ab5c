// Process actions on Linux: signals for stop and suspend, /proc for the
// details, the desktop's opener for the folder.
#include <signal.h>
#include <unistd.h>

#include <sys/types.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/app/config.h"
#include "core/processes/proc_pid_parsers.h"
#include "core/processes/process_details.h"
#include "os/process_control_factory.h"

namespace velmora::os {

namespace {

using processes::StopResult;
using processes::SuspendResult;

// kill(0) and kill(-n) reach whole process groups, and a value beyond pid_t
// would wrap into one of them: only a plain positive pid is ever signalled.
bool signallable(long long pid) {
    return pid > 0 && pid <= std::numeric_limits<pid_t>::max();
}

class LinuxProcessControl : public processes::ProcessControl {
public:
    explicit LinuxProcessControl(Launcher& launcher) : launcher(launcher) {}

    StopResult stop(long long pid) override {
        if (!signallable(pid)) return {false, std::strerror(ESRCH)};
        if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return {false, std::strerror(errno)};
        return {true, {}};
    }

    SuspendResult suspend(long long pid) override {
        if (!signallable(pid)) return SuspendResult::open_denied;
        if (::kill(static_cast<pid_t>(pid), SIGSTOP) == 0) return SuspendResult::done;
        return errno == ESRCH ? SuspendResult::open_denied : SuspendResult::suspend_denied;
    }

    Result<Json> details(long long pid) override {
        if (!signallable(pid)) return Error{ErrorKind::gone_or_denied, std::strerror(ESRCH)};
        const std::string dir = "/proc/" + std::to_string(pid);
        const Result<std::string> stat_text = read_file(dir + "/stat");
        // No stat file: the process has ended (or /proc hides it from us).
        if (!stat_text) return Error{ErrorKind::gone_or_denied, stat_text.error().text};
        const auto stat = processes::parse_proc_pid_stat(*stat_text);
        if (!stat) return Error{ErrorKind::bad_data, "unreadable " + dir + "/stat"};

        std::string path;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(dir + "/exe", error);
        if (!error) path = exe.string();

        std::string runtime = "-";
        const long ticks = ::sysconf(_SC_CLK_TCK);
        const Result<std::string> uptime_text = read_file("/proc/uptime");
        if (ticks > 0 && uptime_text) {
            try {
                const double uptime = std::stod(*uptime_text);
                runtime = processes::format_runtime(uptime - static_cast<double>(stat->starttime) / ticks);
            } catch (const std::exception&) {
            }
        }

        Json details = Json::object();
        details["PID"] = pid;
        details["Name"] = std::string(stat->comm);
        details["Path"] = path;
        details["Publisher"] = "-";
        details["Signature"] = "-";
        details["Runtime"] = runtime;
        details["Threads"] = stat->num_threads;
        return details;
    }

    void reveal_in_folder(const std::string& path) override {
        // Only absolute paths: the folder argument then never reads as an option.
        if (path.empty() || path.front() != '/') return;
        const std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) return;
        processes::start_detached(launcher, {"xdg-open", folder});
    }

private:
    Launcher& launcher;
};

}  // namespace

std::unique_ptr<processes::ProcessControl> make_process_control(Launcher& launcher) {
    return std::make_unique<LinuxProcessControl>(launcher);
}

}  // namespace velmora::os
