#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "files/FilePlacement.h"
#include "support/ChildProcesses.h"
#include "support/HelperTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
namespace fs = std::filesystem;
using testing::ElementsAre;

class FilePlacementTest : public HelperTest {
protected:
    const std::string work = makeFolder(at("/work"));
    const std::string source = makeFolder(at("/source"));

    // Runs `work` on an open placement in a forked process, which is then killed as a power cut would stop it; a
    // failure of `work` there ends it otherwise, and fails the test.
    static void killedAfter(const std::function<bool(CFilePlacement&)>& work) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CFilePlacement placement;
            placement.open();
            ::kill(::getpid(), work(placement) ? SIGKILL : SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
};

// A process killed between placing and recording leaves its set-aside and half-copied items beside the destinations.
// The next placement there finds them: what stands under its own name again is deleted, what was only set aside is
// put back, so the killed update's earlier version is whole before the repeat replaces it.
TEST_F(FilePlacementTest, ARepeatClearsWhatAKilledPlacementLeftBeside) {
    writeFile(source + "/a.txt", "new");
    writeFile(work + "/a.txt", "old");
    writeFile(work + "/b.txt", "old only");
    writeFile(work + "/c.txt", "old");

    ASSERT_NO_FATAL_FAILURE(killedAfter([&](CFilePlacement& placement) {
        const bool placed = placement.place(source + "/a.txt", work + "/a.txt") >= 0 &&
                            placement.retire(work + "/b.txt") >= 0 && placement.retire(work + "/c.txt") >= 0;
        // As a kill in the midst of a copy leaves it.
        writeFile(work + "/.c.txt.kivo-new-" + std::to_string(::getpid()) + "-9", "ne");
        return placed;
    }));
    EXPECT_EQ(contentOf(work + "/a.txt"), "new");
    EXPECT_EQ(treeOf(work).size(), 5u);

    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.place(source + "/a.txt", work + "/a.txt"), kSuccess);
    EXPECT_EQ(contentOf(work + "/b.txt"), "old only");
    EXPECT_EQ(contentOf(work + "/c.txt"), "old");
    ASSERT_EQ(placement.retire(work + "/b.txt"), kSuccess);
    placement.keep();
    EXPECT_THAT(treeOf(work), ElementsAre("a.txt", "c.txt"));
    EXPECT_EQ(contentOf(work + "/a.txt"), "new");
    EXPECT_EQ(contentOf(work + "/c.txt"), "old");
}

// A name of the longest length that the file system takes leaves no room for the placement's hidden names beside it.
// They are shorter then, and still cleared after a kill.
// The owner of a folder may rename its entries whatever its mode: in another account's folder, root's tree under a
// hidden name of the library's forms may be one that she renamed there, and it stays.
TEST_F(FilePlacementTest, RootsTreeUnderAHiddenNameInAnotherAccountsFolderStays) {
    SKIP_UNLESS_ROOT();
    constexpr uid_t kOtherAccount = 4242;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const auto tree = work + "/.Kit.kivo-new-" + std::to_string(ended) + "-1";
    writeFile(makeFolder(tree) + "/a.txt", "root's");
    writeFile(source + "/b.txt", "new");
    ASSERT_EQ(::chown(work.c_str(), kOtherAccount, kOtherAccount), 0);
    ASSERT_EQ(::chmod(work.c_str(), 0755), 0);

    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.place(source + "/b.txt", work + "/b.txt"), kSuccess);
    placement.keep();
    EXPECT_EQ(contentOf(tree + "/a.txt"), "root's");
    EXPECT_EQ(contentOf(work + "/b.txt"), "new");
}

TEST_F(FilePlacementTest, NamesOfTheLongestLengthArePlacedRetiredAndClearedAfterAKill) {
    const std::string placed(255, 'a');
    const std::string retired(255, 'b');
    writeFile(source + '/' + placed, "new");
    writeFile(work + '/' + placed, "old");
    writeFile(work + '/' + retired, "old only");

    const auto placeAndRetire = [&](CFilePlacement& placement) {
        placement.open();
        return placement.place(source + '/' + placed, work + '/' + placed) >= 0 &&
               placement.retire(work + '/' + retired) >= 0;
    };
    ASSERT_NO_FATAL_FAILURE(killedAfter(placeAndRetire));
    EXPECT_FALSE(exists(work + '/' + retired));

    {
        CFilePlacement placement;
        placement.open();
        ASSERT_EQ(placement.place(source + '/' + placed, work + '/' + placed), kSuccess);
        EXPECT_EQ(contentOf(work + '/' + retired), "old only");
        placement.rollBack();
        EXPECT_THAT(treeOf(work), ElementsAre(placed, retired));
        EXPECT_EQ(contentOf(work + '/' + placed), "new");
    }
    CFilePlacement placement;
    ASSERT_TRUE(placeAndRetire(placement));
    placement.keep();
    EXPECT_THAT(treeOf(work), ElementsAre(placed));
}

// A name too long to bear the marks is set aside in a hidden folder of its own, which an account that may rename the
// entries of the folder may rename too: the keep and the rollback find it under its new name.
TEST_F(FilePlacementTest, ALongNameSetAsideInAHolderThatIsRenamedIsKeptOrPutBack) {
    const std::string retired(255, 'b');
    for (const bool keeps : {true, false}) {
        SCOPED_TRACE(keeps ? "kept" : "rolled back");
        writeFile(work + '/' + retired, "old");
        CFilePlacement placement;
        placement.open();
        ASSERT_EQ(placement.retire(work + '/' + retired), kSuccess);
        const auto holder = treeOf(work).front();
        ASSERT_TRUE(holder.starts_with(".kivo-old-") && holder.ends_with('/'));
        fs::rename(work + '/' + holder, work + "/Moved");
        keeps ? (void)placement.keep() : placement.rollBack();
        EXPECT_EQ(treeOf(work), keeps ? std::vector<std::string>{} : std::vector{retired});
        fs::remove(work + '/' + retired);
    }
}

// A folder that the placement makes is built under a hidden name beside its own and shows under its name, whole, only
// once the folders are finished. A rollback takes it away with what it holds, before that or after, and puts back
// what was set aside in a folder that was there.
TEST_F(FilePlacementTest, AMadeFolderAppearsWholeAndARollbackTakesItAway) {
    writeFile(source + "/a", "new a");
    writeFile(source + "/b", "new b");
    writeFile(work + "/a", "old a");
    const std::vector<platform::FileToCopy> files{{"a", 0755}, {"b", 0700}};
    for (const bool finishes : {false, true}) {
        SCOPED_TRACE(finishes ? "finished" : "unfinished");
        CFilePlacement placement;
        placement.open();
        ASSERT_EQ(placement.makeFolder(work + "/New/Empty"), kSuccess);
        ASSERT_EQ(placement.placeFiles(source, work + "/New/Sub", files), kSuccess);
        ASSERT_EQ(placement.placeFiles(source, work, files), kSuccess);
        const auto tree = treeOf(work);
        ASSERT_EQ(tree.size(), 8u);
        EXPECT_THAT(tree[0], testing::StartsWith(".New.kivo-new-" + std::to_string(::getpid()) + '-'));
        EXPECT_EQ(std::ranges::count_if(tree, [](const std::string& path) { return path.starts_with("New"); }), 0);
        EXPECT_EQ(contentOf(work + "/a"), "new a");
        if (finishes) {
            ASSERT_EQ(placement.finishFolders(), kSuccess);
            EXPECT_THAT(treeOf(work), ElementsAre(testing::StartsWith(".a.kivo-old-"), "New/", "New/Empty/", "New/Sub/",
                                                  "New/Sub/a", "New/Sub/b", "a", "b"));
            EXPECT_EQ(contentOf(work + "/New/Sub/b"), "new b");
            EXPECT_EQ(modeOf(work + "/New/Sub/b") & 07777, 0700u);
            EXPECT_EQ(modeOf(work + "/New") & 07777, 0755u);
        }
        placement.rollBack();
        EXPECT_THAT(treeOf(work), ElementsAre("a"));
        EXPECT_EQ(contentOf(work + "/a"), "old a");
    }

    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.placeFiles(source, work + "/New", files), kSuccess);
    ASSERT_EQ(placement.finishFolders(), kSuccess);
    placement.keep();
    EXPECT_THAT(treeOf(work), ElementsAre("New/", "New/a", "New/b", "a"));
}

// A folder of the caller's that is moved whole to a new place shows there under its name only once the folders are
// finished, as a made one; inside a folder that the placement made it takes its own name at once. A rollback takes it
// away, and nothing hidden stays. A place that is taken, or a tree that holds more than it says, is left to the copy.
TEST_F(FilePlacementTest, ATreeMovedWholeAppearsWhenFinishedAndARollbackTakesItAway) {
    const auto tree = [&](const std::string& destination) {
        fs::remove_all(source + "/tree");
        makeFolder(source + "/tree/sub");
        writeFile(source + "/tree/a", "a", 0755);
        writeFile(source + "/tree/sub/b", "b", 0755);
        return CFilePlacement::Tree{source + "/tree", destination, {"sub"}, {"a", "sub/b"}, 0755};
    };
    const auto hidden = ".New.kivo-new-" + std::to_string(::getpid()) + '-';
    for (const bool finishes : {false, true}) {
        SCOPED_TRACE(finishes ? "finished" : "unfinished");
        CFilePlacement placement;
        placement.open();
        ASSERT_EQ(placement.moveTree(tree(work + "/New")), std::optional(kSuccess));
        EXPECT_FALSE(exists(source + "/tree"));
        EXPECT_THAT(treeOf(work), ElementsAre(testing::StartsWith(hidden), testing::EndsWith("/a"),
                                              testing::EndsWith("/sub/"), testing::EndsWith("/sub/b")));
        if (finishes) {
            ASSERT_EQ(placement.finishFolders(), kSuccess);
            EXPECT_THAT(treeOf(work), ElementsAre("New/", "New/a", "New/sub/", "New/sub/b"));
        }
        placement.rollBack();
        EXPECT_THAT(treeOf(work), testing::IsEmpty());
    }

    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.makeFolder(work + "/Made"), kSuccess);
    ASSERT_EQ(placement.moveTree(tree(work + "/Made/New")), std::optional(kSuccess));
    EXPECT_THAT(treeOf(work), ElementsAre(testing::StartsWith(".Made.kivo-new-"), testing::EndsWith("/New/"),
                                          testing::EndsWith("/New/a"), testing::EndsWith("/New/sub/"),
                                          testing::EndsWith("/New/sub/b")));
    ASSERT_EQ(placement.finishFolders(), kSuccess);
    placement.keep();
    EXPECT_THAT(treeOf(work), ElementsAre("Made/", "Made/New/", "Made/New/a", "Made/New/sub/", "Made/New/sub/b"));
    EXPECT_EQ(contentOf(work + "/Made/New/sub/b"), "b");

    placement.open();
    EXPECT_EQ(placement.moveTree(tree(work + "/Made/New")), std::nullopt);
    auto holdsMore = tree(work + "/Other");
    writeFile(source + "/tree/sub/c", "c", 0755);
    EXPECT_EQ(placement.moveTree(holdsMore), std::nullopt);
    placement.rollBack();
    EXPECT_THAT(treeOf(source + "/tree"), ElementsAre("a", "sub/", "sub/b", "sub/c"));
    EXPECT_THAT(treeOf(work), ElementsAre("Made/", "Made/New/", "Made/New/a", "Made/New/sub/", "Made/New/sub/b"));
}

// Where an account may rename the entries of the folder, she may give the tree another name as soon as it is moved
// beside its place. It is still the placement's: the act fails, and the tree goes from the name that it has now.
TEST_F(FilePlacementTest, ATreeRenamedOnceMovedGoesWithTheFailureFromWhereItLies) {
    makeFolder(source + "/tree/sub");
    writeFile(source + "/tree/a", "a", 0755);
    writeFile(source + "/tree/sub/b", "b", 0755);
    describe("pause-at", "tree-moved");
    ChildProcess(
        [&] {
            CFilePlacement placement;
            placement.open();
            const auto moved = placement.moveTree({source + "/tree", work + "/New", {"sub"}, {"a", "sub/b"}, 0755});
            EXPECT_TRUE(moved && *moved < 0);
            placement.rollBack();
        },
        [&] {
            const auto hidden = treeOf(work);
            ASSERT_FALSE(hidden.empty());
            fs::rename(work + '/' + hidden.front(), work + "/Moved");
        })
        .wait();
    describe("pause-at", "nowhere");
    EXPECT_THAT(treeOf(work), testing::IsEmpty());
}

// A folder that a killed placement was building is cleared by the next placement beside it, and what it set aside is
// back before the next one replaces it. One that has taken the folder's name in the meantime keeps the made one out.
TEST_F(FilePlacementTest, TheNextPlacementClearsAFolderThatAKilledOneWasBuilding) {
    writeFile(source + "/a", "new");
    writeFile(work + "/a", "old");
    const std::vector<platform::FileToCopy> files{{"a", 0644}};
    ASSERT_NO_FATAL_FAILURE(killedAfter([&](CFilePlacement& placement) {
        return placement.placeFiles(source, work + "/New", files) >= 0 && placement.retire(work + "/a") >= 0;
    }));
    ASSERT_EQ(treeOf(work).size(), 3u);

    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.placeFiles(source, work, files), kSuccess);
    EXPECT_THAT(treeOf(work), ElementsAre(testing::StartsWith(".a.kivo-old-"), "a"));
    placement.rollBack();
    EXPECT_EQ(contentOf(work + "/a"), "old");
    fs::remove(work + "/a");

    placement.open();
    ASSERT_EQ(placement.placeFiles(source, work + "/New", files), kSuccess);
    makeFolder(work + "/New");
    EXPECT_LT(placement.finishFolders(), 0);
    placement.rollBack();
    EXPECT_THAT(treeOf(work), ElementsAre("New/"));
}

// A destination that was moved while the placement held it fails the install before anything is recorded, and the
// rollback reaches nothing through the link that took its place.
TEST_F(FilePlacementTest, AHeldFolderThatMovedFailsThePlacement) {
    writeFile(source + "/a", "new");
    const auto folder = makeFolder(work + "/Existing");
    const auto elsewhere = makeFolder(at("/elsewhere"));
    writeFile(elsewhere + "/a", "theirs");
    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.placeFiles(source, folder, {{"a", 0644}}), kSuccess);
    std::filesystem::rename(folder, work + "/Moved");
    makeLink(folder, elsewhere);
    EXPECT_EQ(placement.finishFolders(), kErrCopyFailed);
    placement.rollBack();
    EXPECT_THAT(treeOf(elsewhere), ElementsAre("a"));
    EXPECT_EQ(contentOf(elsewhere + "/a"), "theirs");
    EXPECT_THAT(treeOf(work + "/Moved"), testing::IsEmpty());
}

// Whoever may write the folder around a new one may move its hidden stage away and put a folder of their own under
// the hidden name: that folder must not take the final name as if it were the install's. The stage itself goes with
// the rollback, under the name that it was given.
TEST_F(FilePlacementTest, AStageSwappedForAnotherFolderFailsThePlacement) {
    writeFile(source + "/a", "new");
    CFilePlacement placement;
    placement.open();
    ASSERT_EQ(placement.placeFiles(source, work + "/New", {{"a", 0644}}), kSuccess);
    const auto hidden = work + '/' + treeOf(work).front();
    fs::rename(hidden, work + "/away");
    writeFile(hidden + "/theirs", "theirs");
    EXPECT_EQ(placement.finishFolders(), kErrCopyFailed);
    placement.rollBack();
    EXPECT_FALSE(exists(work + "/New"));
    EXPECT_EQ(contentOf(hidden + "/theirs"), "theirs");
    EXPECT_FALSE(exists(work + "/away"));
}

// A helper killed in the midst of a copy may have given some of the files their names already: a rollback takes them.
// The helper that is launched again may finish the request, since it writes over what it placed for her, or fail it.
TEST_F(FilePlacementTest, WhatAHelperKilledInTheMidstOfACopyPlacedIsRolledBack) {
    SKIP_UNLESS_ROOT();
    const auto helped = makeFolder(at("/Library/Application Support/helped"));
    std::vector<platform::FileToCopy> files{{"a", 0644}};
    writeFile(source + "/a", "a");
    for (int index = 0; index < 5000; ++index) {
        files.push_back({"f" + std::to_string(index), 0644});
        writeFile(source + '/' + files.back().name, "f");
    }
    runAs(ann, [&] {
        std::atomic<bool> isDone = false;
        std::thread killer([&] {
            while (!isDone && !exists(helped + "/a")) {
            }
            launcher.killHelper();
        });
        CFilePlacement placement;
        placement.open();
        placement.placeFiles(source, helped, files);
        isDone = true;
        killer.join();
        placement.rollBack();
    });
    EXPECT_THAT(treeOf(helped), testing::IsEmpty());
}

// Where the process may not list the folder around a tree's place, a folder that the helper placed there before may
// stand at it. The helper then refuses the tree, and the placement copies its files as it would without that call; the
// folder that stood there is not taken for what it placed, nor taken away by its rollback.
TEST_F(FilePlacementTest, ATreeThatTheHelperRefusesOverAFolderThatStandsThereLeavesThatFolder) {
    SKIP_UNLESS_ROOT();
    const auto helped = makeFolder(at("/Library/Application Support/helped"), 0711);
    const auto unpacked = makeFolder(at("/unpacked"));
    makeFolder(unpacked + "/tree/sub");
    writeFile(unpacked + "/tree/a", "a", 0644);
    for (const auto& item : fs::recursive_directory_iterator(unpacked))
        ASSERT_EQ(::chown(item.path().c_str(), ann.uid, ann.gid), 0);
    ASSERT_EQ(::chown(unpacked.c_str(), ann.uid, ann.gid), 0);
    runAs(ann, [&] {
        {
            CFilePlacement placement;
            placement.open();
            ASSERT_EQ(placement.makeFolder(helped + "/New"), kSuccess);
            ASSERT_EQ(placement.finishFolders(), kSuccess);
            placement.keep();
        }
        CFilePlacement placement;
        placement.open();
        EXPECT_EQ(placement.moveTree({unpacked + "/tree", helped + "/New", {"sub"}, {"a"}, 0644}), std::nullopt);
        placement.rollBack();
    });
    EXPECT_TRUE(fs::is_directory(helped + "/New"));
    EXPECT_THAT(treeOf(unpacked), ElementsAre("tree/", "tree/a", "tree/sub/"));
}

// A tree of many new folders is placed with a few descriptors held at a time.
TEST_F(FilePlacementTest, ManyFoldersArePlacedUnderALowLimitOfOpenFiles) {
    constexpr int kFolders = 300;
    for (int index = 0; index < kFolders; ++index)
        writeFile(source + "/l" + std::to_string(index) + "/LC/f", "f");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit few{64, 64};
        CFilePlacement placement;
        placement.open();
        bool isPlaced = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
        for (int index = 0; isPlaced && index < kFolders; ++index) {
            const auto folder = "/l" + std::to_string(index) + "/LC";
            isPlaced = placement.placeFiles(source + folder, work + folder, {{"f", 0644}}) >= 0;
        }
        isPlaced = isPlaced && placement.finishFolders() >= 0;
        placement.keep();
        ::_exit(isPlaced ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(treeOf(work).size(), 3u * kFolders);
    EXPECT_EQ(contentOf(work + "/l299/LC/f"), "f");
}

// A link or a file where a folder is to be made fails as a folder that could not be made, and for a file's folder as
// a copy that failed.
TEST_F(FilePlacementTest, WhatStandsInTheWayOfAFolderFailsItsMaking) {
    writeFile(source + "/a", "new");
    writeFile(work + "/file", "in the way");
    makeLink(work + "/link", source);
    for (const auto* const blocked : {"/file", "/link"}) {
        SCOPED_TRACE(blocked);
        CFilePlacement placement;
        placement.open();
        EXPECT_EQ(placement.makeFolder(work + blocked), kErrCreateFolderFailed);
        EXPECT_EQ(placement.makeFolder(work + blocked + "/Inner"), kErrCreateFolderFailed);
        EXPECT_EQ(placement.placeFiles(source, work + blocked + "/Inner", {{"a", 0644}}), kErrCopyFailed);
    }
    EXPECT_THAT(treeOf(source), ElementsAre("a"));
}

// The analysis judged the folders that were there below a machine token; one that another account has made since is
// found where the placement reaches it, by each kind of act, before anything goes into it.
TEST_F(FilePlacementTest, NoMachineWideItemGoesIntoAFolderThatAnotherAccountMadeSinceTheAnalysis) {
    SKIP_UNLESS_ROOT();
    writeFile(source + "/a", "root's");
    const auto token = makeFolder(work + "/Shared", 01777);
    const auto hers = token + "/Hers";
    runAs(ann, [&] { makeFolder(hers + "/Deeper"); });
    const std::function<KivoStatus(CFilePlacement&)> acts[] = {
        [&](CFilePlacement& placement) {
            return placement.placeFiles(source, hers + "/Deeper", {{"a", 0644}});
        },
        [&](CFilePlacement& placement) { return placement.makeFolder(hers + "/New"); },
        [&](CFilePlacement& placement) { return placement.place(source + "/a", hers + "/a"); },
        [&](CFilePlacement& placement) { return placement.makeDirectory(hers + "/Made/Inner"); },
    };
    for (const auto& act : acts) {
        CFilePlacement placement;
        placement.open();
        placement.guardMachineFolders({{token, 0}});
        EXPECT_EQ(act(placement), kErrCreateFolderFailed);
        EXPECT_EQ(placement.finishFolders(), kSuccess);
        placement.rollBack();
    }
    EXPECT_THAT(treeOf(hers), ElementsAre("Deeper/"));

    CFilePlacement placement;
    placement.open();
    placement.guardMachineFolders({{token, 0}});
    ASSERT_EQ(placement.placeFiles(source, token + "/Roots", {{"a", 0644}}), kSuccess);
    EXPECT_EQ(placement.finishFolders(), kSuccess);
    placement.keep();
    EXPECT_EQ(contentOf(token + "/Roots/a"), "root's");
}

// Where a plug-in folder goes, a folder that another account made since the analysis, or one that others may write,
// is no fit place even with nothing in it; root's own is.
TEST_F(FilePlacementTest, AFolderAtAMachineWidePlugInsPlaceIsJudgedEmptyOrNot) {
    SKIP_UNLESS_ROOT();
    const auto token = makeFolder(work + "/Shared", 01777);
    runAs(ann, [&] {
        makeFolder(token + "/HersEmpty");
        writeFile(token + "/HersFull/note.txt", "ann's note");
    });
    makeFolder(token + "/Open", 0777);
    makeFolder(token + "/Roots");
    const struct {
        const char* name;
        KivoStatus status;
    } cases[] = {
        {"/HersEmpty", kErrFolderInPlaceOfFile},
        {"/HersFull", kErrFolderInPlaceOfFile},
        {"/Open", kErrFolderInPlaceOfFile},
        {"/Roots", kSuccess},
        {"/Missing", kSuccess},
    };
    CFilePlacement placement;
    placement.open();
    placement.guardMachineFolders({{token, 0}});
    for (const auto& each : cases)
        EXPECT_EQ(placement.checkFolderInPlace(token + each.name), each.status) << each.name;
    placement.rollBack();
    EXPECT_THAT(treeOf(token + "/HersFull"), ElementsAre("note.txt"));
}

// What stands where an item is placed is set aside, and deleted once the placement is kept, only where it is root's or
// the caller's own, whoever may write it; anything else stays as it is and fails the placement. What the placement set
// aside is deleted or put back only while it is still that very item.
TEST_F(FilePlacementTest, OnlyWhatThePlacementJudgedIsSetAsideAndDeleted) {
    SKIP_UNLESS_ROOT();
    writeFile(source + "/a", "new");
    const auto item = work + "/a";
    const struct {
        const char* name;
        std::function<void()> make;
        KivoStatus status;
    } cases[] = {
        {"root's file", [&] { writeFile(item, "root's"); }, kSuccess},
        {"root's folder", [&] { writeFile(item + "/inner", "root's"); }, kSuccess},
        {"root's link", [&] { makeLink(item, source); }, kSuccess},
        {"root's file that others may write", [&] { writeFile(item, "root's", 0666); }, kSuccess},
        {"bob's file", [&] { ASSERT_EQ(::chown(writeFile(item, "bob's").c_str(), bob.uid, bob.gid), 0); },
         kErrCreateFolderFailed},
        {"bob's folder", [&] { ASSERT_EQ(::chown(makeFolder(item).c_str(), bob.uid, bob.gid), 0); },
         kErrFolderInPlaceOfFile},
        {"bob's file in his own folder",
         [&] {
             ASSERT_EQ(::chown(work.c_str(), bob.uid, bob.gid), 0);
             ASSERT_EQ(::chown(writeFile(item, "bob's").c_str(), bob.uid, bob.gid), 0);
         },
         kSuccess},
        {"bob's file in his own folder that others may write",
         [&] {
             ASSERT_EQ(::chown(work.c_str(), bob.uid, bob.gid), 0);
             ASSERT_EQ(::chmod(work.c_str(), 01777), 0);
             ASSERT_EQ(::chown(writeFile(item, "bob's").c_str(), bob.uid, bob.gid), 0);
         },
         kErrCreateFolderFailed},
        {"bob's file in his own folder that a group may write",
         [&] {
             ASSERT_EQ(::chown(work.c_str(), bob.uid, ann.gid), 0);
             ASSERT_EQ(::chmod(work.c_str(), 0775), 0);
             ASSERT_EQ(::chown(writeFile(item, "bob's").c_str(), bob.uid, bob.gid), 0);
         },
         kErrCreateFolderFailed},
    };
    // An item of its own, and one of the files of a folder.
    const std::function<KivoStatus(CFilePlacement&)> acts[] = {
        [&](CFilePlacement& placement) { return placement.place(source + "/a", item); },
        [&](CFilePlacement& placement) {
            return placement.placeFiles(source, work, {{"a", 0644}});
        },
    };
    for (const auto& each : cases) {
        for (const auto& act : acts) {
            SCOPED_TRACE(std::string(each.name) + (&act == acts ? ", placed" : ", among a folder's files"));
            fs::remove_all(work);
            makeFolder(work);
            each.make();
            struct stat before {};
            ASSERT_EQ(::lstat(item.c_str(), &before), 0);
            CFilePlacement placement;
            placement.open();
            EXPECT_EQ(act(placement), each.status);
            placement.keep();
            struct stat after {};
            ASSERT_EQ(::lstat(item.c_str(), &after), 0);
            if (each.status == kSuccess) {
                EXPECT_EQ(contentOf(item), "new");
                EXPECT_THAT(treeOf(work), ElementsAre("a"));
                continue;
            }
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_THAT(treeOf(work), testing::Each(testing::Not(testing::HasSubstr(".kivo-"))));
        }
    }

    // Another item put at the hidden name of what was set aside is not what the placement judged.
    for (const bool isKept : {true, false}) {
        SCOPED_TRACE(isKept ? "kept" : "rolled back");
        fs::remove_all(work);
        writeFile(item, "root's");
        CFilePlacement placement;
        placement.open();
        ASSERT_EQ(placement.place(source + "/a", item), kSuccess);
        const auto names = treeOf(work);
        const auto aside = std::ranges::find_if(
            names, [](const std::string& name) { return name.find(".kivo-old-") != std::string::npos; });
        ASSERT_NE(aside, names.end());
        const auto hidden = work + '/' + *aside;
        fs::rename(writeFile(work + "/other", "someone else's"), hidden);
        if (isKept)
            placement.keep();
        else
            placement.rollBack();
        EXPECT_EQ(contentOf(hidden), "someone else's");
        if (isKept)
            EXPECT_EQ(contentOf(item), "new");
        else
            EXPECT_FALSE(fs::exists(item));
    }
}

}  // namespace
}  // namespace CORVANE_KIVO
