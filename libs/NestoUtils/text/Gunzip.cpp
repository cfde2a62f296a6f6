#include "NestoUtils/text/Gunzip.h"

#include <array>
#include <limits>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

namespace StringUtils {

std::optional<std::string> GunzipString(std::string_view compressed) {
    if (compressed.empty())
        return "";

    constexpr int kGzipOnly = MAX_WBITS + 16;
    z_stream stream{};
    if (compressed.size() > std::numeric_limits<uInt>::max() || inflateInit2(&stream, kGzipOnly) != Z_OK)
        return std::nullopt;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> ending(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<const Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());

    std::string bytes;
    std::array<char, 32 * 1024> block;
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(block.data());
        stream.avail_out = block.size();
        status = inflate(&stream, Z_SYNC_FLUSH);
        bytes.append(block.data(), block.size() - stream.avail_out);
    }
    return status == Z_STREAM_END ? std::optional(std::move(bytes)) : std::nullopt;
}

}  // namespace StringUtils
