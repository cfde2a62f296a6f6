#pragma once

#include <pthread.h>

#include <memory>

namespace NestoUtils {

// Starts a POSIX thread on a plain function and holds its handle. Replacing or destroying the handle neither joins nor
// cancels the thread. One thread at a time may use the object.
class NativeThread {
public:
    using Function = void (*)(void*);

    explicit NativeThread(bool detached) : m_detached(detached) {}
    NativeThread(const NativeThread&) = delete;
    NativeThread& operator=(const NativeThread&) = delete;

    // False without a function or when the system refuses. `handleOut` may be null.
    bool createNativeThread(Function function, void* argument, pthread_t* handleOut = nullptr);

    // Asks the thread to cancel and lets go of it.
    bool suspendNativeThread();

    // Joins the thread and stores the join's result in `error`, which may be null. With `cancel`, a thread that
    // takes the request to cancel is not waited for. False when no thread is held or it cannot be joined.
    bool waitForFinish(int* error, bool cancel);

    // Null when no thread is held.
    pthread_t getHandle() const { return m_handle; }

private:
    struct Life;
    struct NativeThreadData;

    static void* threadProcHandlerMac(void* data);

    pthread_t m_handle{};
    const bool m_detached;
    std::shared_ptr<Life> m_life;
};

}  // namespace NestoUtils
