// Each thread has a chain of pools; the newest takes the references that the thread autoreleases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wexafoundation/core/Base.h"

namespace wexafoundation {

class IWexaAllocator;
class IWexaType;

class IWexaAutoReleasePool {
public:
    class IVisitor : public IWexaBase {
    public:
        // Answers whether to go on.
        virtual bool Accept(IWexaType* object) = 0;
    };

    // Enters a pool on the calling thread. ScopedPool is the way to be sure of its Dispose.
    static IWexaAutoReleasePool* Create();
    // Releases the pool's objects, after those of any inner pool that is still in place, and leaves the pool.
    virtual void Dispose() = 0;

    // The depth of the thread's chain.
    static uint32_t Level();

    // These concern the thread's current pool only.
    static uint32_t Count();
    static void Traverse(IVisitor& visitor);
    // By identity.
    static bool Contains(const IWexaType* object);
    // Lists the objects in the foundation's log, at debug level.
    static void Dump();
    // Scratch memory that lives until the pool is drained.
    static void* TempMemory(size_t size, IWexaAllocator* allocator);

protected:
    virtual ~IWexaAutoReleasePool() = default;

private:
    friend class IWexaType;

    // Takes over one reference; false when the thread has no pool.
    static bool Add(IWexaType* object);
};

// A pool for the length of a scope.
class ScopedPool {
public:
    ScopedPool() : m_pool(IWexaAutoReleasePool::Create()) {}
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;
    ~ScopedPool() { m_pool->Dispose(); }

private:
    IWexaAutoReleasePool* m_pool;
};

}  // namespace wexafoundation
