// Real archives, written entry by entry, so that a test can also make those that no tool would.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/Files.h"

namespace support {

struct ZipEntry {
    std::string name;  // that of a folder ends in "/"
    std::string content{};
    mode_t mode = name.ends_with('/') ? S_IFDIR | 0755 : S_IFREG | 0644;
};

using ZipEntries = std::vector<ZipEntry>;

inline ZipEntry zipLink(const std::string& name, const std::string& target) {
    return {name, target, S_IFLNK | 0777};
}

// Stores the entries uncompressed and returns the path.
inline std::string writeZip(const std::string& path, const ZipEntries& entries) {
    const auto number = [](std::uint64_t value, int width) {
        std::string bytes;
        for (int i = 0; i < width; ++i)
            bytes += static_cast<char>(value >> (8 * i));
        return bytes;
    };
    constexpr int kMadeOnUnix = 0x031e;
    constexpr int kNewYear2020 = 0x5021;

    std::string archive;
    std::string directory;
    for (const auto& [name, content, mode] : entries) {
        const auto checksum = ::crc32_z(0, reinterpret_cast<const Bytef*>(content.data()), content.size());
        const auto facts = number(10, 2) + number(0, 6) + number(kNewYear2020, 2) + number(checksum, 4) +
                           number(content.size(), 4) + number(content.size(), 4) + number(name.size(), 2) +
                           number(0, 2);
        directory += "PK\1\2" + number(kMadeOnUnix, 2) + facts + number(0, 8) + number(mode, 2) +
                     number(archive.size(), 4) + name;
        archive += "PK\3\4" + facts + name + content;
    }
    const auto count = number(entries.size(), 2);
    return writeFile(path, archive + directory + "PK\5\6" + number(0, 4) + count + count + number(directory.size(), 4) +
                               number(archive.size(), 4) + number(0, 2));
}

}  // namespace support
