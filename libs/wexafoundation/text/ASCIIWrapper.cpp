#include "wexafoundation/text/ASCIIWrapper.h"

#include <algorithm>

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/UTF16String.h"

namespace wexafoundation::impl {

char16_t WexaASCIIWrapper::Get(int index) const {
    WexaAssert::Bounds(index, m_text.size());
    return static_cast<unsigned char>(m_text[index]);
}

void WexaASCIIWrapper::Get(char16_t* out, WexaRange range) const {
    WexaAssert::Bounds(range, m_text.size());
    WexaAssert::Block(range.length, out);
    const auto bytes = m_text.substr(range.start, range.length);
    std::transform(bytes.begin(), bytes.end(), out, [](char byte) { return static_cast<unsigned char>(byte); });
}

size_t WexaASCIIWrapper::GetBytes(WexaRange range, const IWexaEncoding* encoding, char lossByte, char* out,
                                  size_t outSize, size_t& used) const {
    if (!encoding || !encoding->IsASCIISuperset())
        return IWexaString::GetBytes(range, encoding, lossByte, out, outSize, used);
    WexaAssert::Bounds(range, m_text.size());
    WexaAssert::Block(static_cast<long>(outSize), out);
    const auto bytes = m_text.substr(range.start, range.length);
    used = out ? bytes.copy(out, outSize) : bytes.size();
    return used;
}

const char* WexaASCIIWrapper::CString(const IWexaEncoding* encoding) const {
    return WexaAssert::NotNull(encoding)->IsASCIISuperset() ? m_text.data() : IWexaString::CString(encoding);
}

bool WexaASCIIWrapper::Equals(const IWexaType* other) const {
    const auto* wrapper = dynamic_cast<const WexaASCIIWrapper*>(other);
    return wrapper ? wrapper->m_text == m_text : IWexaString::Equals(other);
}

WexaRef<IWexaString> WexaASCIIString::CreateIfASCII(const char* bytes, size_t count) {
    WexaAssert::Block(static_cast<long>(count), bytes);
    constexpr unsigned char kFirstBeyondASCII = 0x80;
    if (!std::all_of(bytes, bytes + count,
                     [](char byte) { return static_cast<unsigned char>(byte) < kFirstBeyondASCII; }))
        return {};
    CheckedLength(count);
    return WexaRef<WexaASCIIString>::Adopt(new (count + 1, zerofill) WexaASCIIString(bytes, count));
}

WexaASCIIString::WexaASCIIString(const char* bytes, size_t length)
    : WexaASCIIWrapper({reinterpret_cast<const char*>(this + 1), length}) {
    std::copy_n(bytes, length, reinterpret_cast<char*>(this + 1));
}

}  // namespace wexafoundation::impl
