#include "wexafoundation/text/UTF16Builder.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "wexafoundation/core/Exception.h"
#include "wexafoundation/system/Debug.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/UTF16String.h"

namespace wexafoundation::impl {
namespace {

constexpr size_t kHeaderUnits = sizeof(UTF16String) / sizeof(char16_t);
// What a heap block holds besides the text: the header in front and a zero behind.
constexpr size_t kOverheadUnits = kHeaderUnits + 1;
constexpr size_t kGrowthUnits = 256;

}  // namespace

bool IsWhitespace(char16_t unit) {
    return std::iswspace(unit) != 0;
}

UTF16Builder::UTF16Builder(int capacity) : UTF16Builder(&m_noUnits, 0) {
    Reserve(capacity);
}

UTF16Builder::UTF16Builder(char16_t* inlineUnits, int inlineCapacity)
    : m_inlineUnits(inlineUnits), m_inlineCapacity(inlineCapacity) {}

void UTF16Builder::Reserve(int capacity) {
    if (capacity <= m_capacity)
        return;
    const size_t blockUnits = (capacity + kOverheadUnits + kGrowthUnits - 1) / kGrowthUnits * kGrowthUnits;
    const int grownCapacity = CheckedLength(blockUnits - kOverheadUnits);
    const bool wasInline = !m_block;
    WexaMalloc::Resize(m_block, blockUnits * sizeof(char16_t));
    m_units = reinterpret_cast<char16_t*>(m_block.get()) + kHeaderUnits;
    m_capacity = grownCapacity;
    if (wasInline)
        std::copy_n(m_inlineUnits, m_length, m_units);
}

char16_t* UTF16Builder::EnsureCapacity(size_t extra, int at) {
    WexaAssert::Bounds(at, static_cast<size_t>(m_length) + 1);
    const int length = CheckedLength(static_cast<size_t>(m_length) + CheckedLength(extra));
    Reserve(length);
    std::copy_backward(m_units + at, m_units + m_length, m_units + length);
    EndAt(length);
    return m_units + at;
}

void UTF16Builder::SetLength(int length) {
    WexaAssert::Size(length);
    if (const int extra = length - m_length; extra > 0)
        std::fill_n(EnsureCapacity(extra, m_length), extra, 0);
    else
        EndAt(length);
}

void UTF16Builder::Append(const char* bytes, size_t count, const IWexaEncoding* encoding) {
    WexaAssert::Block(static_cast<long>(count), bytes);
    const auto* source = reinterpret_cast<const unsigned char*>(bytes);
    const size_t needed = WexaAssert::NotNull(encoding)->DecodePreflight(source, count);
    const int start = m_length;
    size_t produced = 0;
    const size_t consumed = encoding->Decode(source, count, EnsureCapacity(needed, start), needed, produced);
    EndAt(start + static_cast<int>(produced));
    if (consumed != count)
        WexaIllegalArgument::Throw("decode failed");
}

void UTF16Builder::AppendAscii(const char* text, size_t count) {
    WexaAssert::Block(static_cast<long>(count), text);
    std::copy_n(reinterpret_cast<const unsigned char*>(text), count, EnsureCapacity(count, m_length));
}

void UTF16Builder::Append(const IWexaString* string, WexaRange range) {
    Insert(m_length, string, range);
}

void UTF16Builder::Append(const char16_t* units, size_t count) {
    Insert(m_length, units, count);
}

void UTF16Builder::AppendChar(char16_t unit) {
    *EnsureCapacity(1, m_length) = unit;
}

void UTF16Builder::Insert(int index, const IWexaString* string, WexaRange range) {
    WexaAssert::Bounds(range, WexaAssert::NotNull(string)->Length());
    if (const char16_t* units = string->CharactersPtrNoCopy())
        Insert(index, units + range.start, range.length);
    else
        string->Get(EnsureCapacity(range.length, index), range);
}

void UTF16Builder::Insert(int index, const char16_t* units, size_t count) {
    WexaAssert::Block(static_cast<long>(count), units);
    // Opening the gap would move or free the builder's own units.
    std::u16string saved;
    if (Holds(units))
        units = saved.assign(units, count).data();
    std::copy_n(units, count, EnsureCapacity(count, index));
}

void UTF16Builder::Delete(WexaRange range) {
    WexaAssert::Bounds(range, m_length);
    std::shift_left(m_units + range.start, m_units + m_length, range.length);
    EndAt(m_length - static_cast<int>(range.length));
}

void UTF16Builder::Replace(WexaRange range, const IWexaString* string) {
    WexaAssert::Bounds(range, m_length);
    Insert(static_cast<int>(range.End()), string, WexaAssert::NotNull(string)->WholeRange());
    Delete(range);
}

void UTF16Builder::TrimWhitespace() {
    while (m_length > 0 && IsWhitespace(m_units[m_length - 1]))
        EndAt(m_length - 1);
    Delete({0, std::find_if_not(m_units, m_units + m_length, IsWhitespace) - m_units});
}

void UTF16Builder::ToLowercase() {
    WexaStrToLower_np(m_units, m_length);
}

void UTF16Builder::ToUppercase() {
    WexaStrToUpper_np(m_units, m_length);
}

WexaRef<IWexaString> UTF16Builder::CreateString(int length) {
    WexaAssert::Bounds(WexaRange{0, length}, m_length);
    WexaRef<IWexaString> string;
    if (m_block) {
        WexaMalloc::Resize(m_block, (length + kOverheadUnits) * sizeof(char16_t));
        string = UTF16Factory::PutHeader(std::move(m_block), length);
    } else {
        string = UTF16Factory::Create(m_units, length);
    }
    m_units = m_inlineUnits;
    m_capacity = m_inlineCapacity;
    EndAt(0);
    return string;
}

void UTF16Builder::EndAt(int length) {
    m_length = length;
    m_units[length] = 0;
}

bool UTF16Builder::Holds(const char16_t* units) const {
    return std::less_equal()(m_units, units) && std::less()(units, m_units + m_length);
}

}  // namespace wexafoundation::impl
