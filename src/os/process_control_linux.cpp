// Process actions on Linux: signals for stop and suspend, /proc for the
// details, the desktop's opener for the folder.
#include <signal.h>
#include <unistd.h>

#include <sys/types.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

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

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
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

    Json details(long long pid) override {
        if (!signallable(pid)) return Json::object();
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string stat_text;
        if (!read_text(dir + "/stat", stat_text)) return Json::object();
        const auto stat = processes::parse_proc_pid_stat(stat_text);
        if (!stat) return Json::object();

        std::string path;
        std::error_code error;
        const auto exe = std::filesystem::read_symlink(dir + "/exe", error);
        if (!error) path = exe.string();

        std::string runtime = "-";
        std::string uptime_text;
        const long ticks = ::sysconf(_SC_CLK_TCK);
        if (ticks > 0 && read_text("/proc/uptime", uptime_text)) {
            try {
                const double uptime = std::stod(uptime_text);
                runtime = processes::format_runtime(uptime - static_cast<double>(stat->starttime) / ticks);
            } catch (const std::exception&) {
            }
        }

        Json details = Json::object();
        details["PID"] = pid;
        details["Name"] = stat->comm;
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
