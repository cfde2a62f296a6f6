#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/FolderCopy.h"
#include "platform/PathWalk.h"
#include "support/RootTest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace support;

// Far deeper than a path can name, and than a walk that recursed once per level would bear on the stack it runs on.
constexpr int kDepth = 10'000;
constexpr size_t kSmallStack = 256 * 1024;
// Fewer descriptors than the tree has levels, which the walks must make do with.
constexpr rlim_t kFewDescriptors = 400;

// Runs `work` on a thread of its own with a small stack and few descriptors, and throws again what it threw.
void onSmallStack(const std::function<void()>& work) {
    struct Run {
        const std::function<void()>& work;
        std::exception_ptr failure;
    } run{work, nullptr};
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit few = before;
    few.rlim_cur = std::min(before.rlim_cur, kFewDescriptors);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, kSmallStack);
    pthread_t thread{};
    const auto body = [](void* argument) -> void* {
        auto& self = *static_cast<Run*>(argument);
        try {
            self.work();
        } catch (...) {
            self.failure = std::current_exception();
        }
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, &attributes, body, &run), 0);
    ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    ::setrlimit(RLIMIT_NOFILE, &before);
    if (run.failure)
        std::rethrow_exception(run.failure);
}

class DeepTreeTest : public RootTest {
protected:
    // A chain of `depth` folders "d" below `top`, with the file "end" (and a link "link" to it, if asked) at its bottom
    // and the file "side" beside each thousandth folder; made by descriptor, as no path reaches that deep.
    static void makeChain(const std::string& top, int depth, bool withLink = false) {
        makeFolder(top);
        auto folder = FileDescriptor::open(top, O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < depth; ++level) {
            ASSERT_EQ(::mkdirat(folder.get(), "d", 0755), 0);
            if (level % 1000 == 0)
                FileDescriptor(::openat(folder.get(), "side", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
            folder = FileDescriptor(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(folder);
        }
        ASSERT_TRUE(FileDescriptor(::openat(folder.get(), "end", O_WRONLY | O_CREAT | O_CLOEXEC, 0644)).writeAll("x"));
        if (withLink) {
            ASSERT_EQ(::symlinkat("end", folder.get(), "link"), 0);
        }
    }

    // The facts of the file at the chain's bottom, and how many levels the chain has.
    static std::optional<struct stat> bottom(const std::string& top, int& levels) {
        auto folder = FileDescriptor::open(top, O_RDONLY | O_DIRECTORY);
        for (levels = 0; folder; ++levels) {
            FileDescriptor next(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next)
                break;
            folder = std::move(next);
        }
        struct stat facts {};
        if (!folder || ::fstatat(folder.get(), "end", &facts, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return facts;
    }

    static Place reached(const std::string& path) {
        auto place = Place::reach(root(), path);
        if (!place)
            throw std::system_error(errno, std::generic_category(), path);
        return std::move(*place);
    }

    const std::string tree = at("/tmp/deep");
};

TEST_F(DeepTreeTest, CopiesAndRemovesATreeDeeperThanTheStackBears) {
    makeChain(tree, kDepth);
    const auto copy = at("/tmp/copy");
    onSmallStack([&] {
        ASSERT_TRUE(copyItem(reached(tree), reached(copy)));
        int levels = 0;
        const auto end = bottom(copy, levels);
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
        EXPECT_TRUE(changeOwner(reached(tree), ::geteuid(), ::getegid(), true));
    });
    int levels = 0;
    const auto end = bottom(tree, levels);
    EXPECT_EQ(levels, kDepth);
    EXPECT_EQ(fs::status(tree).permissions(), fs::perms(0750));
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
        EXPECT_EQ(links->front().path.size(), kDepth * 2 + 4);
    });
    ASSERT_TRUE(removeItem(reached(tree)));
}

}  // namespace
}  // namespace platform
