// The mounted volumes: the real ones, those of the machine's description, and the root, which counts as one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Volume {
    std::string mountPoint;  // a real path
    std::string source;      // the device or the share
    std::string type;        // the file system, such as "ext4"; "smbfs" for every SMB share
    std::string name;        // its label, or else the last component of its mount point
    bool removable = false;
};

std::vector<Volume> mountedVolumes();

// The volume that holds an existing path. A failure leaves errno set.
std::optional<Volume> volumeOf(const std::string& path);

// The room left to an ordinary writer on the file system that holds a path, or would hold it: a path that does not
// exist yet is answered by its nearest existing ancestor. A failure leaves errno set.
struct FreeSpace {
    std::uint64_t bytes = 0;
    std::uint64_t fileSystem = 0;  // the same number for every path of one file system
};
std::optional<FreeSpace> freeSpaceAt(const std::string& path);

// Whether two names at an existing path may differ in letter case alone.
std::optional<bool> hasCaseSensitiveNames(const std::string& path);

}  // namespace platform
