/*
 * Checks the pure text parsers for Linux system facts: os-release and cpuinfo name lookup,
 * mount-table filtering, graphics adapter naming and hwmon temperature conversion. Each parser
 * takes file contents as strings, so no real system file is read.
 */
#include <gtest/gtest.h>

#include "core/sysinfo/linux_parsers.h"

namespace velmora::sysinfo {
namespace {

TEST(SysinfoLinuxParsers, OsReleaseAndCpuinfo) {
    // PRETTY_NAME wins over NAME, and its quotes and backslash escapes are removed; without it
    // NAME is used unquoted, and empty input gives an empty name.
    EXPECT_EQ(os_release_pretty_name("NAME=\"Arch Linux\"\nPRETTY_NAME=\"Arch \\\"rolling\\\"\"\n"), "Arch \"rolling\"");
    EXPECT_EQ(os_release_pretty_name("NAME=Alpine\n"), "Alpine");
    EXPECT_EQ(os_release_pretty_name(""), "");
    // The model name is trimmed on both sides; without one the Hardware field is used instead.
    EXPECT_EQ(cpuinfo_model_name("processor\t: 0\nmodel name\t:  Intel(R) Xeon(R)  \n"), "Intel(R) Xeon(R)");
    EXPECT_EQ(cpuinfo_model_name("processor : 0\nHardware : BCM2835\n"), "BCM2835");
    EXPECT_EQ(cpuinfo_model_name("processor : 0\n"), "");
}

TEST(SysinfoLinuxParsers, LocalBlockMountsOnePerDevice) {
    // The second /dev/nvme0n1p2 mount is dropped because one entry per device is kept, the first
    // in file order; \040 becomes a space; loop0, sr0, tmpfs and the malformed line yield nothing.
    const auto mounts = local_block_mounts(
        "/dev/nvme0n1p2 / ext4 rw 0 0\n/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
        "/dev/nvme0n1p2 /var/lib/docker ext4 rw 0 0\n/dev/sda1 /media/My\\040Disk ntfs3 rw 0 0\n"
        "/dev/loop0 /snap/x squashfs ro 0 0\n/dev/sr0 /media/cd iso9660 ro 0 0\ntmpfs /tmp tmpfs rw 0 0\nbroken\n");
    const std::vector<MountEntry> expected = {{"/dev/nvme0n1p2", "/", "ext4"},
                                              {"/dev/nvme0n1p1", "/boot/efi", "vfat"},
                                              {"/dev/sda1", "/media/My Disk", "ntfs3"}};
    EXPECT_EQ(mounts, expected);
}

TEST(SysinfoLinuxParsers, AdapterNamesAndHwmonReadings) {
    // A known vendor id gives a name plus the driver in parentheses; an unknown id with no driver
    // gives the raw id; no id gives the driver alone.
    EXPECT_EQ(drm_adapter_name("0x10DE\n", "nvidia"), "NVIDIA (nvidia)");
    EXPECT_EQ(drm_adapter_name("0xabcd", ""), "PCI 0xabcd");
    EXPECT_EQ(drm_adapter_name("", "virtio_gpu"), "virtio_gpu");
    const std::string deg = " \xC2\xB0" "C";
    // 48600 gives 49, so the raw value is divided by a thousand and rounded; coretemp maps to the
    // CPU kind.
    EXPECT_EQ(hwmon_reading("coretemp", "Package id 0", "", "48600\n"),
              (TemperatureReading{"CPU", "Package id 0", "49" + deg}));
    EXPECT_EQ(hwmon_reading("amdgpu", "edge", "", "51000"), (TemperatureReading{"GPU", "edge", "51" + deg}));
    // With no label, the supplied fallback name is used.
    EXPECT_EQ(hwmon_reading("acpitz", "", "acpitz temp1", "27800"), (TemperatureReading{"Sonde", "acpitz temp1", "28" + deg}));
    // Zero, 125000, negative, empty, non-numeric and partly numeric values are all rejected.
    for (const char* bad : {"0", "125000", "-5000", "", "abc", "12x"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(hwmon_reading("nvme", "Composite", "", bad).has_value());
    }
}

}  // namespace
}  // namespace velmora::sysinfo
