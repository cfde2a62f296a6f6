#pragma once

#include <string>
#include <string_view>

namespace CORVANE_KIVO::utils::CCryptoUtils {

// The standard alphabet, with padding and without line breaks.
std::string base64Encode(std::string_view bytes);

}  // namespace CORVANE_KIVO::utils::CCryptoUtils
