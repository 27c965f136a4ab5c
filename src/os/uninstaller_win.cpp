// The installed programs of Windows: the registry walk and the Store query of
// the core, with the Win32 icons and the XmlLite manifest reader.
#include <windows.h>

#include "core/uninstaller/inventory.h"
#include "os/uninstaller_factory.h"
#include "os/win/program_icons.h"
#include "os/win/text.h"

namespace velmora::os {

namespace {

std::filesystem::path system_folder() {
    auto folder = win::fill_string(
        [](wchar_t* buffer, unsigned long size) { return ::GetSystemDirectoryW(buffer, size); }, MAX_PATH);
    return folder ? std::filesystem::path(*folder) : std::filesystem::path();
}

// The source with the icon and manifest readers it uses.
class WindowsProgramSource : public uninstaller::ProgramSource {
public:
    WindowsProgramSource(Launcher& launcher, Registry& registry, const Environment& environment,
                         const uninstaller::ImageCodec* codec)
        : icons(win::make_native_icon_source()),
          manifests(win::make_appx_manifest_reader()),
          programs({registry, launcher, environment, codec, icons.get(), manifests.get(), system_folder()}) {}

    std::vector<uninstaller::ProgramRecord> inventory(const CancelToken& cancel) override {
        return programs.inventory(cancel);
    }
    bool manages_programs() const override { return true; }
    int uninstall(const uninstaller::ProgramRecord& app, const CancelToken& cancel) override {
        return programs.uninstall(app, cancel);
    }

private:
    std::unique_ptr<uninstaller::NativeIconSource> icons;
    std::unique_ptr<uninstaller::AppxManifestReader> manifests;
    uninstaller::WindowsPrograms programs;
};

}  // namespace

std::unique_ptr<uninstaller::ProgramSource> make_program_source(Launcher& launcher, Registry& registry,
                                                                const Environment& environment,
                                                                const uninstaller::ImageCodec* codec) {
    return std::make_unique<WindowsProgramSource>(launcher, registry, environment, codec);
}

}  // namespace velmora::os
