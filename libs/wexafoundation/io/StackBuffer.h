#pragma once

#include <algorithm>
#include <array>

#include "wexafoundation/core/Memory.h"

namespace wexafoundation::impl {

// Scratch bytes that stay off the heap while they are few.
class WexaStackBuffer {
public:
    static constexpr size_t kInlineSize = 512;

    char* Bytes() { return m_heap ? reinterpret_cast<char*>(m_heap.get()) : m_inline.data(); }
    size_t Capacity() const { return m_capacity; }

    // Keeps the content.
    void Grow(size_t size) {
        if (size <= m_capacity)
            return;
        const size_t capacity = (size + kInlineSize - 1) / kInlineSize * kInlineSize;
        WexaMalloc::Resize(m_heap, capacity);
        if (m_capacity == kInlineSize)
            std::ranges::copy(m_inline, Bytes());
        m_capacity = capacity;
    }

private:
    size_t m_capacity = kInlineSize;
    std::array<char, kInlineSize> m_inline{};
    WexaMalloc::Block m_heap;
};

}  // namespace wexafoundation::impl
