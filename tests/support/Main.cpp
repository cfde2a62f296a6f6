// Runs one test in one process with one throw-away root, since the library reads its root once per process.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>

#include <gmock/gmock.h>

#include "platform/ChildProcess.h"
#include "platform/System.h"
#include "support/Files.h"
#include "support/LogFiles.h"

namespace {

namespace fs = std::filesystem;

// A test that waits this long has hung. It is ended before CTest's own limit, with word of where each of its processes
// waits: itself, its children and the helpers below its root. Its other processes are then ended with it.
constexpr time_t kHungSeconds = 240;

// What the handler runs, made while nothing has hung yet, so that the handler itself only forks and runs it.
std::string hangReporter;
std::string testProcess;
std::string testRoot;

void reportHang(int) {
    constexpr char kWarning[] = "\nThe test has waited for too long. Where its processes wait:\n";
    ::write(STDOUT_FILENO, kWarning, sizeof kWarning - 1);
    if (const pid_t reporter = ::fork(); reporter == 0) {
        ::execl(hangReporter.c_str(), hangReporter.c_str(), testProcess.c_str(), testRoot.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(EXIT_FAILURE);
    } else if (reporter > 0) {
        ::waitpid(reporter, nullptr, 0);
    }
    ::_exit(EXIT_FAILURE);
}

// The handler's signal is one that no test uses, and a timer is not inherited by forked children.
void watchForHang(const std::string& root) {
    hangReporter = support::builtFile("tests/report-hang");
    testProcess = std::to_string(::getpid());
    testRoot = root;
    const int signal = SIGRTMIN + 3;
    std::signal(signal, reportHang);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    timer_t timer{};
    itimerspec expiry{};
    expiry.it_value.tv_sec = kHungSeconds;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0)
        ::timer_settime(timer, 0, &expiry, nullptr);
}

class ThrowAwayRoot : public testing::Environment {
public:
    void SetUp() override {
        // Short, because the path of the helper's socket below it must fit a socket address.
        std::string folder = "/tmp/kivo-test-XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_folder = folder;
        ::chmod(folder.c_str(), 0755);
        ::umask(022);
        ::setenv("KIVO_ROOT", folder.c_str(), 1);
        watchForHang(folder);
        // The tests' servers are on this machine, whatever proxy its user has.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
    }

    void TearDown() override {
        if (m_folder.empty())
            return;
        openUp(m_folder);
        support::removeLogLocksBelow(m_folder);
        fs::remove_all(m_folder);
    }

private:
    // Tests leave folders behind that not even their owner may enter.
    static void openUp(const fs::path& folder) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (fs::is_directory(entry.symlink_status()))
                openUp(entry);
        }
    }

    fs::path m_folder;
};

// CTest asks for one test at a time. Asked for several, the program starts itself once for each.
class OneProcessPerTest : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest& tests) override {
        if (tests.test_to_run_count() < 2)
            return;
        int failed = 0;
        for (int i = 0; i < tests.total_test_suite_count(); ++i) {
            const auto& suite = *tests.GetTestSuite(i);
            for (int j = 0; j < suite.total_test_count(); ++j) {
                if (const auto& test = *suite.GetTestInfo(j); test.should_run())
                    failed += runAlone(std::string(suite.name()) + '.' + test.name()) ? 0 : 1;
            }
        }
        std::cout << tests.test_to_run_count() - failed << " passed, " << failed << " failed" << std::endl;
        std::_Exit(failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE);
    }

    static bool runAlone(const std::string& name) {
        const auto run = platform::runProcess(platform::executablePath(), {"--gtest_filter=" + name},
                                              platform::Capture::OutputAndErrors);
        const bool passed = run && run->exitCode == 0;
        if (!passed)
            std::cout << name << " failed\n" << (run ? run->output : "");
        return passed;
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    // GoogleTest owns what it is handed here.
    testing::UnitTest::GetInstance()->listeners().Append(new OneProcessPerTest);
    testing::AddGlobalTestEnvironment(new ThrowAwayRoot);
    return RUN_ALL_TESTS();
}
