#pragma once

#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::PackageMetadata {

// What the manifest of an ".orvx" or ".hlox" package says, as JSON. The package is not installed, and nothing of it
// stays unpacked. Any other file is kErrUnknownPackageType.
Result<std::string> getHyloMetadataFromFile(const std::string& packagePath);

}  // namespace CORVANE_KIVO::PackageMetadata
