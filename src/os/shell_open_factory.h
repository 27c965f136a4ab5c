#pragma once

#include <memory>

#include "core/app/shell_open.h"

namespace velmora::os {

// The Windows shell on Windows; elsewhere a shell that answers "Windows only".
std::unique_ptr<ShellOpen> make_shell_open();

}  // namespace velmora::os
