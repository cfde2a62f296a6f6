// What the library has the system's own programs do. Paths are real ones, and no shell is involved.
#pragma once

#include <optional>
#include <string>

#include "platform/ChildProcess.h"

namespace platform {

// Copies what is in a folder into another, which may exist, and leaves quarantine marks behind.
bool mergeFolder(const std::string& source, const std::string& destination);

// Nothing when the disk tool cannot be started.
std::optional<bool> isSolidStateDrive(const std::string& device);

// Attaches a disk image read-only, without checking or showing it.
bool attachDiskImage(const std::string& image, const std::string& mountPoint);
bool detachDiskImage(const std::string& mountPoint);

// The output is a property list of the attached images.
std::optional<ProcessResult> listDiskImages(Capture capture);

}  // namespace platform
