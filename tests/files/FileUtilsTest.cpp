/*
 * Checks whole-file reads and writes, the making of folder chains, path splitting and the search
 * for a package's files, all on real entries below `work`. Calls report through status codes or
 * empty results, and many tests then list the disk as well, to show that a refused call left
 * nothing behind. Two tests fork a child, one for limits that hold for a whole process and one for
 * a second writer.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "files/FileUtils.h"
#include "files/PackageFiles.h"
#include "platform/Folders.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace utils::CFileUtils;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

class FileUtilsTest : public RootTest {
protected:
    const std::string work = makeFolder(at("/work"));
    const CKivoUser user{.m_homeFolder = bob.home, .m_userName = bob.login, .m_uid = bob.uid};
};

TEST_F(FileUtilsTest, WritesAndReadsWholeFilesAndLeavesNoTemporaryOne) {
    const auto path = work + "/file";
    // The length is given because a string built from the literal alone would end at the zero byte
    // and hold just "a".
    const std::string content("a\0b\r\n", 5);
    EXPECT_EQ(writeContentToFile(path, content), kSuccess);
    EXPECT_EQ(fileNameToContent(path), content);
    // Whoever planted the link would get to read what it leads to.
    EXPECT_EQ(fileNameToContent(makeLink(work + "/link", "file")), "");
    EXPECT_EQ(writeContentToFile(path, ""), kSuccess);
    EXPECT_EQ(contentOf(path), "");

    EXPECT_EQ(writeContentToFile(work + "/missing/file", content), kErrCopyFailed);
    // A plain open for reading would wait on a pipe that has no writer, so this name also shows
    // that the read returns at all.
    ASSERT_EQ(::mkfifo((work + "/pipe").c_str(), 0600), 0);
    for (const char* name : {"/missing", "/pipe", ""})
        EXPECT_EQ(fileNameToContent(work + name), "");
    EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
}

TEST_F(FileUtilsTest, AShortWriteLeavesTheDestinationAlone) {
    const auto path = writeFile(work + "/file", "old");
    // The size limit and the ignored signal hold for a whole process, and a lowered hard limit
    // cannot be raised again without privilege, so both are set in a child.
    const ChildProcess withFullDisk([&] {
        const rlimit limit{1 << 20, 1 << 20};
        // By default this signal ends the process at the limit. Ignored, it lets the write fail
        // with an error that can be reported.
        std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The limit is 1 << 20 = 1,048,576 bytes, so the content is too long by exactly one byte.
        EXPECT_EQ(writeContentToFile(path, std::string(limit.rlim_max + 1, 'x')), kErrWriteFailed);
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());
    });
}

TEST_F(FileUtilsTest, TemporaryPathsAreNewAndStamped) {
    const auto [status, path] = getTimestampedTempFolderPath();
    EXPECT_EQ(status, kSuccess);
    EXPECT_THAT(path, testing::MatchesRegex(platform::temporaryFolder() + "TMP_[0-9]{18,}"));
    EXPECT_NE(getTimestampedTempFolderPath().value, path);
    EXPECT_FALSE(exists(path));
}

// A forked process draws the same random numbers as its parent, and both may write in the same millisecond.
TEST_F(FileUtilsTest, TwoProcessesOfOneAccountWriteAtOnce) {
    constexpr int kWrites = 1000;
    const auto writeEach = [&](const std::string& name) {
        for (int i = 0; i < kWrites; ++i)
            ASSERT_EQ(writeContentToFile(work + '/' + name, std::to_string(i)), kSuccess) << name << ' ' << i;
    };
    const ChildProcess other([&] { writeEach("child"); });
    writeEach("parent");
}

TEST_F(FileUtilsTest, MakesChainsOfFolders) {
    EXPECT_EQ(createDirectories(work + "/a/b"), kSuccess);
    EXPECT_EQ(createDirectories(work + "/a/b"), kSuccess);
    // A file as the last part of the path and a file further up give different errors.
    EXPECT_EQ(createDirectories(writeFile(work + "/file")), kErrFileInPlaceOfFolder);
    EXPECT_EQ(createDirectories(work + "/file/below"), kErrCreateFolderFailed);

    EXPECT_EQ(createSystemMoroFolder(work), kErrCorvaneFolderMissing);
    makeFolder(work + "/Corvane");
    EXPECT_EQ(createSystemMoroFolder(work), kSuccess);
    EXPECT_THAT(treeOf(work), ElementsAre("Corvane/", "Corvane/MORO/", "a/", "a/b/", "file"));
}

TEST_F(FileUtilsTest, GivesTheUserOnlyTheNewFoldersBelowTheAnchor) {
    const auto anchor = work + "/Corvane";
    // With false, a missing anchor is an error of its own. With true it may be made, yet a null
    // user or a path without the Corvane folder is still refused, and none of the three calls
    // creates anything.
    EXPECT_EQ(createDirectoriesWithOwnershipWrapper(anchor + "/MORO", &user, false), kErrAnchorFolderMissing);
    EXPECT_EQ(createDirectoriesWithOwnershipWrapper(anchor + "/MORO", nullptr, true), kErrCreateFolderFailed);
    EXPECT_EQ(createDirectoriesWithOwnershipWrapper(work + "/Other/MORO", &user, true), kErrCreateFolderFailed);
    EXPECT_THAT(treeOf(work), IsEmpty());

    makeFolder(anchor);
    // The anchor was there before and keeps its owner, while both levels made below it go to bob.
    EXPECT_EQ(createDirectoriesWithOwnershipWrapper(anchor + "/MORO/Temp/", &user, false), kSuccess);
    EXPECT_EQ(ownerOf(anchor), superuser.uid);
    EXPECT_EQ(ownerOf(anchor + "/MORO"), bob.uid);
    EXPECT_EQ(ownerOf(anchor + "/MORO/Temp"), bob.uid);

    makeLink(anchor + "/link", at("/Applications"));
    EXPECT_EQ(createDirectoriesWithOwnershipWrapper(anchor + "/link/new", &user, false), kErrCreateFolderFailed);
    EXPECT_THAT(treeOf(at("/Applications")), IsEmpty());

    EXPECT_EQ(createDirectoriesWithOwnership("/Library/Corvane/MORO", &user, true, bob.home), kSuccess);
    EXPECT_EQ(ownerOf(bob.home + "/Library/Corvane"), bob.uid);
    EXPECT_EQ(ownerOf(bob.home + "/Library/Corvane/MORO"), bob.uid);
}

TEST_F(FileUtilsTest, SplitsPathsAndListsFolders) {
    EXPECT_EQ(getParentDirectoryPath("/a/b/c").value, "/a/b");
    // For a direct child of the root the result equals a default one, while a path without a slash
    // is an error.
    EXPECT_EQ(getParentDirectoryPath("/a"), Result<std::string>());
    EXPECT_EQ(getParentDirectoryPath("file.txt").status, kErrInvalidDestination);
    EXPECT_EQ(getFileName("/x/y"), "y");
    EXPECT_EQ(getFileName("/x/y/"), "");
    EXPECT_EQ(getFileName("y"), "");

    for (const char* name : {"/.hidden", "/a.txt", "/b/inner"})
        writeFile(work + name);
    // Hidden entries and those of subfolders are left out, and the slash that ends the folder is
    // not doubled in the results.
    EXPECT_THAT(getDirectoryFiles(work + '/'), testing::UnorderedElementsAre(work + "/a.txt", work + "/b"));
    EXPECT_THAT(getDirectoryFiles(work + "/missing"), IsEmpty());
}

TEST_F(FileUtilsTest, FindsAPackagesFilesAsTheDiskSpellsThem) {
    const auto package = work + "/My Package";
    EXPECT_EQ(CUtility::findPavoFile(package), "");
    // A folder and a dangling link have fitting names but are no regular files, so the searches
    // must pass over them.
    makeFolder(package + "/folder.pavo");
    makeLink(package + "/dangling.pavo", "nowhere");
    makeFolder(package + "/metainfo");
    EXPECT_EQ(CUtility::findPavoFile(package), "");
    EXPECT_EQ(CUtility::findMetaInfoFile(package), "");
    const auto descriptor = writeFile(package + "/Panel.PAVO");
    EXPECT_EQ(CUtility::findPavoFile(package), descriptor);
    const auto metaInfo = writeFile(work + "/metainfo");
    EXPECT_EQ(CUtility::findMetaInfoFile(work), metaInfo);

    std::string path = "unchanged";
    EXPECT_EQ(CUtility::findManifestFile(package, "FXRS/manifest.xml", path), kErrManifestNotReadable);
    EXPECT_EQ(path, "unchanged");
    // The request says FXRS/manifest.xml and the disk has fxrs/Manifest.xml: the match ignores
    // case, and the answer uses the disk's spelling.
    const auto manifest = writeFile(package + "/fxrs/Manifest.xml");
    EXPECT_EQ(CUtility::findManifestFile(package, "FXRS/manifest.xml", path), kSuccess);
    EXPECT_EQ(path, manifest);
}

}  // namespace
}  // namespace CORVANE_KIVO
