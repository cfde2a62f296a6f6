#pragma once

#include "wexafoundation/text/String.h"

namespace wexafoundation::impl {

// Assembles a text of UTF-16 units. The heap buffer keeps room for a string's header in front of the text, so that
// the finished string takes it over without a copy. What is added may come from the builder's own text.
class UTF16Builder : public IWexaStringAppender {
public:
    // A builder without inline space.
    explicit UTF16Builder(int capacity);
    UTF16Builder(const UTF16Builder&) = delete;
    UTF16Builder& operator=(const UTF16Builder&) = delete;

    int Length() const { return m_length; }
    int Capacity() const { return m_capacity; }
    // The units with a zero behind them, until the next change.
    const char16_t* Units() const { return m_units; }

    void Reserve(int capacity);
    // Opens a gap of `extra` units, which the caller fills, and answers its address.
    char16_t* EnsureCapacity(size_t extra, int at);
    // Cuts the text, or lengthens it with zeros.
    void SetLength(int length);

    using IWexaStringAppender::Append;
    using IWexaStringAppender::AppendAscii;
    void Append(const char* bytes, size_t count, const IWexaEncoding* encoding) override;
    // A byte above 127 becomes the unit of the same value.
    void AppendAscii(const char* text, size_t count) override;
    void Append(const IWexaString* string, WexaRange range) override;
    void Append(const char16_t* units, size_t count) override;
    void AppendChar(char16_t unit);

    void Insert(int index, const IWexaString* string, WexaRange range);
    void Insert(int index, const char16_t* units, size_t count);
    void Delete(WexaRange range);
    void Replace(WexaRange range, const IWexaString* string);
    void TrimWhitespace();
    void ToLowercase();
    void ToUppercase();

    // Turn the first `length` units, or all of them, into a string and leave the builder empty.
    WexaRef<IWexaString> CreateString(int length);
    WexaRef<IWexaString> CreateString() { return CreateString(m_length); }
    IWexaString* ToString(int length) { return CreateString(length).AutoRelease(); }
    IWexaString* ToString() { return ToString(m_length); }

protected:
    // The buffer has one more unit than the capacity, and begins with a zero.
    UTF16Builder(char16_t* inlineUnits, int inlineCapacity);

private:
    void EndAt(int length);
    bool Holds(const char16_t* units) const;

    char16_t m_noUnits = 0;
    char16_t* const m_inlineUnits;
    const int m_inlineCapacity;
    WexaMalloc::Block m_block;
    char16_t* m_units = m_inlineUnits;
    int m_capacity = m_inlineCapacity;
    int m_length = 0;
};

// A builder whose first units need no heap memory.
template <int inlineCapacity = 255>
class UTF16BuilderT : public UTF16Builder {
public:
    UTF16BuilderT() : UTF16Builder(m_buffer, inlineCapacity) { m_buffer[0] = 0; }

private:
    char16_t m_buffer[inlineCapacity + 1];
};

// By the C library's classification.
bool IsWhitespace(char16_t unit);

}  // namespace wexafoundation::impl
