/*
 * Rebuilds what the elevated PowerShell would run from the runner's parameters, and drives
 * FakeElevation: each run_elevated call is recorded at once, may wait on a hold, is then decoded
 * with its record replaced, and ends with a payload refusal, with respond's answer, or with code
 * 0. Recorded state sits under one mutex; respond runs outside it.
 */
#include "testing/fake_elevation.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app/cancel.h"
#include "core/app/crypto.h"
#include "core/app/platform.h"
#include "core/app/powershell.h"
#include "testing/ps_literal.h"

namespace velmora::testing {

namespace {

constexpr std::string_view PARAMETERS_PREFIX = "-NoProfile -NonInteractive -EncodedCommand ";

}  // namespace

std::optional<DecodedCommand> decode_elevated_parameters(const std::string& parameters) {
    // rfind from position 0 only accepts the exact prefix at the very start.
    if (parameters.rfind(PARAMETERS_PREFIX, 0) != 0) return std::nullopt;
    auto command = decode_command(std::string_view(parameters).substr(PARAMETERS_PREFIX.size()));
    if (!command) return std::nullopt;
    DecodedCommand decoded;
    decoded.command = *command;
    const auto literals = ps_literals(decoded.command);
    // Payload form: the first quoted literal is the file path and the last its SHA-256 hex; with
    // fewer than two literals this branch is skipped.
    if (decoded.command.find("[IO.File]::ReadAllBytes(") != std::string::npos && literals.size() >= 2) {
        decoded.payload = true;
        decoded.payload_path = path_from_utf8(literals.front().value);
        decoded.payload_sha256 = literals.back().value;
        std::ifstream in(decoded.payload_path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // A file that cannot be opened, or whose bytes hash differently, marks the run refused and
        // leaves script empty.
        if (!in || sha256_hex(bytes.str()) != decoded.payload_sha256) {
            decoded.payload_refused = true;
        } else {
            decoded.script = bytes.str();
        }
    } else if (decoded.command.find("IO.Compression.GZipStream") != std::string::npos && !literals.empty()) {
        auto script = unpack_script(literals.front().value);
        // An inline script that cannot be unpacked makes the whole decode none, while a bad
        // payload still decodes.
        if (!script) return std::nullopt;
        decoded.packed = true;
        decoded.script = *script;
    } else {
        decoded.script = decoded.command;
    }
    return decoded;
}

void FakeElevation::hold() {
    std::lock_guard guard(lock);
    holding = true;
}

void FakeElevation::release() {
    std::lock_guard guard(lock);
    holding = false;
    changed.notify_all();
}

std::size_t FakeElevation::held() const {
    std::lock_guard guard(lock);
    return waiting;
}

std::vector<FakeElevation::Call> FakeElevation::calls() const {
    std::lock_guard guard(lock);
    return recorded;
}

std::optional<std::string> FakeElevation::create_new_file(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    // symlink_status also sees a dangling link, so any existing entry refuses the write.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
        return std::string("the file exists");
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return std::string("cannot write");
    return std::nullopt;
}

ElevatedExit FakeElevation::run_elevated(const std::string& program, const std::string& parameters,
                                         const CancelToken& cancel) {
    // Lock order: the token's lock, then ours; so the subscription comes first.
    bool cancelled = false;  // guarded by lock
    const auto wake = cancel.on_cancel([&] {
        std::lock_guard inner(lock);
        cancelled = true;
        changed.notify_all();
    });
    std::size_t index = 0;
    {
        std::unique_lock guard(lock);
        // The slot is taken now so the decoded call later replaces this entry even if other runs
        // appended meanwhile.
        index = recorded.size();
        recorded.push_back({program, parameters, std::nullopt});
        ++waiting;
        changed.wait(guard, [&] { return !holding || cancelled; });
        --waiting;
        // A cancelled run keeps its undecoded record and never reaches respond.
        if (cancelled) return {ElevatedExit::Kind::cancelled, -1, {}};
    }
    // Decoded when it "runs", as the elevated side reads its payload file then.
    Call call{program, parameters, decode_elevated_parameters(parameters)};
    {
        std::lock_guard guard(lock);
        recorded[index] = call;
    }
    if (call.decoded && call.decoded->payload_refused) {
        // Checked before respond, so a refused payload ends this way whatever respond would
        // answer.
        return {ElevatedExit::Kind::ended, PAYLOAD_MISMATCH_EXIT_CODE, {}};
    }
    if (respond) return respond(call);
    return {ElevatedExit::Kind::ended, 0, {}};
}

}  // namespace velmora::testing
