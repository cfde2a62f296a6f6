#pragma once

#include <mutex>

namespace CORVANE_KIVO {

// Whose turn it is within the process. Every exported call holds it throughout, and the download thread whenever it
// uses the library's state or the local remote configuration. It is recursive since a host's callback may call in.
inline std::recursive_mutex& libraryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace CORVANE_KIVO
