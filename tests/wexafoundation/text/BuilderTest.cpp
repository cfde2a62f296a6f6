#include "../PoolTest.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/MutableString.h"
#include "wexafoundation/text/UTF16Builder.h"
#include "wexafoundation/text/UTF8Builder.h"

namespace wexafoundation {
namespace {

using BuilderTest = PoolTest;

TEST_F(BuilderTest, BuildsTextsOfAnyLengthAndCanBeUsedAgain) {
    impl::UTF16BuilderT<> withInlineSpace;
    impl::UTF16Builder without(0);
    for (auto* builder : std::initializer_list<impl::UTF16Builder*>{&withInlineSpace, &without}) {
        for (const int length : {0, 255, 256, 2000, 3}) {
            std::u16string expected;
            for (int i = 0; i < length; ++i)
                builder->AppendChar(expected.insert(i, 1, static_cast<char16_t>(i + 1)).back());
            EXPECT_EQ(builder->ToString()->CharactersPtr(), expected);
            EXPECT_EQ(builder->Length(), 0);
        }
        builder->AppendAscii("abcd");
        builder->SetLength(600);
        builder->SetLength(3);
        EXPECT_THROW(builder->ToString(4), WexaOutOfRange);
        EXPECT_EQ(std::u16string(builder->ToString(2)->CharactersPtr()), u"ab");
    }
}

TEST_F(BuilderTest, BuildsUTF8FromEverySource) {
    impl::UTF8BuilderT<4> builder;
    const std::string filler(600, 'x');
    builder.Append("\xFF", IWexaEncoding::UTF8());
    builder.Append("\xE9", IWexaEncoding::ISO_Latin_1());
    builder.Append(u"€");
    builder.AppendFormat("%s%@", filler.c_str(), string("\U0001F600"));
    builder.Append(Literal("abc"), {1, 1});

    const std::string expected = "\xFFé€" + filler + "\U0001F600b";
    EXPECT_EQ(builder.Bytes(), expected);
    EXPECT_EQ(builder.Length(), expected.size());
    EXPECT_THROW(builder.Append("odd", IWexaEncoding::UTF16()), WexaIllegalArgument);
}

TEST_F(BuilderTest, AMutableStringIsEditedInPlace) {
    auto* text = IWexaMutableString::String(0)->Append(u"ad")->Insert(1, Literal("xbcx"), {1, 2})->Insert(4, u"é");
    EXPECT_EQ(textOf(text), "abcdé");
    EXPECT_EQ(textOf(text->Replace({1, 2}, Literal("12345"))), "a12345dé");
    EXPECT_EQ(textOf(text->Replace({0, 5}, string("-"))->Delete({2, 1})), "-5é");

    EXPECT_EQ(reasonOf<WexaOutOfRange>([&] { text->Insert(4, u"x"); }), "Index out of bounds 4  [0:4]");
    EXPECT_THROW(text->Append(Literal("ab"), {1, 2}), WexaOutOfRange);
    EXPECT_THROW(text->Delete({2, 2}), WexaOutOfRange);
    EXPECT_THROW(text->ReplaceAll(nullptr), WexaNullPtr);
    EXPECT_EQ(textOf(text->ToImmutable()), "-5é");
    EXPECT_TRUE(text->IsEmpty());

    text->AppendChar(' ')->AppendInt(-1)->AppendLong(1LL << 32)->AppendDouble(0.5)->AppendChar('\n');
    EXPECT_EQ(textOf(text->TrimWhitespace()), "-142949672960.500000");
}

TEST_F(BuilderTest, AMutableStringTakesTextFromItself) {
    std::string expected = "abc";
    auto* text = string(expected)->MutableString();
    for (int round = 0; round < 10; ++round) {
        text->Insert(1, text);
        expected.insert(1, expected);
    }
    EXPECT_EQ(textOf(text->ReplaceAll(text)), expected);
    EXPECT_TRUE(text->Trim(text)->IsEmpty());
}

TEST_F(BuilderTest, TrimsAndReplacesEveryOccurrence) {
    const std::tuple<const char*, const char*, const char*> trims[] = {
        {"ababxabab", "ab", "x"}, {"ababa", "aba", "ab"}, {"ab", "", "ab"}, {"a", "ab", "a"}};
    for (const auto& [text, trimmed, result] : trims)
        EXPECT_EQ(textOf(string(text)->MutableString()->Trim(string(trimmed))), result);

    const std::tuple<const char*, const char*, int, const char*> replacements[] = {
        {"a", "aa", 3, "aaaa-aa!"}, {"aa", "", 1, "-a!"}, {"z", "y", 0, "aa-a!"}, {"", "y", 0, "aa-a!"}};
    for (const auto& [find, replacement, count, result] : replacements) {
        auto* text = Literal("aa-a!")->MutableString();
        EXPECT_EQ(text->FindAndReplace(string(find), string(replacement)), count);
        EXPECT_EQ(textOf(text), result);
    }
}

}  // namespace
}  // namespace wexafoundation
