#include "manager/DownloadThread.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <tuple>
#include <utility>

#include "foundation/ReturnData.h"
#include "network/SecureDownload.h"
#include "products/config/DownloadLumoConfig.h"

namespace CORVANE_KIVO {
namespace {

DownloadThread* running = nullptr;

// A host may exit without KivoTerminate. Exit handlers run last first, so the one of TLS is registered before ours.
void stopAtExit() {
    prepareTls();
    std::atexit([] {
        if (running)
            running->stop();
    });
}

}  // namespace

void DownloadThread::start() {
    static std::once_flag once;
    std::call_once(once, stopAtExit);

    // A forked child is a process of its own.
    static pid_t refreshingProcess = 0;
    if (std::exchange(refreshingProcess, ::getpid()) == ::getpid())
        return;
    stop();
    m_process = ::getpid();
    m_thread = std::make_unique<std::jthread>([download = CDownloadLumoConfig()](const std::stop_token& stop) mutable {
        dropReturnDataOfThisThread();
        download.run(stop);
    });
    running = this;
}

void DownloadThread::stop() {
    running = nullptr;
    // A forked child has the object without the thread, and must neither stop nor join it.
    if (m_process != ::getpid())
        std::ignore = m_thread.release();
    m_thread.reset();
}

}  // namespace CORVANE_KIVO
