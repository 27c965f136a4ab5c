#include "testing/fake_startup_folders.h"

#include <algorithm>
#include <system_error>

#include "core/app/platform.h"

namespace velmora::testing {

std::vector<std::string> FakeStartupFolders::files(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_regular_file(type_ec)) names.push_back(path_to_utf8(it->path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FakeStartupFolders::rename(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) return "target exists: " + path_to_utf8(to.filename());
    std::filesystem::rename(from, to, ec);
    if (ec) return ec.message();
    return std::nullopt;
}

}  // namespace velmora::testing
