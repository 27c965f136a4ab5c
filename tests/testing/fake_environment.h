/*
 * FakeEnvironment answers every Environment query from public fields a test sets directly, and
 * TempDir owns one fresh temporary folder for as long as the object lives.
 */
#pragma once

#include <filesystem>
#include <map>

#include "core/app/platform.h"

namespace velmora::testing {

class FakeEnvironment : public Environment {
public:
    std::map<std::string, std::string> vars;
    std::filesystem::path home_dir = "/home/test";
    std::filesystem::path fallback = "/home/test/.local/share";
    // The Desktop the system would name; none uses the portable fallback.
    std::optional<std::filesystem::path> desktop_dir;
    std::string arch = "AMD64";

    std::optional<std::string> get(const std::string& name) const override {
        auto found = vars.find(name);
        // An unset name gives none, not an empty string.
        if (found == vars.end()) return std::nullopt;
        return found->second;
    }
    // Names come in the map's sorted key order.
    std::vector<std::string> names() const override {
        std::vector<std::string> out;
        for (const auto& entry : vars) out.push_back(entry.first);
        return out;
    }
    std::filesystem::path home() const override { return home_dir; }
    std::filesystem::path data_home_fallback() const override { return fallback; }
    // Without desktop_dir the answer is desktop_fallback of home_dir, so changing home_dir moves
    // it too.
    std::filesystem::path desktop() const override { return desktop_dir ? *desktop_dir : desktop_fallback(home_dir); }
    std::string architecture() const override { return arch; }
};

// A fresh empty folder under the system temp folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    // Copying is deleted so only one object removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return dir; }
    // Joins the name only; nothing is created on disk.
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }

private:
    std::filesystem::path dir;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

}  // namespace velmora::testing
