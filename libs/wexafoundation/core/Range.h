#pragma once

#include <cstdint>

namespace wexafoundation {

// A run of positions in a string, a data object or a list.
struct WexaRange {
    int64_t start = 0;
    int64_t length = 0;

    constexpr int64_t End() const { return start + length; }
    bool operator==(const WexaRange&) const = default;
};

// The position that a search answers when there is no match.
inline constexpr int kNotFound = -1;

}  // namespace wexafoundation
