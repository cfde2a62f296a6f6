// Whether what is on disk still has the hash that was published or stored for it. Texts are compared exactly.
#pragma once

#include <string>
#include <utility>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::utils::CHashValidator {

// A published hash is its algorithm, a "." and the digest. Without a "." it is all digest.
inline std::string digestOf(const std::string& published) {
    return published.substr(published.find('.') + 1);
}

// These two are also false for a file that cannot be hashed, which leaves `computed` as it was.
bool validateHash(const std::string& path, const std::string& expected);
// The second reads the host's own file, whose path is resolved as the system resolves it.
bool validateEncodedHashSingleFile(const std::string& path, const std::string& expected, std::string& computed);

// Success, kErrHashMismatch or the failure of the tree hash, and the number of files or else -1.
std::pair<MoroStatus, int> validateAllFilesHash(const std::string& expected, const std::string& folder);

}  // namespace CORVANE_KIVO::utils::CHashValidator
