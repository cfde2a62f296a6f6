#include "NestoUtils/text/Gunzip.h"

#include <array>
#include <limits>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

namespace StringUtils {

std::optional<std::string> GunzipString(std::string_view compressed, size_t limit, GunzipError* error) {
    const auto failed = [&](GunzipError why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (compressed.empty())
        return "";

    constexpr int kGzipOnly = MAX_WBITS + 16;
    z_stream stream{};
    if (compressed.size() > std::numeric_limits<uInt>::max() || inflateInit2(&stream, kGzipOnly) != Z_OK)
        return failed(GunzipError::Corrupt);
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
        const size_t produced = block.size() - stream.avail_out;
        if (produced > limit - bytes.size())
            return failed(GunzipError::TooLarge);
        bytes.append(block.data(), produced);
    }
    if (status != Z_STREAM_END)
        return failed(GunzipError::Corrupt);
    return bytes;
}

}  // namespace StringUtils
