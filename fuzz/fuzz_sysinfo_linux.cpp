// The Linux system files of the system information page.
#include "core/sysinfo/linux_parsers.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte modulo 6 picks one of six readers. Default takes choice 5.
    const auto [choice, text] = fuzz::select(data, size, 6);
    switch (choice) {
        case 0:
            (void)sysinfo::os_release_pretty_name(text);
            break;
        case 1:
            (void)sysinfo::cpuinfo_model_name(text);
            break;
        case 2:
            (void)sysinfo::sysfs_text(text);
            break;
        case 3:
            (void)sysinfo::local_block_mounts(text);
            break;
        case 4:
            (void)sysinfo::drm_adapter_name(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
            break;
        default:
            (void)sysinfo::hwmon_reading("coretemp", "", "temp1", text);
            break;
    }
    return 0;
}
