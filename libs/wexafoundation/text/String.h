#pragma once

#include <cstdarg>
#include <string>

#include "wexafoundation/core/Range.h"
#include "wexafoundation/core/Type.h"
#include "wexafoundation/text/StringAppender.h"

namespace wexafoundation {

class IWexaAllocator;
class IWexaEncoding;
class IWexaMutableList;
class IWexaMutableString;

// A text of UTF-16 units. Strings with the same units are equal and hash alike, whatever their class. A text given
// without a length ends at its first zero.
class IWexaString : public IWexaCloning {
public:
    static IWexaString* String();
    static IWexaString* String(const char16_t* units);
    static IWexaString* String(const char16_t* units, size_t length);
    static IWexaString* String(const IWexaString* string);
    static WexaRef<IWexaString> Create(const char16_t* units);
    static WexaRef<IWexaString> Create(const char16_t* units, size_t length);
    static WexaRef<IWexaString> Create(const IWexaString* string);

    // These throw WexaIllegalArgument unless all the bytes can be decoded.
    static IWexaString* UTF8String(const char* text);
    static IWexaString* UTF8String(const char* text, size_t count);
    static IWexaString* String(const char* text, const IWexaEncoding* encoding);
    static IWexaString* String(const char* text, size_t count, const IWexaEncoding* encoding);
    static WexaRef<IWexaString> Create(const char* text, const IWexaEncoding* encoding);
    static WexaRef<IWexaString> Create(const char* text, size_t count, const IWexaEncoding* encoding);

    // See IWexaStringAppender::AppendFormat.
    static IWexaString* Format(const char* format, ...);
    static IWexaString* FormatV(const char* format, va_list arguments);
    static WexaRef<IWexaString> CreateWithFormat(const char* format, ...);
    static WexaRef<IWexaString> CreateWithFormatV(const char* format, va_list arguments);

    // The string takes over the units, and gives them back to the allocator in the end.
    static IWexaString* Wrap(const char16_t* units, IWexaAllocator* allocator);
    static WexaRef<IWexaString> CreateWrapper(const char16_t* units, IWexaAllocator* allocator);

    virtual int Length() const = 0;
    bool IsEmpty() const { return Length() == 0; }

    virtual char16_t Get(int index) const = 0;
    virtual void Get(char16_t* out, WexaRange range) const;
    void Get(char16_t* out) const { Get(out, WholeRange()); }
    WexaRange WholeRange() const { return {0, Length()}; }

    // The units with a zero behind them; where that takes a copy, it lives until the pool is drained.
    virtual const char16_t* CharactersPtr() const;
    // Null unless the string holds its units in one run.
    virtual const char16_t* CharactersPtrNoCopy() const = 0;

    // Encodes as much of the range as fits and can be encoded, and answers the number of units. With a null `out` it
    // only measures `used`.
    virtual size_t GetBytes(WexaRange range, const IWexaEncoding* encoding, char lossByte, char* out, size_t outSize,
                            size_t& used) const;
    // Writes what fits and a zero, and answers whether that is the whole string.
    virtual bool GetCString(char* out, size_t size, const IWexaEncoding* encoding) const;
    // The text lives until the pool is drained. Throws when a unit cannot be encoded, which never happens with UTF-8.
    virtual const char* CString(const IWexaEncoding* encoding) const;
    virtual const char* UTF8String() const;
    // As UTF-8, with any zero that the text holds; needs no pool.
    std::string ToStdString() const;

    // The number with which the first 31 characters begin. Where there is none, the ...Value forms answer 0 and the
    // Scan forms throw WexaSysError.
    int IntValue() const;
    long long LongValue() const;
    double DoubleValue() const;
    int ScanInt(int base) const;
    long long ScanLong(int base) const;
    double ScanDouble() const;

    // The first match that lies wholly inside the range, or {kNotFound, 0}.
    WexaRange Find(const IWexaString* string) const;
    WexaRange Find(const IWexaString* string, WexaRange range) const;
    bool HasPrefix(const IWexaString* string) const;
    bool HasSuffix(const IWexaString* string) const;

    IWexaString* SubString(WexaRange range) const;
    IWexaString* SubString(int start) const;
    IWexaString* SubString(int start, int end) const;
    IWexaString* Concat(const IWexaString* other) const;
    // The pieces between the separators, empty ones included. An empty separator separates nothing.
    IWexaMutableList* Separate(const IWexaString* separator) const;
    IWexaString* TrimWhitespace() const;
    IWexaString* ToLowercase() const;
    IWexaString* ToUppercase() const;
    // An immutable string that answers CharactersPtrNoCopy().
    IWexaString* ToUTF16Rep() const;
    IWexaMutableString* MutableString() const;
    WexaRef<IWexaString> Copy() const { return CopyAs<IWexaString>(); }

    bool Equals(const IWexaType* other) const override;
    // Decides the order of a map's entries, on which the peers of a connection rely.
    uint32_t Hash() const override;
    void Describe(IWexaStringAppender& out) const override;

protected:
    WexaRef<IWexaCloning> MakeCopy() const override;
};

// The one immortal string for an ASCII text, which must live as long as the process and have a zero at `length`.
// A process has room for 384 different texts, and ends when asked for more.
IWexaString* WexaStringMakeLiteral(const char* text, size_t length) noexcept;
uint32_t WexaStringLiteralCount();

template <size_t size>
IWexaString* Literal(const char (&text)[size]) noexcept {
    return WexaStringMakeLiteral(text, size - 1);
}

}  // namespace wexafoundation
