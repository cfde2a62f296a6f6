// Questions about the volume or the drive that a path lies on.
#pragma once

#include <optional>
#include <string>

namespace NestoUtils::FileUtils {

// The path must be absolute. For one that does not exist, its nearest existing ancestor answers.
std::optional<std::string> GetMountPointOfPath(std::string path);

// Whether the path is its own mount point, byte for byte.
bool IsVolumeRoot(const std::string& path);

// These three need a path that exists.
std::optional<std::string> GetVolumeNameOfPath(const std::string& path);
std::optional<bool> isDriveCaseSensitive(const std::string& path);
bool isPathANetworkDrive(const std::string& path);

// Asks the system's disk tool about a device; nothing when the tool cannot be started.
std::optional<bool> IsDriveSSD(const std::string& device);

}  // namespace NestoUtils::FileUtils
