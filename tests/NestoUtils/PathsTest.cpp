/*
 * Exercises path composition, folder lookup and token expansion against a directory tree under
 * platform::root(), in which at() gives the full path of a machine path. The textual helpers come
 * first, then those whose answer depends on links and files on disk. Folder lookup also depends on
 * the user at the console, which a test changes with describe(), and token expansion builds on the
 * same folders.
 */
#include <filesystem>
#include <thread>
#include <tuple>

#include "NestoUtils/files/KnownFolders.h"
#include "NestoUtils/files/Paths.h"
#include "NestoUtils/files/SwitchToLoginUser.h"
#include "NestoUtils/files/TokenResolver.h"
#include "UtilitiesTest.h"
#include "platform/System.h"

namespace NestoUtils::FileUtils {
namespace {

using namespace support;

using PathsTest = UtilitiesTest;

TEST_F(PathsTest, ComposesAndTakesApart) {
    std::string path = "/a/";
    // The chain stops at the first failure, and each append builds on the one before. Doubled
    // separators join as one, and an empty piece is refused.
    EXPECT_TRUE(AppendPath(path, "//b") && AppendPath(path, "c///") && !AppendPath(path, ""));
    EXPECT_TRUE(RemoveSeparatorAtEnd(path));
    EXPECT_EQ(path, "/a/b/c");

    for (const auto& [before, after] : {std::pair("a/b.tar.gz", "a/b.tar.txt"), {"a.b/c", "a.b/c.txt"}, {"c", "c.txt"}})
        EXPECT_EQ(RenameExtension(before, ".txt"), after);
    // Case, backslashes and repeated separators don't count in the comparison, so "/A/b/" is a
    // parent of "\a//B/c/d.txt". A path that is not below the base gives an empty result.
    for (const auto& [base, full, rest] : {std::tuple("/A/b/", "\\a//B/c/d.txt", "c/d.txt"),
                                           {"/a/b", "/a/x/c", ""},
                                           {"/a/b", "/a////", ""},
                                           {"/a///", "/a/b", ""}})
        EXPECT_EQ(GetRelativePath(base, full), rest) << full;
}

TEST_F(PathsTest, ConsultsTheDisk) {
    const auto link = makeLink(at("/link"), makeFolder(at("/deep/target")));
    // The link is followed before ".." is applied: link becomes /deep/target, ".." leads to /deep,
    // "new" and its ".." cancel out, and x is added. Folding the text alone would give /x.
    EXPECT_EQ(ConvertPathToOSPath(link + "\\..\\.\\new//..\\x/"), at("/deep/x"));
    EXPECT_EQ(ConvertPathToOSPath("~bob/a"), bob.home + "/a");
    EXPECT_EQ(ConvertPathToOSPath("./a/../b"), "a/../b");

    std::string resolved;
    EXPECT_TRUE(getAbsoluteFilePath(link, resolved));
    EXPECT_EQ(resolved, at("/deep/target"));
    // A failed lookup overwrites the earlier result with the path as it was passed in.
    EXPECT_FALSE(getAbsoluteFilePath("missing", resolved));
    EXPECT_EQ(resolved, "missing");

    EXPECT_EQ(GetExistentParentDirectory(at("/deep/a/b/")), at("/deep"));
    EXPECT_EQ(GetExistentParentDirectory(""), "");

    writeFile(at("/deep/report.txt"));
    // A dangling link still occupies its name. A check that follows links would take report(1).txt
    // as free, but the answer must be report(2).txt.
    makeLink(at("/deep/report(1).txt"), "dangling");
    EXPECT_EQ(GetUniquifiedFileInDirectory(at("/deep"), "report.txt"), at("/deep/report(2).txt"));
    EXPECT_EQ(GetUniquifiedFileInDirectory(at("/deep"), "target"), at("/deep/target(1)"));
}

TEST_F(PathsTest, EveryFolderNumberButTheGapsLeadsBelowTheRoot) {
    // The loop runs one number past either end of the valid range, 0 to 45.
    for (int number = -1; number <= 46; ++number) {
        const auto folder = GetDirectoryPath(static_cast<PathType>(number));
        const bool isGap =
            number < 0 || number == 1 || (number >= 4 && number <= 8) || number == 12 || number == 15 || number > 45;
        ASSERT_EQ(folder.has_value(), !isGap) << number;
        if (folder && number != 19 && number != 20) {
            EXPECT_TRUE(platform::isWithin(*folder, platform::root())) << number;
        }
    }
    EXPECT_EQ(GetDirectoryPath(PathType::Ostrel), at("/Applications/Utilities/Corvane Ostrel/"));
    EXPECT_EQ(GetDirectoryPath(PathType::Program), platform::executablePath());

    // With a plain file in place of /Library the ApplicationSupport lookup fails, while Corvane
    // still gets its path without the folder being there.
    std::filesystem::remove_all(at("/Library"));
    writeFile(at("/Library"));
    EXPECT_FALSE(GetDirectoryPath(PathType::ApplicationSupport));
    EXPECT_EQ(GetDirectoryPath(PathType::Corvane), at("/Library/Application Support/Corvane"));
}

TEST_F(PathsTest, UserFoldersAreThoseOfTheUserAtTheConsole) {
    EXPECT_EQ(GetDirectoryPath(PathType::ConsoleUserHome), ann.home);
    describe("console-user", "bob");
    EXPECT_EQ(GetDirectoryPath(PathType::UserHome), bob.home);
    EXPECT_EQ(ownerOf(GetDirectoryPath(PathType::UserDesktop).value()), bob.uid);
    EXPECT_EQ(GetDirectoryPath(PathType::UserLogs), bob.home + "/Library/Logs");
    EXPECT_EQ(modeOf(bob.home + "/Library/Logs"), 0700U);

    const auto folder = bob.home + "/Library/Application Support/Corvane/NESTO";
    EXPECT_EQ(CreateDirectoryAtPath(PathType::UserNesto, true), folder);
    EXPECT_EQ(ownerOf(folder), bob.uid);
    EXPECT_EQ(modeOf(folder), 0755U);
    EXPECT_EQ(modeOf(CreateDirectoryAtPath(PathType::Nesto, true).value()), 0775U);

    // The switch lasts to the end of the test, yet the second thread still runs as ann, so it
    // holds for the calling thread alone.
    const SwitchToLoginUser loginUser;
    std::thread([] { EXPECT_EQ(platform::currentAccount().login, "ann"); }).join();
}

TEST_F(PathsTest, ExpandsTokensInsideTokens) {
    describe("console-user", "bob");
    EXPECT_EQ(ResolveToken("[CorvaneCommon]/x"), at("/Library/Application Support/Corvane/x"));
    // A stray bracket and the unknown name "temp" stay as they are; names are case-sensitive, so
    // only [Temp] is expanded.
    EXPECT_EQ(ResolveToken("]a[temp][Temp]b["), "]a[temp]" + at("/tmp") + "b[");
    EXPECT_EQ(ResolveToken("[UserHome] [UserPreferences]"), bob.home + ' ' + at("/Library/Preferences"));
    EXPECT_FALSE(ResolveToken(""));

    TokenResolver resolver('[', ']');
    // The first call gives the stored text and the second its expansion, so the order of these two
    // checks matters.
    EXPECT_EQ(resolver.GetTokenValue("Utilities"), "[ProgramFiles]/Utilities");
    EXPECT_EQ(resolver.GetTokenValue("Utilities"), at("/Applications/Utilities"));
}

TEST_F(PathsTest, ATokenThatRefersToItselfComesToAnEnd) {
    TokenResolver resolver('<', '>');
    // Every pass turns <Self> into x<Self>. Expansion stops after 30 passes, which leaves 30
    // letters and the token itself.
    resolver.AddTokenValue("Self", "x<Self>");
    EXPECT_EQ(resolver.ResolveToken("<Self>"), std::string(30, 'x') + "<Self>");
    EXPECT_EQ(resolver.ResolveToken("><Self>"), '>' + std::string(30, 'x') + "<Self>");
}

}  // namespace
}  // namespace NestoUtils::FileUtils
