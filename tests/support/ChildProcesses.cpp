/*
 * Forks parts of a test into processes of their own and turns what happens there into an exit
 * status that the parent can check. ChildProcess forks, exits and waits; runAs puts becomeAndRun
 * inside it to change the account first, while waitStatusOf forks by itself and hands the raw
 * status back.
 */
#include "support/ChildProcesses.h"

#include <grp.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace support {

ChildProcess::ChildProcess(const std::function<void()>& work, std::function<void()> whenStopped)
    : m_whenStopped(std::move(whenStopped)) {
    // Output still buffered at the fork would be copied into the child and written twice.
    std::fflush(nullptr);
    m_pid = ::fork();
    EXPECT_GE(m_pid, 0);
    if (m_pid != 0)
        return;
    EXPECT_NO_THROW(work());
    std::fflush(nullptr);
    std::_Exit(testing::Test::HasFailure() ? EXIT_FAILURE : EXIT_SUCCESS);
}

void ChildProcess::wait() {
    if (m_pid <= 0)
        return;
    int status = -1;
    // Cleared before waiting, so that the destructor's wait() after an explicit one returns at
    // once and does not wait for a process already collected.
    const auto pid = std::exchange(m_pid, 0);
    while (::waitpid(pid, &status, m_whenStopped ? WUNTRACED : 0) == pid && WIFSTOPPED(status)) {
        m_whenStopped();
        ::kill(pid, SIGCONT);
    }
    EXPECT_EQ(status, 0) << "a child process of the test failed";
}

namespace {

void becomeAndRun(const platform::Account& account, const std::function<void()>& work) {
    if (::geteuid() != account.uid) {
        // The user id goes last, because giving it up also gives up the right to change the
        // groups.
        ASSERT_TRUE(::setgroups(0, nullptr) == 0 && ::setgid(account.gid) == 0 && ::setuid(account.uid) == 0);
        // A change of user closes the process's own entries in /proc to it.
        ::prctl(PR_SET_DUMPABLE, 1);
    }
    work();
}

}  // namespace

void runAs(const platform::Account& account, const std::function<void()>& work,
           const std::function<void()>& whenStopped) {
    const ChildProcess child([&] { becomeAndRun(account, work); }, whenStopped);
}

int waitStatusOf(const platform::Account& account, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        becomeAndRun(account, work);
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
    int status = -1;
    EXPECT_GT(pid, 0);
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace support
