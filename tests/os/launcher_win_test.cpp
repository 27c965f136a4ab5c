/*
 * Tests the Windows launcher and its helpers. build_command_line joins a wide argument vector into
 * one command line, and round trips through CommandLineToArgvW show that it does so without loss,
 * both for fixed tricky arguments and for random mixes. The launcher tests run a console child
 * program that sits next to the test executable. The child's first argument selects a behaviour,
 * and the tests parse what it prints. They cover console text decoding, working folders, discarded
 * streams, exit status, hidden windows, and the ending of the child and its grandchild on
 * time-out, on cancel and when a popen handle is dropped.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>

#include "os/factory.h"
#include "os/win/command_line.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::os::win::narrow;
using velmora::os::win::widen;

namespace {

// The console child built with this suite sits next to the test program.
std::filesystem::path child_program() {
    // The buffer allows four times MAX_PATH characters. n is the count actually written, so the
    // wstring holds only the path.
    wchar_t self[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / L"velmora_test_child.exe";
}
// The launcher takes UTF-8 strings, so the wide path is converted.
std::string child() { return path_to_utf8(child_program()); }

LaunchOptions capture_both() {
    LaunchOptions o;
    o.stdout_mode = StreamMode::capture;
    o.stderr_mode = StreamMode::capture;
    return o;
}

// True while a process of that id runs.
bool process_running(unsigned long pid) {
    // SYNCHRONIZE access is enough to wait on the process. If the open fails, for example because
    // no such process exists, the process counts as not running.
    os::win::Handle h(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!h) return false;
    // A zero wait does not block. A process that has ended is signalled, so WAIT_TIMEOUT means it
    // still runs.
    return ::WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

// Report fields are 'x' followed by two hex digits per byte; for example "x6162" gives "ab" and a
// bare "x" gives an empty argument. Any other text comes back in angle brackets, so it shows up
// plainly in a failed comparison.
std::string unhex(const std::string& h) {
    if (h.empty() || h[0] != 'x') return "<" + h + ">";
    std::string bytes;
    for (std::size_t i = 1; i + 1 < h.size(); i += 2) bytes += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return bytes;
}

// The child's `args` report: the arguments as its C runtime and as CommandLineToArgvW parsed them.
struct SeenArguments {
    std::vector<std::string> runtime, shell;
};
// The report starts with two counts, followed by one pair of fields per line, one field per
// parser, with "-" where that parser had no entry. The counts are compared with the pairs actually
// read, so a cut-off report fails.
SeenArguments parse_args_report(const std::string& text) {
    std::istringstream in(text);
    SeenArguments seen;
    std::size_t runtime_count = 0, shell_count = 0;
    in >> runtime_count >> shell_count;
    std::string a, b;
    while (in >> a >> b) {
        if (a != "-") seen.runtime.push_back(unhex(a));
        if (b != "-") seen.shell.push_back(unhex(b));
    }
    EXPECT_EQ(seen.runtime.size(), runtime_count);
    EXPECT_EQ(seen.shell.size(), shell_count);
    return seen;
}

// Arguments that a naive join of the vector gets wrong.
const std::vector<std::string> TRICKY_ARGUMENTS = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    "\"",
    "\"\"",
    "C:\\Program Files\\Velmora\\",
    "trailing\\",
    "trailing\\\\",
    "\\\\server\\share\\dir\\",
    "back\\\"quote",
    "back\\\\\"quote",
    "a\\\\b c",
    "new\nline",
    "%PATH% ^& | < > *.txt",
    "unicode \xc3\xa9 \xe2\x9c\x93 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80",
    " leading and trailing ",
};

// The count includes the program name, so the result compares with the whole vector. The array is
// released with LocalFree, as CommandLineToArgvW requires.
std::vector<std::wstring> split_with_shell(const std::wstring& line) {
    int count = 0;
    wchar_t** parts = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> out;
    for (int i = 0; i < count; ++i) out.emplace_back(parts[i]);
    ::LocalFree(parts);
    return out;
}

}  // namespace

TEST(WinCommandLine, CommandLineToArgvWGivesBackEveryArgument) {
    for (const auto& a : TRICKY_ARGUMENTS) {
        SCOPED_TRACE(a);
        std::vector<std::wstring> args = {L"C:\\tools\\prog.exe", widen(a), L"after"};
        // The joined line must split back into exactly the vector it was built from, including the
        // program and the argument after the tricky one.
        EXPECT_EQ(split_with_shell(os::win::build_command_line(args)), args);
    }
    // Random mixes of the characters that matter to the parser.
    std::mt19937 random(20260);
    // The alphabet holds a letter, blank, tab, quote, backslash and one non-ASCII letter, which
    // are the characters that decide quoting and escaping.
    const std::wstring alphabet = L"a \t\"\\\x00e9";
    for (int round = 0; round < 500; ++round) {
        std::vector<std::wstring> args = {L"prog"};
        // n starts from 0 to 3 and the loop runs n+1 times, giving one to four arguments. Each
        // argument has 0 to 7 characters, so empty arguments occur too.
        for (int n = random() % 4; n >= 0; --n) {
            std::wstring a;
            for (int len = random() % 8; len > 0; --len) a += alphabet[random() % alphabet.size()];
            args.push_back(a);
        }
        std::wstring line = os::win::build_command_line(args);
        SCOPED_TRACE(narrow(line));
        EXPECT_EQ(split_with_shell(line), args);
    }
}

TEST(WinCommandLine, ProgramNameRules) {
    // A program name with blanks is quoted as a whole, while a plain argument stays bare.
    EXPECT_EQ(os::win::build_command_line({L"C:\\Program Files\\a b\\x.exe", L"y"}),
              L"\"C:\\Program Files\\a b\\x.exe\" y");
    EXPECT_EQ(os::win::build_command_line({L"C:\\tools\\x.exe"}), L"C:\\tools\\x.exe");
    // An empty vector, a quote in the program name and an embedded NUL each throw. The explicit
    // length of 10 keeps the NUL inside the wstring.
    EXPECT_THROW(os::win::build_command_line({}), std::invalid_argument);
    EXPECT_THROW(os::win::build_command_line({L"bad\"name"}), std::invalid_argument);
    EXPECT_THROW(os::win::build_command_line({L"x", std::wstring(L"nul\0inside", 10)}), std::invalid_argument);
}

TEST(WinLauncher, ArgumentsArriveIntactInTheChild) {
    auto launcher = os::make_launcher();
    std::vector<std::string> command = {child(), "args"};
    command.insert(command.end(), TRICKY_ARGUMENTS.begin(), TRICKY_ARGUMENTS.end());
    // The child prints back what it received, and both the C runtime's parse and
    // CommandLineToArgvW's parse must equal the input.
    auto seen = parse_args_report(launcher->check_output_hidden(command, {}));
    EXPECT_EQ(seen.runtime, TRICKY_ARGUMENTS);
    EXPECT_EQ(seen.shell, TRICKY_ARGUMENTS);
}

TEST(WinLauncher, ProgramPathWithBlanksAndAccents) {
    velmora::testing::TempDir dir;
    // Both the folder and the file name contain blanks, and the folder name has accented letters,
    // so the program path itself needs quoting and a wide conversion.
    auto folder = dir.path() / path_from_utf8("dossier \xc3\xa9t\xc3\xa9");
    std::filesystem::create_directories(folder);
    auto copy = folder / "test child.exe";
    std::filesystem::copy_file(child_program(), copy);
    auto launcher = os::make_launcher();
    auto seen = parse_args_report(launcher->check_output_hidden({path_to_utf8(copy), "args", "x y"}, {}));
    EXPECT_EQ(seen.runtime, std::vector<std::string>{"x y"});
}

TEST(WinLauncher, CapturesBothStreamsAndReadsConsoleOutputInTheOemCodePage) {
    auto launcher = os::make_launcher();
    auto result = launcher->run_hidden({child(), "bad-utf8"}, capture_both());
    EXPECT_EQ(result.exit_code, 0);
    // Not UTF-8, so read as the console's OEM text; 437 and 850 agree on these bytes.
    const unsigned oem = ::GetOEMCP();
    // For other OEM pages the expected text is computed with from_code_page instead of being
    // fixed.
    if (oem == 437 || oem == 850) {
        EXPECT_EQ(result.out, "ok \u00a0\u25a0 end\n");
        EXPECT_EQ(result.err, "err \u251c(\n");
    } else {
        EXPECT_EQ(result.out, os::win::from_code_page("ok \xff\xfe end\n", oem)) << oem;
    }

    LaunchOptions raw = capture_both();
    raw.text = false;
    result = launcher->run_hidden({child(), "bad-utf8"}, raw);
    // With text off, both streams come back as the raw bytes, including the invalid UTF-8 on
    // stderr.
    EXPECT_EQ(result.out, "ok \xff\xfe end\n");
    EXPECT_EQ(result.err, "err \xc3(\n");
}

TEST(WinLauncher, WorkingFolderDiscardAndEmptyInput) {
    velmora::testing::TempDir dir;
    auto folder = dir.path() / path_from_utf8("travail \xe2\x9c\x93");
    std::filesystem::create_directories(folder);
    auto launcher = os::make_launcher();

    LaunchOptions in_folder;
    in_folder.stdout_mode = StreamMode::capture;
    in_folder.cwd = path_to_utf8(folder);
    auto shown = launcher->run_hidden({child(), "cwd"}, in_folder).out;
    // equivalent compares the file identity, so differences of case or path form between the
    // printed folder and the created one do not matter.
    EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(shown), folder)) << shown;

    LaunchOptions discard_err;
    discard_err.stdout_mode = StreamMode::capture;
    discard_err.stderr_mode = StreamMode::discard;
    auto noisy = launcher->run_hidden({child(), "noise"}, discard_err);
    EXPECT_EQ(noisy.out, "to out\n");
    EXPECT_EQ(noisy.err, "");

    LaunchOptions discard_all;
    discard_all.stdout_mode = StreamMode::discard;
    discard_all.stderr_mode = StreamMode::discard;
    auto quiet = launcher->run_hidden({child(), "noise"}, discard_all);
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(quiet.out, "");

    // Standard input is NUL: a child reading it sees its end at once instead of hanging.
    EXPECT_EQ(launcher->check_output_hidden({child(), "stdin"}, {}), "0\n");

    LaunchOptions missing_folder;
    missing_folder.cwd = path_to_utf8(dir.path() / "absent");
    // A working folder that does not exist raises LaunchError instead of starting the child.
    EXPECT_THROW(launcher->run_hidden({child(), "cwd"}, missing_folder), LaunchError);
}

TEST(WinLauncher, ExitStatusAndCheckOutput) {
    auto launcher = os::make_launcher();
    // Inherited output: the child writes to our own standard output.
    EXPECT_EQ(launcher->run_hidden({child(), "exit", "7"}, {}).exit_code, 7);
    // With exit code 0, check_output_hidden returns what the child printed before it exited.
    EXPECT_EQ(launcher->check_output_hidden({child(), "exit", "0"}, {}), "partial\n");
    try {
        launcher->check_output_hidden({child(), "exit", "3"}, {});
        FAIL() << "no error raised";
    } catch (const CalledProcessError& e) {
        EXPECT_EQ(e.exit_code, 3);
        EXPECT_EQ(e.out, "partial\n");
    }
}

TEST(WinLauncher, ProgramsThatCannotStart) {
    auto launcher = os::make_launcher();
    EXPECT_THROW(launcher->run_hidden({"C:\\nonexistent\\program.exe"}, {}), LaunchError);
    // A bare name that is not found and an empty vector are also launch errors. The name with a
    // quote, which build_command_line rejects, arrives here as LaunchError as well.
    EXPECT_THROW(launcher->run_hidden({"velmora-no-such-program"}, {}), LaunchError);
    EXPECT_THROW(launcher->run_hidden({}, {}), LaunchError);
    EXPECT_THROW(launcher->popen_hidden({"bad\"name.exe"}, {}), LaunchError);
}

TEST(WinLauncher, HiddenUnlessTheCallerGivesFlags) {
    auto launcher = os::make_launcher();
    // Default options already give the child no console window.
    EXPECT_EQ(launcher->check_output_hidden({child(), "console-window"}, {}), "none\n");
    // The flags it reports as hiding the window do hide it (the tool kit's runner passes them).
    EXPECT_EQ(launcher->hidden_creation_flags(), static_cast<std::uint32_t>(CREATE_NO_WINDOW));
    LaunchOptions hidden;
    hidden.creation_flags = launcher->hidden_creation_flags();
    EXPECT_EQ(launcher->check_output_hidden({child(), "console-window"}, hidden), "none\n");
    // The caller's own flags replace the hidden one; the launch still works.
    LaunchOptions own;
    // CREATE_NEW_PROCESS_GROUP is added to the no-window flag.
    own.creation_flags = CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    EXPECT_EQ(launcher->check_output_hidden({child(), "exit", "0"}, own), "partial\n");
}

TEST(WinLauncher, TimeoutKillsTheChildAndWhatItStarted) {
    auto launcher = os::make_launcher();
    LaunchOptions o = capture_both();
    // Long enough for both programs to start on a loaded machine, so the pids are printed first.
    o.timeout = 5.0;
    std::string partial;
    try {
        // In tree-sleep mode the child prints its own pid and a grandchild's pid, then sleeps. The
        // exception carries the output captured so far.
        launcher->run_hidden({child(), "tree-sleep", "60000"}, o);
        FAIL() << "no time-out raised";
    } catch (const LaunchTimeout& e) {
        partial = e.out;
    }
    unsigned long pid = 0, grandchild = 0;
    // If the pids were not printed, both stay 0 and the ASSERTs stop the test before the process
    // checks.
    std::istringstream(partial) >> pid >> grandchild;
    ASSERT_GT(pid, 0u) << "the partial output carries the child's pid: " << partial;
    ASSERT_GT(grandchild, 0u) << partial;
    EXPECT_FALSE(process_running(pid)) << "the timed-out child is ended";
    EXPECT_FALSE(process_running(grandchild)) << "what the child started is ended with it";
}

TEST(WinLauncher, TimeoutAlsoAppliesWithoutCapture) {
    auto launcher = os::make_launcher();
    LaunchOptions o;
    o.stdout_mode = StreamMode::discard;
    o.timeout = 0.5;
    EXPECT_THROW(launcher->run_hidden({child(), "sleep", "60000"}, o), LaunchTimeout);
    // A child that ends in time is not touched by its time-out.
    o.timeout = 60;
    EXPECT_EQ(launcher->run_hidden({child(), "exit", "4"}, o).exit_code, 4);
}

TEST(WinLauncher, PopenReturnsAtOnceAndKillEndsTheChild) {
    auto launcher = os::make_launcher();
    auto running = launcher->popen_hidden({child(), "sleep", "60000"}, {});
    ASSERT_GT(running->pid(), 0);
    EXPECT_FALSE(running->poll().has_value());
    running->kill();
    ASSERT_TRUE(running->poll().has_value());
    EXPECT_FALSE(process_running(static_cast<unsigned long>(running->pid())));

    auto quick = launcher->popen_hidden({child(), "exit", "5"}, {});
    // wait gives the exit code, and a later poll reports the same code.
    EXPECT_EQ(quick->wait(), 5);
    EXPECT_EQ(quick->poll(), 5);

    // Dropping the handle of a running child ends it, as on the other platforms.
    auto dropped = launcher->popen_hidden({child(), "sleep", "60000"}, {});
    auto dropped_pid = static_cast<unsigned long>(dropped->pid());
    // Destroying the handle while the child runs must end that process.
    dropped.reset();
    EXPECT_FALSE(process_running(dropped_pid));
}

TEST(WinLauncher, CancelEndsTheChildAndWhatItStarted) {
    auto launcher = os::make_launcher();
    LaunchOptions o = capture_both();
    o.timeout = 60;
    o.cancel = CancelToken::make();
    // Late enough for both programs to start and print their ids on a loaded machine.
    std::thread canceller([token = o.cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    std::string partial;
    try {
        launcher->run_hidden({child(), "tree-sleep", "60000"}, o);
        ADD_FAILURE() << "no cancel raised";
    } catch (const LaunchCancelled& e) {
        partial = e.out;
    }
    canceller.join();
    // Thirty seconds is half the 60-second time-out and sleep, so only the cancel can have ended
    // the run within it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    unsigned long pid = 0, grandchild = 0;
    std::istringstream(partial) >> pid >> grandchild;
    ASSERT_GT(pid, 0u) << "the partial output carries the child's pid: " << partial;
    ASSERT_GT(grandchild, 0u) << partial;
    EXPECT_FALSE(process_running(pid)) << "the cancelled child is ended";
    EXPECT_FALSE(process_running(grandchild)) << "what the child started is ended with it";
}

TEST(WinLauncher, CancelWithoutTimeOutOrCaptureAndBeforeTheStart) {
    auto launcher = os::make_launcher();
    LaunchOptions o;
    o.stdout_mode = StreamMode::discard;
    o.cancel = CancelToken::make();
    std::thread canceller([token = o.cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(launcher->run_hidden({child(), "sleep", "60000"}, o), LaunchCancelled);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Once cancelled, nothing starts.
    EXPECT_THROW(launcher->run_hidden({child(), "exit", "0"}, o), LaunchCancelled);
    EXPECT_THROW(launcher->popen_hidden({child(), "sleep", "60000"}, o), LaunchCancelled);
    // A token that is never set changes nothing.
    LaunchOptions quiet = capture_both();
    quiet.cancel = CancelToken::make();
    EXPECT_EQ(launcher->run_hidden({child(), "exit", "4"}, quiet).exit_code, 4);
}

TEST(WinConsoleText, OemOutputOfConsoleToolsAndUtf8OfPowerShell) {
    // Stops if the fixture read gives nothing.
    const std::string denied =
        velmora::testing::read_text(std::string(VELMORA_FIXTURES) + "/console/taskkill_denied_cp850.txt");
    ASSERT_FALSE(denied.empty());
    const std::string denied_text =
        "ERREUR : le processus \"4242\" n'a pas pu \u00eatre arr\u00eat\u00e9.\r\nRaison : Acc\u00e8s refus\u00e9.\r\n";
    // The program name picks the decoding, whatever its case or path. PowerShell output is read as
    // UTF-8 with invalid bytes replaced. Other tools keep bytes that are valid UTF-8 and otherwise
    // use the given code page, except that a UTF-8 console page replaces invalid bytes.
    struct Case {
        const char* name;
        std::string bytes;
        const char* program;
        unsigned code_page;
        std::string text;
    } cases[] = {
        {"taskkill in CP850", denied, "taskkill", 850, denied_text},
        {"a full path in any case", denied, "C:\\Windows\\System32\\TASKKILL.EXE", 850, denied_text},
        {"CP437 agrees on these letters", "Acc\x8As refus\x82", "netsh", 437, "Acc\u00e8s refus\u00e9"},
        {"plain ASCII unchanged", "SUCCESS: done.\r\n", "taskkill", 850, "SUCCESS: done.\r\n"},
        {"a console tool already writing UTF-8", "Acc\u00e8s", "tool.exe", 850, "Acc\u00e8s"},
        {"PowerShell's UTF-8 kept", "Acc\u00e8s \u2713", "powershell.exe", 850, "Acc\u00e8s \u2713"},
        {"PowerShell's invalid bytes replaced", "Acc\x8As", "C:\\Windows\\PowerShell.EXE", 850, "Acc\xEF\xBF\xBDs"},
        {"pwsh too", "x\xff", "pwsh", 850, "x\xEF\xBF\xBD"},
        {"a UTF-8 console", "Acc\x8As", "taskkill", CP_UTF8, "Acc\xEF\xBF\xBDs"},
        {"empty", "", "taskkill", 850, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(os::win::decode_console_output(c.bytes, c.program, c.code_page), c.text);
    }
    // from_code_page alone, with page 850, gives the same text for the fixture.
    EXPECT_EQ(os::win::from_code_page(denied, 850), denied_text);
}
