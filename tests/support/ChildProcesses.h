// Parts of a test that run in a process of their own. A failed expectation there fails the test.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "platform/Accounts.h"

#define SKIP_UNLESS_ROOT() \
    if (::geteuid() != 0)  \
    GTEST_SKIP() << "needs two real accounts, which only root can switch between"

namespace support {

// Runs `work` in a forked process beside the test, and waits for it at the end of the scope. Each time the process
// stops, `whenStopped` runs before it is continued.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<void()>& work, std::function<void()> whenStopped = nullptr);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { wait(); }

    void wait();

private:
    pid_t m_pid;
    std::function<void()> m_whenStopped;
};

// Runs `work` in a forked process that has the account's user and group id, and waits for it.
void runAs(const platform::Account& account, const std::function<void()>& work,
           const std::function<void()>& whenStopped = nullptr);

// The same for a process that may be meant to die: answers its wait status, and a failed expectation there is not the
// test's. An alarm ends it after a minute.
int waitStatusOf(const platform::Account& account, const std::function<void()>& work);

}  // namespace support
