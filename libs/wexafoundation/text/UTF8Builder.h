#pragma once

#include "wexafoundation/text/String.h"

namespace wexafoundation::impl {

// Assembles a UTF-8 text. Bytes that are said to be ASCII or UTF-8 are copied unchecked.
class UTF8Builder : public IWexaStringAppender {
public:
    UTF8Builder(const UTF8Builder&) = delete;
    UTF8Builder& operator=(const UTF8Builder&) = delete;

    size_t Length() const { return m_length; }
    // The bytes with a zero behind them, until the next change.
    const char* Bytes() const { return m_bytes; }

    // Lengthens the text by `extra` bytes, which the caller fills, and answers their address.
    char* EnsureCapacity(size_t extra);

    using IWexaStringAppender::Append;
    using IWexaStringAppender::AppendAscii;
    void Append(const char* bytes, size_t count, const IWexaEncoding* encoding) override;
    void AppendAscii(const char* text, size_t count) override;
    void Append(const IWexaString* string, WexaRange range) override;
    void Append(const char16_t* units, size_t count) override;

protected:
    // The buffer has one more byte than the capacity, and begins with a zero.
    UTF8Builder(char* inlineBytes, size_t inlineCapacity) : m_bytes(inlineBytes), m_capacity(inlineCapacity) {}

private:
    WexaMalloc::Block m_block;
    char* m_bytes;
    size_t m_capacity;
    size_t m_length = 0;
};

// A builder whose first bytes need no heap memory.
template <size_t inlineCapacity = 1023>
class UTF8BuilderT : public UTF8Builder {
public:
    UTF8BuilderT() : UTF8Builder(m_buffer, inlineCapacity) { m_buffer[0] = 0; }

private:
    char m_buffer[inlineCapacity + 1];
};

}  // namespace wexafoundation::impl
