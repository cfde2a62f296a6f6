#pragma once

#include "wexafoundation/core/Range.h"
#include "wexafoundation/core/Type.h"

namespace wexafoundation {

class IWexaAllocator;

// An immutable block of bytes, equal to any other with the same bytes.
class IWexaData : public IWexaCloning {
public:
    static IWexaData* Data(const void* bytes, size_t length);
    static WexaRef<IWexaData> Create(const void* bytes, size_t length);
    // The object takes over the bytes, and gives them back to the allocator in the end.
    static IWexaData* Wrap(const void* bytes, size_t length, IWexaAllocator* allocator);
    static WexaRef<IWexaData> CreateWrapper(const void* bytes, size_t length, IWexaAllocator* allocator);

    virtual const unsigned char* BytePtr() const = 0;
    virtual size_t Length() const = 0;

    void GetBytes(void* out) const;
    void GetBytes(void* out, WexaRange range) const;
    IWexaData* SubData(WexaRange range) const;
    WexaRef<IWexaData> Copy() const { return CopyAs<IWexaData>(); }

    bool Equals(const IWexaType* other) const override;
    uint32_t Hash() const override;
    void Describe(IWexaStringAppender& out) const override;

protected:
    WexaRef<IWexaCloning> MakeCopy() const override;
};

// A buffer that a reader fills and then turns into a data object without a copy.
class WexaDataBuilder {
public:
    explicit WexaDataBuilder(size_t capacity = 0) { Reserve(capacity); }

    size_t Capacity() const { return m_capacity; }
    // Valid until the next Reserve.
    unsigned char* Buffer();
    // Keeps the content.
    void Reserve(size_t capacity);

    // Hand over the first `length` bytes and leave the builder without capacity.
    WexaRef<IWexaData> CreateData(size_t length);
    IWexaData* ToData(size_t length) { return CreateData(length).AutoRelease(); }

private:
    WexaMalloc::Block m_block;
    size_t m_capacity = 0;
};

}  // namespace wexafoundation
