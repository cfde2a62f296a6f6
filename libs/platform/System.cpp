/*
 * Answers questions about the system mostly from the machine's description, with a default where
 * an entry is absent, and asks the kernel for the thread id and the program's file. The
 * description is opened anew in each call that needs it. Both the wait in sleep and the limit on
 * silence go through shortenedWait.
 */
#include "platform/System.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>

#include <Poco/NumberParser.h>

#include "platform/MachineDescription.h"

namespace platform {

OsVersion osVersion() {
    std::istringstream text(MachineDescription().value("os-version", "14.0.0"));
    OsVersion version;
    char dot = 0;
    // A short version is enough: for "14.2" reading stops after the minor number and patch keeps
    // its 0.
    text >> version.major >> dot >> version.minor >> dot >> version.patch;
    return version;
}

Processor processor() {
    // Any other value, or none, counts as Arm64.
    return MachineDescription().value("processor") == "x86_64" ? Processor::Intel64 : Processor::Arm64;
}

std::optional<bool> isProcessTranslated() {
    const auto answer = MachineDescription().value("translated", "no");
    if (answer != "yes" && answer != "no")
        return std::nullopt;
    return answer == "yes";
}

std::vector<std::string> preferredLanguages() {
    std::istringstream tags(MachineDescription().value("languages", "en-US"));
    return {std::istream_iterator<std::string>(tags), {}};
}

std::string localeIdentifier() {
    return MachineDescription().value("locale", "en_US");
}

int threadId() {
    return ::gettid();
}

std::string executablePath() {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
}

void sleep(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(shortenedWait(duration));
}

std::chrono::nanoseconds shortenedWait(std::chrono::nanoseconds duration) {
    // Without a readable percentage the wait stays whole. Dividing first keeps long waits from
    // overflowing: 10 s at 25 percent is 100 ms * 25 = 2.5 s.
    if (unsigned percent = 0; Poco::NumberParser::tryParseUnsigned(MachineDescription().value("wait-percent"), percent))
        duration = duration / 100 * percent;
    return duration;
}

std::chrono::nanoseconds shortenedSilence(std::chrono::nanoseconds limit) {
    constexpr std::chrono::seconds kShortest(5);
    // The floor is the smaller of the limit and five seconds, so a limit of 60 s at 1 percent
    // gives 5 s, and one of 3 s stays 3 s.
    return std::max<std::chrono::nanoseconds>(shortenedWait(limit),
                                              std::min<std::chrono::nanoseconds>(limit, kShortest));
}

// Setting this option at all turns off the C library's own adjustment, which is why even its
// default size has an effect.
void returnLargeBlocksWhenFreed() {
    // The C library's own size to begin with.
    constexpr int kLargeBlock = 128 << 10;
    ::mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}

void checkpoint(const char* point) {
    const MachineDescription description;
    if (description.value("stop-at") == point)
        ::raise(SIGKILL);
    if (description.value("pause-at") == point)
        ::raise(SIGSTOP);
}

}  // namespace platform
