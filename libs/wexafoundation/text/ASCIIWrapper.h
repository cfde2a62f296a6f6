#pragma once

#include <string_view>

#include "wexafoundation/text/String.h"

namespace wexafoundation::impl {

// A string over a byte text that outlives it and has a zero behind it. Each byte is one unit. The text is meant to be
// ASCII: any encoding that extends ASCII gets the bytes as they are.
class WexaASCIIWrapper : public IWexaString {
public:
    explicit WexaASCIIWrapper(std::string_view text) : m_text(text) {}

    std::string_view Text() const { return m_text; }

    int Length() const override { return static_cast<int>(m_text.size()); }
    using IWexaString::Get;
    char16_t Get(int index) const override;
    void Get(char16_t* out, WexaRange range) const override;
    const char16_t* CharactersPtrNoCopy() const override { return nullptr; }

    size_t GetBytes(WexaRange range, const IWexaEncoding* encoding, char lossByte, char* out, size_t outSize,
                    size_t& used) const override;
    const char* CString(const IWexaEncoding* encoding) const override;

    bool Equals(const IWexaType* other) const override;

private:
    const std::string_view m_text;
};

// An immutable string of ASCII bytes, which follow the object in its own allocation with a zero behind them. Each byte
// is one unit, as the UTF-16 form of the same text has them, so it holds a plain text in half the room and gives it
// back as bytes without encoding it.
class WexaASCIIString final : public WexaASCIIWrapper {
public:
    // Null unless every byte is below 0x80.
    static WexaRef<IWexaString> CreateIfASCII(const char* bytes, size_t count);

    // For memory that has room for the bytes and a zero behind the object.
    WexaASCIIString(const char* bytes, size_t length);

private:
    WexaRef<IWexaCloning> MakeCopy() const override { return Self(); }
};

}  // namespace wexafoundation::impl
