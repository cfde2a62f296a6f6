#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// A source of memory, which lets an object that takes over a block give it back to the right place.
class IWexaAllocator : public IWexaType {
public:
    // Zero-filled memory from the heap.
    static IWexaAllocator* Malloc();
    // Page-aligned memory, which cannot be reallocated.
    static IWexaAllocator* VM_Allocator();

    virtual void* Allocate(size_t size) = 0;
    virtual void Deallocate(void* memory) = 0;
    virtual void* Reallocate(void* memory, size_t size) = 0;
};

}  // namespace wexafoundation
