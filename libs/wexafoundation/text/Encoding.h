#pragma once

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// Converts between UTF-16 units and bytes. A conversion never throws: it stops where it cannot go on, and answers how
// much of its input it consumed. With a null `out` it only counts.
class IWexaEncoding : public IWexaType {
public:
    // The loss byte with which a unit that the encoding cannot hold ends the conversion instead of being replaced.
    static constexpr unsigned char kNoLoss = 0;

    static IWexaEncoding* ASCII();
    static IWexaEncoding* ISO_Latin_1();
    // Encodes unpaired surrogates too. Decodes without checking for overlong forms or false continuation bytes, so
    // bytes from outside must be validated first where that matters.
    static IWexaEncoding* UTF8();
    // Little-endian.
    static IWexaEncoding* UTF16();
    static IWexaEncoding* UTF16BE();
    static IWexaEncoding* UTF16LE();

    virtual size_t Encode(const char16_t* units, size_t count, unsigned char lossByte, unsigned char* out,
                          size_t outSize, size_t& used) const = 0;
    virtual size_t Decode(const unsigned char* bytes, size_t count, char16_t* out, size_t outSize,
                          size_t& produced) const = 0;
    // The room that the conversion needs.
    virtual size_t EncodePreflight(const char16_t* units, size_t count, unsigned char lossByte) const;
    virtual size_t DecodePreflight(const unsigned char* bytes, size_t count) const;
    virtual size_t MaxBytesForChars(size_t count) const = 0;

    virtual bool IsASCIISuperset() const = 0;
    virtual bool IsUnicode() const = 0;
    virtual uint32_t MaxValidCodePoint() const = 0;
    virtual IWexaString* GetName() const = 0;

    void Describe(IWexaStringAppender& out) const override;
};

}  // namespace wexafoundation
