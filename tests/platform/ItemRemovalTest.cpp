#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/ItemIdentity.h"
#include "platform/ItemRemoval.h"
#include "platform/PathWalk.h"
#include "support/DeepTrees.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

// Items of root, or of the folder's owner where no other account may write it.
bool isOwn(const struct stat& item, const struct stat& folder) {
    return item.st_uid == 0 || (item.st_uid == folder.st_uid && !othersMayWrite(folder));
}

class ItemRemovalTest : public RootTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the superuser can give items to other accounts";
    }

    FileDescriptor held() const { return FileDescriptor::open(folder, O_PATH | O_DIRECTORY); }

    // Bob's tree, with a file and a folder of his inside.
    std::string makeBobsTree(const std::string& path) const {
        makeFolder(path + "/inner");
        writeFile(path + "/bob.txt", "his", 0600);
        writeFile(path + "/inner/deeper.txt", "his too");
        for (const auto& item : {path, path + "/bob.txt", path + "/inner", path + "/inner/deeper.txt"})
            ::lchown(item.c_str(), bob.uid, bob.gid);
        return path;
    }

    const std::string folder = makeFolder(at("/Applications/Product"), 0775);
};

TEST_F(ItemRemovalTest, TellsWhetherAnotherAccountMayWriteAFolder) {
    const struct {
        mode_t mode;
        bool mayWrite;
    } cases[] = {
        {0755, false}, {0775, true}, {0757, true}, {0770, true}, {01777, false}, {01775, false}, {0700, false},
    };
    for (const auto& [mode, mayWrite] : cases) {
        SCOPED_TRACE(mode);
        struct stat facts {};
        facts.st_mode = S_IFDIR | mode;
        EXPECT_EQ(othersMayWrite(facts), mayWrite);
    }
}

// A folder goes with all that the rule accepts; what it refuses stays where it lies with the folders that hold it, and
// its path is told. A link goes as a link, however it was judged.
TEST_F(ItemRemovalTest, TakesAwayWhatTheRuleAcceptsAndTellsWhatStays) {
    const auto kit = makeFolder(folder + "/kit", 0777);
    writeFile(kit + "/a.txt");
    writeFile(makeFolder(kit + "/sub") + "/b.txt");
    writeFile(makeFolder(kit + "/open/deep", 0777) + "/c.txt");
    writeFile(kit + "/open/deep/ann.txt", "hers", 0600);
    ::chown((kit + "/open/deep/ann.txt").c_str(), ann.uid, ann.gid);
    makeBobsTree(kit + "/BobKit");
    const auto outside = makeFolder(at("/tmp/outside"));
    writeFile(outside + "/kept");
    makeLink(kit + "/link", outside);

    std::vector<std::string> left;
    const auto result = takeAway(held().get(), "kit", {std::nullopt, isOwn}, &left);
    EXPECT_EQ(result.error, FileError::Kept);
    EXPECT_EQ(result.code, EPERM);
    EXPECT_THAT(left, UnorderedElementsAre("kit/open/deep/ann.txt", "kit/BobKit"));
    EXPECT_THAT(treeOf(kit), ElementsAre("BobKit/", "BobKit/bob.txt", "BobKit/inner/", "BobKit/inner/deeper.txt",
                                         "open/", "open/deep/", "open/deep/ann.txt"));
    EXPECT_EQ(contentOf(kit + "/open/deep/ann.txt"), "hers");
    EXPECT_TRUE(exists(outside + "/kept"));

    // What stays goes by a whole path at a place; without a rule all goes.
    left.clear();
    EXPECT_FALSE(takeAway(reachedFromRoot<Place>(kit), {std::nullopt, isOwn}, &left));
    EXPECT_THAT(left, UnorderedElementsAre(kit + "/open/deep/ann.txt", kit + "/BobKit"));
    EXPECT_TRUE(takeAway(held().get(), "kit", {}));
    EXPECT_FALSE(exists(kit));
}

// Only the judged item is taken: nothing at the name is NotFound, and another item there, or one that the rule refuses,
// stays whole. A single file goes by one look and one unlink.
TEST_F(ItemRemovalTest, TakesOnlyTheJudgedItem) {
    const auto file = writeFile(folder + "/one.txt");
    const auto judged = identityOf(held().get(), "one.txt");
    ASSERT_TRUE(judged);
    makeBobsTree(folder + "/BobKit");
    const auto bobs = factsOfTree(folder + "/BobKit");
    const auto bobsIdentity = identityOf(held().get(), "BobKit");

    const struct {
        const char* name;
        Judged judged;
        FileError error;
        int code;
    } cases[] = {
        {"missing", {}, FileError::NotFound, ENOENT},
        {"BobKit", {judged, {}}, FileError::Other, ESTALE},
        {"BobKit", {std::nullopt, isOwn}, FileError::Kept, EPERM},
        {"one.txt", {bobsIdentity, isOwn}, FileError::Other, ESTALE},
    };
    for (const auto& [name, judgedItem, error, code] : cases) {
        SCOPED_TRACE(name);
        std::vector<std::string> left;
        const auto result = takeAway(held().get(), name, judgedItem, &left);
        EXPECT_EQ(result.error, error);
        EXPECT_EQ(result.code, code);
        EXPECT_EQ(left.size(), code == EPERM ? 1U : 0U);
    }
    EXPECT_EQ(factsOfTree(folder + "/BobKit"), bobs);
    EXPECT_TRUE(exists(file));

    EXPECT_TRUE(takeAway(held().get(), "one.txt", {judged, isOwn}));
    EXPECT_FALSE(exists(file));
}

// While another account exchanges the names of the judged folder and her neighbour's tree again and again, his tree
// is never touched: the judged folder is emptied through its descriptor, and its name goes only once it is empty.
TEST_F(ItemRemovalTest, AnExchangeOfNamesNeverHandsOverAnotherTree) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const auto kit = makeFolder(folder + "/kit");
        for (int index = 0; index < 200; ++index)
            writeFile(makeFolder(kit + "/sub" + std::to_string(index % 7)) + "/f" + std::to_string(index));
        makeBobsTree(folder + "/BobKit");
        const auto bobs = factsOfTree(folder + "/BobKit");
        const auto bobsIdentity = identityOf(held().get(), "BobKit");
        const auto judged = identityOf(held().get(), "kit");

        std::atomic<bool> racing = true;
        std::thread racer([&] {
            const auto within = held();
            while (racing)
                ::renameat2(within.get(), "kit", within.get(), "BobKit", RENAME_EXCHANGE);
        });
        const auto result = takeAway(held().get(), "kit", {judged, isOwn});
        racing = false;
        racer.join();

        // Bob's tree lies whole under one of the two names, and on success nothing of the judged folder is left.
        const std::string bobsName = identityOf(held().get(), "BobKit") == bobsIdentity ? "BobKit" : "kit";
        EXPECT_EQ(factsOfTree(folder + "/" + bobsName), bobs);
        if (result)
            EXPECT_THAT(namesIn(reachedFromRoot<Place>(folder)).value(), ElementsAre(bobsName));
        else
            EXPECT_EQ(result.code, ESTALE);
        fs::remove_all(folder + "/kit");
        fs::remove_all(folder + "/BobKit");
    }
}

// A set-aside replaces nothing, and an item that is not the judged one goes back under its name.
TEST_F(ItemRemovalTest, SetsAsideOnlyTheJudgedItem) {
    makeBobsTree(folder + "/BobKit");
    writeFile(folder + "/.hidden");
    const auto bobs = factsOfTree(folder + "/BobKit");
    const auto bobsIdentity = identityOf(held().get(), "BobKit");
    const auto within = held();

    EXPECT_EQ(setAside(within.get(), "BobKit", within.get(), ".hidden", {}).error, FileError::Exists);
    EXPECT_EQ(setAside(within.get(), "BobKit", within.get(), ".aside", {std::nullopt, isOwn}).code, ESTALE);
    EXPECT_EQ(factsOfTree(folder + "/BobKit"), bobs);
    EXPECT_FALSE(exists(folder + "/.aside"));

    ASSERT_TRUE(setAside(within.get(), "BobKit", within.get(), ".aside", {bobsIdentity, {}}));
    EXPECT_EQ(factsOfTree(folder + "/.aside"), bobs);
    EXPECT_FALSE(exists(folder + "/BobKit"));
}

// However deep a tree goes, the walk costs no stack, and what stays at its bottom keeps the whole chain above it.
TEST_F(ItemRemovalTest, TakesAwayATreeDeeperThanTheStackBears) {
    constexpr int kDepth = 10'000;
    const auto tree = folder + "/deep";
    makeChain(tree, kDepth);
    int levels = 0;
    const auto end = bottomOfChain(tree, levels);
    ASSERT_TRUE(end);
    const auto refusing = [&](const struct stat& item, const struct stat&) { return item.st_ino != end->st_ino; };
    onSmallStack([&] {
        std::vector<std::string> left;
        EXPECT_EQ(takeAway(held().get(), "deep", {std::nullopt, refusing}, &left).code, EPERM);
        ASSERT_EQ(left.size(), 1U);
        EXPECT_TRUE(left.front().ends_with("/d/end"));
    });
    EXPECT_TRUE(bottomOfChain(tree, levels));
    EXPECT_EQ(levels, kDepth);
    onSmallStack([&] { EXPECT_TRUE(takeAway(held().get(), "deep", {std::nullopt, isOwn})); });
    EXPECT_FALSE(exists(tree));
}

}  // namespace
}  // namespace platform
