// For an installer that runs from a mounted disk image.
#pragma once

#include <optional>
#include <string>

#include "NestoUtils/LogSink.h"

namespace NestoUtils::FileUtils {

struct DmgMount {
    std::string mountedAt;
    bool mountedNow = false;  // false for an image that was attached before

    bool operator==(const DmgMount&) const = default;
};

// Attaches the image read-only at the mount point or, when that fails, finds where it is attached already.
std::optional<DmgMount> MountDmgAtPath(const std::string& image, const std::string& mountPoint,
                                       nesto::Logger* logger = nullptr);
bool UnmountDmgAtPath(const std::string& mountPoint, nesto::Logger* logger = nullptr);

// The image file behind a mount point or a device.
std::optional<std::string> GetDmgPathFromMountPath(const std::string& mountPoint);

// Finds the image that holds the running program or, given a `sourcePath`, the item of the program's name in that
// folder. A failure empties `image`; `mountPoint` is set as soon as a removable volume is found to hold the program.
bool GetSelfDmgPath(const std::string& sourcePath, std::string& image, std::string& mountPoint);

// The place from which the system has translocated a program, with the percent escapes of its URL. Nothing for a
// path that is not translocated.
std::optional<std::string> GetMountPathForTranslocatedApp(const std::string& path);

}  // namespace NestoUtils::FileUtils
