/*
 * Exercises copying, removing, changing modes and looking up names on small trees, and checks both
 * the FileError and what lies on disk afterwards. A refused operation must also leave nothing
 * behind, so the failing cases look at the places where a wrong one would have written.
 */
#include <sys/stat.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using namespace support;
using testing::ElementsAre;

using FileSystemTest = RootTest;

TEST_F(FileSystemTest, CopiesATreeWithItsModesAndLinks) {
    const std::string large(200'000, 'x');
    writeFile(at("/a/bin/tool"), large, 04755);
    makeLink(at("/a/link"), "../outside");
    // Mode 0555 bars new entries for all but the superuser, so it is set once the tool is inside;
    // a copy has to keep the same order.
    makeFolder(at("/a/bin"), 0555);

    ASSERT_TRUE(copyItem(at("/a"), at("/b")));
    EXPECT_THAT(treeOf(at("/b")), ElementsAre("bin/", "bin/tool", "link"));
    EXPECT_EQ(contentOf(at("/b/bin/tool")), large);
    // The set-user-ID bit is not carried over: 04755 arrives as 0755.
    EXPECT_EQ(modeOf(at("/b/bin/tool")), 0755U);
    EXPECT_EQ(modeOf(at("/b/bin")), 0555U);
    EXPECT_EQ(std::filesystem::read_symlink(at("/b/link")), "../outside");
}

TEST_F(FileSystemTest, NamesWhyACopyFails) {
    const auto file = writeFile(at("/a/file"), "new");
    makeLink(at("/dangling"), at("/target"));
    ::mkfifo(at("/pipe").c_str(), 0644);

    // A dangling link still counts as a taken name; writing through it would create /target.
    EXPECT_EQ(copyItem(file, at("/dangling")).error, FileError::Exists);
    EXPECT_EQ(copyItem(at("/a"), at("/Users")).error, FileError::Exists);
    EXPECT_EQ(copyItem(at("/missing"), at("/b")).error, FileError::NotFound);
    // The alias leads back to /a, so this would copy the folder into itself, which comparing the
    // path texts would not reveal.
    EXPECT_EQ(copyItem(at("/a"), makeLink(at("/alias"), "a") + "/inner").error, FileError::Other);
    EXPECT_EQ(copyItem(at("/pipe"), at("/b")).error, FileError::Other);
    EXPECT_FALSE(exists(at("/target")) || exists(at("/b")) || exists(at("/a/inner")));

    // Making and removing names needs write permission on the folder, not on the file, so 0555
    // stops ann at both.
    makeFolder(at("/a"), 0555);
    runAs(ann, [&] {
        EXPECT_EQ(copyItem(file, at("/a/copy")).error, FileError::AccessDenied);
        EXPECT_EQ(removeItem(file).error, FileError::AccessDenied);
    });
}

TEST_F(FileSystemTest, NeverActsThroughALink) {
    const auto kept = writeFile(at("/outside/kept"));
    makeLink(at("/tree/deep/link"), at("/outside"));

    EXPECT_FALSE(setModeWithoutFollowing(makeLink(at("/tree/file"), kept), 0777));
    EXPECT_FALSE(removeItem(at("/tree/deep/link/.")));
    // The trailing slash would normally lead to the linked folder, yet the link itself must go.
    EXPECT_TRUE(removeItem(makeLink(at("/link"), at("/outside")) + '/'));
    EXPECT_TRUE(removeItem(at("/tree")));
    EXPECT_EQ(removeItem(at("/tree")).error, FileError::NotFound);
    // The mode shows both that the file outlived the removals and that 0777 never reached it.
    EXPECT_EQ(modeOf(kept), 0644U);
}

TEST_F(FileSystemTest, AnyoneMayClearTheFlagsOfAnItemThatExists) {
    const auto file = writeFile(at("/file"), "", 0600);
    runAs(ann, [&] { EXPECT_TRUE(clearFileFlags(file)); });
    EXPECT_FALSE(clearFileFlags(at("/missing")));
}

TEST_F(FileSystemTest, LooksNamesUpExactlyFirstThenIgnoringCase) {
    writeFile(at("/p/Configuration/Menus.xml"));
    writeFile(at("/p/Configuration/menus.xml"));

    EXPECT_EQ(resolveIgnoringCase(at("/p"), "configuration/menus.xml"), at("/p/Configuration/menus.xml"));
    // Neither file matches exactly, and Menus.xml, first in byte order, is expected; the doubled
    // slash collapses.
    EXPECT_EQ(resolveIgnoringCase(at("/p/"), "/configuration/MENUS.XML"), at("/p/Configuration/Menus.xml"));
    // Only the part that exists takes its spelling from the disk; the rest stays as written, so
    // the result can name a new file.
    EXPECT_EQ(resolveIgnoringCase(at("/p"), "CONFIGURATION/New/File"), at("/p/Configuration/New/File"));
}

}  // namespace
}  // namespace platform
