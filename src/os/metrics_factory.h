#pragma once

#include <memory>

#include "core/app/launcher.h"
#include "core/metrics/native_counters.h"

namespace velmora::os {

// The machine-wide counters of this build's platform.
std::unique_ptr<metrics::NativeCounters> make_native_counters();

// The machine-wide GPU load of this platform, or null where there is no source.
// The launcher (used for nvidia-smi on Linux) must outlive the source.
std::unique_ptr<metrics::GpuLoadSource> make_gpu_load_source(Launcher& launcher);

}  // namespace velmora::os
