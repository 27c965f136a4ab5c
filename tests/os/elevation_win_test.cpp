/*
 * Tests the Windows elevation object from os::make_elevation. The first tests check that the
 * PowerShell and Program Files folders come from the system rather than from environment
 * variables, and that create_new_file never overwrites an existing file. The other tests check
 * that run_elevated returns the child's exit code or a failure, and that a cancel token ends the
 * wait. The runas tests start a console child that sits beside the test program and give it a
 * command such as "exit 3010" or "sleep 4000". They skip rather than fail where the runas verb
 * cannot be carried out.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/app/cancel.h"
#include "core/app/platform.h"
#include "os/elevation_factory.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::TempDir;

namespace {

// The console child built with this suite sits next to the test program.
std::string child_program() {
    wchar_t self[MAX_PATH * 4];
    // n is the number of characters written, so the wstring takes exactly the path and not the
    // rest of the buffer.
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return path_to_utf8(std::filesystem::path(std::wstring(self, n)).parent_path() / L"velmora_test_child.exe");
}

std::string system_folder() {
    wchar_t buffer[MAX_PATH];
    // The returned length is used to build the path, for the same reason as in child_program.
    const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    return path_to_utf8(std::filesystem::path(std::wstring(buffer, n)));
}

}  // namespace

TEST(ElevationWin, FoldersComeFromTheSystemNotFromTheEnvironment) {
    auto elevation = os::make_elevation();
    EXPECT_TRUE(elevation->supported());
    // PowerShell is taken from the system folder only, never through PATH or the current folder.
    if (auto powershell = elevation->system_powershell()) {
        EXPECT_EQ(*powershell, system_folder() + "\\WindowsPowerShell\\v1.0\\powershell.exe");
    }
    // A Program Files variable set by the user does not move the admin folder.
    wchar_t saved[MAX_PATH] = L"";
    const DWORD saved_length = ::GetEnvironmentVariableW(L"ProgramFiles", saved, MAX_PATH);
    ::SetEnvironmentVariableW(L"ProgramFiles", L"C:\\users\\Public\\planted");
    const auto program_files = elevation->program_files_dir();
    ::SetEnvironmentVariableW(L"ProgramFiles", saved_length ? saved : nullptr);
    ASSERT_TRUE(program_files);
    EXPECT_NE(path_to_utf8(*program_files).find("Program Files"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(*program_files));
    EXPECT_TRUE(std::filesystem::is_directory(elevation->user_temp_dir()));
}

TEST(ElevationWin, NewFilesNeverReplaceWhatIsThere) {
    auto elevation = os::make_elevation();
    TempDir dir;
    const auto file = dir / "payload.ps1";
    // create_new_file gives nothing on success and an error text on failure, so EXPECT_FALSE here
    // means the file was written.
    EXPECT_FALSE(elevation->create_new_file(file, "exit 0\r\n"));
    EXPECT_EQ(velmora::testing::read_text(file), "exit 0\r\n");
    const auto failure = elevation->create_new_file(file, "changed");
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->empty());
    EXPECT_EQ(velmora::testing::read_text(file), "exit 0\r\n");
}

TEST(ElevationWin, RunasStartsTheProgramAndGivesItsExitCode) {
    auto elevation = os::make_elevation();
    CancelToken cancel;
    // A distinctive nonzero code shows that the child's own exit code comes back, not just success
    // or failure.
    const ElevatedExit exit = elevation->run_elevated(child_program(), "exit 3010", cancel);
    if (exit.kind == ElevatedExit::Kind::failed) {
        GTEST_SKIP() << "this Windows (or Wine) does not carry out the runas verb: " << exit.error;
    }
    EXPECT_EQ(exit.kind, ElevatedExit::Kind::ended);
    EXPECT_EQ(exit.code, 3010);

    const ElevatedExit missing = elevation->run_elevated(child_program() + ".missing", "", cancel);
    EXPECT_EQ(missing.kind, ElevatedExit::Kind::failed);
    // A program that cannot be started reports failed, with code 1 and a non-empty error text.
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(missing.error.empty());
}

TEST(ElevationWin, CancelEndsTheWaitWithinASecond) {
    auto elevation = os::make_elevation();
    CancelToken cancel = CancelToken::make();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    // The child sleeps 4 s and ends by itself after the test.
    const ElevatedExit exit = elevation->run_elevated(child_program(), "sleep 4000", cancel);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The thread is joined before any GTEST_SKIP, because skipping returns from the test and
    // destroying a joinable std::thread terminates the program.
    canceller.join();
    if (exit.kind == ElevatedExit::Kind::failed) {
        GTEST_SKIP() << "this Windows (or Wine) does not carry out the runas verb: " << exit.error;
    }
    EXPECT_EQ(exit.kind, ElevatedExit::Kind::cancelled);
    // The cancel fires at 300 ms, so this bound allows at most about one second for run_elevated
    // to notice the cancel.
    EXPECT_LT(waited, std::chrono::seconds(1) + std::chrono::milliseconds(300));
    // A token set before the call starts nothing.
    EXPECT_EQ(elevation->run_elevated(child_program(), "exit 0", cancel).kind, ElevatedExit::Kind::cancelled);
}
