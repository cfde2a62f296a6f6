// Facts about the platform, the texts of its errors, and who signed a file.
#pragma once

#include <string>
#include <utility>

#include "foundation/MoroStatus.h"
#include "platform/System.h"

namespace CORVANE_KIVO::utils::CPlatformUtils {

// "Mac" and "mac".
std::string GetPlatformName();
std::string getPlatformLowerCase();

// The operating system's version in three parts, such as "12.3.0".
std::string GetPlatformVersion();

platform::Processor getProcessor();

// "x64" or "arm64".
std::string getProcessorName();

inline constexpr int kCurrentError = -1;

// Such as "Error 13 Permission denied". kCurrentError stands for errno.
std::string GetLastSystemApiErrorString(int errorNumber = kCurrentError);

// Empty when the run-time loader has no error pending.
std::string GetLastLoadLibraryErrorAsString();

// The authorities of a file's signature, the signer first, joined by "{|}". A missing file gives kErrPathNotFound;
// one that the system's signing tool does not find signed, whole and trusted gives kErrInvalidSignature.
std::pair<MoroStatus, std::string> GetCANameChain(const std::string& path);

}  // namespace CORVANE_KIVO::utils::CPlatformUtils
