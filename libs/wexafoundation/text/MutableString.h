#pragma once

#include "wexafoundation/text/String.h"

namespace wexafoundation {

// A string that changes, for one thread at a time. A change answers the string itself, may take its text from the
// string itself, and ends the life of what CharactersPtr() answered.
class IWexaMutableString : public IWexaString {
public:
    static IWexaMutableString* String(int capacity);
    static WexaRef<IWexaMutableString> Create(int capacity);

    virtual IWexaMutableString* Append(const char* bytes, size_t count, const IWexaEncoding* encoding) = 0;
    IWexaMutableString* Append(const char* text, const IWexaEncoding* encoding);
    IWexaMutableString* Append(const IWexaString* string);
    IWexaMutableString* Append(const IWexaString* string, WexaRange range);
    IWexaMutableString* Append(const char16_t* units);
    IWexaMutableString* Append(const char16_t* units, size_t count);
    IWexaMutableString* AppendChar(char16_t unit);
    IWexaMutableString* AppendInt(int value);
    IWexaMutableString* AppendLong(long long value);
    IWexaMutableString* AppendDouble(double value);
    IWexaMutableString* AppendFormat(const char* format, ...);
    virtual IWexaMutableString* AppendFormatV(const char* format, va_list arguments) = 0;

    IWexaMutableString* Insert(int index, const IWexaString* string);
    virtual IWexaMutableString* Insert(int index, const IWexaString* string, WexaRange range) = 0;
    IWexaMutableString* Insert(int index, const char16_t* units);
    virtual IWexaMutableString* Insert(int index, const char16_t* units, size_t count) = 0;

    virtual IWexaMutableString* Delete(WexaRange range) = 0;
    virtual IWexaMutableString* Clear() = 0;
    virtual IWexaMutableString* TrimWhitespace() = 0;
    // Deletes every repetition of the string at the end, then at the start.
    IWexaMutableString* Trim(const IWexaString* string);

    virtual IWexaMutableString* Replace(WexaRange range, const IWexaString* string) = 0;
    IWexaMutableString* ReplaceAll(const IWexaString* string);
    // Answers the number of replacements. Replaced text is not searched again, and an empty text is found nowhere.
    int FindAndReplace(const IWexaString* find, const IWexaString* replacement);

    // Hand the text over and leave this string empty.
    virtual WexaRef<IWexaString> CreateImmutable() = 0;
    IWexaString* ToImmutable();
};

}  // namespace wexafoundation
