// Property lists that lie inside binary files. An offset or a size that leads outside the file is a failure.
#pragma once

#include <optional>
#include <string>

#include "NestoUtils/LogSink.h"
#include "NestoUtils/text/PackageVersion.h"

namespace NestoUtils::FileUtils {

// The XML region that a disk image's trailer points to, up to its first zero byte.
std::optional<std::string> GetEmbeddedDataFromDMG(const std::string& image);

// Reads the bundle version of a 64-bit Mach-O library, thin or universal. Sets only the fields that it gives.
bool GetDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                              nesto::Logger* logger = nullptr);

// The same for a universal file, of which only the first architecture is examined.
bool GetUniversalDynamicLibraryVersion(const std::string& path, StringUtils::PackageVersion& version,
                                       nesto::Logger* logger = nullptr);

}  // namespace NestoUtils::FileUtils
