#include "wexafoundation/text/StringAppender.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "wexafoundation/core/Exception.h"
#include "wexafoundation/system/Debug.h"
#include "wexafoundation/text/Encoding.h"

namespace wexafoundation {
namespace {

constexpr char kNullText[] = "(null)";

// A va_list is an array on some processors; inside a record it can be passed by reference on all.
struct Arguments {
    va_list list;
};

// One conversion of a format, from its "%" to its conversion character.
class FormatSpec {
public:
    explicit FormatSpec(const char* start) : m_cursor(start + 1) {
        m_leftJustify = Skip(" #+-").find('-') != std::string_view::npos;
        m_width = ReadNumber("'*' not supported as field width");
        if (*m_cursor == '.') {
            ++m_cursor;
            m_precision = ReadNumber("'*' not supported as field precision");
        }
        const auto modifiers = Skip("lh");
        m_is64Bit = modifiers == "l" || modifiers == "ll";
        m_conversion = *m_cursor++;
        if (m_cursor - start > kMaxLength)
            BailInvalid();
        std::copy(start, m_cursor, m_text);
    }

    const char* End() const { return m_cursor; }

    void Write(IWexaStringAppender& out, Arguments& arguments) const {
        switch (m_conversion) {
        case '@':
            if (const auto* object = Next<IWexaType>(out, arguments))
                object->Describe(out);
            break;
        case '&':
            if (const auto* object = Next<IWexaType>(out, arguments))
                WexaDebug::TypeName(typeid(*object), out);
            break;
        case 's':
            if (const auto* text = Next<char>(out, arguments))
                WritePadded(out, text, [&](size_t length) { out.AppendAscii(text, length); });
            break;
        case 'S':
            if (const auto* text = Next<char16_t>(out, arguments))
                WritePadded(out, text, [&](size_t length) { out.Append(text, length); });
            break;
        case 'p':
            if (const auto* pointer = Next<void>(out, arguments))
                Print(out, pointer);
            break;
        case 'c':
            WriteUnit(out, static_cast<unsigned char>(va_arg(arguments.list, int)));
            break;
        case 'C':
            WriteUnit(out, static_cast<char16_t>(va_arg(arguments.list, int)));
            break;
        default:
            WriteNumber(out, arguments);
        }
    }

private:
    static constexpr int kMaxLength = 15;
    static constexpr size_t kMaxPrinted = 255;

    [[noreturn]] static void BailInvalid() { WexaIllegalArgument::Throw("Invalid format spec"); }

    std::string_view Skip(const char* characters) {
        const std::string_view run(m_cursor, std::strspn(m_cursor, characters));
        m_cursor += run.size();
        return run;
    }

    size_t ReadNumber(const char* starRefusal) {
        if (*m_cursor == '*')
            WexaIllegalArgument::Throw("%s", starRefusal);
        const auto digits = Skip("0123456789");
        size_t number = 0;
        std::from_chars(digits.data(), m_cursor, number);
        return number;
    }

    // Takes a pointer argument; a null one it writes itself.
    template <class T>
    static const T* Next(IWexaStringAppender& out, Arguments& arguments) {
        const T* pointer = va_arg(arguments.list, const T*);
        if (!pointer)
            out.AppendAscii(kNullText);
        return pointer;
    }

    static void WriteUnit(IWexaStringAppender& out, char16_t unit) { out.Append(&unit, 1); }

    // With a precision the text needs no zero, so nothing beyond it is read.
    template <class Char, class WriteText>
    void WritePadded(IWexaStringAppender& out, const Char* text, WriteText writeText) const {
        size_t length = 0;
        while (length != m_precision && text[length] != 0)
            ++length;
        if (m_leftJustify)
            writeText(length);
        for (size_t column = length; column < m_width; ++column)
            out.AppendAscii(" ");
        if (!m_leftJustify)
            writeText(length);
    }

    bool IsOneOf(std::string_view conversions) const { return conversions.find(m_conversion) != conversions.npos; }

    void WriteNumber(IWexaStringAppender& out, Arguments& arguments) const {
        if (IsOneOf("efgEG"))
            Print(out, va_arg(arguments.list, double));
        else if (!IsOneOf("diouxX"))
            BailInvalid();
        else if (m_is64Bit)
            Print(out, va_arg(arguments.list, long long));
        else
            Print(out, va_arg(arguments.list, int));
    }

    template <class Value>
    void Print(IWexaStringAppender& out, Value value) const {
        char printed[kMaxPrinted + 1];
        if (WexaStrSNPrintf_np(printed, sizeof printed, m_text, value) > 0)
            out.AppendAscii(printed);
    }

    const char* m_cursor;
    char m_text[kMaxLength + 1] = {};
    bool m_leftJustify = false;
    size_t m_width = 0;
    std::optional<size_t> m_precision;
    bool m_is64Bit = false;
    char m_conversion = 0;
};

}  // namespace

void IWexaStringAppender::AppendAscii(const char* text, size_t count) {
    Append(text, count, IWexaEncoding::ASCII());
}

void IWexaStringAppender::Append(const char* text, const IWexaEncoding* encoding) {
    Append(text, std::strlen(WexaAssert::NotNull(text)), encoding);
}

void IWexaStringAppender::AppendAscii(const char* text) {
    AppendAscii(text, std::strlen(WexaAssert::NotNull(text)));
}

void IWexaStringAppender::Append(const IWexaString* string) {
    Append(string, WexaAssert::NotNull(string)->WholeRange());
}

void IWexaStringAppender::Append(const char16_t* units) {
    Append(units, std::char_traits<char16_t>::length(WexaAssert::NotNull(units)));
}

void IWexaStringAppender::AppendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(format, arguments);
    va_end(arguments);
}

void IWexaStringAppender::AppendFormatV(const char* format, va_list arguments) {
    WexaAssert::NotNull(format);
    Arguments remaining;
    va_copy(remaining.list, arguments);
    while (*format != 0) {
        if (const size_t run = std::strcspn(format, "%"); run > 0) {
            AppendAscii(format, run);
            format += run;
        } else if (format[1] == '%') {
            AppendAscii("%");
            format += 2;
        } else {
            const FormatSpec conversion(format);
            conversion.Write(*this, remaining);
            format = conversion.End();
        }
    }
    va_end(remaining.list);
}

}  // namespace wexafoundation
