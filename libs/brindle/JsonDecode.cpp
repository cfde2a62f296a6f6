#include "brindle/JsonDecode.h"

#include <algorithm>
#include <charconv>
#include <istream>
#include <limits>
#include <string_view>

#include <rapidjson/reader.h>

namespace brindle::serialize {
namespace {

constexpr const char* kNumberTooBig = "Number too big to store in double";
constexpr const char* kUnescapedCharacter = "Incorrect unescaped character in string";

class ExceededDepthLimit : public Exception {
public:
    ExceededDepthLimit() : Exception("The number of nested objects has exceeded the limit.") {}
};

class ExceededListLimit : public Exception {
public:
    ExceededListLimit() : Exception("The number of objects in the array has exceeded the limit.") {}
};

// A stream as RapidJSON reads it, where the end is a NUL byte. Tell() counts from where the reading began.
class IStreamWrapper {
public:
    using Ch = char;

    explicit IStreamWrapper(std::istream& in) : m_in(in) { lookAhead(); }

    char Peek() const { return m_next; }
    char Take() {
        m_lastTaken = m_next;
        m_in.get();
        ++m_takenCount;
        lookAhead();
        return m_lastTaken;
    }
    std::size_t Tell() const { return m_takenCount; }
    char lastTaken() const { return m_lastTaken; }

    // The reader names these, but calls them only when it parses in place.
    char* PutBegin() { detail::ThrowRequireException(); }
    void Put(char) { detail::ThrowRequireException(); }
    std::size_t PutEnd(char*) { detail::ThrowRequireException(); }

private:
    void lookAhead() {
        const auto next = m_in.peek();
        m_next = next == std::istream::traits_type::eof() ? '\0' : static_cast<char>(next);
    }

    std::istream& m_in;
    std::size_t m_takenCount = 0;
    char m_next = '\0';
    char m_lastTaken = '\0';
};

// The power of ten of the first significant digit of a well-formed number that is not zero.
long long leadingPowerOf(std::string_view text) {
    const auto mantissa = text.substr(0, text.find_first_of("eE"));
    long long exponent = 0;
    if (mantissa.size() < text.size()) {
        auto digits = text.substr(mantissa.size() + 1);
        const bool isNegative = digits.starts_with('-');
        if (isNegative || digits.starts_with('+'))
            digits.remove_prefix(1);
        // An exponent beyond this type is beyond every double as well.
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc())
            exponent = std::numeric_limits<int>::max();
        exponent = isNegative ? -exponent : exponent;
    }
    const auto point = std::min(mantissa.find('.'), mantissa.size());
    const auto first = mantissa.find_first_of("123456789");
    const auto position = static_cast<long long>(point) - static_cast<long long>(first);
    return exponent + (first < point ? position - 1 : position);
}

// The double nearest to a well-formed number. One too small for any double reads as zero.
double numberFrom(std::string_view text) {
    double number = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc())
        return number;
    if (leadingPowerOf(text) > 0)
        throw Exception(kNumberTooBig);
    return text.starts_with('-') ? -0.0 : 0.0;
}

// Builds the tree from the reader's events.
class JsonReaderHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonReaderHandler> {
public:
    JsonReaderHandler(JsonValue& root, unsigned int maxDepth, unsigned int maxList)
        : m_root(root), m_maxDepth(maxDepth), m_maxList(maxList) {}

    bool Null() { return add(JsonValue()); }
    bool Bool(bool flag) { return add(flag); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return add(numberFrom({text, length})); }
    bool String(const char* text, rapidjson::SizeType length, bool) { return add(std::string(text, length)); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        m_pendingName.assign(text, length);
        return true;
    }
    bool StartObject() { return open(JsonValue::Type::Map); }
    bool StartArray() { return open(JsonValue::Type::List); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    JsonValue& nextPlace() {
        if (m_open.empty())
            return m_root;
        auto& container = *m_open.back();
        if (container.GetType() == JsonValue::Type::Map)
            return container[m_pendingName];
        auto& list = container.GetList();
        if (m_maxList != kNoLimit && list.size() > m_maxList)
            throw ExceededListLimit();
        return list.emplace_back();
    }

    bool add(JsonValue value) {
        nextPlace() = std::move(value);
        return true;
    }

    bool open(JsonValue::Type type) {
        auto& container = nextPlace() = JsonValue(type);
        if (m_maxDepth != kNoLimit && m_open.size() > m_maxDepth)
            throw ExceededDepthLimit();
        m_open.push_back(&container);
        return true;
    }

    bool close() {
        m_open.pop_back();
        return true;
    }

    JsonValue& m_root;
    // Only the innermost container grows, so the others stay where they are.
    std::vector<JsonValue*> m_open;
    std::string m_pendingName;
    unsigned int m_maxDepth;
    unsigned int m_maxList;
};

// RapidJSON has one code for some pairs of faults. How far it got into the faulty token tells them apart.
const char* messageOf(const rapidjson::ParseResult& failure, const IStreamWrapper& stream) {
    constexpr std::size_t kSurrogatePairLength = sizeof(R"(\ud83d\ude00)") - 1;
    const auto takenOfEscape = stream.Tell() - failure.Offset();
    const bool insideLiteral = stream.lastTaken() >= 'a' && stream.lastTaken() <= 'z';

    switch (failure.Code()) {
    case rapidjson::kParseErrorDocumentRootNotSingular:
        return "Nothing should follow the root object or array.";
    case rapidjson::kParseErrorObjectMissName:
        return "Name of an object member must be a string";
    case rapidjson::kParseErrorObjectMissColon:
        return "There must be a colon after the name of object member";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
        return "Must be a comma or '}' after an object member";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
        return "Must be a comma or ']' after an array element.";
    case rapidjson::kParseErrorNumberMissFraction:
        return "At least one digit in fraction part";
    case rapidjson::kParseErrorNumberMissExponent:
        return "At least one digit in exponent";
    case rapidjson::kParseErrorNumberTooBig:
        return kNumberTooBig;
    case rapidjson::kParseErrorStringMissQuotationMark:
        return "lacks ending quotation before the end of string";
    case rapidjson::kParseErrorStringInvalidEncoding:
        return kUnescapedCharacter;
    case rapidjson::kParseErrorStringEscapeInvalid:
        return takenOfEscape == 0 ? kUnescapedCharacter : "Unknown escape character";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
        return R"(Incorrect hex digit after \u escape)";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
        return takenOfEscape == kSurrogatePairLength ? R"(The second \u in surrogate pair is invalid)"
                                                     : R"(Missing the second \u in surrogate pair)";
    default:
        return insideLiteral ? "Invalid value" : "Expect a value here.";
    }
}

void readRoot(IStreamWrapper& stream, JsonReaderHandler& handler) {
    rapidjson::SkipWhitespace(stream);
    if (stream.Peek() == '\0')
        throw Exception("Text only contains white space(s)");
    if (stream.Peek() != '{' && stream.Peek() != '[')
        throw Exception("Expect either an object or array at root");

    const auto result = rapidjson::Reader().Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, handler);
    if (result.IsError())
        throw Exception(messageOf(result, stream));
}

}  // namespace

bool JsonDecode(JsonValue& out, std::istream& in, JsonParseError& error, unsigned int maxDepth, unsigned int maxList) {
    out.SetNull();
    const auto start = std::max<std::streamoff>(in.tellg(), 0);
    IStreamWrapper stream(in);
    JsonReaderHandler handler(out, maxDepth, maxList);
    try {
        readRoot(stream, handler);
        return true;
    } catch (const Exception& exception) {
        error = {start + static_cast<std::streamoff>(stream.Tell()), exception.what()};
        return false;
    }
}

}  // namespace brindle::serialize
