// Hidden launching on Windows: CreateProcessW with CREATE_NO_WINDOW (unless the
// caller gives its own flags), a command line quoted for CommandLineToArgvW,
// standard handles set explicitly (pipes, NUL or ours) and passed through an
// explicit inheritance list, and a job object so that a kill or a time-out ends
// the whole tree the child started.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/app/format.h"
#include "os/factory.h"
#include "os/win/command_line.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using win::Handle;

constexpr UINT KILLED_EXIT_CODE = 1;
// A cancellable run wakes up this often to look at its token.
constexpr DWORD CANCEL_CHECK_MS = 50;

std::string last_error_text() { return win::error_text(::GetLastError()); }

// Reads one pipe to its end on its own thread (anonymous pipes have no
// overlapped mode to wait on). The thread shares its state, so a reader that
// has to be abandoned (a grandchild that escaped the job still holds the
// pipe) cannot outlive what it writes to.
class PipeReader {
public:
    explicit PipeReader(Handle pipe) : state(std::make_shared<State>()) {
        state->pipe = std::move(pipe);
        auto* arg = new std::shared_ptr<State>(state);
        thread.reset(::CreateThread(nullptr, 0, &PipeReader::run, arg, 0, nullptr));
        if (!thread) {
            delete arg;
            throw LaunchError("cannot start a pipe reader: " + last_error_text());
        }
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader() {
        if (!finished()) abandon();
    }

    // Waits up to `ms` for the end of the stream.
    bool join(DWORD ms) { return ::WaitForSingleObject(thread.get(), ms) == WAIT_OBJECT_0; }
    bool finished() { return join(0); }

    // What was read; everything once join() returned true. A reader still
    // blocked is cut short and gives what had arrived.
    std::string take() {
        if (!finished()) abandon();
        std::lock_guard<std::mutex> lock(state->mutex);
        return std::move(state->data);
    }

private:
    struct State {
        Handle pipe;
        std::mutex mutex;
        std::string data;
    };

    static DWORD WINAPI run(void* arg) {
        std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(arg));
        State& s = **owned;
        char buffer[65536];
        for (;;) {
            DWORD n = 0;
            if (!::ReadFile(s.pipe.get(), buffer, sizeof buffer, &n, nullptr) || n == 0) break;
            std::lock_guard<std::mutex> lock(s.mutex);
            s.data.append(buffer, n);
        }
        s.pipe.reset();
        return 0;
    }

    void abandon() {
        ::CancelSynchronousIo(thread.get());
        join(2000);
    }

    std::shared_ptr<State> state;
    Handle thread;
};

class WinChild : public ChildProcess {
public:
    WinChild(Handle process_handle, Handle job_handle, DWORD process_id)
        : process(std::move(process_handle)), job(std::move(job_handle)), id(process_id) {}
    ~WinChild() override {
        // Same contract as on the other platforms: a handle dropped while the child runs ends it.
        if (!poll()) kill();
    }
    long long pid() const override { return id; }

    int wait() override {
        if (status) return *status;
        ::WaitForSingleObject(process.get(), INFINITE);
        return settle();
    }
    std::optional<int> poll() override {
        if (!status && ::WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) settle();
        return status;
    }
    // Waits until the child ended or the time ran out; true when it ended.
    bool wait_for(DWORD ms) {
        if (status) return true;
        if (::WaitForSingleObject(process.get(), ms) != WAIT_OBJECT_0) return false;
        settle();
        return true;
    }
    void kill() override {
        if (status) return;
        // The job holds the child and everything it started; without one (the
        // assignment can fail under a foreign job) only the child is ended.
        if (!job || !::TerminateJobObject(job.get(), KILLED_EXIT_CODE)) {
            ::TerminateProcess(process.get(), KILLED_EXIT_CODE);
        }
        // TerminateProcess returns before the process is gone.
        ::WaitForSingleObject(process.get(), 30000);
        settle();
    }
    // Ends whatever the child left in its job (used after a time-out).
    void kill_tree() {
        if (job) ::TerminateJobObject(job.get(), KILLED_EXIT_CODE);
        kill();
    }

private:
    int settle() {
        DWORD code = 0;
        if (!::GetExitCodeProcess(process.get(), &code) || code == STILL_ACTIVE) {
            // STILL_ACTIVE (259) can also be a real exit code; only trust it once the handle is signalled.
            if (::WaitForSingleObject(process.get(), 0) != WAIT_OBJECT_0) return -1;
        }
        status = static_cast<int>(code);
        return *status;
    }

    Handle process;
    Handle job;
    DWORD id;
    std::optional<int> status;
};

struct Spawned {
    std::unique_ptr<WinChild> child;
    std::unique_ptr<PipeReader> out, err;
};

SECURITY_ATTRIBUTES inheritable() {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    sa.bInheritHandle = TRUE;
    return sa;
}

Handle open_nul(DWORD access) {
    SECURITY_ATTRIBUTES sa = inheritable();
    Handle h(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    if (!h) throw LaunchError("cannot open NUL: " + last_error_text());
    return h;
}

// An inheritable copy of one of our standard handles; empty when we have none
// (a program without a console).
Handle inheritable_copy(DWORD which) {
    HANDLE ours = ::GetStdHandle(which);
    if (ours == nullptr || ours == INVALID_HANDLE_VALUE) return {};
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ours, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return {};
    return Handle(copy);
}

// The handles one child stream gets: the child's end, and our read end when captured.
struct StreamEnds {
    Handle child_end;
    Handle read_end;
};

StreamEnds stream_ends(StreamMode mode, DWORD which) {
    StreamEnds ends;
    if (mode == StreamMode::capture) {
        SECURITY_ATTRIBUTES sa = inheritable();
        HANDLE r = nullptr, w = nullptr;
        if (!::CreatePipe(&r, &w, &sa, 0)) throw LaunchError("cannot create a pipe: " + last_error_text());
        ends.read_end.reset(r);
        ends.child_end.reset(w);
        // Our end must not reach the child, or the pipe never reports its end.
        ::SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
    } else if (mode == StreamMode::discard) {
        ends.child_end = open_nul(GENERIC_WRITE);
    } else {
        ends.child_end = inheritable_copy(which);
    }
    return ends;
}

// The attribute list that restricts inheritance to the given handles, so that
// a child started on another thread at the same moment never receives our pipes.
class InheritList {
public:
    explicit InheritList(std::vector<HANDLE> handles) : list(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size))
            throw LaunchError("cannot prepare the child's handles: " + last_error_text());
        initialized = true;
        if (!list.empty() &&
            !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.data(),
                                         list.size() * sizeof(HANDLE), nullptr, nullptr))
            throw LaunchError("cannot prepare the child's handles: " + last_error_text());
    }
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (initialized) ::DeleteProcThreadAttributeList(get());
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data()); }

private:
    std::vector<HANDLE> list;
    std::vector<unsigned char> storage;
    bool initialized = false;
};

Handle make_job() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) return {};
    // Children that ask to leave the job may (some installers do); the others
    // stay in it and are ended with it on a kill. Nothing is killed when the
    // job handle merely closes: what a finished child left running keeps running.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

Spawned spawn(const std::vector<std::string>& args, const LaunchOptions& options, bool allow_capture) {
    if (args.empty()) throw LaunchError("empty command");
    if (options.cancel.cancelled()) throw LaunchCancelled("cancelled before the start of " + args[0]);
    std::vector<std::wstring> wide;
    wide.reserve(args.size());
    for (const auto& a : args) wide.push_back(win::widen(a));
    std::wstring command_line;
    try {
        command_line = win::build_command_line(wide);
    } catch (const std::invalid_argument& e) {
        throw LaunchError("cannot start " + args[0] + ": " + e.what());
    }

    auto mode_of = [&](StreamMode mode) {
        return mode == StreamMode::capture && !allow_capture ? StreamMode::discard : mode;
    };
    // The child never reads from us.
    Handle in = open_nul(GENERIC_READ);
    StreamEnds out = stream_ends(mode_of(options.stdout_mode), STD_OUTPUT_HANDLE);
    StreamEnds err = stream_ends(mode_of(options.stderr_mode), STD_ERROR_HANDLE);

    std::vector<HANDLE> passed;
    for (HANDLE h : {in.get(), out.child_end.get(), err.child_end.get()}) {
        if (h && std::find(passed.begin(), passed.end(), h) == passed.end()) passed.push_back(h);
    }
    InheritList inherit(passed);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = in.get();
    startup.StartupInfo.hStdOutput = out.child_end.get();
    startup.StartupInfo.hStdError = err.child_end.get();
    startup.lpAttributeList = inherit.get();

    const DWORD caller_flags = options.creation_flags.value_or(CREATE_NO_WINDOW);
    // Suspended until it sits in the job, so that nothing it starts escapes.
    const DWORD flags = caller_flags | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    const std::wstring cwd = win::widen(options.cwd);

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                          cwd.empty() ? nullptr : cwd.c_str(), &startup.StartupInfo, &info))
        throw LaunchError("cannot start " + args[0] + ": " + last_error_text());
    Handle process(info.hProcess);
    Handle thread(info.hThread);

    Handle job = make_job();
    if (job && !::AssignProcessToJobObject(job.get(), process.get())) job.reset();
    if (!(caller_flags & CREATE_SUSPENDED)) ::ResumeThread(thread.get());

    Spawned s;
    s.child = std::make_unique<WinChild>(std::move(process), std::move(job), info.dwProcessId);
    // Our copies of the child's ends go now: the pipes end when the child's do.
    out.child_end.reset();
    err.child_end.reset();
    if (out.read_end) s.out = std::make_unique<PipeReader>(std::move(out.read_end));
    if (err.read_end) s.err = std::make_unique<PipeReader>(std::move(err.read_end));
    return s;
}

class WinLauncher : public Launcher {
public:
    std::uint32_t hidden_creation_flags() const override { return CREATE_NO_WINDOW; }

    std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>& args,
                                               const LaunchOptions& options) override {
        return std::move(spawn(args, options, false).child);
    }

    RunResult run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) override {
        Spawned s = spawn(args, options, true);
        using clock = std::chrono::steady_clock;
        const auto deadline =
            options.timeout ? clock::now() + std::chrono::duration_cast<clock::duration>(
                                                 std::chrono::duration<double>(std::max(0.0, *options.timeout)))
                            : clock::time_point::max();
        auto left_ms = [&]() -> DWORD {
            if (!options.timeout) return INFINITE;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
        };

        // One wait of the run, cut into short slices when a cancel may come.
        enum class Waited { done, late, cancelled };
        auto wait = [&](auto&& wait_ms) {
            for (;;) {
                if (options.cancel.cancelled()) return Waited::cancelled;
                const DWORD left = left_ms();
                const DWORD slice = options.cancel.can_cancel() ? std::min<DWORD>(left, CANCEL_CHECK_MS) : left;
                if (wait_ms(slice)) return Waited::done;
                if (options.timeout && left_ms() == 0) return Waited::late;
            }
        };
        // The output may stay open after the child ended (something it started
        // holds it), and the child may run on after closing it: both count.
        Waited waited = wait([&](DWORD ms) { return s.child->wait_for(ms); });
        if (waited == Waited::done && s.out) waited = wait([&](DWORD ms) { return s.out->join(ms); });
        if (waited == Waited::done && s.err) waited = wait([&](DWORD ms) { return s.err->join(ms); });
        if (waited != Waited::done) {
            s.child->kill_tree();
            std::string partial;
            if (s.out) {
                s.out->join(2000);
                partial = s.out->take();
            }
            if (options.text) partial = win::decode_console_output(partial, args[0], ::GetOEMCP());
            if (waited == Waited::cancelled) throw LaunchCancelled("command cancelled: " + args[0], partial);
            throw LaunchTimeout("command timed out after " + std::to_string(*options.timeout) + " s: " + args[0],
                                partial);
        }
        RunResult result;
        result.exit_code = s.child->wait();
        std::string out = s.out ? s.out->take() : std::string();
        std::string err = s.err ? s.err->take() : std::string();
        result.out = options.text ? win::decode_console_output(out, args[0], ::GetOEMCP()) : std::move(out);
        result.err = options.text ? win::decode_console_output(err, args[0], ::GetOEMCP()) : std::move(err);
        return result;
    }
};

}  // namespace

std::unique_ptr<Launcher> make_launcher() { return std::make_unique<WinLauncher>(); }

}  // namespace velmora::os
