/*
 * Covers the text helpers: report routing, Unicode composition, numbers, splitting, bounded
 * copies, versions, Base64, GUIDs, URLs, patterns and gzip. The fixture's constructor installs
 * receive() as the host's log function, and takeReports() empties the list it fills. Many checks
 * reuse one output variable across calls, so that a failing call can be seen to leave the earlier
 * value in place, and their order therefore matters.
 */
#include <tuple>

#include <zlib.h>

#include "NestoUtils/logging/Logger.h"
#include "NestoUtils/text/Base64.h"
#include "NestoUtils/text/Gunzip.h"
#include "NestoUtils/text/PackageVersion.h"
#include "NestoUtils/text/RegularExpressions.h"
#include "NestoUtils/text/StringUtils.h"
#include "NestoUtils/text/URLUtils.h"
#include "UtilitiesTest.h"

namespace StringUtils {
namespace {

using namespace NestoUtils::URLUtils;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using Texts = std::vector<std::string>;

using StringUtilsTest = NestoUtils::UtilitiesTest;

// A logger of the host's own.
struct CountingLogger : nesto::Logger {
    CountingLogger() : Logger("host") {}
    void log(nesto::Log_Level level, const char*, const char* component, const char*, ...) override {
        // The comparison adds 1 or 0, so reports of another level or component don't count.
        count += level == nesto::Log_Level::Warn && std::string_view(component) == "StringUtils";
    }

    int count = 0;
};

TEST_F(StringUtilsTest, AReportGoesToTheCallersLoggerElseTheHostsFunctionElseTheHostsLogger) {
    CountingLogger callers;
    CountingLogger hosts;
    // Both a function and a logger are given, and the function must win. A null destination makes
    // StringCopy() report a warning, which serves as the probe for each route.
    NestoUtils::SetLogger(reinterpret_cast<void*>(&receive), &hosts);
    StringCopy(nullptr, 1, "a", 1, &callers);
    StringCopy(nullptr, 1, "a", 1);
    NestoUtils::SetLogger(nullptr, &hosts);
    StringCopy(nullptr, 1, "a", 1);
    // With neither set the last report is dropped, so the totals below stay at one per route. It
    // also detaches the local logger before that goes out of scope.
    NestoUtils::SetLogger(nullptr, nullptr);
    StringCopy(nullptr, 1, "a", 1);

    EXPECT_EQ(callers.count, 1);
    EXPECT_THAT(takeReports(), ElementsAre("40 NestoUtils/StringUtils: srcPtr or dstPtr is NULL"));
    EXPECT_EQ(hosts.count, 1);
}

TEST_F(StringUtilsTest, ComposesValidTextOnly) {
    // The letter e and its combining accent become one character, and the two Hangul letters
    // become the syllable U+D558. Below, a lone byte E9 is not valid UTF-8 and empties the result.
    EXPECT_EQ(UTF8ToNFCNative("Cafe\u0301 \u1112\u1161"), "Caf\u00E9 \uD558");
    EXPECT_EQ(UTF8ToNFCNative("Caf\xE9"), "");
    EXPECT_EQ(UTF8ToNFCNative(static_cast<const char*>(nullptr)), "");
    EXPECT_FALSE(IsMultiByte(L"\u00FF"));
    EXPECT_TRUE(IsMultiByte(L"a\u0100"));
    EXPECT_EQ(ToLower("AZ\u00C4") + ToUpper("az\u00E4"), "az\u00C4AZ\u00E4");
}

TEST_F(StringUtilsTest, ReadsAndWritesNumbers) {
    // A hex prefix counts only at the very start: with a space before it, " 0x10" is read as
    // decimal and stops at the x, giving 0. A leading zero doesn't mean octal, so "010" is 10.
    for (const auto& [text, number] : {std::pair("0X1f", 31), {" -12abc", -12}, {" 0x10", 0}, {"010", 10}, {"", 0}})
        EXPECT_EQ(NativeStringToLong(text), number) << text;
    EXPECT_EQ(NativeStringToInt("0x10"), 0);
    EXPECT_EQ(NativeStrToPtr(PtrToNativeStr(this)), reinterpret_cast<uintptr_t>(this));
    EXPECT_EQ(DoubleToNativeString(1.5), "1.500000");
    EXPECT_EQ(StdStringFromStringWithFormat("%5000d", 1).size(), 4095U);
    // The argument -1 asks for the current errno, so it is set directly before the call, where no
    // other library call can change it.
    errno = ENOENT;
    EXPECT_EQ(GetLastErrorString(-1), "Error 2 No such file or directory");
}

TEST_F(StringUtilsTest, SplitsReplacesAndJoins) {
    // Empty pieces are kept at both ends and in the middle, yet an empty text gives no piece at
    // all.
    EXPECT_THAT(SplitStrings("::a::::b::", "::"), ElementsAre("", "a", "", "b", ""));
    EXPECT_THAT(SplitStrings("", "."), IsEmpty());
    // The separators are not interchangeable: "a,b;c" is cut at both, but "a;b,c" only at the
    // comma. A trailing comma adds no empty piece.
    const Texts separators{",", ";"};
    for (const auto& [text, pieces] :
         {std::pair("a,b;c", Texts{"a", "b", "c"}), {"a;b,c", {"a;b", "c"}}, {"a,", {"a"}}, {"a;b,", {"a", "b"}}})
        EXPECT_EQ(SplitStrings(text, separators), pieces) << text;

    // The search goes on behind the inserted text. The first "aa" becomes "aaa", the remaining "a"
    // doesn't match, and the result has four letters; searching the insertion again would never
    // end.
    EXPECT_EQ(StringFindAndReplace("aaa", "aa", "aaa"), "aaaa");
    EXPECT_EQ(StringFindAndReplace("abc", "", "x"), "abc");
    EXPECT_EQ(Trim(" -a b- ", "- "), "a b");
    EXPECT_EQ(Trim("   ", " "), "");
    std::string list;
    EXPECT_EQ(AppendQuotedString(AppendQuotedString(list, "it's"), ""), "'it''s',''");
}

TEST_F(StringUtilsTest, ACopyThatDoesNotFitIsCutAndFails) {
    char buffer[4];
    EXPECT_TRUE(StringCopy(buffer, sizeof buffer, "xyz", 3));
    // Four characters and the terminator need five bytes, so "abc" is stored and the call fails.
    // The negative size that follows must leave the buffer alone, which the last check confirms.
    EXPECT_FALSE(StringCopy(buffer, sizeof buffer, "abcd", 4));
    EXPECT_FALSE(StringCopy(buffer, -1, "abcd", 4));
    EXPECT_STREQ(buffer, "abc");
}

TEST_F(StringUtilsTest, ComparesVersionsByNumber) {
    // Parts compare as numbers, with hex allowed, so 1.10 is above 1.9 and 0x10 equals 16. A
    // missing part ranks below a zero, which puts "1.2" before "1.2.0".
    for (const auto& [a, b, order] :
         {std::tuple("1.2", "1.2.0", -1), {"1.10", "1.9", 1}, {"0x10", "16", 0}, {"", "0", -1}, {"2", "1.5", 1}})
        EXPECT_EQ(CompareNumericalVersionStrings(a, b), order) << a << ' ' << b;

    PackageVersion version{};
    GetPackageVersionFromPackageVersionString("1.2.3.4.5.6", version);
    // Parsing overwrites just the parts that the text names: 7 and -1 replace 1 and 2, while 3, 4
    // and 5 stay. The sixth part of the first text was dropped.
    GetPackageVersionFromPackageVersionString("7.-1", version);
    EXPECT_EQ(GetPackageVersionStringFromPackageVersion(version), "7.-1.3.4.5");
    EXPECT_EQ(ComparePackageVersion(version, {7}), -1);
}

TEST_F(StringUtilsTest, Base64RoundTripsWithoutLineBreaks) {
    // 300 bytes of FF make 400 slashes, and the single zero byte makes "AA==". Encoding appends to
    // the text, and the zero byte shows that lengths, not terminators, decide where data ends.
    const std::string bytes = std::string(300, '\xFF') + '\0';
    std::string text = "kept";
    ASSERT_TRUE(EncodeDataInBase64(bytes.data(), static_cast<int>(bytes.size()), text));
    EXPECT_EQ(text, "kept" + std::string(400, '/') + "AA==");

    std::unique_ptr<unsigned char[]> buffer;
    int size = 0;
    ASSERT_TRUE(DecodeBase64Data(text.c_str() + 4, 1, &buffer, size));
    EXPECT_EQ(std::string(buffer.get(), buffer.get() + size), bytes);

    // White space is skipped, and decoding goes on after a padded group: "YQ==" gives "a" and
    // "YmM=" gives "bc". Unlike encoding, this replaces the old text.
    EXPECT_TRUE(DecodeBase64Data("Y Q==\r\nYm\nM=", 1, text));
    for (const char* broken : {"YWJjYWI", "Y===", "=QAA", "YQ=A"})
        EXPECT_FALSE(DecodeBase64Data(broken, 1, text)) << broken;
    EXPECT_EQ(text, "abc");
}

TEST_F(StringUtilsTest, MakesAndShortensGuids) {
    EXPECT_THAT(GUIDString(), testing::MatchesRegex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}"));
    // The bytes are taken in written order. FB EF BE gives four times the value 62 and FF FF FF
    // four times 63, written here as "-" and "_"; sixteen bytes need 22 characters without
    // padding.
    std::string guid = "{FBEFBEFF-FFFF-0000-0000-000000000001}";
    EXPECT_TRUE(GUIDToBase64(guid));
    EXPECT_EQ(guid, "----____AAAAAAAAAAAAAQ");
    EXPECT_FALSE(GUIDToBase64(guid = "{-}"));
    EXPECT_EQ(guid, "{-}");
}

TEST_F(StringUtilsTest, PercentCodesValidTextOnly) {
    const std::string plain = "a b/+%\u00E9\n~(*)";
    auto text = plain;
    EXPECT_TRUE(GetURLEncodedString(text));
    EXPECT_EQ(text, "a%20b%2F%2B%25%C3%A9%0A~(*)");
    // A plus sign is not decoded to a space.
    EXPECT_TRUE(GetURLDecodedString(text += "?+"));
    EXPECT_EQ(text, plain + "?+");

    for (const char* broken : {"a%E9", "a%2", "a%zz"}) {
        EXPECT_FALSE(GetURLDecodedString(text = broken));
        EXPECT_EQ(text, broken);
    }
    EXPECT_FALSE(GetURLEncodedString(text = "\xE9"));
}

TEST_F(StringUtilsTest, ReadsAndExtendsQueries) {
    std::map<std::string, std::string> found;
    // The last value of a repeated key wins, a value ends at its second "=", and b is left out
    // because it has no "=".
    EXPECT_TRUE(GetURLQueryParamsList("x?a=1&a=2=3&b&c=", found));
    EXPECT_THAT(found, ElementsAre(Pair("a", "2"), Pair("c", "")));

    found.clear();
    // Here the first value of a repeated key stays, so a is 1 and not 3. In b the %20 is decoded
    // while %2F and the "=" are kept.
    EXPECT_TRUE(parseURLArguments("open corvane:a=1/&&b=x%20%2F=&a=3&c/", "corv", found));
    EXPECT_TRUE(parseURLArguments("https://host/d=4?e=5/", "", found));
    EXPECT_FALSE(parseURLArguments("f=6", "", found));
    EXPECT_THAT(found, ElementsAre(Pair("a", "1"), Pair("b", "x %2F="), Pair("e", "5")));

    // Keys are sorted, but equal keys keep their order, so v=2 stays before v=0. The "?" behind
    // "#" belongs to the fragment, so the new query opens with its own "?" in front of it.
    EXPECT_EQ(addQueryParamsToUrl("/x#top?a=1", {{"v", "2"}, {"id", "1"}, {"v", "0"}}), "/x?id=1&v=2&v=0#top?a=1");
    EXPECT_EQ(addQueryParamsToUrl("/x?a=1", {{"b", "2"}}), "/x?a=1&b=2");
    EXPECT_EQ(addQueryParamsToUrl("/x#top", {}), "/x#top");
}

TEST_F(StringUtilsTest, AnInvalidPatternMatchesNothing) {
    EXPECT_TRUE(MatchRegularExpression("B\\d", "ab1c", false));
    EXPECT_FALSE(MatchRegularExpression("B\\d", "ab1c", true));
    EXPECT_EQ(ReplaceRegularExpression("(\\w)=", "a=1 B=2", "$1:", true), "a:1 B:2");
    EXPECT_FALSE(MatchRegularExpression("(", "(", true));
    EXPECT_EQ(ReplaceRegularExpression("(", "(", "x", true), "");
}

TEST_F(StringUtilsTest, InflatesOnlyAWholeGzipStream) {
    const std::string body(200'000, 'k');
    gzFile file = gzopen(at("/body.gz").c_str(), "wb");
    gzputs(file, body.c_str());
    gzclose(file);
    auto compressed = support::contentOf(at("/body.gz"));

    EXPECT_EQ(GunzipString(compressed), body);
    EXPECT_EQ(GunzipString(""), "");
    EXPECT_FALSE(GunzipString(compressed.substr(0, compressed.size() - 1)));
    EXPECT_EQ(GunzipString(compressed, body.size()), body);
    // Starts with the other value, so that TooLarge can only come from the call. A limit equal to
    // the body's size passed just before; one byte less fails.
    auto error = GunzipError::Corrupt;
    EXPECT_FALSE(GunzipString(compressed, body.size() - 1, &error));
    EXPECT_EQ(error, GunzipError::TooLarge);
    EXPECT_FALSE(GunzipString("plain text", body.size(), &error));
    EXPECT_EQ(error, GunzipError::Corrupt);
    // The last eight bytes of a gzip stream hold the checksum and the length. Flipping one bit of
    // the checksum leaves the body intact, and inflating must still fail.
    compressed[compressed.size() - 8] ^= 1;
    EXPECT_FALSE(GunzipString(compressed));
}

}  // namespace
}  // namespace StringUtils
