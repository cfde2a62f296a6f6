#include "wexafoundation/text/MutableString.h"

#include <cstring>

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation {
namespace impl {

class MutableString final : public IWexaMutableString {
public:
    explicit MutableString(int capacity) { m_text.Reserve(capacity); }

    int Length() const override { return m_text.Length(); }
    const char16_t* CharactersPtrNoCopy() const override { return m_text.Units(); }

    char16_t Get(int index) const override {
        WexaAssert::Bounds(index, m_text.Length());
        return m_text.Units()[index];
    }

    IWexaMutableString* Append(const char* bytes, size_t count, const IWexaEncoding* encoding) override {
        m_text.Append(bytes, count, encoding);
        return this;
    }

    IWexaMutableString* AppendFormatV(const char* format, va_list arguments) override {
        m_text.AppendFormatV(format, arguments);
        return this;
    }

    IWexaMutableString* Insert(int index, const IWexaString* string, WexaRange range) override {
        m_text.Insert(index, string, range);
        return this;
    }

    IWexaMutableString* Insert(int index, const char16_t* units, size_t count) override {
        m_text.Insert(index, units, count);
        return this;
    }

    IWexaMutableString* Delete(WexaRange range) override {
        m_text.Delete(range);
        return this;
    }

    IWexaMutableString* Clear() override { return Delete(WholeRange()); }

    IWexaMutableString* TrimWhitespace() override {
        m_text.TrimWhitespace();
        return this;
    }

    IWexaMutableString* Replace(WexaRange range, const IWexaString* string) override {
        m_text.Replace(range, string);
        return this;
    }

    WexaRef<IWexaString> CreateImmutable() override { return m_text.CreateString(); }

private:
    UTF16BuilderT<> m_text;
};

}  // namespace impl

IWexaMutableString* IWexaMutableString::String(int capacity) {
    return Create(capacity).AutoRelease();
}

WexaRef<IWexaMutableString> IWexaMutableString::Create(int capacity) {
    WexaAssert::Size(capacity);
    return MakeRef<impl::MutableString>(capacity);
}

IWexaMutableString* IWexaMutableString::Append(const char* text, const IWexaEncoding* encoding) {
    return Append(text, std::strlen(WexaAssert::NotNull(text)), encoding);
}

IWexaMutableString* IWexaMutableString::Append(const IWexaString* string) {
    return Insert(Length(), string);
}

IWexaMutableString* IWexaMutableString::Append(const IWexaString* string, WexaRange range) {
    return Insert(Length(), string, range);
}

IWexaMutableString* IWexaMutableString::Append(const char16_t* units) {
    return Insert(Length(), units);
}

IWexaMutableString* IWexaMutableString::Append(const char16_t* units, size_t count) {
    return Insert(Length(), units, count);
}

IWexaMutableString* IWexaMutableString::AppendChar(char16_t unit) {
    return Append(&unit, 1);
}

IWexaMutableString* IWexaMutableString::AppendInt(int value) {
    return AppendFormat("%d", value);
}

IWexaMutableString* IWexaMutableString::AppendLong(long long value) {
    return AppendFormat("%lld", value);
}

// AppendFormat would cut the digits of a very large value.
IWexaMutableString* IWexaMutableString::AppendDouble(double value) {
    return Append(std::to_string(value).c_str(), IWexaEncoding::ASCII());
}

IWexaMutableString* IWexaMutableString::AppendFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(format, arguments);
    va_end(arguments);
    return this;
}

IWexaMutableString* IWexaMutableString::Insert(int index, const IWexaString* string) {
    return Insert(index, string, WexaAssert::NotNull(string)->WholeRange());
}

IWexaMutableString* IWexaMutableString::Insert(int index, const char16_t* units) {
    return Insert(index, units, std::char_traits<char16_t>::length(WexaAssert::NotNull(units)));
}

IWexaMutableString* IWexaMutableString::Trim(const IWexaString* string) {
    const int step = WexaAssert::NotNull(string)->Length();
    int start = 0;
    int end = Length();
    const auto standsAt = [&](int position) { return Find(string, {position, step}).start != kNotFound; };
    while (end - start >= step && standsAt(end - step))
        end -= step;
    while (end - start >= step && standsAt(start))
        start += step;
    return Delete({end, Length() - end})->Delete({0, start});
}

IWexaMutableString* IWexaMutableString::ReplaceAll(const IWexaString* string) {
    return Replace(WholeRange(), string);
}

int IWexaMutableString::FindAndReplace(const IWexaString* find, const IWexaString* replacement) {
    WexaAssert::NotNull(find);
    WexaAssert::NotNull(replacement);
    impl::UTF16BuilderT<> replaced;
    int64_t done = 0;
    int count = 0;
    for (auto match = Find(find); match.length > 0; match = Find(find, {done, Length() - done})) {
        replaced.Append(this, {done, match.start - done});
        replaced.Append(replacement);
        done = match.End();
        ++count;
    }
    Replace({0, done}, replaced.CreateString().get());
    return count;
}

IWexaString* IWexaMutableString::ToImmutable() {
    return CreateImmutable().AutoRelease();
}

}  // namespace wexafoundation
