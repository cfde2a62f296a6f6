// Real archives, written entry by entry, so that a test can also make those that no tool would.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/Files.h"

namespace support {

struct ZipEntry {
    std::string name;  // that of a folder ends in "/"
    std::string content{};
    mode_t mode = name.ends_with('/') ? S_IFDIR | 0755 : S_IFREG | 0644;
    bool deflated = false;
    std::optional<std::uint64_t> declaredSize = std::nullopt;  // what the headers claim, when it is not the truth
};

using ZipEntries = std::vector<ZipEntry>;

inline ZipEntry zipLink(const std::string& name, const std::string& target) {
    return {name, target, S_IFLNK | 0777};
}

inline std::string deflatedBytes(const std::string& content) {
    z_stream stream{};
    ::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string packed(::deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = content.size();
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = packed.size();
    ::deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    ::deflateEnd(&stream);
    return packed;
}

// A number as a field of an archive: little-endian, in that many bytes.
inline std::string zipNumber(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

// Stores the entries uncompressed unless they ask otherwise, and returns the path. A declared size past 32 bits stands
// in a zip64 field.
inline std::string writeZip(const std::string& path, const ZipEntries& entries) {
    const auto number = zipNumber;
    constexpr int kMadeOnUnix = 0x031e;
    constexpr int kNewYear2020 = 0x5021;

    std::string archive;
    std::string directory;
    constexpr int kDeflated = 8;
    for (const auto& [name, content, mode, deflated, declaredSize] : entries) {
        const auto checksum = ::crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size());
        const auto data = deflated ? deflatedBytes(content) : content;
        const auto size = declaredSize.value_or(content.size());
        constexpr std::uint64_t kWide = 0xffffffff;
        const auto extra = size < kWide ? "" : number(1, 2) + number(8, 2) + number(size, 8);
        const auto facts = number(deflated ? 20 : 10, 2) + number(0, 2) + number(deflated ? kDeflated : 0, 2) +
                           number(0, 2) + number(kNewYear2020, 2) + number(checksum, 4) + number(data.size(), 4) +
                           number(std::min(size, kWide), 4) + number(name.size(), 2) + number(extra.size(), 2);
        directory += "PK\1\2" + number(kMadeOnUnix, 2) + facts + number(0, 8) + number(mode, 2) +
                     number(archive.size(), 4) + name + extra;
        archive += "PK\3\4" + facts + name + extra + data;
    }
    const auto count = number(entries.size(), 2);
    return writeFile(path, archive + directory + "PK\5\6" + number(0, 4) + count + count + number(directory.size(), 4) +
                               number(archive.size(), 4) + number(0, 2));
}

}  // namespace support
