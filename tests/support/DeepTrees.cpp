/*
 * Builds, measures and names a chain of nested folders, and runs work on a thread with a small
 * stack and few descriptors. makeChain and bottomOfChain go down relative to the folder they hold,
 * so neither the length of a path nor the limit on descriptors bounds the depth; endOfChain builds
 * an ordinary path instead.
 */
#include "support/DeepTrees.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "platform/FileDescriptor.h"
#include "support/Files.h"

namespace support {
namespace {

constexpr rlim_t kFewDescriptors = 400;

// Carries the work into the thread and its exception out. It lies on the stack of onSmallStack,
// which must therefore join the thread before it returns.
struct Run {
    const std::function<void()>& work;
    std::exception_ptr failure;
};

void* runOnThread(void* argument) {
    auto& run = *static_cast<Run*>(argument);
    try {
        run.work();
    } catch (...) {
        // An exception that left the thread's function would end the whole process, so it is kept
        // for the caller to throw again.
        run.failure = std::current_exception();
    }
    return nullptr;
}

void require(bool isDone, const char* what) {
    if (!isDone)
        throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void onSmallStack(const std::function<void()>& work, size_t stackSize) {
    Run run{work, nullptr};
    rlimit before{};
    require(::getrlimit(RLIMIT_NOFILE, &before) == 0, "getrlimit");
    rlimit few = before;
    // Only the soft limit changes, so it can be raised again without privileges. A soft limit of
    // 1024 becomes 400, while one of 256 stays.
    few.rlim_cur = std::min(before.rlim_cur, kFewDescriptors);
    require(::setrlimit(RLIMIT_NOFILE, &few) == 0, "setrlimit");
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread{};
    const int started = ::pthread_create(&thread, &attributes, runOnThread, &run);
    if (started == 0)
        ::pthread_join(thread, nullptr);
    ::pthread_attr_destroy(&attributes);
    ::setrlimit(RLIMIT_NOFILE, &before);
    // Thrown only after the limit is restored. pthread_create returns its error and does not set
    // errno, so require() would not serve here.
    if (started != 0)
        throw std::system_error(started, std::generic_category(), "pthread_create");
    if (run.failure)
        std::rethrow_exception(run.failure);
}

void makeChain(const std::string& top, int depth, bool withLink) {
    makeFolder(top);
    auto folder = platform::FileDescriptor::open(top, O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth; ++level) {
        require(::mkdirat(folder.get(), "d", 0755) == 0, "mkdirat");
        // Counts from the top: a depth of 2500 puts "side" in the folders at levels 0, 1000 and
        // 2000. The temporary descriptor closes at once.
        if (level % 1000 == 0)
            platform::FileDescriptor(::openat(folder.get(), "side", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        // The next folder is opened before the assignment lets go of the current one, so two
        // descriptors are held at most.
        folder = platform::FileDescriptor(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        require(static_cast<bool>(folder), "openat");
    }
    const platform::FileDescriptor end(::openat(folder.get(), "end", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    require(end && end.writeAll("x"), "end");
    if (withLink)
        require(::symlinkat("end", folder.get(), "link") == 0, "symlinkat");
}

std::optional<struct stat> bottomOfChain(const std::string& top, int& levels) {
    auto folder = platform::FileDescriptor::open(top, O_RDONLY | O_DIRECTORY);
    for (levels = 0; folder; ++levels) {
        // With O_NOFOLLOW a link named "d" ends the chain and is not followed. The break skips the
        // increment, so three nested folders give a count of 3.
        platform::FileDescriptor next(::openat(folder.get(), "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next)
            break;
        folder = std::move(next);
    }
    struct stat facts {};
    if (!folder || ::fstatat(folder.get(), "end", &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return facts;
}

std::string endOfChain(const std::string& top, int depth) {
    auto path = top;
    for (int level = 0; level < depth; ++level)
        path += "/d";
    return path + "/end";
}

}  // namespace support
