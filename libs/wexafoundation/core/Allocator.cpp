#include "wexafoundation/core/Allocator.h"

namespace wexafoundation {
namespace impl {

class Malloc final : public IWexaAllocator {
public:
    void* Allocate(size_t size) override { return WexaMalloc::Malloc(size); }
    void Deallocate(void* memory) override { WexaMalloc::Free(memory); }
    void* Reallocate(void* memory, size_t size) override { return WexaMalloc::Realloc(memory, size); }
};

}  // namespace impl

IWexaAllocator* IWexaAllocator::Malloc() {
    static Immortal<impl::Malloc> allocator;
    return allocator.get();
}

}  // namespace wexafoundation
