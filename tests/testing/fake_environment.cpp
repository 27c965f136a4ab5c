/*
 * Creates and removes the unique temporary folders tests work in, and reads and writes whole files
 * as raw bytes.
 */
#include "testing/fake_environment.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace velmora::testing {

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Steady clock, a random number and a process-wide counter together keep names apart across
    // threads and concurrent runs.
    dir = std::filesystem::temp_directory_path() /
          ("velmora-test-" + std::to_string(stamp) + "-" + std::to_string(rd()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace velmora::testing
