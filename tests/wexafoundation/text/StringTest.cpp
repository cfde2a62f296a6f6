#include "../PoolTest.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/core/Allocator.h"
#include "wexafoundation/system/SysError.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/MutableString.h"

namespace wexafoundation {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::StartsWith;
using StringTest = PoolTest;

TEST_F(StringTest, EveryClassOfStringBehavesAlike) {
    auto* literal = Literal("A text that is longer than the sixty-four units which fit on the stack");
    const std::string text = literal->UTF8String();
    auto* heap = IWexaAllocator::Malloc();
    auto* units = static_cast<char16_t*>(heap->Allocate(2 * text.size() + 2));
    literal->Get(units);
    const IWexaString* strings[] = {literal, string(text), IWexaString::String(units), IWexaString::Wrap(units, heap),
                                    literal->MutableString()};

    for (const auto* one : strings) {
        SCOPED_TRACE(one->ClassName()->ToStdString());
        for (const auto* other : strings)
            EXPECT_TRUE(one->Equals(other) && one->Hash() == other->Hash());
        EXPECT_FALSE(one->Equals(string(text.substr(0, text.size() - 1) + "K")) || one->Equals(heap));
        EXPECT_EQ(one->UTF8String(), text);
        EXPECT_EQ(std::u16string(one->CharactersPtr()), units);
        EXPECT_EQ(std::u16string(one->ToUTF16Rep()->CharactersPtrNoCopy()), units);
        EXPECT_EQ(std::string(one->CString(IWexaEncoding::UTF16BE()), 4), std::string("\0A\0 ", 4));
        EXPECT_EQ(textOf(one->SubString(2, 6)->Concat(one->SubString(64))), "text stack");
        EXPECT_EQ(one->Copy().get() == one, one != strings[4]);
        EXPECT_THROW(one->Get(one->Length()), WexaOutOfRange);

        char cut[4] = "...";
        EXPECT_FALSE(one->GetCString(cut, 0, IWexaEncoding::UTF8()));
        EXPECT_STREQ(cut, "...");
        EXPECT_FALSE(one->GetCString(cut, sizeof cut, IWexaEncoding::UTF8()));
        EXPECT_STREQ(cut, "A t");
    }
}

// A text of ASCII bytes keeps them; any other is decoded to UTF-16. Both must give the units that decoding gives.
TEST_F(StringTest, APlainTextKeepsItsBytesAndAnyOtherIsDecoded) {
    const std::tuple<std::string, IWexaEncoding*, bool> cases[] = {
        {"", IWexaEncoding::UTF8(), true},
        {"a\0b\x7F/Users/x.json"s, IWexaEncoding::UTF8(), true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", IWexaEncoding::UTF8(), false},
        {"lone \xED\xA0\x80 surrogate", IWexaEncoding::UTF8(), false},
        {"plain \x80", IWexaEncoding::ISO_Latin_1(), false},
        {"plain", IWexaEncoding::ASCII(), true},
        {"\0p\0l"s, IWexaEncoding::UTF16BE(), false},
    };
    for (const auto& [bytes, encoding, isKept] : cases) {
        SCOPED_TRACE(bytes);
        std::u16string units(bytes.size(), u'\0');
        size_t produced = 0;
        encoding->Decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), units.data(), units.size(),
                         produced);
        units.resize(produced);
        const auto* decoded = IWexaString::String(units.data(), units.size());

        const auto* made = IWexaString::String(bytes.data(), bytes.size(), encoding);
        EXPECT_EQ(made->CharactersPtrNoCopy() == nullptr, isKept);
        EXPECT_EQ(std::u16string(made->CharactersPtr(), made->Length()), units);
        EXPECT_TRUE(made->Equals(decoded) && decoded->Equals(made) && made->Hash() == decoded->Hash());
        EXPECT_EQ(made->ToStdString(), decoded->ToStdString());
        EXPECT_EQ(std::string(made->CString(IWexaEncoding::UTF16LE()), 2 * units.size()),
                  std::string(decoded->CString(IWexaEncoding::UTF16LE()), 2 * units.size()));
        EXPECT_EQ(made->Copy().get(), made);
    }
    EXPECT_THROW(IWexaString::UTF8String("cut \xC3"), WexaIllegalArgument);
}

TEST_F(StringTest, HashesTheLengthAndEightUnitsAtEachEnd) {
    EXPECT_EQ(IWexaString::String()->Hash(), 0U);
    EXPECT_EQ(string("ab")->Hash(), ((2 * 257 + 'a') * 257 + 'b') * 5U);
    const std::string text(17, 'a');
    for (size_t changed = 0; changed < text.size(); ++changed)
        EXPECT_EQ(string(std::string(text).replace(changed, 1, "b"))->Hash() == string(text)->Hash(), changed == 8);
}

TEST_F(StringTest, LiteralsAreInternedUntilTheCacheIsFull) {
    static const char sameText[] = "interned";
    const uint32_t before = WexaStringLiteralCount();
    EXPECT_EQ(Literal("interned"), Literal(sameText));
    EXPECT_EQ(WexaStringLiteralCount(), before + 1);

    static const std::string tails(400, 'x');
    for (size_t length = 1; WexaStringLiteralCount() < 384; ++length)
        ASSERT_EQ(WexaStringMakeLiteral(tails.c_str() + tails.size() - length, length)->Length(), length);
    EXPECT_EQ(textOf(Literal("interned")), "interned");
    EXPECT_DEATH(Literal("one too many"), "WexaLiteralCache::Add.*\n - Literal Cache overrun!");
}

TEST_F(StringTest, RefusesWhatItCannotConvert) {
    EXPECT_EQ(reasonOf<WexaIllegalArgument>([] { string("cut \xC3"); }), "decode failed");
    EXPECT_EQ(reasonOf<WexaException>([] { string("é")->CString(IWexaEncoding::ASCII()); }),
              "IWexaString::CString failed");
    EXPECT_THROW(IWexaString::UTF8String(nullptr), WexaNullPtr);
    EXPECT_STREQ(IWexaString::String(u"\xD800")->UTF8String(), "\xED\xA0\x80");
    EXPECT_EQ(string({"a\0b", 3})->ToStdString(), std::string("a\0b", 3));
}

TEST_F(StringTest, FindsOnlyInsideTheRange) {
    constexpr WexaRange kNone{kNotFound, 0};
    const std::tuple<const char*, WexaRange, WexaRange> cases[] = {
        {"bc", {0, 6}, {1, 2}}, {"bc", {2, 4}, {4, 2}}, {"bc", {2, 3}, kNone},
        {"abc", {0, 2}, kNone}, {"", {3, 1}, {3, 0}},   {"", {3, 0}, kNone},
    };
    for (const auto& [sought, range, match] : cases)
        EXPECT_EQ(Literal("abcabc")->Find(string(sought), range), match) << sought << range.start;

    auto* text = string("abc");
    EXPECT_THROW(text->Find(text, {1, 3}), WexaOutOfRange);
    EXPECT_TRUE(text->HasPrefix(Literal("ab")) && text->HasSuffix(Literal("bc")) && text->HasSuffix(Literal("")));
    EXPECT_FALSE(text->HasPrefix(Literal("bc")) || text->HasSuffix(Literal("zabc")));
}

TEST_F(StringTest, SeparatesTrimsAndChangesCase) {
    const auto pieces = [](const char* text, const char* separator) {
        std::vector<std::string> texts;
        for (auto* piece = string(text)->Separate(string(separator))->Iterator(); piece->HasNext();)
            texts.push_back(textOf(piece->Next()));
        return texts;
    };
    EXPECT_THAT(pieces("a::b:::c::", "::"), ElementsAre("a", "b", ":c", ""));
    EXPECT_THAT(pieces("", ","), ElementsAre(""));
    EXPECT_THAT(pieces("ab", ""), ElementsAre("ab"));

    for (const char* text : {"a b", " \ta b", "a b\r\n"})
        EXPECT_EQ(textOf(string(text)->TrimWhitespace()), "a b");
    EXPECT_TRUE(string("  ")->TrimWhitespace()->IsEmpty());
    EXPECT_EQ(textOf(Literal("Ab1")->ToLowercase()->Concat(Literal("Ab1")->ToUppercase())), "ab1AB1");
}

TEST_F(StringTest, ReadsTheNumberAtItsStart) {
    EXPECT_EQ(string("42abc")->IntValue(), 42);
    EXPECT_EQ(string("-5000000000é1")->LongValue(), -5'000'000'000);
    EXPECT_EQ(string(std::string(30, '0') + "12")->IntValue(), 1);
    EXPECT_EQ(string("x")->DoubleValue(), 0);
    EXPECT_EQ(string("ff")->ScanInt(16), 255);
    EXPECT_EQ(string("2.5e1")->ScanDouble(), 25);
    EXPECT_THAT(reasonOf<WexaSysError>([] { string("x1")->ScanLong(10); }), StartsWith("strtoll() failed <22: "));
}

}  // namespace
}  // namespace wexafoundation
