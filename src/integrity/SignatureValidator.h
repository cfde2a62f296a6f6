#pragma once

#include <string>
#include <utility>

#include "foundation/PlatformUtils.h"

namespace CORVANE_KIVO::utils::SignatureValidator {

// The authorities of a native add-on's signature, or why the system does not trust it.
inline std::pair<MoroStatus, std::string> verifySignatureAndGetCANames(const std::string& filePath) {
    return CPlatformUtils::GetCANameChain(filePath);
}

}  // namespace CORVANE_KIVO::utils::SignatureValidator
