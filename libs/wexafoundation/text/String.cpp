#include "wexafoundation/text/String.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "wexafoundation/collections/List.h"
#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/core/Exception.h"
#include "wexafoundation/system/SysError.h"
#include "wexafoundation/text/ASCIIWrapper.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/MutableString.h"
#include "wexafoundation/text/UTF16Builder.h"
#include "wexafoundation/text/UTF16String.h"

namespace wexafoundation {
namespace {

namespace UTF16Factory = impl::UTF16Factory;
using Builder = impl::UTF16BuilderT<>;

// A checked range of a string as one run of units: the string's own, or else a copy, on the stack while it is short.
class UnitRun {
public:
    explicit UnitRun(const IWexaString* string) : UnitRun(string, WexaAssert::NotNull(string)->WholeRange()) {}

    UnitRun(const IWexaString* string, WexaRange range) {
        WexaAssert::Bounds(range, string->Length());
        const char16_t* own = string->CharactersPtrNoCopy();
        if (!own)
            m_copy.Append(string, range);
        m_view = {own ? own + range.start : m_copy.Units(), static_cast<size_t>(range.length)};
    }

    std::u16string_view operator*() const { return m_view; }
    const std::u16string_view* operator->() const { return &m_view; }

private:
    impl::UTF16BuilderT<64> m_copy;
    std::u16string_view m_view;
};

size_t lengthOf(const char16_t* units) {
    return std::char_traits<char16_t>::length(WexaAssert::NotNull(units));
}

IWexaString* changedCopy(const IWexaString* string, void (impl::UTF16Builder::*change)()) {
    Builder text;
    text.Append(string);
    (text.*change)();
    return text.ToString();
}

// Runs one of the C library's number readers. Given the reader's name, it throws when that reads nothing.
template <class Number, class... Base>
Number readNumber(const IWexaString& string, const char* failingCall, Number (*read)(const char*, char**, Base...),
                  Base... base) {
    std::array<char, 32> text;
    string.GetCString(text.data(), text.size(), IWexaEncoding::ASCII());
    char* end = text.data();
    const Number number = read(text.data(), &end, base...);
    if (failingCall && end == text.data())
        PosixError::Throw(failingCall, EINVAL);
    return number;
}

constexpr int kDecimal = 10;

}  // namespace

IWexaString* IWexaString::String() {
    return Literal("");
}

IWexaString* IWexaString::String(const char16_t* units) {
    return Create(units).AutoRelease();
}

IWexaString* IWexaString::String(const char16_t* units, size_t length) {
    return Create(units, length).AutoRelease();
}

IWexaString* IWexaString::String(const IWexaString* string) {
    return Create(string).AutoRelease();
}

WexaRef<IWexaString> IWexaString::Create(const char16_t* units) {
    return Create(units, lengthOf(units));
}

WexaRef<IWexaString> IWexaString::Create(const char16_t* units, size_t length) {
    return UTF16Factory::Create(units, length);
}

WexaRef<IWexaString> IWexaString::Create(const IWexaString* string) {
    return UTF16Factory::Create(string, WexaAssert::NotNull(string)->WholeRange());
}

IWexaString* IWexaString::UTF8String(const char* text) {
    return String(text, IWexaEncoding::UTF8());
}

IWexaString* IWexaString::UTF8String(const char* text, size_t count) {
    return String(text, count, IWexaEncoding::UTF8());
}

IWexaString* IWexaString::String(const char* text, const IWexaEncoding* encoding) {
    return Create(text, encoding).AutoRelease();
}

IWexaString* IWexaString::String(const char* text, size_t count, const IWexaEncoding* encoding) {
    return Create(text, count, encoding).AutoRelease();
}

WexaRef<IWexaString> IWexaString::Create(const char* text, const IWexaEncoding* encoding) {
    return Create(text, std::strlen(WexaAssert::NotNull(text)), encoding);
}

WexaRef<IWexaString> IWexaString::Create(const char* text, size_t count, const IWexaEncoding* encoding) {
    // These three decode an ASCII byte as the unit of the same value, so a plain text keeps its bytes.
    const bool keepsASCII = encoding == IWexaEncoding::UTF8() || encoding == IWexaEncoding::ASCII() ||
                            encoding == IWexaEncoding::ISO_Latin_1();
    if (auto plain = keepsASCII ? impl::WexaASCIIString::CreateIfASCII(text, count) : nullptr)
        return plain;
    Builder decoded;
    decoded.Append(text, count, encoding);
    return decoded.CreateString();
}

IWexaString* IWexaString::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    auto* string = FormatV(format, arguments);
    va_end(arguments);
    return string;
}

IWexaString* IWexaString::FormatV(const char* format, va_list arguments) {
    return CreateWithFormatV(format, arguments).AutoRelease();
}

WexaRef<IWexaString> IWexaString::CreateWithFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    auto string = CreateWithFormatV(format, arguments);
    va_end(arguments);
    return string;
}

WexaRef<IWexaString> IWexaString::CreateWithFormatV(const char* format, va_list arguments) {
    Builder text;
    text.AppendFormatV(format, arguments);
    return text.CreateString();
}

IWexaString* IWexaString::Wrap(const char16_t* units, IWexaAllocator* allocator) {
    return CreateWrapper(units, allocator).AutoRelease();
}

WexaRef<IWexaString> IWexaString::CreateWrapper(const char16_t* units, IWexaAllocator* allocator) {
    return UTF16Factory::CreateWrapper(units, lengthOf(units), allocator);
}

void IWexaString::Get(char16_t* out, WexaRange range) const {
    WexaAssert::Bounds(range, Length());
    WexaAssert::Block(range.length, out);
    if (const char16_t* units = CharactersPtrNoCopy()) {
        std::copy_n(units + range.start, range.length, out);
        return;
    }
    for (int i = 0; i < range.length; ++i)
        out[i] = Get(static_cast<int>(range.start + i));
}

const char16_t* IWexaString::CharactersPtr() const {
    if (const char16_t* units = CharactersPtrNoCopy())
        return units;
    const size_t length = Length();
    auto* copy = static_cast<char16_t*>(
        IWexaAutoReleasePool::TempMemory((length + 1) * sizeof(char16_t), IWexaAllocator::Malloc()));
    Get(copy);
    copy[length] = 0;
    return copy;
}

size_t IWexaString::GetBytes(WexaRange range, const IWexaEncoding* encoding, char lossByte, char* out, size_t outSize,
                             size_t& used) const {
    const UnitRun units(this, range);
    WexaAssert::Block(static_cast<long>(outSize), out);
    WexaAssert::NotNull(encoding);
    if (!out) {
        used = encoding->EncodePreflight(units->data(), units->size(), lossByte);
        return units->size();
    }
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    return encoding->Encode(units->data(), units->size(), lossByte, bytes, outSize, used);
}

bool IWexaString::GetCString(char* out, size_t size, const IWexaEncoding* encoding) const {
    WexaAssert::Block(static_cast<long>(size), out);
    if (size == 0)
        return false;
    size_t used = 0;
    const size_t converted = GetBytes(WholeRange(), encoding, IWexaEncoding::kNoLoss, out, size - 1, used);
    out[used] = 0;
    return std::cmp_equal(converted, Length());
}

const char* IWexaString::CString(const IWexaEncoding* encoding) const {
    const size_t size = WexaAssert::NotNull(encoding)->MaxBytesForChars(Length()) + 1;
    auto* text = static_cast<char*>(IWexaAutoReleasePool::TempMemory(size, IWexaAllocator::Malloc()));
    if (!GetCString(text, size, encoding))
        IWexaException::Throw("IWexaString::CString failed");
    return text;
}

const char* IWexaString::UTF8String() const {
    return CString(IWexaEncoding::UTF8());
}

std::string IWexaString::ToStdString() const {
    size_t size = 0;
    GetBytes(WholeRange(), IWexaEncoding::UTF8(), IWexaEncoding::kNoLoss, nullptr, 0, size);
    std::string text(size, '\0');
    GetBytes(WholeRange(), IWexaEncoding::UTF8(), IWexaEncoding::kNoLoss, text.data(), text.size(), size);
    return text;
}

int IWexaString::IntValue() const {
    return static_cast<int>(readNumber(*this, nullptr, std::strtol, kDecimal));
}

long long IWexaString::LongValue() const {
    return readNumber(*this, nullptr, std::strtoll, kDecimal);
}

double IWexaString::DoubleValue() const {
    return readNumber(*this, nullptr, std::strtod);
}

int IWexaString::ScanInt(int base) const {
    return static_cast<int>(readNumber(*this, "strtol", std::strtol, base));
}

long long IWexaString::ScanLong(int base) const {
    return readNumber(*this, "strtoll", std::strtoll, base);
}

double IWexaString::ScanDouble() const {
    return readNumber(*this, "strtod", std::strtod);
}

WexaRange IWexaString::Find(const IWexaString* string) const {
    return Find(string, WholeRange());
}

WexaRange IWexaString::Find(const IWexaString* string, WexaRange range) const {
    const UnitRun searched(this, range);
    const size_t offset = searched->find(*UnitRun(string));
    if (searched->empty() || offset == std::u16string_view::npos)
        return {kNotFound, 0};
    return {range.start + static_cast<int64_t>(offset), string->Length()};
}

bool IWexaString::HasPrefix(const IWexaString* string) const {
    return UnitRun(this)->starts_with(*UnitRun(string));
}

bool IWexaString::HasSuffix(const IWexaString* string) const {
    return UnitRun(this)->ends_with(*UnitRun(string));
}

IWexaString* IWexaString::SubString(WexaRange range) const {
    return UTF16Factory::Create(this, range).AutoRelease();
}

IWexaString* IWexaString::SubString(int start) const {
    return SubString(start, Length());
}

IWexaString* IWexaString::SubString(int start, int end) const {
    return SubString(WexaRange{start, int64_t{end} - start});
}

IWexaString* IWexaString::Concat(const IWexaString* other) const {
    return UTF16Factory::Create(this, other).AutoRelease();
}

IWexaMutableList* IWexaString::Separate(const IWexaString* separator) const {
    const UnitRun mark(separator);
    const UnitRun units(this);
    auto* pieces = IWexaMutableList::List(0);
    for (auto rest = *units;;) {
        const size_t end = mark->empty() ? rest.npos : rest.find(*mark);
        pieces->Add(Create(rest.data(), std::min(end, rest.size())).get());
        if (end == rest.npos)
            return pieces;
        rest.remove_prefix(end + mark->size());
    }
}

IWexaString* IWexaString::TrimWhitespace() const {
    if (IsEmpty() || (!impl::IsWhitespace(Get(0)) && !impl::IsWhitespace(Get(Length() - 1))))
        return Copy().AutoRelease();
    return changedCopy(this, &Builder::TrimWhitespace);
}

IWexaString* IWexaString::ToLowercase() const {
    return changedCopy(this, &Builder::ToLowercase);
}

IWexaString* IWexaString::ToUppercase() const {
    return changedCopy(this, &Builder::ToUppercase);
}

IWexaString* IWexaString::ToUTF16Rep() const {
    auto copy = Copy();
    return copy->CharactersPtrNoCopy() ? std::move(copy).AutoRelease() : String(this);
}

IWexaMutableString* IWexaString::MutableString() const {
    return IWexaMutableString::String(Length())->Append(this);
}

WexaRef<IWexaCloning> IWexaString::MakeCopy() const {
    return Create(this);
}

bool IWexaString::Equals(const IWexaType* other) const {
    if (other == this)
        return true;
    const auto* string = dynamic_cast<const IWexaString*>(other);
    return string && string->Length() == Length() && *UnitRun(this) == *UnitRun(string);
}

uint32_t IWexaString::Hash() const {
    // Of a longer text only this many units count at each end.
    constexpr int kUnitsAtEachEnd = 8;
    constexpr uint32_t kMultiplier = 257;

    const int length = Length();
    auto hash = static_cast<uint32_t>(length);
    const auto mixIn = [&](int start, int end) {
        for (int i = start; i < end; ++i)
            hash = hash * kMultiplier + Get(i);
    };
    const int headEnd = std::min(length, kUnitsAtEachEnd);
    mixIn(0, headEnd);
    mixIn(std::max(headEnd, length - kUnitsAtEachEnd), length);
    return hash + (hash << (length % std::numeric_limits<uint32_t>::digits));
}

void IWexaString::Describe(IWexaStringAppender& out) const {
    out.Append(this);
}

}  // namespace wexafoundation
