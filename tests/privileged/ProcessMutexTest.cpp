#include <sys/stat.h>

#include <list>
#include <thread>

#include "privileged/FileLock.h"
#include "privileged/ProcessMutex.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;

class ProcessMutexTest : public RootTest {
protected:
    const std::string lockPath = at("/tmp/KivoProcessMutex");
};

TEST_F(ProcessMutexTest, KeepsTheProcessesOfDifferentUsersApart) {
    const auto counter = writeFile(at("/Users/Shared/counter"), "", 0666);
    const auto countSlowly = [&] {
        for (int i = 0; i < 25; ++i) {
            const CKivoProcessMutex lock;
            const auto seen = contentOf(counter);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(platform::FileDescriptor::open(counter, O_WRONLY).writeAll(seen + '.'));
        }
    };
    {
        std::list<ChildProcess> processes;
        for (const auto& account : {ann, bob, superuser})
            processes.emplace_back([&] { runAs(account, countSlowly); });
    }
    EXPECT_EQ(contentOf(counter).size(), 75);
}

TEST_F(ProcessMutexTest, HoldsTheLockOnlyForItsScope) {
    const auto expectFree = [](bool isFree) {
        const ChildProcess other([&] {
            const CKivoFileLock file;
            EXPECT_EQ(CKivoFileLock::flockExec(file.descriptor(), F_WRLCK, 0, SEEK_SET, 0, true), isFree);
        });
    };
    ::umask(077);
    CKivoProcessMutex::openLockFile();
    EXPECT_EQ(modeOf(lockPath), 0666);
    EXPECT_EQ(::umask(022), 022);
    {
        const CKivoProcessMutex lock;
        expectFree(false);
    }
    expectFree(true);
}

TEST_F(ProcessMutexTest, GoesOnUnlockedWhenSomethingElseStandsInTheFilesPlace) {
    makeLink(lockPath, at("/planted"));
    EXPECT_LT(CKivoFileLock().descriptor(), 0);
    EXPECT_FALSE(exists(at("/planted")));

    ASSERT_EQ(::unlink(lockPath.c_str()), 0);
    ASSERT_EQ(::mkfifo(lockPath.c_str(), 0666), 0);
    EXPECT_LT(CKivoFileLock().descriptor(), 0);
    const CKivoProcessMutex lock;
}

}  // namespace
}  // namespace CORVANE_KIVO
