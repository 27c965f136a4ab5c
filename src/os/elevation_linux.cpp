// Elevation on Linux: there is no elevation prompt to go through, so nothing
// runs elevated here and the program says the feature is Windows-only. Files
// are real: a payload file is created exclusively, without following links.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/app/cancel.h"
#include "os/elevation_factory.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

class LinuxElevation : public Elevation {
public:
    bool supported() const override { return false; }
    std::optional<std::string> system_powershell() const override { return std::nullopt; }
    std::optional<std::filesystem::path> program_files_dir() const override { return std::nullopt; }

    std::filesystem::path user_temp_dir() const override {
        std::error_code ec;
        auto dir = std::filesystem::temp_directory_path(ec);
        return ec ? std::filesystem::path("/tmp") : dir;
    }

    std::optional<std::string> create_new_file(const std::filesystem::path& path, std::string_view bytes) override {
        UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) return std::string(std::strerror(errno));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const std::string failure = std::strerror(errno);
                fd.reset();
                ::unlink(path.c_str());
                return failure;
            }
            done += static_cast<std::size_t>(n);
        }
        return std::nullopt;
    }

    ElevatedExit run_elevated(const std::string&, const std::string&, const CancelToken& cancel) override {
        if (cancel.cancelled()) return {ElevatedExit::Kind::cancelled, -1, {}};
        return {ElevatedExit::Kind::failed, 1, "running as administrator is available on Windows only"};
    }
};

}  // namespace

std::unique_ptr<Elevation> make_elevation() {
    return std::make_unique<LinuxElevation>();
}

}  // namespace velmora::os
