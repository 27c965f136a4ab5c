#pragma once

// The Windows parts of the uninstaller's icons, for the factory and the tests.
#include <memory>

#include "core/uninstaller/program_icons.h"

namespace velmora::os::win {

// ExtractIconExW, drawn with DrawIconEx on a 24 x 24 top-down 32-bit DIB section.
std::unique_ptr<uninstaller::NativeIconSource> make_native_icon_source();
// AppxManifest.xml read with XmlLite, document type definitions prohibited.
std::unique_ptr<uninstaller::AppxManifestReader> make_appx_manifest_reader();

}  // namespace velmora::os::win
