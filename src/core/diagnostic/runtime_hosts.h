#pragma once

#include <string>

namespace velmora {

// Where the Visual C++ redistributables are downloaded from: Microsoft's
// download server and its short-link service. A setting, so that tests and
// mirrors can point elsewhere.
struct RuntimeHosts {
    std::string download_server = "https://download.microsoft.com";
    std::string short_link = "https://aka.ms";
};

}  // namespace velmora
