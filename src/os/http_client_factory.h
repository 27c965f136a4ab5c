#pragma once

#include <memory>

#include "core/net/http_client.h"

namespace velmora::os {

// This platform's HTTPS client (libcurl on Linux, WinHTTP on Windows).
std::unique_ptr<net::HttpClient> make_http_client(const net::HttpClientOptions& options);

}  // namespace velmora::os
