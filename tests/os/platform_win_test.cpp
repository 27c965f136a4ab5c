/*
 * Exercises the Windows environment and desktop platform from the os factories against the running
 * system. Each answer is compared with what the Win32 API reports directly: UTF-8 environment
 * reads, profile and data folders, work area, DPI awareness, the app user model id, the
 * administrator check, the Desktop known folder and the processor architecture. Variables set
 * through ScopedVariable are deleted when its scope ends.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>

#include "core/app/constants.h"
#include "core/app/placement.h"
#include "os/factory.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

using namespace velmora;
using velmora::os::win::widen;

namespace {

// Sets a variable of this process for the test's duration.
class ScopedVariable {
public:
    ScopedVariable(const std::string& name, const std::string& value) : name(widen(name)) {
        ::SetEnvironmentVariableW(this->name.c_str(), widen(value).c_str());
    }
    // Passing nullptr as the value deletes the variable.
    ~ScopedVariable() { ::SetEnvironmentVariableW(name.c_str(), nullptr); }

private:
    std::wstring name;
};

}  // namespace

TEST(WinEnvironment, VariablesInUtf8) {
    auto env = os::make_environment();
    // Name and value include escaped multibyte sequences, checking that they round-trip through
    // the wide-character environment API.
    const std::string name = "VELMORA_TEST_\xc3\x89T\xc3\x89";
    const std::string value = "valeur \xe2\x9c\x93 \xe6\xbc\xa2 \xf0\x9f\x98\x80";
    ScopedVariable set(name, value);
    EXPECT_EQ(env->get(name), value);

    // Longer than the first buffer: the read grows and retries.
    const std::string long_value(5000, 'v');
    ScopedVariable set_long("VELMORA_TEST_LONG", long_value);
    EXPECT_EQ(env->get("VELMORA_TEST_LONG"), long_value);

    EXPECT_EQ(env->get("VELMORA_TEST_ABSENT_VARIABLE"), std::nullopt);
    // An empty name and a name containing '=' must both read as absent rather than fail.
    EXPECT_EQ(env->get(""), std::nullopt);
    EXPECT_EQ(env->get("A=B"), std::nullopt);
    ASSERT_TRUE(env->get("PATH").has_value());
    EXPECT_FALSE(env->get("PATH")->empty());
    // Names are case-insensitive on Windows.
    EXPECT_EQ(env->get("path"), env->get("PATH"));
}

TEST(WinEnvironment, HomeIsTheProfileFolderAndTheDataFallback) {
    auto env = os::make_environment();
    auto home = env->home();
    EXPECT_TRUE(home.is_absolute()) << path_to_utf8(home);
    EXPECT_TRUE(std::filesystem::is_directory(home)) << path_to_utf8(home);
    if (auto profile = env->get("USERPROFILE")) {
        // equivalent compares the folders themselves, so differences in spelling or case between
        // the two paths do not matter.
        EXPECT_TRUE(std::filesystem::equivalent(home, path_from_utf8(*profile)));
    }
    EXPECT_EQ(env->data_home_fallback(), home);
}

TEST(WinEnvironment, AppDataFolderUnderLocalAppData) {
    auto env = os::make_environment();
    auto local = env->get("LOCALAPPDATA");
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(app_data_dir(*env), path_from_utf8(*local) / APP_DATA_VENDOR / APP_DATA_PRODUCT);
}

TEST(WinDesktopPlatform, WorkAreaLiesOnThePrimaryScreen) {
    auto platform = os::make_desktop_platform();
    auto area = platform->work_area();
    ASSERT_TRUE(area.has_value());
    EXPECT_LT(area->left, area->right);
    EXPECT_LT(area->top, area->bottom);
    // Bounds use the primary screen size, so the work area must lie within it.
    EXPECT_GE(area->left, 0);
    EXPECT_GE(area->top, 0);
    EXPECT_LE(area->right, ::GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(area->bottom, ::GetSystemMetrics(SM_CYSCREEN));
}

TEST(WinDesktopPlatform, DpiAwarenessIsPerMonitorAndASecondCallIsHarmless) {
    auto platform = os::make_desktop_platform();
    platform->make_dpi_aware();
    // A second call must neither fail nor change the awareness already set.
    platform->make_dpi_aware();
    EXPECT_TRUE(::IsProcessDPIAware());
    os::win::Module shcore(::LoadLibraryW(L"shcore.dll"));
    using GetAwareness = HRESULT(WINAPI*)(HANDLE, int*);
    FARPROC found = shcore ? ::GetProcAddress(shcore.get(), "GetProcessDpiAwareness") : nullptr;
    if (!found) GTEST_SKIP() << "this system has no GetProcessDpiAwareness";
    int awareness = -1;
    // Cast through a plain function pointer type to turn FARPROC into the typed signature.
    auto get_awareness = reinterpret_cast<GetAwareness>(reinterpret_cast<void (*)()>(found));
    ASSERT_TRUE(SUCCEEDED(get_awareness(nullptr, &awareness)));
    EXPECT_EQ(awareness, 2) << "PROCESS_PER_MONITOR_DPI_AWARE";
}

TEST(WinDesktopPlatform, AppUserModelId) {
    auto platform = os::make_desktop_platform();
    const std::string id = "Kestrane.Velmora.Test.\xc3\xa9";
    platform->set_app_user_model_id(id);
    os::win::CoTaskMem<wchar_t> stored;
    HRESULT hr = ::GetCurrentProcessExplicitAppUserModelID(stored.put());
    // E_NOTIMPL means this system cannot report the id back, so the test skips.
    if (hr == E_NOTIMPL) GTEST_SKIP() << "this system does not report the id back (Wine)";
    ASSERT_TRUE(SUCCEEDED(hr));
    // The stored wide id, narrowed back to UTF-8, must equal the one set.
    EXPECT_EQ(os::win::narrow(stored.get()), id);
}

TEST(WinDesktopPlatform, AdminTestAgreesWithTheTokenGroups) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // Builds the Builtin Administrators group SID from its two sub-authorities.
    ASSERT_TRUE(::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                           0, 0, &admins));
    BOOL member = FALSE;
    // A null token means the caller's own effective token is checked.
    BOOL checked = ::CheckTokenMembership(nullptr, admins, &member);
    ::FreeSid(admins);
    ASSERT_TRUE(checked);
    EXPECT_EQ(os::make_desktop_platform()->is_admin(), member != FALSE);
}

TEST(WinEnvironment, DesktopIsTheKnownFolder) {
    auto env = os::make_environment();
    os::win::CoTaskMem<wchar_t> known;
    ASSERT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, known.put())));
    const std::filesystem::path known_folder(known.get());
    EXPECT_TRUE(std::filesystem::is_directory(known_folder)) << path_to_utf8(known_folder);
    const std::filesystem::path desktop = env->desktop();
    ASSERT_TRUE(std::filesystem::is_directory(desktop)) << path_to_utf8(desktop);
    EXPECT_TRUE(std::filesystem::equivalent(desktop, known_folder)) << path_to_utf8(desktop);
}

TEST(WinEnvironment, ArchitectureIsTheProcessorVariable) {
    auto env = os::make_environment();
    const auto variable = env->get("PROCESSOR_ARCHITECTURE");
    ASSERT_TRUE(variable.has_value());
    EXPECT_FALSE(variable->empty());
    EXPECT_EQ(env->architecture(), *variable);
    // Read when asked, not at start.
    ::SetEnvironmentVariableW(L"PROCESSOR_ARCHITECTURE", L"ARM64");
    // The changed value shows at once, so the architecture is read on each call.
    EXPECT_EQ(env->architecture(), "ARM64");
    ::SetEnvironmentVariableW(L"PROCESSOR_ARCHITECTURE", widen(*variable).c_str());
}
