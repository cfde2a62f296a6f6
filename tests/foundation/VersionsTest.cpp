/*
 * Pins down how versions are compared, formatted, joined into product specifiers, validated and
 * read from an application bundle. Plain comparison looks at all parts, whereas comparison with a
 * maximum looks only as far as the maximum goes. Formatting pads to a part count that differs
 * between versions and maxima, and the specifier relies on the padded form.
 */
#include <array>
#include <tuple>

#include <Poco/Exception.h>

#include "foundation/text/Versions.h"
#include "support/CapturedLog.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO::CUtility {
namespace {

using Comparison = std::tuple<const char*, const char*, int>;

TEST(VersionsTest, CompareBothWaysRound) {
    // Parts compare as numbers where they can, so 1.10 is above 1.9, but as text in cases such as
    // 10a against 9. A trial version ranks below one that is not a trial, whatever their numbers:
    // 9.0.trial is below 1.0. The bare ".trial" is the exception here.
    for (const auto& [left, right, expected] : std::vector<Comparison>{
             {"1.10", "1.9", 1},
             {"1.01", "1.1", 0},
             {"1.0", "1.0.0", 0},
             {"1.0.0.1", "1", 1},
             {"1.00", "1", 1},
             {"1..2", "1.2", 0},
             {"1,000", "999", 1},
             {"1.a", "1.z", -1},
             {"1.10a", "1.9", -1},
             {"1.99999999999", "1.3", 1},
             {"", "0", 0},
             {"9.0.trial", "1.0", -1},
             {"1.10.trial", "1.9.0.trial", 1},
             {"1.trial", "1.0.trial", 0},
             {".trial", "1.0", 1},
         }) {
        EXPECT_EQ(compareVersion(left, right), expected) << left << " with " << right;
        // Swapping the sides must flip the sign, or sorting by this comparison would be
        // inconsistent.
        EXPECT_EQ(compareVersion(right, left), -expected) << right << " with " << left;
    }
}

TEST(VersionsTest, AMaximumAdmitsFurtherParts) {
    // A maximum of 12 admits 12.5.1 because only its one part is compared. Parts that the version
    // lacks count as zero, so 12.1 is above 12. A trial suffix does not lower the version here:
    // 13.0.trial still exceeds 12.
    for (const auto& [maximum, version, expected] : std::vector<Comparison>{
             {"12", "12.5.1", 0},
             {"12.0.0", "12", 0},
             {"12.1", "12", 1},
             {"12.9", "12.10", -1},
             {"13", "12.9.trial", 1},
             {"12", "13.0.trial", -1},
         }) {
        EXPECT_EQ(compareMaxVersion(maximum, version), expected) << maximum << " with " << version;
    }
}

TEST(VersionsTest, AreFormattedToTheirPartCount) {
    // A version is padded or cut to three parts; a maximum is padded to two and keeps any further
    // ones. Empty parts do not count, so "7..1" has two parts, while "1..2.3" already has three
    // and comes back unchanged.
    for (const auto& [version, formatted, asMaximum] : std::vector<std::array<const char*, 3>>{
             {"", "", ""},
             {"7", "7.0.0", "7.0"},
             {"7..1", "7.1.0", "7.1"},
             {"1..2.3", "1..2.3", "1..2.3"},
             {"1.2.3.4", "1.2.3", "1.2.3.4"},
         }) {
        EXPECT_EQ(formatVersion(version), formatted);
        EXPECT_EQ(formatMaxVersion(version), asMaximum);
    }
    // Dots alone leave no part to format, which throws, unlike the empty text.
    EXPECT_THROW(formatVersion(".."), Poco::RangeException);
    EXPECT_THROW(formatMaxVersion("."), Poco::RangeException);
}

TEST(VersionsTest, SpecifiersAreJoinedAndSplit) {
    EXPECT_EQ(getProductSpecifier("ABCD", "12.1"), (Result<std::string>{kSuccess, "ABCD-12.1.0"}));
    // If either half is missing, the whole specifier is empty.
    EXPECT_EQ(getProductSpecifier("ABCD", "").value + getProductSpecifier("", "1").value, "");
    // The exception that formatting throws for this version arrives here as a status.
    EXPECT_EQ(getProductSpecifier("ABCD", "..").status, kErrInvalidVersion);
    EXPECT_EQ(getSapCodeFromSpecifier("ABCD-1.0-beta"), "ABCD");
    // The split is at the first hyphen, so the version may contain more of them.
    EXPECT_EQ(getVersionFromSpecifier("ABCD-1.0-beta"), "1.0-beta");
    // Without a hyphen the whole text comes back.
    EXPECT_EQ(getVersionFromSpecifier("ABCD"), "ABCD");
    EXPECT_EQ(getMajorVersion("12.1.3"), "12");
}

TEST(VersionsTest, AManifestsVersionsAndNameAreChecked) {
    struct Case {
        const char* version;
        bool asPlugin, asOrvoPlugin, asHost;
    };
    for (const auto& each : std::vector<Case>{
             {"1.2.99", true, true, true},
             {"1", true, true, true},
             {"1.2.3.100", true, false, true},
             {"10000.65535", true, false, false},
             {"1.2.65536"},
             {"1.99999999999"},
             {"1.2.3."},
             {".1"},
             {"1..2"},
             {"1.-2.3"},
             {"1.2 "},
             {""},
         }) {
        SCOPED_TRACE(each.version);
        EXPECT_EQ(isValidHyloExtensionVersion(each.version, ExtensionPackageType::Hlox), each.asPlugin);
        EXPECT_EQ(isValidHyloExtensionVersion(each.version, ExtensionPackageType::Orvx), each.asOrvoPlugin);
        EXPECT_EQ(isValidHostVersion(each.version), each.asHost);
    }
    // Both ends of the range, 3 and 45, are valid; their neighbours are not.
    for (const size_t length : {0, 2, 3, 45, 46})
        EXPECT_EQ(isValidHyloExtensionName(std::string(length, 'n')), length == 3 || length == 45) << length;
}

TEST(VersionsTest, AnUnexpectedPartCountIsWarnedOfWhereItIsCounted) {
    const support::CapturedLog log(support::CapturedLog::Priority::Warning);
    EXPECT_TRUE(isValidHyloExtensionVersion("1.2", ExtensionPackageType::Hlox));
    EXPECT_TRUE(isValidHostVersion("22.1.3"));
    // Exactly one line is expected: the extension's two parts raise no warning, and the host's
    // three parts raise one though the version is still accepted.
    EXPECT_THAT(log.lines(), testing::ElementsAre(testing::EndsWith("version 22.1.3 is expected to have 2 parts!")));
}

TEST(VersionsTest, ABundleStatesItsOwn) {
    const auto bundle = platform::realPath("/Applications/Sample.app");
    // Asked before the property list exists, so the later answer also shows that this miss is not
    // remembered.
    EXPECT_EQ(getVersionFromFilePath(bundle), std::nullopt);
    support::writeFile(bundle + "/Contents/Info.plist",
                       "<plist><dict><key>CFBundleShortVersionString</key><string>4.2</string></dict></plist>");
    EXPECT_EQ(getVersionFromFilePath(bundle), "4.2");
}

}  // namespace
}  // namespace CORVANE_KIVO::CUtility
