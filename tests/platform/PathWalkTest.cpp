#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Accounts.h"
#include "platform/PathWalk.h"
#include "support/OutsideFolder.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;
using testing::ElementsAre;

class PathWalkTest : public RootTest {
protected:
    static Place reached(const std::string& path) { return reachedFromRoot<Place>(path); }

    const OutsideFolder outside;
    // Deeper than the first Corvane folder, where only the walk tells a planted link from a folder.
    const std::string product = makeFolder(at("/Users/ann/Library/Application Support/Corvane/Host/Presets"));
};

TEST_F(PathWalkTest, RefusesALinkOrAFileOnTheWayAndWhatLiesOutside) {
    makeLink(product + "/Linked", outside.path);
    writeFile(product + "/file");
    const auto alias = makeLink(at("/alias"), at("/Users"));

    const struct {
        std::string trusted;
        std::string path;
        int error;
    } cases[] = {
        {root(), product + "/Linked/kept", ELOOP},
        {root(), product + "/Linked/new/deeper", ELOOP},
        {root(), product + "/file/x", ENOTDIR},
        {root(), outside.file, EXDEV},
        {root() + "/Users", at("/Users-other/x"), EXDEV},
        {root(), product + "/../Linked/kept", EINVAL},
        {root(), product + "/./x", EINVAL},
        {"/", "/", EINVAL},
        {root(), product + "/missing/x", ENOENT},
        // A relative path would depend on the current folder, and a name stored for a plug-in is none.
        {".", "Host/Presets", EINVAL},
        {trustedFolderFor("Presets"), "Presets", EINVAL},
    };
    fs::current_path(product + "/..");
    for (const auto& [trusted, path, error] : cases) {
        SCOPED_TRACE(path);
        errno = 0;
        EXPECT_FALSE(Place::reach(trusted, path));
        EXPECT_EQ(errno, error);
        EXPECT_FALSE(openFolderBelow(trusted, path));
    }

    // The trusted folder's own links are the machine's, and a link is reached as the last component.
    EXPECT_EQ(Place::reach(alias, alias + "/ann/Library//")->name(), "Library");
    EXPECT_EQ(Place::reach(root(), product + "/Linked")->name(), "Linked");
    EXPECT_TRUE(openFolderBelow(root(), product));
    EXPECT_TRUE(openFolderBelow(root(), root()));
    EXPECT_EQ(Place::reach(outside.file)->name(), "kept");
    EXPECT_EQ(outside.state(), outside.made);
    fs::current_path("/");
}

// Within a call a walk may start from a folder that an earlier walk reached, but only while that folder still lies at
// the path: one moved away, whose place a link or another folder took, is never reached again. The folders are let go
// with the call, so that none is kept busy.
TEST_F(PathWalkTest, AFolderThatLeftItsPathIsNeverReachedAgain) {
    const auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
    const auto before = openDescriptors();
    {
        const WalkMemory memory;
        const auto folder = makeFolder(product + "/Bench");
        const auto reachFile = [&] { return Place::reach(root(), folder + "/file"); };
        ASSERT_TRUE(reachFile());
        ASSERT_TRUE(replaceFile(*reachFile(), "first"));

        fs::rename(folder, product + "/Moved");
        makeLink(folder, outside.path);
        errno = 0;
        EXPECT_FALSE(reachFile());
        EXPECT_EQ(errno, ELOOP);

        fs::remove(folder);
        makeFolder(folder);
        ASSERT_TRUE(replaceFile(*reachFile(), "second"));
        EXPECT_EQ(contentOf(folder + "/file"), "second");
        EXPECT_EQ(contentOf(product + "/Moved/file"), "first");

        fs::remove_all(folder);
        errno = 0;
        EXPECT_FALSE(reachFile());
        EXPECT_EQ(errno, ENOENT);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(outside.state(), outside.made);
}

// Held folders are not looked at again on each use: what is done there after the folder was moved and a link put in
// its place still lands in the folder that was reached, never outside, and the move is told once at the end. A folder
// that the scope removed lies nowhere else. Only so many are held at once, and the first ones are still judged.
TEST_F(PathWalkTest, AHeldFolderThatLeftItsPathReceivesTheActsAndIsToldOnce) {
    const auto openDescriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
    const auto before = openDescriptors();
    const auto folder = makeFolder(product + "/Bench");
    writeFile(folder + "/gone");
    writeFile(folder + "/kept");
    {
        const HeldFolders held;
        ASSERT_TRUE(Place::reach(root(), folder + "/gone"));
        EXPECT_EQ(held.misplaced(), "");

        fs::rename(folder, product + "/Moved");
        makeLink(folder, outside.path);
        EXPECT_TRUE(removeItem(reached(folder + "/gone")));
        EXPECT_TRUE(removeItem(reached(folder + "/kept")));
        EXPECT_TRUE(fs::is_empty(product + "/Moved"));
        EXPECT_EQ(held.misplaced(), folder);

        for (int count = 0; count < 70; ++count)
            ASSERT_TRUE(Place::reach(root(), makeFolder(product + "/Other" + std::to_string(count)) + "/x"));
        EXPECT_EQ(held.misplaced(), folder);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(outside.state(), outside.made);

    const HeldFolders held;
    const auto removed = makeFolder(product + "/Removed");
    writeFile(removed + "/file");
    EXPECT_TRUE(removeItem(reached(removed + "/file")));
    EXPECT_TRUE(removeItem(reached(removed)));
    EXPECT_EQ(held.misplaced(), "");

    // A folder serves only the user who reached it.
    if (::geteuid() != 0)
        return;
    const auto inner = makeFolder(makeFolder(product + "/Locked", 0700) + "/Inner");
    ASSERT_TRUE(Place::reach(root(), inner + "/x"));
    const ScopedAccount asAnn(ann);
    errno = 0;
    EXPECT_FALSE(Place::reach(root(), inner + "/x"));
    EXPECT_EQ(errno, EACCES);
}

TEST_F(PathWalkTest, ActsOnALinkItselfAndNeverThroughIt) {
    const auto link = makeLink(product + "/Linked", outside.path);
    const auto fileLink = makeLink(product + "/file", outside.file);

    EXPECT_EQ(setMode(reached(fileLink), 0777).code, ELOOP);
    EXPECT_EQ(changeOwner(reached(fileLink), ann.uid, ann.gid, false).code, ELOOP);
    EXPECT_FALSE(readFile(reached(fileLink)));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(makeFoldersBelow(root(), link + "/new", 0755).code, ELOOP);
    EXPECT_TRUE(replaceFile(reached(fileLink), "written"));
    EXPECT_EQ(contentOf(fileLink), "written");
    ASSERT_TRUE(copyItem(reached(link), reached(product + "/copy")));
    EXPECT_EQ(std::filesystem::read_symlink(product + "/copy"), outside.path);
    EXPECT_TRUE(removeItem(reached(link)));
    EXPECT_TRUE(removeItem(reached(product)));
    EXPECT_EQ(outside.state(), outside.made);
}

// Of many folders, so that the items go in several parts, and within a scope that holds the folders. What the judge
// refuses stays.
TEST_F(PathWalkTest, RemovesAnythingButAFolderInOneStepEach) {
    std::vector<std::string> paths;
    for (int folder = 0; folder < 40; ++folder) {
        for (int file = 0; file < 40; ++file)
            paths.push_back(writeFile(product + "/" + std::to_string(folder) + "/" + std::to_string(file)));
    }
    const auto count = paths.size();
    makeLink(product + "/Linked", outside.path);
    paths.insert(paths.end(),
                 {makeLink(product + "/link", outside.path), makeFolder(product + "/folder"), paths.front(),
                  product + "/Linked/kept", product + "/./x", writeFile(product + "/refused", "not this one")});
    const Judged judged{std::nullopt, [](const struct stat& item, const struct stat& folder) {
                            return S_ISDIR(folder.st_mode) && item.st_size != 12;
                        }};

    const HeldFolders held;
    RemovalsUnlessFolders removals;
    std::vector<FileResult> results;
    for (const auto& path : paths) {
        if (removals.add(path, judged))
            std::ranges::move(removals.removeAll(), std::back_inserter(results));
    }
    std::ranges::move(removals.removeAll(), std::back_inserter(results));
    ASSERT_EQ(results.size(), paths.size());
    EXPECT_TRUE(std::all_of(results.begin(), results.begin() + count + 1, [](FileResult result) { return result; }));
    const std::vector<int> failures{results[count + 1].code, results[count + 2].code, results[count + 3].code,
                                    results[count + 4].code, results[count + 5].code};
    EXPECT_THAT(failures, ElementsAre(EISDIR, ENOENT, ELOOP, EINVAL, EPERM));
    EXPECT_EQ(results.back().error, FileError::Kept);
    EXPECT_EQ(outside.state(), outside.made);
    for (int folder = 0; folder < 40; ++folder)
        fs::remove(product + "/" + std::to_string(folder));
    EXPECT_THAT(treeOf(product), ElementsAre("Linked", "folder/", "refused"));
}

TEST_F(PathWalkTest, SetsAModeOnlyOnAFileWithOneName) {
    const auto hard = product + "/hard";
    std::filesystem::create_hard_link(outside.file, hard);
    EXPECT_EQ(setMode(reached(hard), 0777).code, EMLINK);
    EXPECT_EQ(outside.state(), outside.made);

    std::filesystem::remove(hard);
    writeFile(hard, "", 0600);
    EXPECT_TRUE(setMode(reached(hard), 04755));
    EXPECT_EQ(modeOf(hard), 04755U);
    EXPECT_TRUE(setMode(reached(product), 0700));
    EXPECT_EQ(modeOf(product), 0700U);
}

TEST_F(PathWalkTest, ChangesOwnersUpToTheFirstLinkOrSecondName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give files away";
    const auto tree = makeFolder(product + "/tree");
    writeFile(tree + "/a/file");
    makeLink(tree + "/a/b/link", outside.file);
    std::filesystem::create_hard_link(outside.file, product + "/hard");

    EXPECT_EQ(changeOwner(reached(tree), ann.uid, ann.gid, true).code, ELOOP);
    EXPECT_EQ(ownerOf(tree), ann.uid);
    EXPECT_EQ(changeOwner(reached(product + "/hard"), ann.uid, ann.gid, false).code, EMLINK);
    std::filesystem::remove(product + "/hard");
    EXPECT_EQ(outside.state(), outside.made);

    std::filesystem::remove(tree + "/a/b/link");
    EXPECT_TRUE(changeOwner(reached(tree), bob.uid, static_cast<gid_t>(-1), true));
    EXPECT_EQ(ownerOf(tree + "/a/file"), bob.uid);
    EXPECT_EQ(ownerOf(tree + "/a/b"), bob.uid);
}

TEST_F(PathWalkTest, MakesFoldersForTheirOwnerAndKeepsThoseThatWere) {
    const auto deep = product + "/One/Two";
    ASSERT_TRUE(makeFoldersBelow(root(), deep, 0750, ann.uid, ann.gid));
    EXPECT_EQ(modeOf(deep), 0750);
    EXPECT_EQ(ownerOf(deep), ann.uid);
    EXPECT_EQ(ownerOf(product), ::geteuid());
    EXPECT_TRUE(makeFoldersBelow(root(), deep + '/', 0700));
    EXPECT_EQ(makeFoldersBelow(root(), writeFile(product + "/file") + "/x", 0700).code, ENOTDIR);
}

TEST_F(PathWalkTest, CopiesUnderADraftNameAndPutsItInPlaceWhole) {
    writeFile(product + "/new/inner/file", "new");
    writeFile(product + "/old/file", "old");

    EXPECT_EQ(copyItem(reached(product + "/new"), reached(product + "/old")).error, FileError::Exists);
    EXPECT_EQ(copyItem(reached(product + "/new"), reached(product + "/new/inner/copy")).code, EINVAL);
    ASSERT_TRUE(copyItem(reached(product + "/new"), reached(product + "/copy")));
    EXPECT_THAT(treeOf(product + "/copy"), ElementsAre("inner/", "inner/file"));

    // A source that cannot be copied whole leaves the old destination as it was and no draft beside it.
    ::mkfifo((product + "/new/inner/pipe").c_str(), 0644);
    EXPECT_FALSE(copyItem(reached(product + "/new"), reached(product + "/old"), true));
    EXPECT_FALSE(copyItem(reached(product + "/new"), reached(product + "/fresh")));
    EXPECT_THAT(treeOf(product + "/old"), ElementsAre("file"));
    ::unlink((product + "/new/inner/pipe").c_str());

    ASSERT_TRUE(copyItem(reached(product + "/new/inner/file"), reached(product + "/old"), true));
    EXPECT_EQ(contentOf(product + "/old"), "new");
    EXPECT_THAT(treeOf(product),
                ElementsAre("copy/", "copy/inner/", "copy/inner/file", "new/", "new/inner/", "new/inner/file", "old"));
}

TEST_F(PathWalkTest, ReplacesAFileKeepingItsOwnerAndMode) {
    const auto file = writeFile(product + "/file", "before", 0604);
    ASSERT_EQ(::chown(file.c_str(), ann.uid, ann.gid), 0);

    ASSERT_TRUE(replaceFile(reached(file), "after"));
    EXPECT_EQ(*readFile(reached(file)), "after");
    EXPECT_EQ(modeOf(file), 0604);
    EXPECT_EQ(ownerOf(file), ann.uid);
    ASSERT_TRUE(replaceFile(reached(product + "/made"), "", 0640));
    EXPECT_EQ(modeOf(product + "/made"), 0640);
    EXPECT_THAT(treeOf(product), ElementsAre("file", "made"));

    EXPECT_FALSE(readFile(reached(product)));
    EXPECT_TRUE(renameItem(reached(file), reached(product + "/renamed")));
    EXPECT_TRUE(setMode(reached(product + "/renamed"), 0600));
    EXPECT_EQ(modeOf(product + "/renamed"), 0600);
}

}  // namespace
}  // namespace platform
