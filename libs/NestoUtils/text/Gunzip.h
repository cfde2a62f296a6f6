#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace StringUtils {

// Far above the largest answer that the back end sends, and far below what would starve a host of memory.
inline constexpr size_t kMaxInflatedSize = 64 << 20;

enum class GunzipError { Corrupt, TooLarge };

// Inflates one gzip stream; nothing when it is cut short or corrupt, or would yield more than `limit` bytes, and then
// `error`, when given, tells which. No bytes inflate to no bytes.
std::optional<std::string> GunzipString(std::string_view compressed, size_t limit = kMaxInflatedSize,
                                        GunzipError* error = nullptr);

}  // namespace StringUtils
