#include "NestoUtils/system/NativeThread.h"

#include <cerrno>
#include <mutex>
#include <tuple>

namespace NestoUtils {

// Once a detached thread has ended, its handle may name another thread or nothing, and must not be used.
struct NativeThread::Life {
    std::mutex mutex;
    bool ended = false;
};

// Owned by the thread, which destroys it also when it is cancelled.
struct NativeThread::NativeThreadData {
    Function function = nullptr;
    void* argument = nullptr;
    std::shared_ptr<Life> life = std::make_shared<Life>();

    ~NativeThreadData() {
        const std::lock_guard lock(life->mutex);
        life->ended = true;
    }
};

bool NativeThread::createNativeThread(Function function, void* argument, pthread_t* handleOut) {
    if (!function)
        return false;
    auto data = std::make_unique<NativeThreadData>();
    data->function = function;
    data->argument = argument;
    auto life = data->life;

    pthread_t handle{};
    if (::pthread_create(&handle, nullptr, threadProcHandlerMac, data.get()) != 0)
        return false;
    std::ignore = data.release();
    if (m_detached)
        ::pthread_detach(handle);

    m_handle = handle;
    m_life = std::move(life);
    if (handleOut)
        *handleOut = handle;
    return true;
}

bool NativeThread::suspendNativeThread() {
    if (!m_handle)
        return false;
    const std::lock_guard lock(m_life->mutex);
    if ((m_detached && m_life->ended) || ::pthread_cancel(m_handle) != 0)
        return false;
    m_handle = {};
    return true;
}

bool NativeThread::waitForFinish(int* error, bool cancel) {
    if (!m_handle)
        return false;
    if (cancel && suspendNativeThread())
        return true;
    const int result = m_detached ? EINVAL : ::pthread_join(m_handle, nullptr);
    if (result == 0)
        m_handle = {};
    if (error)
        *error = result;
    return result == 0;
}

void* NativeThread::threadProcHandlerMac(void* data) {
    const std::unique_ptr<NativeThreadData> work(static_cast<NativeThreadData*>(data));
    work->function(work->argument);
    return nullptr;
}

}  // namespace NestoUtils
