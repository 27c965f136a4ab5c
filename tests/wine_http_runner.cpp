// Runs a Windows test suite under Wine with the HTTP client suite's fake
// HTTPS servers (testing/http_test_servers.h) alive in this native process.
// Their addresses and the test CA reach the suite through the environment.
//   velmora_wine_http_runner WINE PREFIX_RECORD EXE [ARGS...]
// PREFIX_RECORD is the file in which the wine_prefix test wrote the folder of
// its throwaway prefix; the CA file goes into that folder, removed with it.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/https/client_test_servers.h"

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// The path as Windows programs in a default prefix see it (drive Z: is /).
std::string windows_path(const std::filesystem::path& path) {
    std::string out = "Z:" + path.string();
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINE PREFIX_RECORD EXE [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string wine = argv[1];
    const std::string folder = read_all(argv[2]);
    const std::filesystem::path exe = std::filesystem::absolute(argv[3]);
    if (folder.empty() || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "no Wine prefix recorded in %s (the wine_prefix test did not run)\n", argv[2]);
        return 1;
    }
    if (!std::filesystem::exists(exe)) {
        std::fprintf(stderr, "%s is missing (the wine_build test did not build it)\n", exe.c_str());
        return 1;
    }

    velmora::testing::ClientTestServers servers;
    const std::filesystem::path ca_file = std::filesystem::path(folder) / "velmora-test-ca.pem";
    {
        std::ofstream out(ca_file, std::ios::binary);
        out << servers.ca.ca_pem();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", ca_file.c_str());
            return 1;
        }
    }
    const std::pair<const char*, std::string> vars[] = {
        {"WINEPREFIX", folder + "/prefix"},
        {"WINEDEBUG", "-all"},
        {"WINEARCH", "win64"},
        {"WINEDLLOVERRIDES", "mscoree,mshtml="},
        {"VELMORA_TEST_HTTPS", servers.good.url()},
        {"VELMORA_TEST_HTTPS_SELF_SIGNED", servers.self_signed.url()},
        {"VELMORA_TEST_HTTPS_EXPIRED", servers.expired.url()},
        {"VELMORA_TEST_HTTPS_OTHER_NAME", servers.other_name.url()},
        {"VELMORA_TEST_HTTPS_REUSING", servers.reusing.url()},
        {"VELMORA_TEST_CA_FILE", windows_path(ca_file)},
    };
    for (const auto& [name, value] : vars) setenv(name, value.c_str(), 1);
    std::fflush(nullptr);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        // Absolute: the child runs in the suite's folder, where its helpers are.
        std::vector<char*> args{const_cast<char*>(wine.c_str()), const_cast<char*>(exe.c_str())};
        for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        if (chdir(exe.parent_path().c_str()) != 0) _exit(126);
        execv(wine.c_str(), args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
