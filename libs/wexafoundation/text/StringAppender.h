#pragma once

#include <cstdarg>
#include <cstddef>

#include "wexafoundation/core/Range.h"

namespace wexafoundation {

class IWexaEncoding;
class IWexaString;

// What formatting and Describe write their text to. A text given without a length ends at its first zero.
class IWexaStringAppender {
public:
    virtual ~IWexaStringAppender() = default;

    // Throws WexaIllegalArgument unless the encoding decodes all the bytes.
    virtual void Append(const char* bytes, size_t count, const IWexaEncoding* encoding) = 0;
    virtual void AppendAscii(const char* text, size_t count);
    virtual void Append(const IWexaString* string, WexaRange range) = 0;
    virtual void Append(const char16_t* units, size_t count) = 0;

    void Append(const char* text, const IWexaEncoding* encoding);
    void AppendAscii(const char* text);
    void Append(const IWexaString* string);
    void Append(const char16_t* units);

    // Formats like printf, without "*" and "%n", and with these conversions besides:
    //   %@  the description of an IWexaType*      %S  a char16_t text
    //   %&  the class name of an IWexaType*       %C  one UTF-16 unit
    // A null pointer of any kind gives "(null)", and a faulty conversion throws WexaIllegalArgument.
    void AppendFormat(const char* format, ...);
    void AppendFormatV(const char* format, va_list arguments);
};

}  // namespace wexafoundation
