// The programs of the desktop's menus; uninstalling stays a Windows matter.
#include "core/uninstaller/xdg_programs.h"
#include "os/uninstaller_factory.h"

namespace velmora::os {

std::unique_ptr<uninstaller::ProgramSource> make_program_source(Launcher& launcher, Registry&,
                                                                const Environment& environment,
                                                                const uninstaller::ImageCodec* codec) {
    return std::make_unique<uninstaller::XdgPrograms>(environment, launcher, codec);
}

}  // namespace velmora::os
