/*
 * Builds the Windows system-information source, a registry-backed source that owns its registry
 * and call objects, along with the Windows temperature sources.
 */
#include "os/registry_factory.h"
#include "os/sysinfo_factory.h"
#include "os/win/system_calls.h"

namespace velmora::os {

namespace {

// The registry-and-calls source, owning both.
class OwningWindowsSource : public sysinfo::RegistrySystemInfoSource {
public:
    // The base binds references before the members take the pointers, which is safe because moving
    // a unique_ptr leaves each object at its address.
    OwningWindowsSource(std::unique_ptr<Registry> registry, std::unique_ptr<sysinfo::WindowsCalls> calls,
                        const Environment& env)
        : RegistrySystemInfoSource(*registry, *calls, env), registry(std::move(registry)), calls(std::move(calls)) {}

private:
    std::unique_ptr<Registry> registry;
    std::unique_ptr<sysinfo::WindowsCalls> calls;
};

}  // namespace

std::unique_ptr<sysinfo::SystemInfoSource> make_system_info_source(const Environment& env) {
    return std::make_unique<OwningWindowsSource>(make_system_registry(), win::make_windows_calls(), env);
}

std::vector<sysinfo::TemperatureSource> make_temperature_sources(Launcher& launcher, const CancelToken& cancel) {
    return sysinfo::windows_temperature_sources(launcher, cancel);
}

}  // namespace velmora::os
