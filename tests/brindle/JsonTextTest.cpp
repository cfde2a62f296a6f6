#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "brindle/JsonDecode.h"
#include "brindle/JsonEncode.h"

namespace {

using namespace brindle::serialize;
using namespace std::string_literals;
using Map = JsonValue::Map;
using List = JsonValue::List;

constexpr const char* kTooBig = "Number too big to store in double";
constexpr const char* kTooDeep = "The number of nested objects has exceeded the limit.";

std::string encoded(const JsonValue& value, bool pretty = false) {
    std::string text = "former content";
    JsonEncode(value, text, pretty);
    return text;
}

JsonValue decoded(const std::string& text) {
    std::istringstream in(text);
    JsonValue value = "former content";
    JsonParseError error;
    EXPECT_TRUE(JsonDecode(value, in, error)) << error.message;
    return value;
}

// Empty for a text that decodes.
std::string errorOf(const std::string& text, unsigned int maxDepth = kUsualDepthLimit,
                    unsigned int maxList = kNoLimit) {
    std::istringstream in(text);
    JsonValue value;
    JsonParseError error;
    const bool succeeded = JsonDecode(value, in, error, maxDepth, maxList);
    EXPECT_EQ(succeeded, error.message.empty());
    return error.message;
}

std::string nestedLists(std::size_t count) {
    return std::string(count, '[') + std::string(count, ']');
}

TEST(JsonEncode, WritesMembersInByteOrderCompactOrIndented) {
    const JsonValue value = Map{{"b", "x"}, {"a", List{1, Map{}, List{}}}, {"B", JsonValue()}, {"", true}};
    EXPECT_EQ(encoded(value), R"({"":true,"B":null,"a":[1,{},[]],"b":"x"})");
    EXPECT_EQ(encoded(value, true), R"({
    "": true,
    "B": null,
    "a": [
        1,
        {},
        []
    ],
    "b": "x"
})");
}

TEST(JsonEncode, WritesWholeNumbersInFullAndOthersInTheirShortestExactForm) {
    const std::pair<JsonValue, const char*> cases[] = {
        {14.0, "14"},
        {-1, "-1"},
        {-0.0, "0"},
        {4000000000U, "4000000000"},
        {-3000000LL, "-3000000"},
        {1.9999999999999998, "1.9999999999999998"},
        {1e-16, "1e-16"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {3.14159265, "3.14159265"},
        {1234567.5, "1234567.5"},
        {0x1p63, "9.223372036854776e+18"},
        {1e21, "1e+21"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {NAN, "null"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(encoded(value), text);
}

TEST(JsonEncode, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonEncode("\"\\/\b\t\n\f\r\x1F\0\x7F\xFFé"s), R"("\"\\/\b\t\n\f\r\u001F\u0000)"
                                                             "\x7F\xFFé\"");
    EXPECT_EQ(JsonEncode("literal"), R"("literal")");
    EXPECT_EQ(JsonEncode(false), "false");
}

TEST(JsonDecode, ReadsBackWhatWasEncoded) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte)
        everyByte += static_cast<char>(byte);
    const JsonValue value = Map{{everyByte, everyByte}, {"", List{-2.5, false, JsonValue(), Map{{"deep", List{}}}}}};
    EXPECT_EQ(decoded(encoded(value)), value);
    EXPECT_EQ(decoded(encoded(value, true)), value);

    for (const double number : {0.1 + 0.2, 1e-15, 2.2250738585072014e-308, 4.9406564584124654e-324, -1e-300,
                                1.7976931348623157e308, std::nextafter(1.0, 2.0), 0x1p63 - 1024, 123456.789e-20}) {
        const auto back = decoded(encoded(List{number}))[0].GetNumber();
        EXPECT_EQ(back, number) << encoded(number);
    }
}

TEST(JsonDecode, ReadsFormsThatTheEncoderNeverWrites) {
    EXPECT_EQ(decoded(" \r\n\t[1, -0, 1E+2, 25e-1, 1e308, 1.5e-308, 12345678901234567890123] "),
              JsonValue(List{1.0, -0.0, 100.0, 2.5, 1e308, 1.5e-308, 12345678901234567890123.0}));
    // Every digit counts, and only what no double can hold is refused.
    EXPECT_EQ(decoded("[0.30000000000000004, 0.1e309, 1e-309, 1" + std::string(308, '0') +
                      ", 1e-99999999999999999999, -1e-400]"),
              JsonValue(List{0.1 + 0.2, 1e308, 1e-309, 1e308, 0.0, -0.0}));
    EXPECT_EQ(decoded(R"({"a": [1], "a": {"b": 2}})"), JsonValue(Map{{"a", Map{{"b", 2.0}}}}));
    EXPECT_EQ(decoded(R"(["\/\u00e9\ud83d\uDE00"])")[0].GetString(), "/é\xF0\x9F\x98\x80");
    EXPECT_EQ(decoded("[]\0ignored"s), JsonValue(List{}));
}

TEST(JsonDecode, NamesEachSyntaxError) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "Text only contains white space(s)"},
        {" \n", "Text only contains white space(s)"},
        {R"("text")", "Expect either an object or array at root"},
        {"1", "Expect either an object or array at root"},
        {"[1]x", "Nothing should follow the root object or array."},
        {R"({"a":1,})", "Name of an object member must be a string"},
        {R"({"a" 1})", "There must be a colon after the name of object member"},
        {R"({"a":1)", "Must be a comma or '}' after an object member"},
        {"[01]", "Must be a comma or ']' after an array element."},
        {"[true,]", "Expect a value here."},
        {"[-x]", "Expect a value here."},
        {"[", "Expect a value here."},
        {"[t]", "Invalid value"},
        {"[nul", "Invalid value"},
        {"[1.]", "At least one digit in fraction part"},
        {"[1e+]", "At least one digit in exponent"},
        {"[9e308]", kTooBig},
        {"[-1e99999999999999999999]", kTooBig},
        {"[1" + std::string(309, '0') + "]", kTooBig},
        {R"(["abc)", "lacks ending quotation before the end of string"},
        {"[\"a\0\"]"s, "lacks ending quotation before the end of string"},
        {"[\"\\\\\n\"]", "Incorrect unescaped character in string"},
        {"[\"\\\n\"]", "Unknown escape character"},
        {R"(["\x"])", "Unknown escape character"},
        {R"(["\u12"])", R"(Incorrect hex digit after \u escape)"},
        {R"(["\ud83dx"])", R"(Missing the second \u in surrogate pair)"},
        {R"(["\ud83d\n"])", R"(Missing the second \u in surrogate pair)"},
        {R"(["\ud83d\u0041"])", R"(The second \u in surrogate pair is invalid)"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(errorOf(text), message) << text;
}

TEST(JsonDecode, ReportsThePositionFromTheStartOfTheStream) {
    std::istringstream in("skipped[1,?]");
    in.ignore(7);
    JsonValue value;
    JsonParseError error;
    EXPECT_FALSE(JsonDecode(value, in, error));
    EXPECT_EQ(error.position, 10);
}

TEST(JsonDecode, KeepsToItsLimits) {
    EXPECT_EQ(errorOf(nestedLists(501)), "");
    EXPECT_EQ(errorOf(nestedLists(502)), kTooDeep);
    EXPECT_EQ(errorOf(nestedLists(1000000)), kTooDeep);
    EXPECT_EQ(errorOf(nestedLists(502), kNoLimit), "");
    EXPECT_EQ(errorOf("[1,2,3]", kNoLimit, 2), "");
    EXPECT_EQ(errorOf("[1,2,3,4]", kNoLimit, 2), "The number of objects in the array has exceeded the limit.");
}

}  // namespace
