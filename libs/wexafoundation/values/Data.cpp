#include "wexafoundation/values/Data.h"

#include <algorithm>
#include <span>

#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"

namespace wexafoundation {
namespace impl {

// The bytes follow the object in its own allocation.
class Data final : public IWexaData {
public:
    explicit Data(size_t length) : m_length(length) {}

    const unsigned char* BytePtr() const override { return reinterpret_cast<const unsigned char*>(this + 1); }
    size_t Length() const override { return m_length; }

private:
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }

    const size_t m_length;
};

class DataWrapper final : public IWexaData {
public:
    DataWrapper(const void* bytes, size_t length, IWexaAllocator* allocator)
        : m_allocator(allocator), m_length(length), m_bytes(bytes) {}
    ~DataWrapper() override { m_allocator->Deallocate(const_cast<void*>(m_bytes)); }

    const unsigned char* BytePtr() const override { return static_cast<const unsigned char*>(m_bytes); }
    size_t Length() const override { return m_length; }

private:
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }

    const WexaRef<IWexaAllocator> m_allocator;
    const size_t m_length;
    const void* const m_bytes;
};

}  // namespace impl

namespace {

// Blocks from this size on get pages of their own.
constexpr size_t kLargeBlock = 128 * 1024;
constexpr size_t kHashedBytes = 16;
// A description shows only the two ends of a longer block.
constexpr size_t kShownHead = 16;
constexpr size_t kShownTail = 8;

using Bytes = std::span<const unsigned char>;

Bytes bytesOf(const IWexaData& data) {
    return {data.BytePtr(), data.Length()};
}

void appendHex(IWexaStringAppender& out, Bytes bytes) {
    for (const unsigned char byte : bytes)
        out.AppendFormat("%02x", byte);
}

}  // namespace

IWexaData* IWexaData::Data(const void* bytes, size_t length) {
    return Create(bytes, length).AutoRelease();
}

WexaRef<IWexaData> IWexaData::Create(const void* bytes, size_t length) {
    WexaAssert::Block(static_cast<long>(length), bytes);
    const auto* source = static_cast<const unsigned char*>(bytes);
    if (length < kLargeBlock) {
        WexaDataBuilder builder(length);
        std::copy_n(source, length, builder.Buffer());
        return builder.CreateData(length);
    }
    auto* allocator = IWexaAllocator::VM_Allocator();
    auto* pages = static_cast<unsigned char*>(allocator->Allocate(length));
    std::copy_n(source, length, pages);
    return CreateWrapper(pages, length, allocator);
}

IWexaData* IWexaData::Wrap(const void* bytes, size_t length, IWexaAllocator* allocator) {
    return CreateWrapper(bytes, length, allocator).AutoRelease();
}

WexaRef<IWexaData> IWexaData::CreateWrapper(const void* bytes, size_t length, IWexaAllocator* allocator) {
    WexaAssert::Block(static_cast<long>(length), bytes);
    return MakeRef<impl::DataWrapper>(bytes, length, WexaAssert::NotNull(allocator));
}

void IWexaData::GetBytes(void* out) const {
    GetBytes(out, {0, static_cast<int64_t>(Length())});
}

void IWexaData::GetBytes(void* out, WexaRange range) const {
    WexaAssert::Bounds(range, Length());
    WexaAssert::Block(range.length, out);
    std::copy_n(BytePtr() + range.start, range.length, static_cast<unsigned char*>(out));
}

IWexaData* IWexaData::SubData(WexaRange range) const {
    WexaAssert::Bounds(range, Length());
    return Data(BytePtr() + range.start, range.length);
}

WexaRef<IWexaCloning> IWexaData::MakeCopy() const {
    return Create(BytePtr(), Length());
}

bool IWexaData::Equals(const IWexaType* other) const {
    const auto* data = dynamic_cast<const IWexaData*>(other);
    return data && (data == this || std::ranges::equal(bytesOf(*this), bytesOf(*data)));
}

// The ELF hash.
uint32_t IWexaData::Hash() const {
    uint32_t hash = 0;
    for (const unsigned char byte : bytesOf(*this).first(std::min(Length(), kHashedBytes))) {
        hash = (hash << 4) + byte;
        const uint32_t top = hash & 0xF0000000;
        hash = (hash ^ (top >> 24)) & ~top;
    }
    return hash;
}

void IWexaData::Describe(IWexaStringAppender& out) const {
    IWexaType::Describe(out);
    const Bytes bytes = bytesOf(*this);
    out.AppendFormat(" { length = %lu, bytes = 0x", bytes.size());
    if (bytes.size() < kShownHead + kShownTail) {
        appendHex(out, bytes);
    } else {
        appendHex(out, bytes.first(kShownHead));
        out.AppendAscii(" ... ");
        appendHex(out, bytes.last(kShownTail));
    }
    out.AppendAscii("}");
}

unsigned char* WexaDataBuilder::Buffer() {
    return m_block ? reinterpret_cast<unsigned char*>(m_block.get() + sizeof(impl::Data)) : nullptr;
}

void WexaDataBuilder::Reserve(size_t capacity) {
    WexaAssert::Size(static_cast<long>(capacity));
    if (m_block && capacity <= m_capacity)
        return;
    WexaMalloc::Resize(m_block, sizeof(impl::Data) + capacity);
    m_capacity = capacity;
}

WexaRef<IWexaData> WexaDataBuilder::CreateData(size_t length) {
    WexaAssert::Bounds(static_cast<long>(length), m_capacity + 1);
    Reserve(length);  // a builder that was used before has no block
    m_capacity = 0;
    return WexaRef<IWexaData>::Adopt(new (m_block.release()) impl::Data(length));
}

}  // namespace wexafoundation
