// The immutable strings that hold their units in one run, with a zero behind them.
#pragma once

#include "wexafoundation/text/String.h"

namespace wexafoundation::impl {

class UTF16Base : public IWexaString {
public:
    int Length() const final { return m_length; }
    using IWexaString::Get;
    char16_t Get(int index) const final;
    uint32_t Hash() const final;

protected:
    explicit UTF16Base(int length) : m_length(length) {}

private:
    WexaRef<IWexaCloning> MakeCopy() const final { return Self(); }

    const int m_length;
    mutable std::atomic<uint32_t> m_hash = 0;  // 0 until it is asked for
};

// The units follow the object in its own allocation.
class UTF16String final : public UTF16Base {
public:
    // A string of zero units, which its maker overwrites through Units().
    static WexaRef<UTF16String> Alloc(size_t length);

    // For memory that has room for the units behind the object.
    explicit UTF16String(int length) : UTF16Base(length) {}

    char16_t* Units() { return reinterpret_cast<char16_t*>(this + 1); }
    const char16_t* CharactersPtrNoCopy() const override { return reinterpret_cast<const char16_t*>(this + 1); }
};

namespace UTF16Factory {

WexaRef<IWexaString> Create(const char16_t* units, size_t length);
WexaRef<IWexaString> Create(const IWexaString* string, WexaRange range);
WexaRef<IWexaString> Create(const IWexaString* first, const IWexaString* second);
WexaRef<IWexaString> CreateWrapper(const char16_t* units, size_t length, IWexaAllocator* allocator);

// Turns a block into a string. The block holds room for a UTF16String, the units, and room for one more.
WexaRef<IWexaString> PutHeader(WexaMalloc::Block block, int length);

}  // namespace UTF16Factory

// The length as strings count it; throws WexaOutOfMemory for one that no string can have.
int CheckedLength(size_t length);

}  // namespace wexafoundation::impl
