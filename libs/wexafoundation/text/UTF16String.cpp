#include "wexafoundation/text/UTF16String.h"

#include <algorithm>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"

namespace wexafoundation::impl {

class UTF16Wrapper final : public UTF16Base {
public:
    UTF16Wrapper(const char16_t* units, int length, IWexaAllocator* allocator)
        : UTF16Base(length), m_units(units), m_allocator(allocator) {}
    ~UTF16Wrapper() override { m_allocator->Deallocate(const_cast<char16_t*>(m_units)); }

    const char16_t* CharactersPtrNoCopy() const override { return m_units; }

private:
    const char16_t* const m_units;
    const WexaRef<IWexaAllocator> m_allocator;
};

int CheckedLength(size_t length) {
    if (!std::in_range<int>(length))
        WexaOutOfMemory::Throw();
    return static_cast<int>(length);
}

char16_t UTF16Base::Get(int index) const {
    WexaAssert::Bounds(index, m_length);
    return CharactersPtr()[index];
}

uint32_t UTF16Base::Hash() const {
    uint32_t hash = m_hash.load(std::memory_order_relaxed);
    if (hash == 0) {
        hash = IWexaString::Hash();
        m_hash.store(hash, std::memory_order_relaxed);
    }
    return hash;
}

WexaRef<UTF16String> UTF16String::Alloc(size_t length) {
    const int checked = CheckedLength(length);
    return WexaRef<UTF16String>::Adopt(new ((length + 1) * sizeof(char16_t), zerofill) UTF16String(checked));
}

WexaRef<IWexaString> UTF16Factory::Create(const char16_t* units, size_t length) {
    WexaAssert::Block(static_cast<long>(length), units);
    auto string = UTF16String::Alloc(length);
    std::copy_n(units, length, string->Units());
    return string;
}

WexaRef<IWexaString> UTF16Factory::Create(const IWexaString* string, WexaRange range) {
    WexaAssert::Bounds(range, WexaAssert::NotNull(string)->Length());
    auto part = UTF16String::Alloc(range.length);
    string->Get(part->Units(), range);
    return part;
}

WexaRef<IWexaString> UTF16Factory::Create(const IWexaString* first, const IWexaString* second) {
    const size_t firstLength = WexaAssert::NotNull(first)->Length();
    auto both = UTF16String::Alloc(firstLength + WexaAssert::NotNull(second)->Length());
    first->Get(both->Units());
    second->Get(both->Units() + firstLength);
    return both;
}

WexaRef<IWexaString> UTF16Factory::CreateWrapper(const char16_t* units, size_t length, IWexaAllocator* allocator) {
    return MakeRef<UTF16Wrapper>(WexaAssert::NotNull(units), CheckedLength(length), WexaAssert::NotNull(allocator));
}

WexaRef<IWexaString> UTF16Factory::PutHeader(WexaMalloc::Block block, int length) {
    auto string = WexaRef<UTF16String>::Adopt(new (block.release()) UTF16String(length));
    string->Units()[length] = 0;
    return string;
}

}  // namespace wexafoundation::impl
