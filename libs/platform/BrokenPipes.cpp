#include "platform/BrokenPipes.h"

#include <pthread.h>

namespace platform {

BrokenPipesIgnored::BrokenPipesIgnored() {
    ::sigemptyset(&m_brokenPipe);
    ::sigaddset(&m_brokenPipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &m_brokenPipe, &m_formerMask);
}

BrokenPipesIgnored::~BrokenPipesIgnored() {
    // A signal that was held back would arrive as soon as it is let through again.
    const timespec noWait{};
    while (::sigtimedwait(&m_brokenPipe, nullptr, &noWait) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &m_formerMask, nullptr);
}

}  // namespace platform
