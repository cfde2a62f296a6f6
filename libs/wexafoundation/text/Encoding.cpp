#include "wexafoundation/text/Encoding.h"

#include <algorithm>
#include <array>

#include "wexafoundation/text/String.h"

namespace wexafoundation {
namespace {

constexpr uint32_t kLastAscii = 0x7F;
constexpr uint32_t kLastLatin1 = 0xFF;
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// A code point from kFirstPaired on takes two units, each of which carries ten of its bits.
constexpr uint32_t kFirstPaired = 0x10000;
constexpr uint32_t kHighSurrogates = 0xD800;
constexpr uint32_t kLowSurrogates = 0xDC00;
constexpr uint32_t kSurrogatesOfAKind = 0x400;

// The forms of a UTF-8 sequence, by its number of continuation bytes.
struct SequenceForm {
    uint32_t endOfCodePoints;
    unsigned char leadMark;
    unsigned char endOfLeadBytes;
    uint32_t sumOfMarks;  // what the marks of all its bytes add to the accumulated value
};

constexpr std::array<SequenceForm, 4> kSequenceForms = {{
    {0x80, 0x00, 0xC0, 0},
    {0x800, 0xC0, 0xE0, 0x3080},
    {0x10000, 0xE0, 0xF0, 0xE2080},
    {kLastCodePoint + 1, 0xF0, 0xF8, 0x3C82080},
}};
constexpr unsigned kContinuationMark = 0x80;
constexpr unsigned kContinuationBits = 6;
constexpr unsigned kContinuationMask = (1U << kContinuationBits) - 1;

bool isSurrogate(char16_t unit, uint32_t kind) {
    return unit >= kind && unit < kind + kSurrogatesOfAKind;
}

size_t sequenceSizeFor(uint32_t codePoint) {
    size_t size = 1;
    while (codePoint >= kSequenceForms[size - 1].endOfCodePoints)
        ++size;
    return size;
}

// Zero for a byte with which no sequence begins.
size_t sequenceSizeFrom(unsigned char lead) {
    for (size_t size = 1; size <= kSequenceForms.size(); ++size) {
        if (lead < kSequenceForms[size - 1].endOfLeadBytes)
            return size;
    }
    return 0;
}

void writeSequence(uint32_t codePoint, size_t size, unsigned char* out) {
    for (size_t i = size - 1; i > 0; --i, codePoint >>= kContinuationBits)
        out[i] = static_cast<unsigned char>(kContinuationMark | (codePoint & kContinuationMask));
    out[0] = static_cast<unsigned char>(kSequenceForms[size - 1].leadMark | codePoint);
}

uint32_t readSequence(const unsigned char* bytes, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << kContinuationBits) + bytes[i];
    value -= kSequenceForms[size - 1].sumOfMarks;
    return value > kLastCodePoint ? kReplacementCharacter : value;
}

void writeUnits(uint32_t codePoint, char16_t* out) {
    if (codePoint < kFirstPaired) {
        out[0] = static_cast<char16_t>(codePoint);
        return;
    }
    out[0] = static_cast<char16_t>(kHighSurrogates + (codePoint - kFirstPaired) / kSurrogatesOfAKind);
    out[1] = static_cast<char16_t>(kLowSurrogates + (codePoint - kFirstPaired) % kSurrogatesOfAKind);
}

}  // namespace

namespace impl {

class ASCII : public IWexaEncoding {
public:
    size_t Encode(const char16_t* units, size_t count, unsigned char lossByte, unsigned char* out, size_t outSize,
                  size_t& used) const override {
        const uint32_t limit = MaxValidCodePoint();
        const size_t end = out ? std::min(count, outSize) : count;
        for (used = 0; used < end; ++used) {
            const bool lost = units[used] > limit;
            if (lost && lossByte == kNoLoss)
                break;
            if (out)
                out[used] = lost ? lossByte : static_cast<unsigned char>(units[used]);
        }
        return used;
    }

    size_t Decode(const unsigned char* bytes, size_t count, char16_t* out, size_t outSize,
                  size_t& produced) const override {
        produced = out ? std::min(count, outSize) : count;
        if (out)
            std::copy_n(bytes, produced, out);
        return produced;
    }

    size_t MaxBytesForChars(size_t count) const override { return count; }
    bool IsASCIISuperset() const override { return true; }
    bool IsUnicode() const override { return false; }
    uint32_t MaxValidCodePoint() const override { return kLastAscii; }
    IWexaString* GetName() const override { return Literal("US-ASCII"); }
};

class ISO_Latin_1 final : public ASCII {
public:
    uint32_t MaxValidCodePoint() const override { return kLastLatin1; }
    IWexaString* GetName() const override { return Literal("ISO-8859-1"); }
};

class UTF8 final : public IWexaEncoding {
public:
    size_t Encode(const char16_t* units, size_t count, unsigned char, unsigned char* out, size_t outSize,
                  size_t& used) const override {
        size_t consumed = 0;
        for (used = 0; consumed < count && used < outSize;) {
            const bool paired = consumed + 1 < count && isSurrogate(units[consumed], kHighSurrogates) &&
                                isSurrogate(units[consumed + 1], kLowSurrogates);
            uint32_t codePoint = units[consumed];
            if (paired) {
                codePoint = kFirstPaired + (codePoint - kHighSurrogates) * kSurrogatesOfAKind +
                            (units[consumed + 1] - kLowSurrogates);
            }
            const size_t size = sequenceSizeFor(codePoint);
            if (out && size > outSize - used)
                break;
            if (out)
                writeSequence(codePoint, size, out + used);
            used += size;
            consumed += paired ? 2 : 1;
        }
        return consumed;
    }

    size_t Decode(const unsigned char* bytes, size_t count, char16_t* out, size_t outSize,
                  size_t& produced) const override {
        size_t consumed = 0;
        for (produced = 0; consumed < count && produced < outSize;) {
            const size_t size = sequenceSizeFrom(bytes[consumed]);
            if (size == 0 || size > count - consumed)
                break;
            const uint32_t codePoint = readSequence(bytes + consumed, size);
            const size_t unitCount = codePoint < kFirstPaired ? 1 : 2;
            if (unitCount > outSize - produced)
                break;
            if (out)
                writeUnits(codePoint, out + produced);
            produced += unitCount;
            consumed += size;
        }
        return consumed;
    }

    size_t MaxBytesForChars(size_t count) const override { return 3 * count; }
    bool IsASCIISuperset() const override { return true; }
    bool IsUnicode() const override { return true; }
    uint32_t MaxValidCodePoint() const override { return kLastCodePoint; }
    IWexaString* GetName() const override { return Literal("UTF-8"); }
};

class UTF16 : public IWexaEncoding {
public:
    size_t Encode(const char16_t* units, size_t count, unsigned char, unsigned char* out, size_t outSize,
                  size_t& used) const override {
        const size_t unitCount = std::min(count, outSize / 2);
        const size_t low = LowByteOffset();
        for (size_t i = 0; out && i < unitCount; ++i) {
            out[2 * i + low] = static_cast<unsigned char>(units[i]);
            out[2 * i + 1 - low] = static_cast<unsigned char>(units[i] >> 8);
        }
        used = 2 * unitCount;
        return unitCount;
    }

    size_t Decode(const unsigned char* bytes, size_t count, char16_t* out, size_t outSize,
                  size_t& produced) const override {
        produced = std::min(count / 2, outSize);
        const size_t low = LowByteOffset();
        for (size_t i = 0; out && i < produced; ++i)
            out[i] = static_cast<char16_t>(bytes[2 * i + low] | bytes[2 * i + 1 - low] << 8);
        return 2 * produced;
    }

    size_t MaxBytesForChars(size_t count) const override { return 2 * count; }
    bool IsASCIISuperset() const override { return false; }
    bool IsUnicode() const override { return true; }
    uint32_t MaxValidCodePoint() const override { return kLastCodePoint; }
    IWexaString* GetName() const override { return Literal("UTF-16LE"); }

private:
    virtual size_t LowByteOffset() const { return 0; }
};

class UTF16_Flipped final : public UTF16 {
public:
    IWexaString* GetName() const override { return Literal("UTF-16BE"); }

private:
    size_t LowByteOffset() const override { return 1; }
};

}  // namespace impl

IWexaEncoding* IWexaEncoding::ASCII() {
    static Immortal<impl::ASCII> encoding;
    return encoding.get();
}

IWexaEncoding* IWexaEncoding::ISO_Latin_1() {
    static Immortal<impl::ISO_Latin_1> encoding;
    return encoding.get();
}

IWexaEncoding* IWexaEncoding::UTF8() {
    static Immortal<impl::UTF8> encoding;
    return encoding.get();
}

IWexaEncoding* IWexaEncoding::UTF16() {
    static Immortal<impl::UTF16> encoding;
    return encoding.get();
}

IWexaEncoding* IWexaEncoding::UTF16BE() {
    static Immortal<impl::UTF16_Flipped> encoding;
    return encoding.get();
}

IWexaEncoding* IWexaEncoding::UTF16LE() {
    static Immortal<impl::UTF16> encoding;
    return encoding.get();
}

size_t IWexaEncoding::EncodePreflight(const char16_t* units, size_t count, unsigned char lossByte) const {
    size_t used = 0;
    Encode(units, count, lossByte, nullptr, SIZE_MAX, used);
    return used;
}

size_t IWexaEncoding::DecodePreflight(const unsigned char* bytes, size_t count) const {
    size_t produced = 0;
    Decode(bytes, count, nullptr, SIZE_MAX, produced);
    return produced;
}

void IWexaEncoding::Describe(IWexaStringAppender& out) const {
    out.Append(GetName());
}

}  // namespace wexafoundation
