// Where the foundation's memory comes from. Running out of it throws WexaOutOfMemory.
#pragma once

#include <cstddef>
#include <memory>

namespace wexafoundation {

namespace WexaMalloc {

// Zero-filled.
void* Malloc(size_t size);
void Free(void* memory);
// Resizing memory to nothing frees it and answers null. After a failure the memory is still the caller's.
void* Realloc(void* memory, size_t size);

struct Deleter {
    void operator()(void* memory) const { Free(memory); }
};

// Owns memory from Malloc or Realloc.
using Block = std::unique_ptr<std::byte, Deleter>;

// Allocates an empty block zero-filled, and reallocates any other.
void Resize(Block& block, size_t size);

}  // namespace WexaMalloc

struct zerofill_t {};
inline constexpr zerofill_t zerofill;

// Takes objects from the C heap, so that a block from WexaMalloc can become an object in place.
class WexaMemory {
public:
    static void* operator new(size_t size);
    // Leaves room for `extra` zero bytes behind the object.
    static void* operator new(size_t size, size_t extra, zerofill_t);
    static void* operator new(size_t, void* place) { return place; }

    static void operator delete(void* memory);
    static void operator delete(void* memory, size_t extra, zerofill_t);
    static void operator delete(void*, void*) {}
};

}  // namespace wexafoundation
