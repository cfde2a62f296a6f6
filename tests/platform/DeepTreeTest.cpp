/*
 * Runs the operations that walk a whole tree on a chain of 10,000 nested folders, inside
 * onSmallStack, so that recursion per level would show. Each test builds its chain first and
 * removes it with removeItem at the end. What lies at the bottom tells whether the walk got all
 * the way down.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/FolderCopy.h"
#include "platform/PathWalk.h"
#include "support/DeepTrees.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;

// Far deeper than a path can name, and than a walk that recursed once per level would bear on a small stack.
constexpr int kDepth = 10'000;

class DeepTreeTest : public RootTest {
protected:
    static Place reached(const std::string& path) { return reachedFromRoot<Place>(path); }

    const std::string tree = at("/tmp/deep");
};

TEST_F(DeepTreeTest, CopiesAndRemovesATreeDeeperThanTheStackBears) {
    makeChain(tree, kDepth);
    const auto copy = at("/tmp/copy");
    // A failing ASSERT in here leaves only the lambda, so the checks after it still run.
    onSmallStack([&] {
        ASSERT_TRUE(copyItem(reached(tree), reached(copy)));
        int levels = 0;
        const auto end = bottomOfChain(copy, levels);
        ASSERT_TRUE(end);
        EXPECT_EQ(levels, kDepth);
        EXPECT_EQ(end->st_size, 1);
        EXPECT_EQ(end->st_mode & ALLPERMS, 0644U);

        EXPECT_TRUE(removeItem(reached(tree)));
        EXPECT_TRUE(removeItem(reached(copy)));
    });
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(DeepTreeTest, SetsModesAndOwnersDownATreeDeeperThanTheStackBears) {
    makeChain(tree, kDepth);
    onSmallStack([&] {
        std::vector<std::string> failedAt;
        EXPECT_TRUE(setModes(reached(tree), 0750, 0600, [&](const std::string& path) { failedAt.push_back(path); }));
        EXPECT_THAT(failedAt, testing::IsEmpty());
        // The process's own ids need no special rights, so the walk is tested without the
        // superuser too.
        EXPECT_TRUE(changeOwner(reached(tree), ::geteuid(), ::getegid(), true));
    });
    int levels = 0;
    const auto end = bottomOfChain(tree, levels);
    EXPECT_EQ(levels, kDepth);
    EXPECT_EQ(fs::status(tree).permissions(), fs::perms(0750));
    // The removal comes before the check of end, whose failure would leave the test with the tree
    // still standing. The facts in end were read before.
    ASSERT_TRUE(removeItem(reached(tree)));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->st_mode & ALLPERMS, 0600U);
}

TEST_F(DeepTreeTest, FindsTheLinksOfATreeDeeperThanTheStackBears) {
    makeChain(tree, kDepth, true);
    onSmallStack([&] {
        const auto top = HeldFolder::reach(tree);
        ASSERT_TRUE(top);
        const auto links = linksIn(*top);
        ASSERT_TRUE(links);
        ASSERT_EQ(links->size(), 1U);
        EXPECT_EQ(links->front().target, "end");
        // Each level adds a one-letter name and a slash, 20,000 characters in all, and the link's
        // own name the last 4. That is beyond PATH_MAX on Linux, so no single call could take this
        // path.
        EXPECT_EQ(links->front().path.size(), kDepth * 2 + 4);
    });
    ASSERT_TRUE(removeItem(reached(tree)));
}

}  // namespace
}  // namespace platform
