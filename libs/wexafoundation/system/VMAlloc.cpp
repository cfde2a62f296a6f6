#include <cstdlib>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"

namespace wexafoundation {
namespace impl {

class VMAlloc : public IWexaAllocator {
public:
    void* Allocate(size_t size) override {
        void* memory = ::valloc(size);
        if (!memory && size > 0)
            WexaOutOfMemory::Throw();
        return memory;
    }

    void Deallocate(void* memory) override { std::free(memory); }

    void* Reallocate(void*, size_t) override {
        WexaUnsupportedOperation::Throw("virtual void *wexafoundation::base::VMAlloc::Reallocate(void *, size_t)");
    }
};

}  // namespace impl

IWexaAllocator* IWexaAllocator::VM_Allocator() {
    static const Immortal<impl::VMAlloc> allocator;
    return allocator.get();
}

}  // namespace wexafoundation
