#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace StringUtils {

// Inflates one gzip stream; nothing when it is cut short or corrupt. No bytes inflate to no bytes.
std::optional<std::string> GunzipString(std::string_view compressed);

}  // namespace StringUtils
