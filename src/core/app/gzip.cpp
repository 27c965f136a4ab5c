#include "core/app/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace velmora {

namespace {

// 15 window bits plus 16: a gzip header and trailer instead of zlib's.
constexpr int GZIP_WINDOW_BITS = 15 + 16;
constexpr int DEFAULT_MEMORY_LEVEL = 8;

// zlib's stream with its end call, whatever way the function leaves.
struct Deflater {
    z_stream stream{};
    Deflater() {
        if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GZIP_WINDOW_BITS, DEFAULT_MEMORY_LEVEL,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("zlib: cannot start compressing");
        }
    }
    ~Deflater() { deflateEnd(&stream); }
};

struct Inflater {
    z_stream stream{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&stream, GZIP_WINDOW_BITS) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&stream);
    }
};

}  // namespace

std::string gzip_compress(std::string_view bytes) {
    Deflater deflater;
    z_stream& z = deflater.stream;
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The bound holds the whole stream, so one call finishes it.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib: compressing failed");
    out.resize(z.total_out);
    return out;
}

std::optional<std::string> gzip_decompress(std::string_view stream) {
    Inflater inflater;
    if (!inflater.ready) return std::nullopt;
    z_stream& z = inflater.stream;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[16384];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        const int status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (status == Z_STREAM_END) return out;
        // Z_BUF_ERROR with input left means no progress: a stream cut short.
        if (status != Z_OK) return std::nullopt;
    }
}

}  // namespace velmora
