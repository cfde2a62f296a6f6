/*
 * Checks the logger's life from opening to the end of the process: which lines reach the file, in
 * which form, and what is left behind. The tests share one instance, obtained from `getInstance`,
 * which must be initialised before it writes and can be opened again after `terminate`. Some tests
 * open it on a folder directly and read the file, while others capture the lines through a helper.
 */
#include <sys/sem.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "NestoUtils/logging/LogTargetDefault.h"
#include "foundation/Log.h"
#include "foundation/Logger.h"
#include "support/CapturedLog.h"
#include "support/LogFiles.h"
#include "support/RootTest.h"

namespace CORVANE_KIVO::Utils {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

class LoggerTest : public RootTest {
protected:
    static void logAtEveryPriority() {
        logFatal("%d", 0);
        logError("%d", 1);
        logWarning("%d", 2);
        logInfo("%d", 3);
        logDebug("%d", 4);
        logTrace("%d", 5);
    }

    const std::string folder = makeFolder(at("/logs"));
    const std::string path = folder + "/DAVU.log";
};

TEST_F(LoggerTest, WritesWarningsAndWorseToTheFirstFolderWhileOpen) {
    auto& logger = *CLogger::getInstance();
    logger.setLevel(LoggerPriority::Trace);
    // Before the logger is open, neither the level set above nor this message has an effect.
    logger.log(LoggerPriority::Error, "too early");
    EXPECT_EQ(logger.getLevel(), LoggerPriority::Warning);

    const auto otherFolder = makeFolder(at("/other"));
    logger.initialize(folder, "Moroa");
    // While the log is open a second call is ignored, so the lines below still go to the first
    // folder.
    logger.initialize(otherFolder, "Other");
    logAtEveryPriority();
    logger.terminate();
    logError("too late");
    EXPECT_THAT(logLinesOf(path), ElementsAre("[FATAL] 0", "[ERROR] 1", "[WARN] 2"));
    EXPECT_THAT(contentOf(path), HasSubstr(" | [ERROR] |  | Moroa | DAVU |  |  |  | "));
    EXPECT_THAT(treeOf(otherFolder), IsEmpty());

    // After `terminate` the logger accepts a new folder.
    logger.initialize(otherFolder, "Other");
    // The status is returned as well as logged, so a caller can log and return in one statement.
    EXPECT_EQ(logFailure(-5, "failed, status = %d!"), -5);
    EXPECT_THAT(logLinesOf(otherFolder + "/DAVU.log"), ElementsAre("[ERROR] failed, status = -5!"));
}

TEST_F(LoggerTest, APriorityOutOfRangeIsError) {
    const CapturedLog log;
    auto& logger = *CLogger::getInstance();
    logAtEveryPriority();
    // The level 7 is taken as Error, which hides the warning below. The message with priority 6 is
    // likewise logged as an error and therefore passes.
    logger.setLevel(LoggerPriority{7});
    EXPECT_EQ(logger.getLevel(), LoggerPriority::Error);
    logWarning("hidden");
    logger.log(LoggerPriority{6}, "%s", "odd");
    EXPECT_THAT(log.lines(),
                ElementsAre("[FATAL] 0", "[ERROR] 1", "[WARN] 2", "[INFO] 3", "[DEBUG] 4", "[TRACE] 5", "[ERROR] odd"));
}

TEST_F(LoggerTest, AMarkerFileOverrulesThePriority) {
    // The marker has to exist before the log is opened on the next line, which asks for Warning
    // and gets Trace.
    writeFile(ann.home + "/Library/Logs/DAVU.trace");
    const CapturedLog log(LoggerPriority::Warning);
    EXPECT_EQ(CLogger::getInstance()->getLevel(), LoggerPriority::Trace);
    logTrace("seen");
    EXPECT_THAT(log.lines(), ElementsAre("[TRACE] seen"));
}

TEST_F(LoggerTest, AnUnusableFolderLosesTheLines) {
    CLogger::getInstance()->initialize(folder + "/missing", "Moroa");
    logError("lost");
    EXPECT_THAT(treeOf(folder), IsEmpty());
}

TEST_F(LoggerTest, ALongMessageIsCutAndErrnoIsKept) {
    const CapturedLog log;
    // Finding its lock gone makes the logger's own system calls fail.
    removeLogLocksBelow(platform::root());
    errno = EXDEV;
    // Of the 5000 characters 4094 are kept. A caller may still want to read errno after logging,
    // so it must survive even when the logger's own calls fail.
    logError("%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(errno, EXDEV);
    EXPECT_THAT(log.lines(), ElementsAre("[ERROR] " + std::string(4094, 'x')));
}

TEST_F(LoggerTest, ThreadsLogAtOnce) {
    constexpr int kLines = 500;
    const CapturedLog log;
    const auto write = [](const char* name) {
        for (int number = 0; number < kLines; ++number)
            logInfo("%s %d", name, number);
    };
    {
        const std::jthread first(write, "first");
        const std::jthread second(write, "second");
    }
    const auto lines = log.lines();
    // The 2 * 500 = 1000 messages differ from each other, so a lost line would make the set
    // smaller.
    EXPECT_THAT(std::set(lines.begin(), lines.end()), SizeIs(2 * kLines));
}

TEST_F(LoggerTest, AProcessThatEndsWithTheLogOpenLeavesNoLock) {
    // A key keeps only part of a file's identity, so another process's log may have this one's while it runs. The log
    // is given a file whose key no set has, and a set at that key afterwards is the one that the process left.
    const auto key = [&] { return ::ftok(path.c_str(), nesto::LogTargetDefault::kLockProjectId); };
    writeFile(path);
    for (int aside = 0; ::semget(key(), 0, 0) != -1; ++aside) {
        ASSERT_LT(aside, 100);
        // Renaming keeps the old file in existence, so the new one cannot get the same inode and
        // with it the same key.
        std::filesystem::rename(path, path + '.' + std::to_string(aside));
        writeFile(path);
    }
    ChildProcess([&] {
        // Exit handlers run in reverse order of registration. This one is registered first and so
        // runs after those that opening the logger adds; its message must not reach the file.
        std::atexit([] { logError("after the logger"); });
        CLogger::getInstance()->initialize(folder, "Moroa");
        logError("last");
        // A regular exit runs the handlers and static destructors. Nothing calls `terminate` here,
        // so the clean-up has to come from them.
        std::exit(EXIT_SUCCESS);
    }).wait();
    EXPECT_THAT(logLinesOf(path), ElementsAre("[ERROR] last"));
    EXPECT_EQ(::semget(key(), 0, 0), -1);
}

}  // namespace
}  // namespace CORVANE_KIVO::Utils
