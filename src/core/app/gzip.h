#pragma once

// gzip streams (RFC 1952) through zlib, as .NET's GZipStream reads and writes them.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// `bytes` compressed into one gzip member at the best compression.
std::string gzip_compress(std::string_view bytes);
// The bytes of a gzip stream; none when it is damaged or cut short.
std::optional<std::string> gzip_decompress(std::string_view stream);

}  // namespace velmora
