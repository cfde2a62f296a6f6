#include "brindle/JsonEncode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace brindle::serialize {
namespace {

constexpr double kInt64Bound = 0x1p63;

template <typename Writer>
void writeString(Writer& writer, const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

template <typename Writer>
void write(Writer& writer, const JsonValue& value) {
    switch (value.GetType()) {
    case JsonValue::Type::Map:
        writer.StartObject();
        for (const auto& [key, member] : value.GetMap()) {
            writeString(writer, key);
            write(writer, member);
        }
        writer.EndObject();
        break;
    case JsonValue::Type::List:
        writer.StartArray();
        for (const auto& element : value.GetList())
            write(writer, element);
        writer.EndArray();
        break;
    case JsonValue::Type::String:
        writeString(writer, value.GetString());
        break;
    case JsonValue::Type::Number: {
        // RapidJSON's own form would be "14.0".
        const auto text = JsonEncode(value.GetNumber());
        writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
        break;
    }
    case JsonValue::Type::Boolean:
        writer.Bool(value.GetBool());
        break;
    case JsonValue::Type::Null:
        writer.Null();
        break;
    }
}

template <typename Writer>
std::string encodeWith(const JsonValue& value) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    write(writer, value);
    return {buffer.GetString(), buffer.GetSize()};
}

using CompactWriter = rapidjson::Writer<rapidjson::StringBuffer>;
using PrettyWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

}  // namespace

void JsonEncode(const JsonValue& value, std::string& out, bool pretty) {
    out = pretty ? encodeWith<PrettyWriter>(value) : encodeWith<CompactWriter>(value);
}

std::string JsonEncode(const std::string& text) {
    return encodeWith<CompactWriter>(text);
}

std::string JsonEncode(const char* text) {
    return encodeWith<CompactWriter>(text);
}

std::string JsonEncode(double number) {
    if (!std::isfinite(number))
        return JsonEncodeNull();
    if (const double whole = std::round(number); number == whole && whole >= -kInt64Bound && whole < kInt64Bound)
        return std::to_string(static_cast<long long>(whole));

    // As "%g" writes it, whatever the host process's locale is, with the fewest digits that read back as this number.
    std::array<char, 32> text{};
    std::to_chars_result written{};
    for (int precision = 1; precision <= std::numeric_limits<double>::max_digits10; ++precision) {
        written = std::to_chars(text.data(), text.data() + text.size(), number, std::chars_format::general, precision);
        if (double back = 0; std::from_chars(text.data(), written.ptr, back).ec == std::errc() && back == number)
            break;
    }
    return {text.data(), written.ptr};
}

std::string JsonEncode(bool flag) {
    return flag ? "true" : "false";
}

std::string JsonEncodeNull() {
    return "null";
}

}  // namespace brindle::serialize
