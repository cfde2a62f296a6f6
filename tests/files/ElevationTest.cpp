// What an ordinary user's process gets done in root's folders.
#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "files/HelperFolders.h"
#include "files/Permissions.h"
#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "support/CapturedLog.h"
#include "support/HelperTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace CFileOperation;
using namespace utils::CFileUtils;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

// Offers two folders of root's: one that others can read but not write, and one that they cannot
// even look into. The first shows which changes are handed on, the second which questions are.
class ElevationTest : public HelperTest {
protected:
    // Taking on another user's rights needs root, so the tests are skipped without it. The folders
    // below are members and exist by then.
    void SetUp() override { SKIP_UNLESS_ROOT(); }

    const std::string shared = makeFolder(at("/Library/Application Support/Shared"));
    const std::string closed = makeFolder(at("/Library/Application Support/Closed"), 0700);
};

TEST_F(ElevationTest, ChangesGoThroughTheHelper) {
    // An item that was there before the helper did anything, so it must survive the copy that asks
    // to overwrite it.
    const auto roots = writeFile(shared + "/roots/stale");
    // The block runs with ann's rights; what follows it runs as root again and can check
    // everything.
    runAs(ann, [&] {
        const auto source = ann.home + "/plug-in";
        writeFile(source + "/tool", "code", 0755);
        makeLink(source + "/link", "tool");

        // The helper writes over nothing that it did not place for her.
        EXPECT_LT(copyFile(source, shared + "/roots", true), 0);
        EXPECT_EQ(copyFile(source, shared + "/plug-in", true), kSuccess);
        EXPECT_THAT(treeOf(shared + "/plug-in"), ElementsAre("link", "tool"));
        // A copy made by the helper belongs to root and not to ann, but keeps the mode of its
        // source.
        EXPECT_EQ(ownerOf(shared + "/plug-in/tool"), 0);
        EXPECT_EQ(modeOf(shared + "/plug-in/tool"), 0755);
        EXPECT_EQ(isLink(shared + "/plug-in/link"), kSuccess);

        EXPECT_EQ(makeDirectory(shared + "/a/b"), kSuccess);
        EXPECT_EQ(writeContentToFile(shared + "/a/b/draft", "text"), kSuccess);
        // The plain rename does not turn to the helper and reports the failure of its own attempt;
        // only the wrapper goes on to ask.
        EXPECT_EQ(renameFile(shared + "/a/b/draft", shared + "/a/final"), (MoroStatus{kErrRenameFailed, -1}));
        EXPECT_EQ(renameFileWithElevationWrapper(shared + "/a/b/draft", shared + "/a/final"), MoroStatus());
        // The draft has moved already, so this time the helper fails too, and the status says that
        // it was the helper.
        EXPECT_EQ(renameFileWithElevationWrapper(shared + "/a/b/draft", shared + "/a/final").status,
                  kErrHelperRenameFailed);
        EXPECT_EQ(deleteFile(shared + "/plug-in"), kSuccess);

        // Changes the mode with the process's own rights only, so in root's folder it fails. The
        // next call does get through, as the mode 0777 checked at the end shows.
        EXPECT_EQ(grantFullAccessToAllUsers(shared + "/a", false),
                  (MoroStatus{kErrSetModeFailed, -1, "CFileUtils::grantFullAccessToAllUsers: lchmod failed"}));
        EXPECT_EQ(setLumoConfigNewDirPermission(shared + "/a", true), MoroStatus());
        EXPECT_EQ(client().changeOwnerToRoot(shared + "/a/final"), kSuccess);
        // A user's own home is no place of the helper's.
        EXPECT_EQ(client().changeOwnerToRoot(source + "/tool"), kErrOutsideHelperPlaces);
        EXPECT_EQ(ownerOf(source + "/tool"), ann.uid);
    });
    EXPECT_THAT(treeOf(shared), ElementsAre("a/", "a/b/", "a/final", "roots/", "roots/stale"));
    EXPECT_EQ(contentOf(shared + "/a/final"), "text");
    EXPECT_EQ(modeOf(shared + "/a"), 0777);
    // One helper serves all the calls above; a launch for each would ask the user again and again.
    EXPECT_EQ(launcher.launchCount(), 1);
}

// Within one call a refusal is logged once for each pair of folders, and the next call logs it again.
TEST_F(ElevationTest, ACallLogsARefusalOncePerPairOfFolders) {
    const CapturedLog log(CapturedLog::Priority::Warning);
    // Counts all warnings since the log was opened, so the numbers below add up across both calls.
    const auto warnings = [&] {
        return std::ranges::count_if(log.lines(), [](const std::string& line) { return line.starts_with("[WARN]"); });
    };
    runAs(ann, [&] {
        for (const char* name : {"a", "b", "c"})
            writeFile(ann.home + "/files/" + name, name);
        {
            // The lifetime of this object is what counts as one call; what it remembers ends with
            // the block.
            const HelperFolders::Memory call;
            for (const char* name : {"a", "b"})
                EXPECT_EQ(copyFile(ann.home + "/files/" + name, shared + '/' + name, true), kSuccess);
            EXPECT_EQ(renameFileWithElevationWrapper(shared + "/a", shared + "/x"), MoroStatus());
            EXPECT_EQ(renameFileWithElevationWrapper(shared + "/b", shared + "/y"), MoroStatus());
        }
        // Two copies from files to shared make one pair and two renames within shared another, so
        // four refusals leave two lines.
        EXPECT_EQ(warnings(), 2);
        // A fresh memory: the pair of the third copy was logged before, yet it is logged again and
        // makes three.
        const HelperFolders::Memory next;
        EXPECT_EQ(copyFile(ann.home + "/files/c", shared + "/c", true), kSuccess);
    });
    EXPECT_THAT(treeOf(shared), ElementsAre("c", "x", "y"));
    EXPECT_EQ(contentOf(shared + "/y"), "b");
    EXPECT_EQ(warnings(), 3);
}

// Where the helper acted in place of the process, the rest of the call goes to it at once, even when the folder has
// opened meanwhile; the next call tries with its own rights first.
TEST_F(ElevationTest, ACallAsksTheHelperAtOnceWhereItActedBefore) {
    // Ann owns the folder but may not write to it, so the first copy is refused to her and goes to
    // the helper. As its owner she can open it later herself.
    const auto folder = makeFolder(shared + "/ann's", 0555);
    ASSERT_EQ(::chown(folder.c_str(), ann.uid, ann.gid), 0);
    runAs(ann, [&] {
        for (const char* name : {"a", "b", "c"})
            writeFile(ann.home + "/files/" + name, name);
        {
            const HelperFolders::Memory call;
            EXPECT_EQ(copyFile(ann.home + "/files/a", folder + "/a", true), kSuccess);
            // From now on her own rights would do. That the next file still belongs to root proves
            // that they were not tried.
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            EXPECT_EQ(copyFile(ann.home + "/files/b", folder + "/b", false), kSuccess);
            EXPECT_EQ(renameFileWithElevationWrapper(folder + "/b", folder + "/own").status, kSuccess);
            EXPECT_EQ(ownerOf(folder + "/own"), 0);
        }
        // With the memory gone, her own attempt comes first and succeeds, so c is hers.
        const HelperFolders::Memory next;
        EXPECT_EQ(copyFile(ann.home + "/files/c", folder + "/c", true), kSuccess);
        EXPECT_EQ(ownerOf(folder + "/c"), ann.uid);
    });
    EXPECT_THAT(treeOf(folder), ElementsAre("a", "c", "own"));
}

// What it reads or changes for her, it reaches with her rights: there it neither reads nor changes anything.
TEST_F(ElevationTest, TheHelperLooksIntoAClosedFolder) {
    const auto file = writeFile(closed + "/file", "content");
    const auto secret = writeFile(closed + "/secret", "content", 0600);
    const auto link = makeLink(closed + "/link", "file");
    const auto folder = makeFolder(closed + "/folder");
    runAs(ann, [&] {
        EXPECT_EQ(exist(file), kSuccess);
        EXPECT_EQ(exist(closed + "/missing"), kErrPathNotFound);
        EXPECT_EQ(isFile(file), kSuccess);
        // Through the helper a link is reported as not found when a file is asked for, not as
        // something other than a file. A caller must not take this status for an empty place.
        EXPECT_EQ(isFile(link), kErrPathNotFound);
        EXPECT_EQ(isLink(link), kSuccess);
        EXPECT_EQ(isDirectory(folder), kSuccess);

        // Starts with the opposite of the expected answer, so the check fails if the call leaves
        // it untouched.
        bool isEmpty = false;
        EXPECT_EQ(directoryIsEmpty(folder, isEmpty), kSuccess);
        EXPECT_TRUE(isEmpty);
        EXPECT_EQ(directoryIsEmpty(closed, isEmpty), kSuccess);
        EXPECT_FALSE(isEmpty);

        // The file's own mode would let her read it, but the closed folder does not. The helper
        // may say that it exists, yet it hands out no content, whatever the file's mode.
        EXPECT_EQ(fileNameToContent(file), "");
        EXPECT_EQ(fileNameToContent(secret), "");
        // No copy was put aside for her to read either.
        EXPECT_THAT(treeOf(platform::temporaryFolder()), IsEmpty());

        EXPECT_EQ(addExecPermissionForFile(file), kErrHelperSetModeFailed);
        EXPECT_THAT(validateLinksOnFile(file), testing::FieldsAre(kErrLinkCheckFailed, kErrPocoException, testing::_));
    });
    EXPECT_EQ(modeOf(file), 0644);
}

TEST_F(ElevationTest, WithoutAHelperNothingReadsAsAbsentOrDone) {
    const auto hidden = writeFile(closed + "/file");
    const auto old = writeFile(shared + "/file", "old");
    // The user declines the helper, so the calls below are left with no answer about what lies in
    // root's folders.
    launcher.answerWith(kErrElevationDeclined);
    runAs(ann, [&] {
        // The refusal has to come through as such. Read as "not found", it would make a caller
        // believe that the place is free.
        EXPECT_EQ(exist(hidden), kErrElevationDeclined);
        EXPECT_EQ(returnData(kReturnSourcePath), hidden);
        EXPECT_EQ(deleteFile(hidden), kErrElevationDeclined);
        // Success here would claim that the file is gone, although nobody could look.
        EXPECT_EQ(deleteFileIfExist(hidden), kErrElevationDeclined);
        EXPECT_EQ(makeDirectory(shared + "/new"), kErrElevationDeclined);
        bool isEmpty = true;
        EXPECT_EQ(directoryIsEmpty(closed, isEmpty), kErrElevationDeclined);
        // On failure the flag keeps the caller's value, so it means nothing unless the status is
        // checked first.
        EXPECT_TRUE(isEmpty);

        const auto own = writeFile(ann.home + "/file", "new");
        // The old file cannot be replaced, so the new one must not be removed from its place
        // either.
        EXPECT_EQ(moveFile(own, old), kErrElevationDeclined);
        EXPECT_EQ(contentOf(own), "new");
        EXPECT_EQ(contentOf(old), "old");
    });
}

}  // namespace
}  // namespace CORVANE_KIVO
