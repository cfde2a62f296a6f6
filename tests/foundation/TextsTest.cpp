/*
 * Pins down the text helpers by tables of inputs and results: searching, joining, number reading,
 * JSON quoting, display names, paths and the two-way conversion between the XML dialect and
 * standard XML. Each table puts the plain case beside the inputs at its edges, such as empty text,
 * stray blanks or an unclosed tag. The path cases belong together: a plain name is a single
 * component, a ".." component is found even with blanks around it, and a path that has one gets no
 * normal form.
 */
#include <climits>

#include <gmock/gmock.h>

#include "foundation/text/MoroString.h"
#include "foundation/text/Numbers.h"
#include "foundation/text/Paths.h"
#include "foundation/text/PelloroXml.h"
#include "foundation/text/StringUtil.h"
#include "foundation/text/Texts.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using namespace std::string_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(TextsTest, SearchingAndReplacing) {
    EXPECT_FALSE(strFound({"a", "Bc"}, "bC"));
    EXPECT_TRUE(istrFound({"a", "Bc"}, "bC"));
    EXPECT_FALSE(istrFound({"a", "Bc"}, "b"));

    // A match at position 0 is not counted: the slashes stand at 0, 2 and 4, and the first one
    // counted is at 2. Asking for occurrence 0 gives position 0 whatever stands there.
    EXPECT_EQ(findNthOccurrencePos("/a/b/c", "/", 1), 2);
    EXPECT_EQ(findNthOccurrencePos("a.b.c", ".", 2), 3);
    EXPECT_EQ(findNthOccurrencePos("a.b.c", ".", 0), 0);
    for (const int n : {-1, 3, 4})
        EXPECT_EQ(findNthOccurrencePos("a.b.c", ".", n), std::string::npos) << n;

    std::string text = "aba";
    stringReplace(text, "a", "aa");
    // An empty search text must change nothing. The replacement before it turns "aba" into
    // "aabaa", so inserted text is not searched again.
    stringReplace(text, "", "x");
    EXPECT_EQ(text, "aabaa");
    EXPECT_EQ(escapePercentage("x%y%"), "x%%y%%");
    // A run of spaces shrinks to one space, at the ends too, while tabs stay.
    EXPECT_EQ(removeWhiteSpaces("  aa   b\t\t "), " aa b\t\t ");
}

TEST(TextsTest, JoiningAndLowering) {
    // Empty pieces bring no separator with them.
    EXPECT_EQ(utils::CStringUtil::appendStringsWithSeparator({"", "a", "", "b", ""}, ", "), "a, b");
    // Only ASCII letters are lowered, so the bytes of the umlaut stay as they are.
    EXPECT_EQ(utils::CStringUtil::toLower("ÄB-c"), "Äb-c");
    EXPECT_TRUE(MoroString("TRUE").toBool());
    EXPECT_FALSE(MoroString("true ").toBool());
}

TEST(TextsTest, AJsonStringHoldsNoRawControlCharacter) {
    EXPECT_EQ(toJsonString("a\"b\\c/é"), R"("a\"b\\c/é")");
    EXPECT_EQ(toJsonString("one\r\ntwo\t\x1f\0"s), R"("one\r\ntwo\t\u001F\u0000")");
}

TEST(TextsTest, ADisplayNameIsSplitOrLeftAlone) {
    for (const auto& [displayName, expected] : Pairs{
             {"Plugin (ver 1.0)", "Plugin|1.0"},
             {"My Panel  ( ver  2.1 )", "My Panel|2.1"},
             {"Pen (beta) (ver 3 (b))", "Pen (beta)|3 (b)"},
             {"Plugin 1.0", "old|old"},
             {"Plugin (ver)", "old|old"},
             {"Pen (beta) (ver", "old|old"},
         }) {
        // Both start as "old" to show that a name which cannot be split leaves the caller's values
        // untouched.
        std::string name = "old";
        std::string version = "old";
        EXPECT_EQ(parseDisplayNameString(displayName, name, version),
                  expected == "old|old" ? kErrInvalidDisplayName : kSuccess);
        EXPECT_EQ(std::string(name).append(1, '|').append(version), expected);
    }
}

TEST(TextsTest, NumbersAreReadAsFarAsTheyGo) {
    // Empty text leaves the 7 in place, while text without digits gives 0. 4294967297 is 2^32 + 1
    // and would wrap to 1 if it were cut to 32 bits; it must stop at INT_MAX instead. A leading
    // zero does not mean octal.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, int>>{
             {" 12abc", 12}, {"-010", -10}, {"abc", 0}, {"", 7}, {"4294967297", INT_MAX}, {"-99999999999", INT_MIN}}) {
        int number = 7;
        convertFromString(number, text);
        EXPECT_EQ(number, expected) << text;
    }
    // The result is a decimal number whose digits are the octal ones: 0755 is 493 and becomes 755.
    EXPECT_EQ(decimalToOctal(0755), 755);
    EXPECT_EQ(decimalToOctal(-8), -10);
}

TEST(TextsTest, APlainNameStaysInItsFolder) {
    for (const char* name : {"com.sample.pen", "My Panel", "...", "..a", "Füller"})
        EXPECT_TRUE(isPlainName(name)) << name;
    // The s suffix matters for "a\0b", which would otherwise shrink to the valid name "a". Blanks
    // around dots do not hide them, and a trailing blank is refused as well.
    for (const auto& name : {""s, "  "s, "."s, " .. "s, "a/b"s, "/"s, "a\nb"s, "a\n"s, "a\x7f"s, "a\0b"s, "a "s})
        EXPECT_FALSE(isPlainName(name)) << name;
}

TEST(TextsTest, ADotDotComponentCountsWithBlanksAroundIt) {
    for (const char* path : {"..", "/a/../b", "a/ ..\t/b", "/a/..", "../", "//..//"})
        EXPECT_TRUE(hasDotDotComponent(path)) << path;
    // Three dots, or dots joined to other characters, make an ordinary component.
    for (const char* path : {"", "/", "/a/b", "/a/.../b", "/a/..b", "/a/b..", ". ./a", "/a/."})
        EXPECT_FALSE(hasDotDotComponent(path)) << path;
}

TEST(TextsTest, APathHasOneFormForTheItemThatItReaches) {
    // Repeated slashes, "." components and a trailing slash disappear. A component that holds a
    // blank beside its dot is a real name and stays, as in the last pair.
    for (const auto& [path, form] : Pairs{
             {"/a//b/", "/a/b"}, {"//a/./b/.", "/a/b"}, {"/", "/"}, {"//./", "/"}, {"/a/ ./.b/b. ", "/a/ ./.b/b. "}}) {
        EXPECT_EQ(oneFormOf(path), form) << path;
    }
    // Nothing comes back for a path that does not start with a slash, or that has a ".."
    // component, blanks included.
    for (const char* path : {"", "a/b", "./a", " /a", "/a/../b", "/a/ .."})
        EXPECT_EQ(oneFormOf(path), std::nullopt) << path;
}

TEST(PelloroXmlTest, AttributeValuesAreEscapedAndRestored) {
    // Each pair must convert both ways. In the dialect an entity inside a value is literal text,
    // so its ampersand is escaped again. A ">" inside quotes does not end the tag, and the
    // apostrophe in the comment opens no value.
    for (const auto& [dialect, standard] : Pairs{
             {R"x(<a on="f(x < 1 && y > 'b')"/>)x", R"x(<a on="f(x &lt; 1 &amp;&amp; y > 'b')"/>)x"},
             {R"(<a b="&lt; &apos; &amp;">)", R"(<a b="&amp;lt; &amp;apos; &amp;amp;">)"},
             {R"(<a b='5" >' c="<">5" <d e="&"/></a>)", R"(<a b='5" >' c="&lt;">5" <d e="&amp;"/></a>)"},
             {R"(<!-- it's > " --><a b="<)", R"(<!-- it's > " --><a b="&lt;)"},
         }) {
        EXPECT_EQ(convertPelloroXmlToW3C(dialect), standard);
        EXPECT_EQ(convertW3CToPelloroXml(standard), dialect);
    }
    // &quot; stays escaped on the way back, since a bare quote would end the value.
    EXPECT_EQ(convertW3CToPelloroXml(R"(<a b="&gt;&apos;&quot;"/>)"), R"(<a b=">'&quot;"/>)");
}

TEST(PelloroXmlTest, OnlyABareDynamicAttributeGetsAValue) {
    EXPECT_EQ(convertPelloroXmlToW3C("<a dynamic b=\"1\"\tdynamic/><c dynamic>"),
              "<a dynamic=\"true\" b=\"1\"\tdynamic=\"true\"/><c dynamic=\"true\">");
    // None of these is a bare attribute: an element name, one with a value after blanks, text
    // inside a value, a longer name, character data and a closing tag.
    const std::string noBareOne = R"(<dynamic dynamic = "no" a=" dynamic " dynamics="1"> dynamic </dynamic >)";
    EXPECT_EQ(convertPelloroXmlToW3C(noBareOne), noBareOne);
}

TEST(PelloroXmlTest, WhatIsNoTagIsLeftAlone) {
    // Tag-like text inside comments, CDATA, processing instructions and a DOCTYPE must pass
    // through both ways, as must the rest of a text whose comment is never closed.
    for (const char* text : {
             R"(<a>"x &lt; y &amp; z"</a>)",
             R"(<!-- > <a dynamic b="&lt;"/> -->)",
             R"(<![CDATA[ > <a dynamic b="&lt;"/> ]]>)",
             R"(<?run > <a dynamic b="&lt;"/> ?>)",
             R"(<!DOCTYPE a [<!ENTITY b "&amp;">]>)",
             R"(<!-- never closed <a b="&lt;">)",
         }) {
        EXPECT_EQ(convertPelloroXmlToW3C(text), text);
        EXPECT_EQ(convertW3CToPelloroXml(text), text);
    }
}

}  // namespace
}  // namespace CORVANE_KIVO::CUtility
