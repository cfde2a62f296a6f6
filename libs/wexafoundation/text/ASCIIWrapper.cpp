#include "wexafoundation/text/ASCIIWrapper.h"

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/Encoding.h"

namespace wexafoundation::impl {

char16_t WexaASCIIWrapper::Get(int index) const {
    WexaAssert::Bounds(index, m_text.size());
    return static_cast<unsigned char>(m_text[index]);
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

}  // namespace wexafoundation::impl
