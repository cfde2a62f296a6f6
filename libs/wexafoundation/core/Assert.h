// The argument checks of the foundation's operations, and the exceptions with which they bail out.
#pragma once

#include <cstddef>

#include "wexafoundation/core/Range.h"

namespace wexafoundation::WexaAssert {

// WexaNullPtr.
[[noreturn]] void BailNullPtr();
// WexaIllegalArgument for a negative length, otherwise WexaNullPtr.
[[noreturn]] void BailBlock(long length, const void* block);
// WexaIllegalArgument.
[[noreturn]] void BailSize(long size);
// WexaOutOfRange; for a range it names the first offending index.
[[noreturn]] void BailBounds(long index, size_t count);
[[noreturn]] void BailBounds(const WexaRange& range, size_t count);

template <class T>
T* NotNull(T* pointer) {
    if (!pointer)
        BailNullPtr();
    return pointer;
}

// Only an empty block may be null. A size_t that wrapped below zero counts as negative.
inline void Block(long length, const void* block) {
    if (length < 0 || (length > 0 && !block))
        BailBlock(length, block);
}

inline void Size(long size) {
    if (size < 0)
        BailSize(size);
}

inline void Bounds(long index, size_t count) {
    if (static_cast<size_t>(index) >= count)
        BailBounds(index, count);
}

inline void Bounds(const WexaRange& range, size_t count) {
    const auto start = static_cast<size_t>(range.start);
    if (start > count || static_cast<size_t>(range.length) > count - start)
        BailBounds(range, count);
}

}  // namespace wexafoundation::WexaAssert
