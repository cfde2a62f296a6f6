#pragma once

#include <sys/types.h>

#include <memory>
#include <thread>

namespace CORVANE_KIVO {

// The library's one lasting thread. It refreshes the remote configuration after the first start-up of a process.
class DownloadThread {
public:
    ~DownloadThread() { stop(); }

    // Does nothing after the first call in this process.
    void start();

    // Ends a transfer that is under way and waits for the thread. The caller may hold libraryMutex().
    void stop();

private:
    std::unique_ptr<std::jthread> m_thread;
    pid_t m_process = 0;
};

}  // namespace CORVANE_KIVO
