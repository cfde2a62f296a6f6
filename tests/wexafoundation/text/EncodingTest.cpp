#include "../PoolTest.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/URLEncoder.h"

namespace wexafoundation {
namespace {

using namespace std::string_literals;
using Encoding = IWexaEncoding;
using EncodingTest = PoolTest;

TEST_F(EncodingTest, ConvertsBothWays) {
    const std::tuple<Encoding*, const char*, std::u16string, std::string> cases[] = {
        {Encoding::ASCII(), "US-ASCII", u"a\x7F", "a\x7F"},
        {Encoding::ISO_Latin_1(), "ISO-8859-1", u"éÿ", "\xE9\xFF"},
        {Encoding::UTF8(), "UTF-8", u"\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
         "\x7F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF"},
        {Encoding::UTF8(), "UTF-8", u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {Encoding::UTF16(), "UTF-16LE", u"a€", "a\0\xAC\x20"s},
        {Encoding::UTF16LE(), "UTF-16LE", u"€", "\xAC\x20"},
        {Encoding::UTF16BE(), "UTF-16BE", u"a€", "\0a\x20\xAC"s},
    };
    for (const auto& [encoding, name, units, bytes] : cases) {
        EXPECT_EQ(textOf(encoding), name);
        const auto* decoded = IWexaString::String(bytes.data(), bytes.size(), encoding);
        EXPECT_EQ(decoded->CharactersPtr(), units) << name;
        ASSERT_EQ(encoding->EncodePreflight(units.data(), units.size(), Encoding::kNoLoss), bytes.size()) << name;
        EXPECT_EQ(std::string(decoded->CString(encoding), bytes.size()), bytes) << name;
    }
}

TEST_F(EncodingTest, EncodingStopsWhereItCannotGoOn) {
    const std::tuple<Encoding*, std::u16string, char, size_t, size_t, std::string> cases[] = {
        {Encoding::ASCII(), u"aéb", '?', 9, 3, "a?b"},     {Encoding::ASCII(), u"aéb", 0, 9, 1, "a"},
        {Encoding::ISO_Latin_1(), u"é€", 0, 9, 1, "\xE9"}, {Encoding::ASCII(), u"abc", 0, 2, 2, "ab"},
        {Encoding::UTF8(), u"a\U0001F600", 0, 4, 1, "a"},  {Encoding::UTF16(), u"€€", 0, 3, 1, "\xAC\x20"},
    };
    for (const auto& [encoding, units, lossByte, room, consumed, bytes] : cases) {
        std::vector<unsigned char> out(room);
        size_t used = 0;
        EXPECT_EQ(encoding->Encode(units.data(), units.size(), lossByte, out.data(), room, used), consumed) << bytes;
        EXPECT_EQ(std::string(out.data(), out.data() + used), bytes);
    }
}

TEST_F(EncodingTest, UTF8DecodingIsLenient) {
    const std::tuple<std::string, size_t, size_t, std::u16string> cases[] = {
        {"a\x80", 9, 2, u"a\x80"},              // a stray continuation byte
        {"\xC0\xAF", 9, 2, u"/"},               // an overlong form
        {"\xF7\xBF\xBF\xBF", 9, 4, u"\uFFFD"},  // beyond the last code point
        {"a\xE2\x82", 9, 1, u"a"},              // cut short
        {"a\xF8zzzz", 9, 1, u"a"},              // no lead byte
        {"a\U0001F600", 2, 1, u"a"},            // no room for the pair
    };
    for (const auto& [text, room, consumed, units] : cases) {
        const std::vector<unsigned char> bytes(text.begin(), text.end());
        std::vector<char16_t> out(room);
        size_t produced = 0;
        EXPECT_EQ(Encoding::UTF8()->Decode(bytes.data(), bytes.size(), out.data(), room, produced), consumed) << text;
        EXPECT_EQ(std::u16string(out.data(), produced), units) << text;
    }
}

TEST_F(EncodingTest, CodesURLs) {
    EXPECT_EQ(textOf(WexaURLEncoder::Encode("a-._~Z9 é/+\n", true)), "a-._~Z9+%c3%a9%2f%2b%0a");
    EXPECT_EQ(textOf(WexaURLEncoder::Encode(" ", false)), "%20");

    const std::pair<const char*, const char*> cases[] = {
        {"a+%C3%a9%2b", "a é+"}, {"50%2", "50%2"}, {"%9z!", "\t!"}, {"a%00b", "a"}, {"a%zzb", "a"}};
    for (const auto& [encoded, text] : cases)
        EXPECT_EQ(textOf(WexaURLEncoder::Decode(encoded)), text);
}

}  // namespace
}  // namespace wexafoundation
