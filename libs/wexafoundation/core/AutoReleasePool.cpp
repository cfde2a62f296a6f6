#include "wexafoundation/core/AutoReleasePool.h"

#include <algorithm>
#include <array>
#include <forward_list>
#include <span>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Assert.h"
#include "wexafoundation/system/Log.h"
#include "wexafoundation/system/TLS.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace {

class AutoReleasePool final : public IWexaAutoReleasePool, public TLS::Base {
public:
    static AutoReleasePool* Current() { return static_cast<AutoReleasePool*>(TLS::Get()->pool); }

    // Null also while the outermost pool only waits to be used again.
    static AutoReleasePool* Active() {
        auto* pool = Current();
        return pool && pool->m_active ? pool : nullptr;
    }

    static AutoReleasePool* Enter() {
        auto* pool = Current();
        if (!pool || pool->m_active)
            return new AutoReleasePool;
        pool->m_active = true;
        return pool;
    }

    void Dispose() override {
        if (m_parent) {
            delete this;
            return;
        }
        Drain();
        m_active = false;
    }

    void TlsFinalize() override { delete this; }

    uint32_t Depth() const { return m_parent ? m_parent->Depth() + 1 : 1; }
    uint32_t Size() const { return m_count; }

    void Take(IWexaType* object) {
        if (m_draining) {
            object->Release();
            return;
        }
        if (Newest().used == kBlockSize)
            m_laterBlocks.emplace_front();
        auto& block = Newest();
        block.slots[block.used++] = object;
        ++m_count;
    }

    // Visits the objects until `accept` answers false, and answers whether it never did.
    template <class Accept>
    bool Visit(Accept accept) const {
        return m_draining || VisitBlocks(accept);
    }

private:
    // With its link and its count a block fills about 1 KiB.
    static constexpr size_t kBlockSize = 127;

    struct Block {
        size_t used = 0;
        std::array<IWexaType*, kBlockSize> slots;
    };

    AutoReleasePool() { TLS::Get()->pool = this; }

    ~AutoReleasePool() override {
        Drain();
        TLS::Get()->pool = m_parent;
    }

    Block& Newest() { return m_laterBlocks.empty() ? m_firstBlock : m_laterBlocks.front(); }

    // The newest block first, and each block from its first slot.
    template <class Accept>
    bool VisitBlocks(Accept accept) const {
        const auto visitBlock = [&](const Block& block) {
            return std::ranges::all_of(std::span(block.slots.data(), block.used), accept);
        };
        return std::ranges::all_of(m_laterBlocks, visitBlock) && visitBlock(m_firstBlock);
    }

    void Drain() {
        m_draining = true;
        while (Current() != this)
            delete Current();
        VisitBlocks([](const IWexaType* object) {
            object->Release();
            return true;
        });
        m_laterBlocks.clear();
        m_firstBlock.used = 0;
        m_count = 0;
        m_draining = false;
    }

    AutoReleasePool* const m_parent = Current();
    bool m_active = true;
    bool m_draining = false;
    uint32_t m_count = 0;
    Block m_firstBlock;
    std::forward_list<Block> m_laterBlocks;  // the newest first
};

}  // namespace

IWexaAutoReleasePool* IWexaAutoReleasePool::Create() {
    return AutoReleasePool::Enter();
}

bool IWexaAutoReleasePool::Add(IWexaType* object) {
    auto* pool = AutoReleasePool::Current();
    if (pool)
        pool->Take(object);
    return pool != nullptr;
}

uint32_t IWexaAutoReleasePool::Level() {
    const auto* pool = AutoReleasePool::Active();
    return pool ? pool->Depth() : 0;
}

uint32_t IWexaAutoReleasePool::Count() {
    const auto* pool = AutoReleasePool::Active();
    return pool ? pool->Size() : 0;
}

void IWexaAutoReleasePool::Traverse(IVisitor& visitor) {
    if (const auto* pool = AutoReleasePool::Active())
        pool->Visit([&](IWexaType* object) { return visitor.Accept(object); });
}

bool IWexaAutoReleasePool::Contains(const IWexaType* object) {
    const auto* pool = AutoReleasePool::Active();
    return pool && !pool->Visit([&](const IWexaType* held) { return held != object; });
}

void IWexaAutoReleasePool::Dump() {
    const auto* pool = AutoReleasePool::Active();
    if (!pool)
        return;
    // Whatever the descriptions autorelease must not join the pool that is being listed.
    const ScopedPool descriptions;
    WexaLog::Debug("<AutoReleasePool %#p> { count = %u, values = (", pool, pool->Size());
    uint32_t number = 0;
    pool->Visit([&](const IWexaType* object) {
        WexaLog::Debug("\t%u : %@\n", number++, object);
        return true;
    });
    WexaLog::Debug(") }");
}

void* IWexaAutoReleasePool::TempMemory(size_t size, IWexaAllocator* allocator) {
    void* memory = WexaAssert::NotNull(allocator)->Allocate(size);
    IWexaData::Wrap(memory, size, allocator);
    return memory;
}

}  // namespace wexafoundation
