#include "NestoUtils/files/VolumeFacts.h"

#include <cerrno>

#include "NestoUtils/files/Paths.h"
#include "platform/SystemTools.h"
#include "platform/Volumes.h"

namespace NestoUtils::FileUtils {

std::optional<std::string> GetMountPointOfPath(std::string path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    for (std::string child; path != child; GetParentDirectory(path)) {
        if (const auto volume = platform::volumeOf(path))
            return volume->mountPoint;
        if (errno != ENOENT && errno != ENAMETOOLONG)
            break;
        child = path;
    }
    return std::nullopt;
}

bool IsVolumeRoot(const std::string& path) {
    return GetMountPointOfPath(path) == path;
}

std::optional<std::string> GetVolumeNameOfPath(const std::string& path) {
    const auto volume = path.starts_with('/') ? platform::volumeOf(path) : std::nullopt;
    return volume ? std::optional(volume->name) : std::nullopt;
}

std::optional<bool> isDriveCaseSensitive(const std::string& path) {
    return platform::hasCaseSensitiveNames(path);
}

bool isPathANetworkDrive(const std::string& path) {
    const auto volume = platform::volumeOf(path);
    return volume && (!volume->source.starts_with('/') || volume->type == "afpfs" || volume->type == "smbfs");
}

std::optional<bool> IsDriveSSD(const std::string& device) {
    return platform::isSolidStateDrive(device);
}

}  // namespace NestoUtils::FileUtils
