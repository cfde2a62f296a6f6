/*
 * Runs the file helpers of NestoUtils::FileUtils against real files, links, processes and users.
 * Paths pass through at(), which puts them below the test's own root, and writeFile, makeFolder
 * and makeLink return the path they made, so that a call can stand inside an expectation. What the
 * helpers report is collected until takeReports() takes it, so a test that checks reports first
 * clears those of earlier steps.
 */
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "NestoUtils/files/FileChanges.h"
#include "NestoUtils/files/FileContents.h"
#include "NestoUtils/files/FileFacts.h"
#include "NestoUtils/files/VolumeFacts.h"
#include "UtilitiesTest.h"
#include "platform/FileSystem.h"
#include "support/DeepTrees.h"
#include "support/OutsideFolder.h"

namespace NestoUtils::FileUtils {
namespace {

namespace fs = std::filesystem;
using namespace support;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;

using FileUtilsTest = UtilitiesTest;

TEST_F(FileUtilsTest, TellsLinksFromOrdinaryPaths) {
    // The folder moves to /private/var first, which frees the name /var for the link that is to
    // lead there.
    fs::rename(at("/var"), makeFolder(at("/private")) + "/var");
    const auto file = writeFile(at("/private/var/log/file"));
    makeLink(at("/var"), "private/var");
    makeLink(at("/alias"), "private/var");

    // Both /var and /alias lead to private/var, yet only the way through /alias counts as below a
    // link. The second argument turns on the look at the parent folders, the third the look for
    // hard links.
    EXPECT_EQ(CheckFileType(at("/var/log/file"), true, true), FileType::Ordinary);
    EXPECT_EQ(CheckFileType(at("/alias/log/missing"), true, true), FileType::BelowSymbolicLink);
    EXPECT_EQ(CheckFileType(at("/alias/log/file"), false, true), FileType::Ordinary);
    // A link at the end of the path is reported even with both looks turned off and nothing behind
    // it.
    EXPECT_EQ(CheckFileType(makeLink(at("/dangling"), "nowhere"), false, false), FileType::SymbolicLink);
    fs::create_hard_link(file, at("/twin"));
    EXPECT_EQ(CheckFileType(file, true, true), FileType::HardLinked);
    EXPECT_EQ(CheckFileType(file, true, false), FileType::Ordinary);
}

TEST_F(FileUtilsTest, NeverWritesThroughALink) {
    const auto link = makeLink(at("/logs/file"), at("/target"));
    EXPECT_TRUE(DeleteFileAtPath(link));
    EXPECT_FALSE(exists(link));
    // Deleting what is already gone counts as success.
    EXPECT_TRUE(DeleteFileAtPath(link));

    // The write replaces the link by an ordinary file, so the link's destination does not come
    // into being.
    EXPECT_TRUE(CreateFileWithContentAtPath(makeLink(link, at("/target")), "first"));
    EXPECT_FALSE(exists(at("/target")));

    const auto belowLink = makeLink(at("/alias"), "logs") + "/file";
    ASSERT_TRUE(SetMode(link, 0600));
    // A link among the parent folders stops the write unless the third argument permits it.
    EXPECT_FALSE(CreateFileWithContentAtPath(belowLink, "second"));
    EXPECT_TRUE(CreateFileWithContentAtPath(belowLink, "third", true));
    EXPECT_EQ(contentOf(link), "third");
    // The mode comes back as decimal text: 0600 is 6 * 64 = 384. It was set before the last write,
    // so replacing the content keeps it.
    EXPECT_EQ(GetPermissionsOfFileAtPath(link), "384");
    EXPECT_EQ(GetFileSize(link), 5U);

    EXPECT_FALSE(CreateFileWithContentAtPath(makeFolder(at("/logs/folder")), "fourth"));
    // The failed write onto a folder leaves no half-made file beside it.
    EXPECT_THAT(treeOf(at("/logs")), ElementsAre("file", "folder/"));

    // The refusal over /alias must come before the link at the end is replaced, so that link is
    // still there afterwards.
    const auto linkBelowLink = makeLink(at("/alias/link"), "file");
    EXPECT_FALSE(CreateFileWithContentAtPath(linkBelowLink, "fifth"));
    EXPECT_TRUE(IsSymbolicLink(linkBelowLink));
}

// Between the look for links and the write, another process swaps the folder for a link to the rest of the machine.
TEST_F(FileUtilsTest, AWriteNeverReachesThroughAFolderSwappedForALink) {
    const OutsideFolder outside;
    const auto swapped = makeFolder(at("/logs/swapped"));
    const auto spare = makeLink(at("/logs/spare"), outside.path);

    std::atomic<bool> done = false;
    std::thread swapper([&] {
        // RENAME_EXCHANGE swaps both names in one step, so neither is ever missing. The bound on
        // the rounds ends the thread even if done is never set.
        for (int round = 0; round < 2'000'000 && !done; ++round)
            ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 500 && std::chrono::steady_clock::now() < deadline; ++round) {
        // The results are ignored because a write may succeed or fail, depending on the moment of
        // the swap; only the state of the outside folder decides.
        CreateFileWithContentAtPath(swapped + "/kept", "written");
        CreateFileWithContentAtPath(swapped + "/new", "written");
    }
    // Set before the join, which would otherwise wait for all the remaining swaps.
    done = true;
    swapper.join();
    EXPECT_EQ(outside.state(), outside.made);
}

TEST_F(FileUtilsTest, AReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can replace a file for another user";
    const auto file = writeFile(bob.home + "/settings", "old");
    ASSERT_EQ(::chown(file.c_str(), bob.uid, bob.gid), 0);
    // The superuser writes here, so a replacement made without care for the owner would belong to
    // root instead of bob.
    EXPECT_TRUE(CreateFileWithContentAtPath(file, "new"));
    EXPECT_EQ(ownerOf(file), bob.uid);
}

TEST_F(FileUtilsTest, NewFoldersTakeAfterTheirNearestAncestor) {
    ASSERT_TRUE(CreateDirectoryAtPath(bob.home + "/a/b/", true));
    for (const char* name : {"/a", "/a/b"}) {
        EXPECT_EQ(ownerOf(bob.home + name), bob.uid);
        // New folders get group write access, 0775, although the home folder has 0755 and must
        // keep it.
        EXPECT_EQ(modeOf(bob.home + name), 0775U);
    }
    EXPECT_EQ(modeOf(bob.home), 0755U);

    takeReports();
    EXPECT_TRUE(CreateDirectoryAtPath(bob.home, false));
    // An ordinary file in the way is a failure, while the existing folder above is a success
    // without a report. The %s in the name must reach the report unexpanded.
    EXPECT_FALSE(CreateDirectoryAtPath(writeFile(at("/%s")), false));
    EXPECT_THAT(takeReports(),
                ElementsAre("50 NestoUtils/FileUtils: Failed to create directory at path ex " + at("/%s ")));
}

TEST_F(FileUtilsTest, ACopyOverwritesOnlyWhenAskedAndNeverItsSource) {
    const auto source = writeFile(at("/from/file"), "new");
    const auto destination = writeFile(at("/to/file"), "old");
    EXPECT_FALSE(CopyFileToDirectory(source, at("/to"), false));
    // A missing source must be noticed before the destination is touched, even when overwriting is
    // allowed.
    EXPECT_FALSE(CopyFileFromSourceToDestination(at("/missing"), destination, true));
    EXPECT_EQ(contentOf(destination), "old");
    EXPECT_TRUE(CopyFileToDirectory(source, at("/to"), true));
    EXPECT_EQ(contentOf(destination), "new");

    // /alias leads to the source's own folder, so source and destination are one file under two
    // names. Overwriting would empty the file before it is read.
    EXPECT_FALSE(CopyFileToDirectory(source, makeLink(at("/alias"), "from"), true));
    EXPECT_FALSE(CopyFileFromSourceToDestination(makeLink(at("/link"), source), source, true));
    EXPECT_EQ(contentOf(source), "new");

    EXPECT_TRUE(CopyFileFromSourceToDestination(at("/from"), at("/new/parent/copy"), true));
    EXPECT_TRUE(RenamePathToPath(at("/new/parent"), at("/renamed")));
    EXPECT_THAT(treeOf(at("/renamed")), ElementsAre("copy/", "copy/file"));
    // The first rename took /new/parent away, so the second fails with error 2. Only the last
    // report is checked, as earlier failures in this test may have left others.
    EXPECT_FALSE(RenamePathToPath(at("/new/parent"), at("/renamed")));
    EXPECT_THAT(takeReports().back(), HasSubstr("Error code (2:No such file or directory)"));
}

TEST_F(FileUtilsTest, SpecialFoldersAreNotDeletedWithOrWithoutATrailingSeparator) {
    describe("volume", "ext4 /dev/sdb1 fixed /Volumes/Data");
    // The first element spells out std::pair because the type of the list is deduced from it; the
    // other braces are converted to that type.
    for (const auto& [folder, reason] : {std::pair(makeFolder(at("/Volumes/Data")), "Volume Root"),
                                         {at("/Applications"), "System path"},
                                         {ann.home, "User home folder"}}) {
        for (const auto& path : {folder, folder + "//"}) {
            EXPECT_FALSE(DeleteDirectoryAtPath(path, true, nullptr, false, true));
            EXPECT_THAT(takeReports(), ElementsAre(EndsWith(reason), EndsWith("skipping.")));
        }
        EXPECT_TRUE(exists(folder));
    }
    EXPECT_TRUE(IsOSSpecialPath(at("/")));
    EXPECT_TRUE(IsCorvaneSpecialPath("/"));
    // Drops what the two checks above may have reported, so that the next expectation sees the
    // deletion alone.
    takeReports();

    // The fourth argument lifts the protection that stopped the deletion of ann's home. Without
    // recursion, the second argument, the call still fails, but silently.
    EXPECT_FALSE(DeleteDirectoryAtPath(bob.home, false, nullptr, true, true));
    EXPECT_THAT(takeReports(), IsEmpty());
    EXPECT_TRUE(DeleteDirectoryAtPath(bob.home, true, nullptr, true, true));
    // Unlike a missing file, a missing folder is a failure.
    EXPECT_FALSE(DeleteDirectoryAtPath(bob.home, true, nullptr, true, true));
    EXPECT_THAT(takeReports(), ElementsAre(EndsWith("Recursive: 1"), HasSubstr("Failed to remove file")));
}

// The walk keeps its way off the stack, which a tree as deep as a path can name would overflow here.
TEST_F(FileUtilsTest, ListsATreeAsDeepAsAPathNamesOnASmallStack) {
    const auto top = at("/deep");
    makeChain(top, kDeepNamedChain);
    std::vector<std::string> paths;
    onSmallStack([&] { paths = GetFilePathsAtPath(top, true); }, 64 * 1024);
    // The walk goes depth first: index 0 is the first step down, index kDeepNamedChain the end of
    // the chain, and the sibling "side" follows it, which makes kDeepNamedChain + 2 entries. The
    // size is asserted because the indexes below rely on it.
    ASSERT_EQ(paths.size(), kDeepNamedChain + 2);
    EXPECT_EQ(paths[0], top + "/d");
    EXPECT_EQ(paths[kDeepNamedChain], endOfChain(top, kDeepNamedChain));
    EXPECT_EQ(paths.back(), top + "/side");
    // Quicker than the walk by paths that takes the test's root away.
    EXPECT_TRUE(platform::removeItem(top));
}

TEST_F(FileUtilsTest, ListsAndDeletesByExtensionWithoutEnteringLinks) {
    for (const char* name : {"/d/.log", "/d/a.log", "/d/b.LOG", "/d/sub/c.log", "/outside/d.log"})
        writeFile(at(name));
    makeLink(at("/d/link"), at("/outside"));

    EXPECT_THAT(GetFilePathsAtPath(at("/d/"), false), ElementsAre(at("/d/.log"), at("/d/a.log"), at("/d/b.LOG")));
    // A name that merely starts with a dot has no extension, and case matters, so .log and b.LOG
    // are left out.
    EXPECT_THAT(GetFilePathsWithExtensionAtPath(at("/d"), ".log", false), ElementsAre(at("/d/a.log")));
    // A link to a folder is listed as a folder, though a recursive walk does not enter it.
    EXPECT_THAT(GetDirectoryPathsAtPath(at("/d")), ElementsAre(at("/d/link"), at("/d/sub")));
    EXPECT_THAT(GetFilePathsAtPath(at("/missing"), true), IsEmpty());

    // The last argument lists paths to spare, separated by semicolons; here a.log is the middle
    // one. The deletion is recursive, so sub/c.log goes and leaves sub empty.
    DeleteFilesWithExtension(at("/d"), "log", "x;" + at("/d/a.log;y"));
    EXPECT_THAT(treeOf(at("/d")), ElementsAre(".log", "a.log", "b.LOG", "link", "sub/"));
    EXPECT_TRUE(exists(at("/outside/d.log")));

    writeFile(at("/d/sub/.DS_Store"));
    // A .DS_Store file does not count as content.
    EXPECT_TRUE(isDirectoryEmpty(at("/d/sub")));
    EXPECT_FALSE(isDirectoryEmpty(at("/d")) || isDirectoryEmpty(at("/missing")));
}

TEST_F(FileUtilsTest, LoadsTextInAnyMarkedEncoding) {
    std::string text;
    // The same letter as plain UTF-8, marked UTF-8, UTF-16 in both byte orders and UTF-32. The
    // UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to be tried
    // first. The s suffix keeps the zero bytes, at which a plain literal would end.
    for (const auto& bytes :
         {"\u00E9"s, "\uFEFF\u00E9"s, "\xFF\xFE\xE9\0"s, "\xFE\xFF\0\xE9"s, "\xFF\xFE\0\0\xE9\0\0\0"s}) {
        EXPECT_TRUE(LoadContentOfFileAtPath(writeFile(at("/text"), bytes), text));
        EXPECT_EQ(text, "\u00E9");
    }
    // A lone E9 byte is not valid UTF-8, and the failure leaves the text from the previous load in
    // place.
    EXPECT_FALSE(LoadContentOfFileAtPath(writeFile(at("/text"), "caf\xE9"), text));
    EXPECT_EQ(text, "\u00E9");
    EXPECT_TRUE(LoadContentOfFileAtPath(writeFile(at("/text")), text));
    EXPECT_EQ(text, "");
}

TEST_F(FileUtilsTest, AFileTooLargeToLoadIsAFailure) {
    const auto file = writeFile(at("/bytes"), "abc");
    std::vector<char> bytes;
    EXPECT_TRUE(LoadContentOfFileAtPath(file, bytes));
    EXPECT_THAT(bytes, ElementsAre('a', 'b', 'c'));

    // 1 << 31 is 2147483648 bytes, one more than a signed 32-bit number holds.
    fs::resize_file(file, 1ULL << 31);
    EXPECT_FALSE(LoadContentOfFileAtPath(file, bytes));
    // The byte version empties its result on failure, whereas the text version keeps it. With a
    // limit of 2 the same large file can be read.
    EXPECT_THAT(bytes, IsEmpty());
    EXPECT_TRUE(LoadContentOfFileAtPath(file, 2, bytes));
    EXPECT_THAT(bytes, ElementsAre('a', 'b'));
}

TEST_F(FileUtilsTest, HidesAndShowsFoldersInTheFileViewer) {
    const auto list = writeFile(at("/p/.hidden"), "other");
    const auto folder = makeFolder(at("/p/folder"));
    EXPECT_TRUE(HideDirectoryAtPath(folder + '/') && HideDirectoryAtPath(folder));
    // Hiding ends the unfinished line "other" first, and adds the folder once, although it was
    // named with and without a separator.
    EXPECT_EQ(contentOf(list), "other\nfolder\n");
    EXPECT_TRUE(UnHideDirectoryAtPath(folder));
    EXPECT_EQ(contentOf(list), "other\n");

    makeFolder(at("/p"), 0555);
    // Runs as ann because the superuser could write to the list in spite of mode 0555.
    runAs(ann, [&] { EXPECT_FALSE(HideDirectoryAtPath(folder)); });

    const auto calls = installTool("/usr/bin/open");
    EXPECT_TRUE(OpenDirectoryAtPath(folder));
    EXPECT_FALSE(OpenDirectoryAtPath(list));
    EXPECT_EQ(contentOf(calls), folder + '\n');
}

TEST_F(FileUtilsTest, KnowsTheVolumeOfAPath) {
    describe("volume", "smbfs //server/share fixed /Volumes/Team Share");
    describe("volume", "ext4 /dev/sdb1 fixed /Volumes/Team");
    const auto share = makeFolder(at("/Volumes/Team Share"));
    const auto disk = makeFolder(at("/Volumes/Team"));

    // "Team" is the beginning of "Team Share", so mount points must be compared by whole names.
    // The path need not exist, and its last name is longer than the usual limit of 255 bytes.
    EXPECT_EQ(GetMountPointOfPath(share + "/missing/" + std::string(300, 'x')), share);
    EXPECT_EQ(GetMountPointOfPath("/proc/self"), "/proc");
    EXPECT_FALSE(GetMountPointOfPath("."));
    EXPECT_FALSE(IsVolumeRoot(share + '/'));
    EXPECT_EQ(GetVolumeNameOfPath(writeFile(share + "/file")), "Team Share");
    EXPECT_TRUE(isPathANetworkDrive(share));
    EXPECT_FALSE(isPathANetworkDrive(disk));
    EXPECT_EQ(isDriveCaseSensitive(share), false);
    EXPECT_EQ(isDriveCaseSensitive(disk), true);
    // No answer differs from false: the path has to exist before its volume is judged.
    EXPECT_EQ(isDriveCaseSensitive(disk + "/missing"), std::nullopt);
}

TEST_F(FileUtilsTest, HandsTheSystemsToolsEachTextAsOneOperand) {
    EXPECT_EQ(IsDriveSSD("disk0"), std::nullopt);
    // The substitute prints its second operand as the value, so the test chooses the answer; the
    // first line offers a "Yes" that must not be picked up.
    installTool("/usr/sbin/diskutil", R"(echo "   Ejectable: Yes"; echo "   Solid State:   $2")");
    EXPECT_EQ(IsDriveSSD("Yes"), true);
    EXPECT_EQ(IsDriveSSD("No; echo"), false);

    EXPECT_FALSE(utilCopySrcFolderToDstFolder(ann.home, "copy"));
    const auto calls = installTool("/usr/bin/ditto");
    EXPECT_FALSE(utilCopySrcFolderToDstFolder(at("/missing"), "copy"));
    EXPECT_TRUE(utilCopySrcFolderToDstFolder(ann.home, "-x y"));
    // The leading "./" keeps a name that starts with a dash from being read as an option, and the
    // space does not split it. The failed call for the missing source left no entry.
    EXPECT_EQ(contentOf(calls), "--noqtn\n" + ann.home + "\n./-x y\n");
}

TEST_F(FileUtilsTest, ReadsABundlesDescription) {
    const auto bundle = at("/Applications/A.app");
    // The inner dictionary holds the same key with the value 0, which must be passed over; only
    // keys of the outermost dictionary count.
    writeFile(bundle + "/Contents/Info.plist", R"(<?xml version="1.0"?>
<!DOCTYPE plist SYSTEM "https://schemas.invalid/plist.dtd">
<plist version="1.0"><dict>
    <key>Inner</key><dict><key>CFBundleShortVersionString</key><string>0</string></dict>
    <key>Flag</key><true/>
    <key>CFBundleShortVersionString</key><string>5.1 &amp; up</string>
    <key>CFBundleExecutable</key><string>Run</string>
</dict></plist>)");
    EXPECT_EQ(getApplicationVersion(bundle), "5.1 & up");

    std::string executable = "unchanged";
    EXPECT_FALSE(GetBundleExecutablePath(at("/missing"), executable));
    // True alone does not mean that a path was set: the description names Run, but until that
    // program exists the string stays as it was.
    EXPECT_TRUE(GetBundleExecutablePath(bundle, executable));
    EXPECT_EQ(executable, "unchanged");
    const auto program = writeFile(bundle + "/Contents/MacOS/Run");
    EXPECT_TRUE(GetBundleExecutablePath(bundle, executable));
    EXPECT_EQ(executable, program);
}

TEST_F(FileUtilsTest, AHostileDescriptionYieldsNoVersion) {
    const std::string entity = "<!DOCTYPE plist [<!ENTITY e SYSTEM 'file://" + writeFile(at("/secret"), "1") + "'>]>";
    const std::string key = "<key>CFBundleShortVersionString</key>";
    std::string deep;
    for (int level = 0; level < 200'000; ++level)
        deep += "<array>";
    // In turn: an entity that would pull in another file, the key in an array instead of a
    // dictionary, a document cut short after the value, nesting that would exhaust the stack of a
    // recursive reader, and an empty file.
    for (const auto& text :
         {std::string(entity).append("<plist><dict>").append(key).append("<string>&e;</string></dict></plist>"),
          "<plist><array>" + key + "<string>1</string></array></plist>", "<plist><dict>" + key + "<string>1</string>",
          deep, ""s}) {
        writeFile(at("/A.app/Contents/Info.plist"), text);
        // Both no version and an empty one are accepted. The message shows 200 characters, as the
        // nested text has 1.4 million.
        EXPECT_EQ(getApplicationVersion(at("/A.app")).value_or(""), "") << text.substr(0, 200);
    }
}

}  // namespace
}  // namespace NestoUtils::FileUtils
