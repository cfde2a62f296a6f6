#include "wexafoundation/text/UTF8Builder.h"

#include <algorithm>

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation::impl {
namespace {

constexpr size_t kGrowthBytes = 512;

}  // namespace

char* UTF8Builder::EnsureCapacity(size_t extra) {
    WexaAssert::Size(static_cast<long>(extra));
    if (extra > m_capacity - m_length) {
        const size_t size = (m_length + extra + kGrowthBytes) / kGrowthBytes * kGrowthBytes;
        const bool wasInline = !m_block;
        WexaMalloc::Resize(m_block, size);
        auto* grown = reinterpret_cast<char*>(m_block.get());
        if (wasInline)
            std::copy_n(m_bytes, m_length, grown);
        m_bytes = grown;
        m_capacity = size - 1;
    }
    char* added = m_bytes + m_length;
    m_length += extra;
    m_bytes[m_length] = 0;
    return added;
}

void UTF8Builder::Append(const char* bytes, size_t count, const IWexaEncoding* encoding) {
    if (encoding == IWexaEncoding::ASCII() || encoding == IWexaEncoding::UTF8()) {
        AppendAscii(bytes, count);
        return;
    }
    UTF16BuilderT<> decoded;
    decoded.Append(bytes, count, encoding);
    Append(decoded.Units(), decoded.Length());
}

void UTF8Builder::AppendAscii(const char* text, size_t count) {
    WexaAssert::Block(static_cast<long>(count), text);
    std::copy_n(text, count, EnsureCapacity(count));
}

void UTF8Builder::Append(const IWexaString* string, WexaRange range) {
    const auto* utf8 = IWexaEncoding::UTF8();
    size_t needed = 0;
    WexaAssert::NotNull(string)->GetBytes(range, utf8, IWexaEncoding::kNoLoss, nullptr, 0, needed);
    size_t used = 0;
    string->GetBytes(range, utf8, IWexaEncoding::kNoLoss, EnsureCapacity(needed), needed, used);
}

void UTF8Builder::Append(const char16_t* units, size_t count) {
    WexaAssert::Block(static_cast<long>(count), units);
    const auto* utf8 = IWexaEncoding::UTF8();
    const size_t needed = utf8->EncodePreflight(units, count, IWexaEncoding::kNoLoss);
    auto* out = reinterpret_cast<unsigned char*>(EnsureCapacity(needed));
    size_t used = 0;
    utf8->Encode(units, count, IWexaEncoding::kNoLoss, out, needed, used);
}

}  // namespace wexafoundation::impl
