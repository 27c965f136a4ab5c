#include <gtest/gtest.h>

#include "core/diagnostic/checks.h"
#include "core/diagnostic/windows_identity.h"
#include "os/native_version.h"
#include "os/registry_factory.h"
#include "testing/registry_contract.h"

using namespace velmora;
using velmora::testing::RegistryContract;
using velmora::testing::RegistryContractTarget;

// The contract against the real registry: throwaway keys under HKCU\Software
// (and HKLM\SOFTWARE for the views), removed by each test.
INSTANTIATE_TEST_SUITE_P(Windows, RegistryContract,
                         ::testing::Values(RegistryContractTarget{"windows", [] { return os::make_system_registry(); }}));

TEST(WindowsRegistry, ReadsWhatWindowsItselfStores) {
    auto registry = os::make_system_registry();
    // Every Windows (and Wine) has its version key and a uninstall key to scan.
    const WindowsValues values = read_windows_identity_values(*registry);
    ASSERT_TRUE(values.count("CurrentBuildNumber"));
    EXPECT_FALSE(registry_value_text(values.at("CurrentBuildNumber")).empty());
    SystemChecks checks(*registry);
    EXPECT_EQ(checks.get_system_checks("en").size(), 13u);
}

TEST(NativeWindowsVersion, MatchesTheRegistryBuild) {
    const auto native = os::native_windows_version();
    ASSERT_TRUE(native);
    EXPECT_GT(native->build, 0u);
    EXPECT_TRUE(native->product_type >= 1 && native->product_type <= 3) << native->product_type;
    auto registry = os::make_system_registry();
    const auto build = read_registry(*registry, RegistryHive::local_machine, WINDOWS_CURRENT_VERSION_KEY,
                                     "CurrentBuildNumber");
    ASSERT_TRUE(build);
    EXPECT_EQ(registry_value_text(*build), std::to_string(native->build));
}
