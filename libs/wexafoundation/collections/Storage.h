// Standard containers on the foundation's memory, so that running out of it throws WexaOutOfMemory here too.
#pragma once

#include <forward_list>
#include <vector>

#include "wexafoundation/core/Memory.h"

namespace wexafoundation::impl {

template <class T>
struct StorageAllocator {
    using value_type = T;

    StorageAllocator() = default;
    template <class Other>
    StorageAllocator(const StorageAllocator<Other>&) {}

    // T is a pointer in several of the containers.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    T* allocate(size_t count) { return static_cast<T*>(WexaMalloc::Malloc(count * sizeof(T))); }
    void deallocate(T* memory, size_t) { WexaMalloc::Free(memory); }
    bool operator==(const StorageAllocator&) const = default;
};

template <class T>
using Vector = std::vector<T, StorageAllocator<T>>;

template <class T>
using Chain = std::forward_list<T, StorageAllocator<T>>;

}  // namespace wexafoundation::impl
