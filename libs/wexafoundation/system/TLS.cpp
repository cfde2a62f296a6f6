#include "wexafoundation/system/TLS.h"

#include <memory>

#include "wexafoundation/system/PThread.h"

namespace wexafoundation {
namespace {

void EndThread(void* value) noexcept;

pthread_key_t Key() {
    static const pthread_key_t key = PThread::key_create(EndThread);
    return key;
}

void EndThread(void* value) noexcept {
    const std::unique_ptr<TLS> record(static_cast<TLS*>(value));
    // The system has cleared the thread's value by now, but what the pool releases may still ask for it.
    ::pthread_setspecific(Key(), record.get());
    try {
        // Finalising a pool makes its parent the current one.
        for (TLS::Base* done = nullptr; record->pool && record->pool != done;) {
            done = record->pool;
            done->TlsFinalize();
        }
    } catch (...) {
        // Nobody is left to tell.
    }
    ::pthread_setspecific(Key(), nullptr);
}

}  // namespace

TLS* TLS::Get() {
    if (void* value = ::pthread_getspecific(Key()))
        return static_cast<TLS*>(value);
    auto record = std::make_unique<TLS>();
    PThread::setspecific(Key(), record.get());
    return record.release();
}

}  // namespace wexafoundation
