/*
 * Checks the basic file operations in a work folder: telling kinds apart, copying, moving,
 * deleting, making folders, setting modes and reading. Most tests build a small tree, run
 * operations that should succeed or be refused, and compare the tree and the contents afterwards,
 * so that a failure which leaves damage is caught as well as a wrong status. Several also check
 * that no helper was launched, because an ordinary failure must not lead to a request for more
 * rights.
 */
#include <sys/stat.h>

#include "files/FileOperation.h"
#include "files/TempFile.h"
#include "foundation/ReturnData.h"
#include "support/HelperTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace CFileOperation;
using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;

class FileOperationTest : public HelperTest {
protected:
    const std::string work = makeFolder(at("/work"));
};

TEST_F(FileOperationTest, TellsKindsApartWithoutFollowingLinks) {
    writeFile(work + "/file");
    // Points to a folder, so a check that followed links would report a folder here.
    makeLink(work + "/link", work);
    // The target does not exist, yet the link itself does and has to be found.
    makeLink(work + "/dangling", "nowhere");

    // Each path comes with the answers of exist, isDirectory, isFile and isLink. White space
    // around a path is trimmed, so the first is plain work; the last has nothing left and is
    // invalid, not missing.
    const struct {
        std::string path;
        KivoStatus exists, folder, file, link;
    } cases[] = {
        {"  " + work + "\t\n", kSuccess, kSuccess, kErrNotAFile, kErrNotALink},
        {work + "/file", kSuccess, kErrNotAFolder, kSuccess, kErrNotALink},
        {work + "/link", kSuccess, kErrNotAFolder, kErrNotAFile, kSuccess},
        {work + "/dangling", kSuccess, kErrNotAFolder, kErrNotAFile, kSuccess},
        {work + "/file/below", kErrPathNotFound, kErrPathNotFound, kErrPathNotFound, kErrPathNotFound},
        {"   ", kErrInvalidPath, kErrInvalidPath, kErrInvalidPath, kErrInvalidPath},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.path);
        EXPECT_EQ(exist(expected.path), expected.exists);
        EXPECT_EQ(isDirectory(expected.path), expected.folder);
        EXPECT_EQ(isFile(expected.path), expected.file);
        EXPECT_EQ(isLink(expected.path), expected.link);
        // The path is handed back as the caller gave it, with its white space.
        EXPECT_EQ(returnData(kReturnSourcePath), expected.path);
    }
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(FileOperationTest, CopyReplacesADestinationOnlyWhenAsked) {
    const auto source = work + "/new";
    const auto destination = work + "/old";
    writeFile(source + "/kept", "new");
    writeFile(destination + "/dropped");

    EXPECT_EQ(copyFile(source, destination, false), kErrCopyFailed);
    EXPECT_EQ(returnData(kReturnSourcePath), source);
    EXPECT_EQ(returnData(kReturnDestinationPath), destination);
    // The source is checked before the destination is cleared. Otherwise a mistyped source would
    // cost the old folder, whose content is checked below.
    EXPECT_EQ(copyFile(work + "/missing", destination, true), kErrInvalidPath);
    EXPECT_EQ(returnData(kReturnSourcePath), work + "/missing");
    EXPECT_THAT(treeOf(destination), ElementsAre("dropped"));

    EXPECT_EQ(copyFile(source + ' ', ' ' + destination, true), kSuccess);
    // Overwriting replaces the folder as a whole; merged, it would still hold "dropped".
    EXPECT_THAT(treeOf(destination), ElementsAre("kept"));
    // A file may take the place of a folder when moved: "old" is listed without a slash
    // afterwards.
    EXPECT_EQ(moveFile(source + "/kept", destination), kSuccess);
    EXPECT_THAT(treeOf(work), ElementsAre("new/", "old"));
    EXPECT_EQ(contentOf(destination), "new");
}

TEST_F(FileOperationTest, AFailedOverwriteLeavesTheOldDestinationWholeAndNoCutCopy) {
    const auto source = writeFile(work + "/new/file", "new");
    const auto destination = writeFile(work + "/old/file", "old");
    // A pipe is neither file, folder nor link, so the copy fails on it even with full rights,
    // possibly after "file" has been copied.
    ASSERT_EQ(::mkfifo((work + "/new/pipe").c_str(), 0644), 0);

    EXPECT_EQ(copyFile(work + "/new", work + "/old", true), kErrCopyFailed);
    // The same failure with nothing at the destination: no part of "fresh" may remain.
    EXPECT_EQ(copyFile(work + "/new", work + "/fresh", true), kErrCopyFailed);
    EXPECT_THAT(treeOf(work), ElementsAre("new/", "new/file", "new/pipe", "old/", "old/file"));
    EXPECT_EQ(contentOf(destination), "old");
    EXPECT_EQ(launcher.launchCount(), 0);
}

// Making room by deleting the destination would destroy the source when both are the same file,
// when one lies within the other, or when a link leads from one to the other.
TEST_F(FileOperationTest, NeverDeletesTheSourceToMakeRoomForIt) {
    writeFile(work + "/folder/file", "only copy");
    makeLink(work + "/alias", "folder");
    // Moved onto folder/file, this link would replace the only copy with a link to itself.
    makeLink(work + "/pointer", "folder/file");
    const auto before = treeOf(work);

    // A source below a link is not reached at all.
    const struct {
        const char* source;
        const char* destination;
        KivoStatus status;
    } cases[] = {
        {"/folder/file", "/folder/file", kErrCopyFailed}, {"/folder/file", "/alias/file", kErrCopyFailed},
        {"/folder/file", "/folder", kErrCopyFailed},      {"/alias/file", "/folder/", kErrInvalidPath},
        {"/alias/file", "/alias", kErrInvalidPath},       {"/folder", "/folder/file", kErrCopyFailed},
        {"/pointer", "/folder/file", kErrCopyFailed},
    };
    for (const auto& [source, destination, status] : cases) {
        EXPECT_EQ(moveFile(work + source, work + destination), status) << source << " to " << destination;
        // Stops at the first damage, as the later cases need the same tree.
        ASSERT_EQ(treeOf(work), before);
        ASSERT_EQ(contentOf(work + "/folder/file"), "only copy");
    }
}

TEST_F(FileOperationTest, RefusesANameThatTrimmingTurnsIntoItsFolder) {
    const auto file = writeFile(work + "/outer/inner/file");
    // Trimmed, the paths would end in "inner/", "inner/." and "inner/..", so a deletion would hit
    // inner or even outer instead of an item in it.
    for (const char* name : {" ", ". ", "..\n"}) {
        const auto path = work + "/outer/inner/" + name;
        EXPECT_EQ(deleteFile(path), kErrInvalidPath);
        EXPECT_EQ(deleteFileIfExist(path), kErrInvalidPath);
        EXPECT_EQ(copyFile(writeFile(work + "/source"), path, true), kErrInvalidPath);
        EXPECT_EQ(copyFile(path, work + "/copy", true), kErrInvalidPath);
        ASSERT_TRUE(exists(file));
    }
}

TEST_F(FileOperationTest, DeletesTreesButNotWhatTheyLinkTo) {
    const auto outside = writeFile(work + "/outside/file");
    // The link lies deep in the tree, so the deletion meets it on its way down and must remove the
    // link without entering it.
    makeLink(work + "/tree/deep/link", work + "/outside");

    EXPECT_EQ(deleteFile(work + "/tree/"), kSuccess);
    EXPECT_THAT(treeOf(work), ElementsAre("outside/", "outside/file"));
    // The tree is gone by now, and deleting what is not there counts as success.
    EXPECT_EQ(deleteFile(work + "/tree"), kSuccess);
    EXPECT_EQ(deleteFileIfExist(work + "/tree"), kSuccess);
    EXPECT_EQ(deleteFileIfExist(outside), kSuccess);
    EXPECT_FALSE(exists(outside));
    // An item found a moment ago and gone since is deleted as well.
    EXPECT_EQ(deleteFound(outside), kSuccess);
    EXPECT_EQ(deleteFile(""), kErrInvalidPath);
}

TEST_F(FileOperationTest, MakesAndListsFolders) {
    EXPECT_EQ(makeDirectory(work + "/a/b"), kSuccess);
    // A folder that exists already is no error, so callers need not look first.
    EXPECT_EQ(makeDirectory(work + "/a/b"), kSuccess);
    const auto file = writeFile(work + "/file");
    EXPECT_EQ(makeDirectory(file), kErrCreateFolderFailed);
    EXPECT_EQ(makeDirectory(file + "/below"), kErrCreateFolderFailed);
    // 300 characters are more than the usual limit of 255 for one name, so the path is refused as
    // such and not as a folder that could not be made.
    EXPECT_EQ(makeDirectory(work + '/' + std::string(300, 'x')), kErrInvalidPath);
    EXPECT_EQ(makeDirectory(""), kErrInvalidPath);

    bool isEmpty = true;
    EXPECT_EQ(directoryIsEmpty(work + "/a", isEmpty), kSuccess);
    EXPECT_FALSE(isEmpty);
    EXPECT_EQ(directoryIsEmpty(work + "/a/b", isEmpty), kSuccess);
    EXPECT_TRUE(isEmpty);
    EXPECT_EQ(directoryIsEmpty(work + "/missing", isEmpty), kErrListFolderFailed);
    // Still true from the call before: a failed listing leaves the flag alone.
    EXPECT_TRUE(isEmpty);
}

TEST_F(FileOperationTest, AddsExecutePermission) {
    const auto file = writeFile(work + "/tool", "", 0640);
    // A link is refused and not followed, so the mode of the file behind it stays as it was.
    EXPECT_EQ(addExecPermissionForFile(makeLink(work + "/link", file)), kErrSetModeFailed);
    EXPECT_EQ(modeOf(file), 0640);
    EXPECT_EQ(addExecPermissionForFile(file), kSuccess);
    // Execution is added for owner, group and others, and the rest is kept: 0640 with 0111 gives
    // 0751.
    EXPECT_EQ(modeOf(file), 0751);
    EXPECT_EQ(addExecPermissionForFile(work + "/missing"), kErrPathNotFound);
}

TEST_F(FileOperationTest, ReadsAFileOrSaysWhyNot) {
    // The length is given because the text holds a zero byte, at which it would otherwise end. The
    // line break must come back as the same two bytes.
    const std::string content("a\0b\r\n", 5);
    EXPECT_EQ(readFile(writeFile(work + "/file", content)), std::pair(MoroStatus(), content));

    const auto missing = readFile(work + "/missing").first;
    EXPECT_EQ(missing.status, kErrPocoException);
    EXPECT_THAT(missing.message, HasSubstr(" for filepath " + work + "/missing"));
    EXPECT_EQ(readFile(work).first.status, kErrPocoException);

    // Mode 0 keeps ann out. The reader reports that access was denied and does not turn to the
    // helper.
    const auto closed = writeFile(work + "/closed", "secret", 0);
    runAs(ann, [&] { EXPECT_EQ(readFile(closed).first.status, kErrAccessDenied); });
    EXPECT_EQ(launcher.launchCount(), 0);
}

TEST_F(FileOperationTest, TempFileRemovesATreeAndLeavesALink) {
    writeFile(work + "/tree/file");
    makeLink(work + "/link", "tree");
    // The object goes out of scope in each round. The link comes first, while its target still
    // exists, so following it would remove the tree; the missing path must do no harm.
    for (const char* name : {"/link", "/missing", "/tree"})
        const CTempFile temporary(work + name);
    EXPECT_THAT(treeOf(work), ElementsAre("link"));
}

}  // namespace
}  // namespace CORVANE_KIVO
