#pragma once

// The Linux adapters of the Internet switch. Private to src/os (and its tests).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/metrics/adapters.h"

namespace velmora {
class Launcher;
}

namespace velmora::os {

// Detection reads `<sys_root>/class/net`; switching runs `nmcli device
// disconnect|connect <name>` through the launcher (an argument vector, no shell,
// no elevation: NetworkManager decides who may).
class LinuxAdapterControl : public metrics::AdapterControl {
public:
    LinuxAdapterControl(Launcher& launcher, std::filesystem::path sys_root, std::optional<std::string> nmcli);
    bool can_switch() const override { return nmcli.has_value(); }
    std::optional<std::vector<metrics::AdapterState>> detect(const CancelToken& cancel) override;
    bool disable(const std::vector<std::string>& names, const CancelToken& cancel) override;
    bool enable(const std::vector<std::string>& names, const CancelToken& cancel) override;

private:
    bool run(bool connect, const std::string& name, const CancelToken& cancel);

    Launcher& launcher;
    std::filesystem::path sys_root;
    std::optional<std::string> nmcli;
};

// The first executable `name` in the folders of `path_list` (a PATH value).
std::optional<std::string> find_program_in(const std::string& path_list, const std::string& name);

}  // namespace velmora::os
