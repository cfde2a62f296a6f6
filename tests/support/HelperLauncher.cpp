#include "support/HelperLauncher.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/FileDescriptor.h"
#include "platform/Root.h"
#include "support/Files.h"

namespace support {

using namespace CORVANE_KIVO;

struct HelperLauncher::Record {
    std::optional<KivoStatus> fixedAnswer;
    std::atomic<int> count = 0;
    ElevationRequestTypes lastType{};
    std::array<char, PATH_MAX> lastPath{};
};

namespace {

constexpr char kLaunch = 'L';
constexpr char kKill = 'K';
constexpr char kStop = 'S';

HelperLauncher* currentLauncher = nullptr;

// The helpers that the launcher's process has started. They fall to it as children once their command has returned.
class Helpers {
public:
    Helpers() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Helpers() { stop(SIGTERM); }

    bool start() {
        const auto run = platform::runProcess(builtFile("bundle/Resources/CorvaneExtensionsService"), {},
                                              platform::Capture::OutputAndErrors);
        if (!run || run->exitCode != 0) {
            ADD_FAILURE() << "the helper did not start: " << (run ? run->output : "it is not built");
            return false;
        }
        if (const pid_t helper = std::atoi(run->output.c_str()); helper > 0)
            m_ids.push_back(helper);
        return true;
    }

    // A helper is continued only when it was paused, by the launcher or by itself. Otherwise the signal could come
    // while the leak check of a sanitized helper that is ending stops its threads, and would undo that stop, for which
    // the check then waits for good.
    bool stop(int signal) {
        for (const pid_t helper : std::exchange(m_ids, {})) {
            int status = -1;
            ::kill(helper, signal);
            if (std::erase(m_paused, helper) > 0 || stateOf(helper) == 'T')
                ::kill(helper, SIGCONT);
            ::waitpid(helper, &status, 0);
            EXPECT_TRUE(status == 0 || (signal == SIGKILL && status == SIGKILL)) << "the helper ended with " << status;
        }
        return true;
    }

    // The signal only asks; a helper on another processor may still answer what reaches it meanwhile.
    bool pause() {
        m_paused.insert(m_paused.end(), m_ids.begin(), m_ids.end());
        return std::ranges::all_of(m_ids,
                                   [](pid_t helper) { return ::kill(helper, SIGSTOP) == 0 && isStopped(helper); });
    }

    static bool isStopped(pid_t helper) {
        for (int tries = 0; tries < 500; ++tries) {
            if (stateOf(helper) == 'T')
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // 'T' for stopped by a signal; a tracer's stop is 't'.
    static char stateOf(pid_t helper) {
        const auto status = platform::readFile("/proc/" + std::to_string(helper) + "/stat").value_or("");
        const auto end = status.rfind(')');
        return end != std::string::npos && end + 2 < status.size() ? status[end + 2] : '?';
    }

private:
    std::vector<pid_t> m_ids;
    std::vector<pid_t> m_paused;
};

// The orders end when the test does, also when it is interrupted; only then may this process go.
void obey(const platform::FileDescriptor& orders) {
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    Helpers helpers;
    for (char command = 0; orders.read(&command, 1) == 1;) {
        const bool done = command == kLaunch ? helpers.start()
                          : command == kStop ? helpers.pause()
                                             : helpers.stop(SIGKILL);
        ::send(orders.get(), &done, sizeof done, MSG_NOSIGNAL);
    }
}

}  // namespace

HelperLauncher::HelperLauncher() {
    void* memory = ::mmap(nullptr, sizeof(Record), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    std::array<int, 2> ends{};
    if (memory == MAP_FAILED || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0)
        throw std::system_error(errno, std::generic_category(), "HelperLauncher");
    m_record = std::construct_at(static_cast<Record*>(memory));
    m_orders = platform::FileDescriptor(ends[0]);
    const platform::FileDescriptor farEnd(ends[1]);
    m_process.emplace([&] {
        m_orders.close();
        obey(farEnd);
    });
    currentLauncher = this;
}

HelperLauncher::~HelperLauncher() {
    currentLauncher = nullptr;
    ::shutdown(m_orders.get(), SHUT_WR);
    m_process.reset();
    ::munmap(m_record, sizeof(Record));

    const auto log = platform::readFile(platform::realPath("/var/log/CorvaneExtensionsService.log")).value_or("");
    if (testing::Test::HasFailure() && !log.empty())
        std::cout << "The helper's log:\n" << log;
}

KivoStatus HelperLauncher::launch(const char* helperPath, ElevationRequestTypes type) {
    if (!currentLauncher)
        return kErrElevationFailed;
    auto& record = *currentLauncher->m_record;
    ++record.count;
    record.lastType = type;
    std::snprintf(record.lastPath.data(), record.lastPath.size(), "%s", helperPath);
    if (record.fixedAnswer)
        return *record.fixedAnswer;
    return currentLauncher->order(kLaunch) ? kSuccess : kErrElevationFailed;
}

void HelperLauncher::answerWith(std::optional<KivoStatus> status) {
    m_record->fixedAnswer = status;
}

void HelperLauncher::killHelper() {
    EXPECT_TRUE(order(kKill));
}

void HelperLauncher::stopHelper() {
    EXPECT_TRUE(order(kStop));
}

int HelperLauncher::launchCount() const {
    return m_record->count;
}

std::string HelperLauncher::lastPath() const {
    return m_record->lastPath.data();
}

ElevationRequestTypes HelperLauncher::lastType() const {
    return m_record->lastType;
}

bool HelperLauncher::order(char command) const {
    bool done = false;
    return ::send(m_orders.get(), &command, 1, MSG_NOSIGNAL) == 1 && m_orders.read(&done, sizeof done) == 1 && done;
}

}  // namespace support
