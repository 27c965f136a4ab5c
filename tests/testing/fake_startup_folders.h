#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/startup_items.h"

namespace velmora::testing {

// Startup folders that the test names (TempDir folders): every regular file is
// listed, in name order; a rename refuses an existing target.
class FakeStartupFolders : public tools::StartupFolders {
public:
    std::vector<tools::StartupFolder> places;

    std::vector<tools::StartupFolder> folders() const override { return places; }
    std::vector<std::string> files(const std::filesystem::path& folder) const override;
    std::optional<std::string> rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

}  // namespace velmora::testing
