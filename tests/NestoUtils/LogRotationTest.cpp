/*
 * Tests two things that several processes share: a log file that is copied aside and emptied when
 * it reaches its limit, and the semaphore lock BinaryLock. The rotation tests grow the file
 * without logging, cause a size check by opening the target or by a line with a late time, and
 * then look at the dated copies. The lock tests join, hold, abandon and remove one semaphore set
 * from different processes and users, and check that it is gone at the end.
 */
#include <sys/resource.h>
#include <sys/sem.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <list>

#include "LogTest.h"
#include "NestoUtils/logging/LogUtils.h"

namespace nesto {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testing::StartsWith;

constexpr size_t kMebibyte = 1024 * 1024;

class LogRotationTest : public LogTest {
protected:
    // Makes it noon, so that the date does not change during a test.
    LogRotationTest() {
        // The sign in TZ counts hours west of UTC, so at 15 UTC the zone "UTC3" gives 12 local
        // time, and at 5 UTC "UTC-7" gives 12 as well.
        const auto hour = getCurrentTime().tv_sec / 3600 % 24;
        ::setenv("TZ", ("UTC" + std::to_string(hour - 12)).c_str(), 1);
        ::tzset();
    }

    // Extends the file with zero bytes, so a full log needs no real lines; a missing file is made
    // first.
    void growTo(size_t size) const { std::filesystem::resize_file(exists(path) ? path : writeFile(path), size); }

    // A line from a quarter of an hour ahead has the next line check the size.
    void logLateLine() const {
        const uint64_t later = getCurrentTime().tv_sec + 900;
        // The Error level lets the line pass targets opened at Warn too.
        core.log("test", {.level = Log_Level::Error, .timestampMs = later * 1000}, "late");
    }

    std::vector<std::string> copies() const {
        auto names = treeOf(folder);
        // The space after DAVU tells copies from DAVU.log and the marker files. Names hold date
        // and time from the largest unit down, so the last one is the newest.
        std::erase_if(names, [](const auto& name) { return !name.starts_with("DAVU "); });
        return names;
    }

    static std::string copyOf(int daysAgo, const std::string& time) {
        return "DAVU " + getOffSetDate(-daysAgo) + ' ' + time + ".log";
    }
};

TEST_F(LogRotationTest, TheSizeGoesWithTheLevel) {
    // The limit grows with the detail of the level. Each is tried one byte below, where nothing
    // happens, and exactly at it, where the file is copied and emptied.
    const std::pair<Log_Level, size_t> cases[] = {
        {Log_Level::Warn, 10}, {Log_Level::Debug, 20}, {Log_Level::Trace, 50}};
    for (const auto& [level, mebibytes] : cases) {
        growTo(mebibytes * kMebibyte - 1);
        ASSERT_TRUE(open(level));
        EXPECT_THAT(copies(), IsEmpty());

        growTo(mebibytes * kMebibyte);
        ASSERT_TRUE(open(level));
        ASSERT_THAT(copies(), SizeIs(1));
        EXPECT_EQ(getFileSize(folder + '/' + copies()[0]), mebibytes * kMebibyte);
        EXPECT_EQ(getFileSize(path), 0);
        // Without this the next round would find this round's copy where it expects none.
        std::filesystem::remove(folder + '/' + copies()[0]);
    }
}

TEST_F(LogRotationTest, TheSizeIsCheckedEveryQuarterOfAnHourAndTheHeaderFollows) {
    ASSERT_TRUE(open(Log_Level::Info));
    // The file grows only after opening, whose own check therefore found it small. "early" and
    // "late" end up in the copy; "first" causes the rotation and lands below the new header.
    growTo(10 * kMebibyte);
    logger.info("early");
    logLateLine();
    EXPECT_THAT(copies(), IsEmpty());

    logger.info("first");
    logger.info("second");
    EXPECT_THAT(copies(), SizeIs(1));
    EXPECT_THAT(lines(), ElementsAre(StartsWith("[INFO] ****"), "[INFO] Bit: 64", "[INFO] OS Locale: en_US",
                                     StartsWith("[INFO] OS Name: "), StartsWith("[INFO] OS Version: "),
                                     StartsWith("[INFO] ****"), "[INFO] first", "[INFO] second"));
}

TEST_F(LogRotationTest, TwoRecentCopiesAreKeptUnlessAMarkerAsksForAll) {
    for (const auto& name : {copyOf(2, "23-00-00"), copyOf(1, "23-00-00"), copyOf(0, "01-00-00"), copyOf(0, "02-00-00"),
                             std::string("DAVU.trace"), std::string("other/DAVU old.log")})
        writeFile(folder + '/' + name);
    // This content keeps every copy: the four made here and the new one make five.
    writeFile(folder + "/asu.trace", "keeplogs");
    growTo(10 * kMebibyte);
    ASSERT_TRUE(open(Log_Level::Warn));
    ASSERT_THAT(copies(), SizeIs(5));
    // Takes away the newest copy, the one just made at noon, which sorts after 02-00-00.
    std::filesystem::remove(folder + '/' + copies().back());

    // Two days mean today and yesterday, so only the copy from two days ago goes.
    target.removeLogFilesBeforeNDays(2);
    EXPECT_THAT(copies(), ElementsAre(copyOf(1, "23-00-00"), copyOf(0, "01-00-00"), copyOf(0, "02-00-00")));

    // With a line break the content no longer matches, and the usual limit of two copies applies:
    // the one from 02-00-00 and the new one, whose time starts with 1 because it is noon.
    writeFile(folder + "/asu.trace", "keeplogs\n");
    growTo(10 * kMebibyte);
    ASSERT_TRUE(open(Log_Level::Warn));
    EXPECT_THAT(treeOf(folder), ElementsAre(copyOf(0, "02-00-00"), StartsWith("DAVU " + getOffSetDate(0) + " 1"),
                                            "DAVU.log", "asu.trace", "other/", "other/DAVU old.log"));
}

TEST_F(LogRotationTest, ALogThatCannotBeCopiedWholeIsNotEmptied) {
    growTo(10 * kMebibyte);
    const rlimit small{kMebibyte, kMebibyte};
    // Ignored, since the signal would otherwise end the process at the size limit instead of
    // letting the write fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // A child takes the limit, because it would hold for the rest of the test process. Opening
    // still succeeds there; just the copying of 10 MiB stops after one.
    ChildProcess([&] {
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_TRUE(open(Log_Level::Warn));
    }).wait();
    EXPECT_EQ(getFileSize(path), 10 * kMebibyte);
}

TEST_F(LogRotationTest, TwoProcessesLogThroughARotationAndLoseNothing) {
    constexpr int kLines = 1000;
    const std::string filler(200, 'x');
    const auto textOf = [&](char writer, int number) { return writer + std::to_string(number) + filler; };
    const auto write = [&](char writer, int number) { logger.error("", "%s", textOf(writer, number).c_str()); };
    // Starts 1000 * 200 bytes below the limit, so that opening does not rotate, while the first
    // writer's lines alone, each longer than 200 bytes, are sure to pass it.
    writeFile(path, std::string(10 * kMebibyte - kLines * filler.size(), '-') + '\n');
    ASSERT_TRUE(open(Log_Level::Warn));

    // The other process writes without a pause from before the rotation until after it.
    ChildProcess other([&] {
        // The forked target is a copy of the parent's registered one, so the child leaves and
        // opens the file for itself.
        ASSERT_TRUE(core.unregisterTarget(&target) && open(Log_Level::Warn));
        writeFile(at("/started"));
        int number = 0;
        while (!exists(at("/rotated")))
            write('b', number++);
        // One more line after the marker, so that this process has surely written to the new file
        // as well.
        write('b', number++);
        writeFile(at("/count"), std::to_string(number));
    });
    // Gives up after about 60000 waits of a millisecond, so a child that failed early cannot block
    // the test.
    for (int waited = 0; !exists(at("/started")) && waited < 60'000; ++waited)
        ::usleep(1000);
    for (int number = 0; number < kLines; ++number)
        write('a', number);
    // The late line lets the next one check the size, so the rotation happens inside the write
    // below.
    logLateLine();
    write('a', kLines);
    writeFile(at("/rotated"));
    other.wait();

    ASSERT_THAT(copies(), SizeIs(1));
    auto written = logLinesOf(folder + '/' + copies()[0]);
    // Drops the line of dashes that filled the file.
    written.erase(written.begin());
    std::erase(written, "[ERROR] late");
    std::ranges::copy(lines(), std::back_inserter(written));
    std::map<char, int> counts;
    for (const auto& line : written) {
        // The writer's letter follows the first space, as in "[ERROR] a17xxx". Counting for each
        // writer separately shows that its lines are complete and in order, however the two mix.
        const char writer = line.at(line.find(' ') + 1);
        ASSERT_EQ(line, "[ERROR] " + textOf(writer, counts[writer]++));
    }
    EXPECT_EQ(counts['a'], kLines + 1);
    EXPECT_EQ(std::to_string(counts['b']), contentOf(at("/count")));
}

// Gives each test a semaphore set of its own. Such sets outlive their processes, so the destructor
// removes it even after a failed test.
class BinaryLockTest : public RootTest {
protected:
    // Not the logs' own number: keys of different files can be equal, and other tests run meanwhile.
    const int project = 12 + ::getpid() % 200;
    const std::string path = writeFile(at("/file"), "0");
    // ftok needs an existing file, and members are initialised in order of declaration, so project
    // and path have to stay above.
    const key_t key = ::ftok(path.c_str(), project);

    ~BinaryLockTest() override { removeSet(); }

    // A count of 0 without a create flag only looks the set up.
    bool setExists() const { return ::semget(key, 0, 0) >= 0; }
    void removeSet() const { ::semctl(::semget(key, 0, 0), 0, IPC_RMID); }
};

TEST_F(BinaryLockTest, JoiningLeavesATakenLockTakenAndTheLastRemovesTheSet) {
    BinaryLock lock;
    // A lock whose creation failed cannot be taken, but leaving it still succeeds.
    EXPECT_FALSE(lock.create(at("/missing"), project) || lock.wait());
    EXPECT_EQ(lock.getReferenceCount(), -1);
    EXPECT_TRUE(lock.finalize());

    ASSERT_TRUE(lock.create(path, project) && lock.wait());
    runAs(bob, [&] {
        BinaryLock other;
        ASSERT_TRUE(other.create(path, project));
        EXPECT_EQ(other.getReferenceCount(), 2);
        // signal() tries to take the lock without waiting. That it is refused shows that joining
        // did not reset the semaphore.
        EXPECT_FALSE(other.signal());
        EXPECT_TRUE(lock.finalize());
    });
    EXPECT_EQ(lock.getReferenceCount(), 1);
    EXPECT_TRUE(lock.finalize());
    EXPECT_FALSE(setExists());
}

TEST_F(BinaryLockTest, OutlivesAHolderThatDiesAndTheRemovalOfItsSet) {
    BinaryLock lock;
    ASSERT_TRUE(lock.create(path, project));
    // The child ends while it holds the lock, which must then be free again.
    ChildProcess([&] { EXPECT_TRUE(lock.wait()); }).wait();
    EXPECT_TRUE(lock.signal() && lock.release());

    removeSet();
    // Waiting copes with a set that has vanished, and the lock is truly held afterwards, as the
    // refused signal() shows.
    EXPECT_TRUE(lock.wait());
    EXPECT_FALSE(lock.signal());
}

// A process that is killed, or ends without leaving, must not keep the set for good: each such set would stay until
// the machine restarts, and the next process to use the same key could never remove it.
TEST_F(BinaryLockTest, AProcessThatDiesJoinedLeavesTheSetToTheNextToLeave) {
    // Neither way out runs the destructor of the lock: SIGKILL cannot be handled, and _exit skips
    // clean-up.
    for (const int signal : {SIGKILL, 0}) {
        SCOPED_TRACE(signal);
        const int ended = waitStatusOf(ann, [&] {
            BinaryLock lock;
            ASSERT_TRUE(lock.create(path, project) && lock.wait());
            if (signal != 0)
                ::raise(signal);
            ::_exit(EXIT_SUCCESS);
        });
        ASSERT_TRUE(signal ? WIFSIGNALED(ended) : WIFEXITED(ended));
        BinaryLock lock;
        ASSERT_TRUE(lock.create(path, project));
        // The dead process no longer counts, so this one is alone and its leaving removes the set.
        EXPECT_EQ(lock.getReferenceCount(), 1);
        EXPECT_TRUE(lock.wait() && lock.release() && lock.finalize());
        EXPECT_FALSE(setExists());
    }
}

// A forked child takes the lock with the set that it inherited, whose reference is its parent's. Its parent's leaving
// while the child holds the lock must not make the set look new to the next process, which would take the lock too.
TEST_F(BinaryLockTest, AForkedChildThatHoldsTheLockKeepsItFromTheNextAfterItsParentLeft) {
    BinaryLock lock;
    ASSERT_TRUE(lock.create(path, project));
    BinaryLock next;
    ChildProcess(
        [&] {
            // The child stops itself while it holds the lock, and the second function has to act
            // during that time.
            ASSERT_TRUE(lock.wait());
            ::raise(SIGSTOP);
            EXPECT_TRUE(lock.release() && lock.finalize());
        },
        [&] {
            EXPECT_TRUE(lock.finalize());
            ASSERT_TRUE(next.create(path, project));
            EXPECT_FALSE(next.signal());
        })
        .wait();
    // Parent and child have both left by now, so one reference remains and the lock is free to
    // take.
    EXPECT_EQ(next.getReferenceCount(), 1);
    BinaryLock other;
    ASSERT_TRUE(next.signal() && other.create(path, project));
    EXPECT_FALSE(other.signal());
    EXPECT_TRUE(next.release() && next.finalize() && other.finalize());
    EXPECT_FALSE(setExists());
}

// Every user may take the set, so one who never gives it back must not stop the others' processes for good.
TEST_F(BinaryLockTest, AHolderThatNeverLetsGoCostsAWaitNotTheCall) {
    BinaryLock lock;
    ASSERT_TRUE(lock.create(path, project));
    runAs(bob, [&] {
        // Taken directly and without SEM_UNDO, so the kernel does not give it back when bob's part
        // ends.
        sembuf take{.sem_num = 1, .sem_op = -1, .sem_flg = IPC_NOWAIT};
        ASSERT_EQ(::semop(::semget(key, 0, 0), &take, 1), 0);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.wait());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The first wait took its tenth of a second; the next lines do not wait again.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.wait() || lock.wait());
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(100));

    sembuf giveBack{.sem_num = 1, .sem_op = 1};
    ASSERT_EQ(::semop(::semget(key, 0, 0), &giveBack, 1), 0);
    EXPECT_TRUE(lock.wait() && lock.release());
}

TEST_F(BinaryLockTest, ExcludesProcessesThatComeAndGo) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 300;
    std::list<ChildProcess> processes;
    for (int i = 0; i < kProcesses; ++i) {
        processes.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // A new lock each round, so the set may vanish and be made anew while others are
                // joining.
                BinaryLock lock;
                ASSERT_TRUE(lock.create(path, project) && lock.wait());
                const auto next = std::to_string(std::stoi(contentOf(path)) + 1);
                // The file is not truncated, which is fine because the number never gets shorter.
                ASSERT_TRUE(platform::FileDescriptor::open(path, O_WRONLY).writeAll(next) && lock.release());
            }
        });
    }
    // Destroying the entries waits for the children; the total of 4 * 300 = 1200 is complete only
    // then.
    processes.clear();
    EXPECT_EQ(contentOf(path), std::to_string(kProcesses * kRounds));
    EXPECT_FALSE(setExists());
}

}  // namespace
}  // namespace nesto
