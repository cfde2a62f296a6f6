#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Accounts.h"
#include "platform/SideBySide.h"
#include "support/Files.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using namespace support;

class SideBySideTest : public RootTest {};

// Every item is done once, and a thread that works for a caller acting as another user makes its files as that user:
// with the process's own rights it could write where the caller may not.
TEST_F(SideBySideTest, EachThreadReachesFilesWithTheCallersRights) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can act as another user";
    const auto folder = makeFolder(at("/shared"));
    ::chmod(folder.c_str(), 0777);
    constexpr size_t kCount = 500;
    std::vector<int> done(kCount);
    std::mutex guard;
    std::set<std::thread::id> threads;
    {
        const ScopedFileUser asAnn({ann.uid, ann.gid, {}});
        sideBySide(kCount, 16, [&](size_t first, size_t end) {
            {
                const std::lock_guard lock(guard);
                threads.insert(std::this_thread::get_id());
            }
            for (auto index = first; index < end; ++index) {
                ++done[index];
                const auto path = folder + '/' + std::to_string(index);
                ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644));
            }
        });
    }
    EXPECT_EQ(std::set(done.begin(), done.end()), std::set{1});
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_GT(threads.size(), 1u);
    }
    for (size_t index = 0; index < kCount; ++index) {
        struct stat facts {};
        ASSERT_EQ(::stat((folder + '/' + std::to_string(index)).c_str(), &facts), 0) << index;
        EXPECT_EQ(facts.st_uid, ann.uid) << index;
    }
}

// What one range throws reaches the caller once all are done; a count too small to share runs on the calling thread.
TEST_F(SideBySideTest, AFailureOfOneRangeIsThrownOnceAllAreDone) {
    std::vector<int> done(300);
    EXPECT_THROW(sideBySide(done.size(), 10,
                            [&](size_t first, size_t end) {
                                for (auto index = first; index < end; ++index)
                                    ++done[index];
                                if (first == 0)
                                    throw std::runtime_error("first range");
                            }),
                 std::runtime_error);
    EXPECT_EQ(std::set(done.begin(), done.end()), std::set{1});

    std::vector<std::pair<size_t, size_t>> ranges;
    std::thread::id ran;
    sideBySide(5, 10, [&](size_t first, size_t end) {
        ranges.emplace_back(first, end);
        ran = std::this_thread::get_id();
    });
    EXPECT_EQ(ranges, (std::vector<std::pair<size_t, size_t>>{{0, 5}}));
    EXPECT_EQ(ran, std::this_thread::get_id());
}

}  // namespace
}  // namespace platform
