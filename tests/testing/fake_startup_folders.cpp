/*
 * Lists and renames real files in the folders a test names, and sorts each listing so that its
 * order does not depend on the filesystem.
 */
#include "testing/fake_startup_folders.h"

#include <algorithm>
#include <system_error>

#include "core/app/platform.h"

namespace velmora::testing {

std::vector<std::string> FakeStartupFolders::files(const std::filesystem::path& folder) const {
    std::vector<std::string> names = tools::regular_file_names(folder, [](const std::string&) { return true; });
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FakeStartupFolders::rename(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    std::error_code ec;
    // The check comes first because std::filesystem::rename may replace an existing target.
    if (std::filesystem::exists(to, ec)) return "target exists: " + path_to_utf8(to.filename());
    std::filesystem::rename(from, to, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace velmora::testing
