#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/elevation.h"

namespace velmora::testing {

// A PowerShell command as the elevated side would see it, taken back apart from
// the -EncodedCommand parameters the runners built.
struct DecodedCommand {
    std::string command;   // the decoded -EncodedCommand text
    std::string script;    // the script it runs (unpacked, or read from the payload file)
    bool packed = false;   // carried inline through unpack_command
    bool payload = false;  // carried in a payload file
    std::filesystem::path payload_path;
    std::string payload_sha256;
    // The payload file was missing or did not match its digest: the real
    // elevated side would have exited 5 without running anything.
    bool payload_refused = false;
};

// Decodes "-NoProfile -NonInteractive -EncodedCommand <text>"; none when the
// parameters are not of that form.
std::optional<DecodedCommand> decode_elevated_parameters(const std::string& parameters);

// An elevation that runs nothing: each run is decoded and recorded, and
// `respond` answers it (by default: ended with code 0). A payload file that does
// not match its digest ends with code 5, as the real command does. Runs may be
// held until release() or their cancel token. Thread-safe.
class FakeElevation : public Elevation {
public:
    struct Call {
        std::string program;
        std::string parameters;
        std::optional<DecodedCommand> decoded;
    };

    bool is_supported = true;
    std::optional<std::string> powershell = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
    std::optional<std::filesystem::path> program_files;
    std::filesystem::path temp_dir = std::filesystem::temp_directory_path();
    // Called on the run's thread, after the hold; not under the fake's lock.
    std::function<ElevatedExit(const Call&)> respond;

    // Runs started from now on wait until release() (or their cancel token).
    void hold();
    void release();
    // Runs waiting in a hold right now.
    std::size_t held() const;
    std::vector<Call> calls() const;

    bool supported() const override { return is_supported; }
    std::optional<std::string> system_powershell() const override { return powershell; }
    std::optional<std::filesystem::path> program_files_dir() const override { return program_files; }
    std::filesystem::path user_temp_dir() const override { return temp_dir; }
    std::optional<std::string> create_new_file(const std::filesystem::path& path, std::string_view bytes) override;
    ElevatedExit run_elevated(const std::string& program, const std::string& parameters,
                              const CancelToken& cancel) override;

private:
    mutable std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    std::size_t waiting = 0;
    std::vector<Call> recorded;
};

}  // namespace velmora::testing
