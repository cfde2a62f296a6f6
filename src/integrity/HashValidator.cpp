/*
 * Computes the hash of a file or a folder tree afresh and compares it with an expected text. A
 * hash that cannot be computed is settled before the comparison, so a mismatch is reported only
 * for content that was really hashed. The single-file checks end in a shared logging step and
 * answer with a bool, while the folder check answers with a status and a file count. Nothing is
 * kept between calls.
 */
#include "integrity/HashValidator.h"

#include "foundation/Log.h"
#include "integrity/CryptoUtils.h"
#include "integrity/HashCalculator.h"
#include "platform/CallersFile.h"

namespace CORVANE_KIVO::utils::CHashValidator {
namespace {

using namespace CHashCalculator;

// Hands the verdict back unchanged, so that a caller can log and return in one expression.
bool logVerdict(bool isValid, const char* operation, const std::string& path) {
    if (isValid) {
        logDebug("CHashValidator::%s, hash is valid for filepath %s", operation, path.c_str());
    } else {
        logError("CHashValidator::%s, original hash does not match with computed hash for filepath %s", operation,
                 path.c_str());
    }
    return isValid;
}

}  // namespace

bool validateHash(const std::string& path, const std::string& expected) {
    const auto [status, hash] = computeShaHashSingleFile(path);
    // The && keeps a file that could not be hashed from being logged as a mismatch.
    return !status.failed() && logVerdict(hash == expected, "validateHash", path);
}

bool validateEncodedHashSingleFile(const std::string& path, const std::string& expected, std::string& computed) {
    const auto file = platform::CallersFile::open(path);
    if (!file) {
        logError("CHashValidator::validateEncodedHashSingleFile, %s cannot be read as a file, error is %d",
                 path.c_str(), errno);
        return false;
    }
    const auto [status, hash] = computeShaHashSingleFile(*file);
    if (status.failed())
        return false;
    // Set before the comparison, so the caller also gets the computed value on a mismatch. The
    // expected text must be Base64 too.
    computed = CCryptoUtils::base64Encode(hash);
    const bool isValid = computed == expected;
    return logVerdict(isValid, "validateEncodedHashSingleFile", path);
}

std::pair<MoroStatus, int> validateAllFilesHash(const std::string& expected, const std::string& folder) {
    const auto [computed, files] = computeShaHashAllFiles(folder);
    if (computed.status.failed()) {
        logError("CHashValidator::validateAllFilesHash, failed to compute hash, error is %s",
                 computed.status.message.c_str());
        return {computed.status, files.count};
    }
    if (computed.hash == expected) {
        logDebug("CHashValidator::validateAllFilesHash, hash is valid for filepath %s", folder.c_str());
        return {{}, files.count};
    }

    // The expected hash appears only as endOfHash gives it, the computed one also in full.
    const auto message = "Original Hash (" + endOfHash(expected) + ") does not match with computed Hash (" +
                         endOfHash(computed.hash) + ") for filepath " + folder + ", hashString: " + computed.hash;
    logError("CHashValidator::validateAllFilesHash, %s", message.c_str());
    return {{kErrHashMismatch, 0, message}, files.count};
}

}  // namespace CORVANE_KIVO::utils::CHashValidator
