/*
 * Checks that on Linux the system registry opens but holds no keys, so the UAC check reports
 * Unknown and no native Windows version is found.
 */
#include <gtest/gtest.h>

#include "core/diagnostic/checks.h"
#include "os/native_version.h"
#include "os/registry_factory.h"

using namespace velmora;

TEST(LinuxRegistry, IsEmptySoChecksShowTheirAbsentStates) {
    auto registry = os::make_system_registry();
    ASSERT_TRUE(registry);
    EXPECT_EQ(registry->open_key(RegistryHive::local_machine, "SOFTWARE", RegistryView::own).error().code,
              RegistryErrc::not_found);
    EXPECT_EQ(check_uac(*registry, "en"), (UacState{"Unknown", "muted"}));
    EXPECT_FALSE(os::native_windows_version());
}
