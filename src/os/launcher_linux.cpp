// Hidden launching on Linux: there is no console window to hide, so this is a
// plain posix_spawnp with pipes, a poll loop for the time-out and a reaped child.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "core/app/format.h"
#include "os/factory.h"
#include "os/unique_fd_linux.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace velmora::os {

namespace {

// A normal exit gives its code (0 to 255), a signal its negated number (SIGKILL gives -9),
// anything else -1.
int decode_status(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return -1;
}

// `status` caches the decoded result once the pid is reaped, because a pid can be waited for only
// once; every method returns the cache after that.
class LinuxChild : public ChildProcess {
public:
    explicit LinuxChild(pid_t pid) : child(pid) {}
    ~LinuxChild() override {
        // A handle dropped while the child runs must not leave a zombie behind.
        if (!status) {
            if (!poll()) {
                ::kill(child, SIGKILL);
                wait();
            }
        }
    }
    long long pid() const override { return child; }
    int wait() override {
        if (status) return *status;
        int raw = 0;
        // Retries only on EINTR; any other error records -1, so later calls never wait on the pid
        // again.
        while (::waitpid(child, &raw, 0) < 0) {
            if (errno != EINTR) {
                status = -1;
                return *status;
            }
        }
        status = decode_status(raw);
        return *status;
    }
    std::optional<int> poll() override {
        if (status) return status;
        int raw = 0;
        // WNOHANG returns 0 while the child runs, which leaves `status` empty, as does an
        // interrupted call.
        pid_t r = ::waitpid(child, &raw, WNOHANG);
        if (r == child) status = decode_status(raw);
        else if (r < 0 && errno != EINTR) status = -1;
        return status;
    }
    // SIGKILL cannot be caught, so the wait that follows returns once the child is gone.
    void kill() override {
        if (status) return;
        ::kill(child, SIGKILL);
        wait();
    }

private:
    pid_t child;
    std::optional<int> status;
};

struct Spawned {
    pid_t pid = -1;
    UniqueFd out, err;
};

// With allow_capture false a capture request becomes discard, because its caller never reads the
// pipes.
Spawned spawn(const std::vector<std::string>& args, const LaunchOptions& options, bool allow_capture) {
    if (args.empty()) throw LaunchError("empty command");
    if (options.cancel.cancelled()) throw LaunchCancelled("cancelled before the start of " + args[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Destroys the file actions on every exit from spawn, throws included.
    struct Guard {
        posix_spawn_file_actions_t* a;
        ~Guard() { posix_spawn_file_actions_destroy(a); }
    } guard{&actions};

    // Our write ends close when spawn returns, before any reading starts; only then can the read
    // ends report the end of output, once the child closes its copies.
    UniqueFd out_read, out_write, err_read, err_write;
    auto setup = [&](StreamMode mode, int target, UniqueFd& read_end, UniqueFd& write_end) {
        if (mode == StreamMode::capture && !allow_capture) mode = StreamMode::discard;
        if (mode == StreamMode::capture) {
            int fds[2];
            // Both ends are close-on-exec; the dup2 action gives the child a copy on its
            // descriptor 1 or 2 without that flag, so after exec the child holds only that copy.
            if (::pipe2(fds, O_CLOEXEC) != 0) throw LaunchError(std::string("pipe: ") + std::strerror(errno));
            read_end.reset(fds[0]);
            write_end.reset(fds[1]);
            posix_spawn_file_actions_adddup2(&actions, fds[1], target);
        } else if (mode == StreamMode::discard) {
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
        }
    };
    setup(options.stdout_mode, STDOUT_FILENO, out_read, out_write);
    setup(options.stderr_mode, STDERR_FILENO, err_read, err_write);
    // The child never reads from us.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
    // hence strerror(rc).
    int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    if (rc != 0) throw LaunchError("cannot start " + args[0] + ": " + std::strerror(rc));
    Spawned s;
    s.pid = pid;
    s.out = std::move(out_read);
    s.err = std::move(err_read);
    return s;
}

class LinuxLauncher : public Launcher {
public:
    std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>& args,
                                               const LaunchOptions& options) override {
        Spawned s = spawn(args, options, false);
        return std::make_unique<LinuxChild>(s.pid);
    }

    RunResult run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) override {
        Spawned s = spawn(args, options, true);
        // If run_hidden leaves by a throw, the destructor of `child` kills and reaps the process.
        LinuxChild child(s.pid);
        std::string out, err;
        using clock = std::chrono::steady_clock;
        // A time-out of 2.5 becomes now plus 2.5 seconds; with none the deadline never comes.
        const auto deadline = options.timeout
            ? clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(*options.timeout))
            : clock::time_point::max();
        // A cancellable run wakes up this often to look at its token.
        constexpr int CANCEL_CHECK_MS = 50;
        const bool cancellable = options.cancel.can_cancel();
        bool timed_out = false, cancelled = false;
        char buffer[65536];
        // Reads until drain has closed both pipes.
        while (s.out || s.err) {
            pollfd fds[2];
            nfds_t count = 0;
            int out_index = -1, err_index = -1;
            if (s.out) { out_index = static_cast<int>(count); fds[count++] = {s.out.get(), POLLIN, 0}; }
            if (s.err) { err_index = static_cast<int>(count); fds[count++] = {s.err.get(), POLLIN, 0}; }
            int wait_ms = -1;
            if (options.timeout) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
                if (left <= 0) { timed_out = true; break; }
                // A poll waits for the time left but at most 60 s: with 1500 ms left it waits
                // 1500.
                wait_ms = static_cast<int>(std::min<long long>(left, 1000 * 60));
            }
            // A cancellable run waits at most 50 ms, so no time-out (-1) and 1500 ms both become
            // 50.
            if (cancellable) wait_ms = wait_ms < 0 ? CANCEL_CHECK_MS : std::min(wait_ms, CANCEL_CHECK_MS);
            int ready = ::poll(fds, count, wait_ms);
            // The token is checked after every poll, including those that ended without input.
            if (options.cancel.cancelled()) {
                cancelled = true;
                break;
            }
            // A poll failure other than EINTR stops reading; the output read so far is kept and
            // the child is then waited for.
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            auto drain = [&](int index, UniqueFd& fd, std::string& sink) {
                // POLLHUP and POLLERR also lead to a read, which returns 0 at the end and closes
                // the descriptor, so the loop ends.
                if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
                ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
                if (n > 0) sink.append(buffer, static_cast<std::size_t>(n));
                else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
            };
            drain(out_index, s.out, out);
            drain(err_index, s.err, err);
        }
        // Without a time-out or a token, the final wait() blocks until the child exits instead.
        if (!timed_out && !cancelled && (options.timeout || cancellable)) {
            // Output closed; the child may still run past the deadline or the cancel.
            while (!child.poll()) {
                if (options.cancel.cancelled()) {
                    cancelled = true;
                    break;
                }
                if (clock::now() >= deadline) { timed_out = true; break; }
                ::usleep(2000);
            }
        }
        // kill() reaps the child before the throw; only stdout goes with the exception, and stderr
        // is dropped.
        if (cancelled) {
            child.kill();
            throw LaunchCancelled("command cancelled: " + args[0], options.text ? decode_utf8_replace(out) : out);
        }
        if (timed_out) {
            child.kill();
            throw LaunchTimeout("command timed out after " + std::to_string(*options.timeout) + " s: " + args[0],
                                options.text ? decode_utf8_replace(out) : out);
        }
        RunResult result;
        // wait() reaps the child, so the destructor of `child` then does nothing.
        result.exit_code = child.wait();
        result.out = options.text ? decode_utf8_replace(out) : std::move(out);
        result.err = options.text ? decode_utf8_replace(err) : std::move(err);
        return result;
    }
};

}  // namespace

std::unique_ptr<Launcher> make_launcher() { return std::make_unique<LinuxLauncher>(); }

}  // namespace velmora::os
