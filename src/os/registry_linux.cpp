#include "core/registry/memory_registry.h"
#include "os/registry_factory.h"

namespace velmora::os {

// Linux has no registry: the checks that read it see every key missing.
std::unique_ptr<Registry> make_system_registry() { return std::make_unique<MemoryRegistry>(); }

}  // namespace velmora::os
