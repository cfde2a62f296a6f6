#include "wexafoundation/core/Memory.h"

#include <cstdint>
#include <cstdlib>

#include "wexafoundation/core/Exception.h"

namespace wexafoundation {
namespace {

void* orThrow(void* memory, size_t size) {
    if (!memory && size > 0)
        WexaOutOfMemory::Throw();
    return memory;
}

}  // namespace

void* WexaMalloc::Malloc(size_t size) {
    return orThrow(std::calloc(size, 1), size);
}

void WexaMalloc::Free(void* memory) {
    std::free(memory);
}

void* WexaMalloc::Realloc(void* memory, size_t size) {
    if (memory && size == 0) {
        Free(memory);
        return nullptr;
    }
    return orThrow(std::realloc(memory, size), size);
}

void WexaMalloc::Resize(Block& block, size_t size) {
    void* resized = block ? Realloc(block.get(), size) : Malloc(size);
    static_cast<void>(block.release());
    block.reset(static_cast<std::byte*>(resized));
}

void* WexaMemory::operator new(size_t size) {
    return orThrow(std::malloc(size), size);
}

void* WexaMemory::operator new(size_t size, size_t extra, zerofill_t) {
    if (extra > SIZE_MAX - size)
        WexaOutOfMemory::Throw();
    return WexaMalloc::Malloc(size + extra);
}

void WexaMemory::operator delete(void* memory) {
    std::free(memory);
}

void WexaMemory::operator delete(void* memory, size_t, zerofill_t) {
    std::free(memory);
}

}  // namespace wexafoundation
