#pragma once

#include <memory>

#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
class Launcher;
class Registry;
}  // namespace velmora

namespace velmora::uninstaller {
class ImageCodec;
}

namespace velmora::os {

// The installed programs of this build's platform: the registry and the Store
// on Windows, the desktop entries of the menus (read-only) on Linux. Image
// files are decoded through `codec` (may be null: no icons from image files).
// Everything passed in must outlive the source.
std::unique_ptr<uninstaller::ProgramSource> make_program_source(Launcher& launcher, Registry& registry,
                                                                const Environment& environment,
                                                                const uninstaller::ImageCodec* codec);

}  // namespace velmora::os
