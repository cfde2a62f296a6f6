#include "wexafoundation/system/PThread.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>

#include "wexafoundation/system/Posix.h"

namespace wexafoundation::PThread {
namespace {

void Check(int result, const char* call) {
    if (result != 0)
        PosixError::Throw(call, result);
}

// For the calls with one result besides success that is no failure. Answers whether the call succeeded.
bool Succeeded(int result, int harmless, const char* call) {
    if (result != 0 && result != harmless)
        PosixError::Throw(result, "%s", call);
    return result == 0;
}

timespec SteadyDeadline(const timespec& relative) {
    using namespace std::chrono;
    const nanoseconds deadline = steady_clock::now().time_since_epoch() + Posix::Duration(Posix::TimeSpec(relative));
    return {duration_cast<seconds>(deadline).count(), (deadline % 1s).count()};
}

// Destroys attributes at the end of a scope.
template <class Attributes>
using Destroyer = std::unique_ptr<Attributes, int (*)(Attributes*)>;

}  // namespace

pthread_t create(StartRoutine start, void* argument, const pthread_attr_t* attributes) {
    pthread_t thread{};
    Check(::pthread_create(&thread, attributes, start, argument), "pthread_create");
    return thread;
}

pthread_t create(StartRoutine start, void* argument, size_t stackSize, bool detached) {
    pthread_attr_t attributes;
    attr_init(&attributes);
    const Destroyer<pthread_attr_t> destroyer(&attributes, ::pthread_attr_destroy);
    attr_setdetachstate(&attributes, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    if (stackSize != 0)
        attr_setstacksize(&attributes, stackSize);
    return create(start, argument, &attributes);
}

int get_priority_max(int policy) {
    return ::sched_get_priority_max(policy);
}

int get_priority_min(int policy) {
    return ::sched_get_priority_min(policy);
}

Priority get_priority(pthread_t thread) {
    int policy = 0;
    sched_param parameters{};
    Check(::pthread_getschedparam(thread, &policy, &parameters), "pthread_getschedparam");
    return {policy, parameters.sched_priority};
}

void set_priority(pthread_t thread, Priority priority) {
    const sched_param parameters{.sched_priority = priority.priority};
    Check(::pthread_setschedparam(thread, priority.policy, &parameters), "pthread_setschedparam");
}

void attr_init(pthread_attr_t* attributes) {
    Check(::pthread_attr_init(attributes), "pthread_attr_init");
}

void attr_setstacksize(pthread_attr_t* attributes, size_t size) {
    Check(::pthread_attr_setstacksize(attributes, std::max<size_t>(size, PTHREAD_STACK_MIN)),
          "pthread_attr_setstacksize");
}

void attr_setdetachstate(pthread_attr_t* attributes, int state) {
    Check(::pthread_attr_setdetachstate(attributes, state), "pthread_attr_setdetachstate");
}

pthread_key_t key_create(void (*destructor)(void*)) {
    pthread_key_t key{};
    Check(::pthread_key_create(&key, destructor), "pthread_key_create");
    return key;
}

void setspecific(pthread_key_t key, const void* value) {
    Check(::pthread_setspecific(key, value), "pthread_setspecific");
}

void pthread_mutexattr_init(pthread_mutexattr_t* attributes) noexcept {
    ::pthread_mutexattr_init(attributes);
}

void mutexattr_settype(pthread_mutexattr_t* attributes, int type) {
    Check(::pthread_mutexattr_settype(attributes, type), "pthread_mutexattr_settype");
}

void mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    Check(::pthread_mutex_init(mutex, attributes), "pthread_mutex_init");
}

void mutex_init(pthread_mutex_t* mutex, int type) {
    pthread_mutexattr_t attributes;
    PThread::pthread_mutexattr_init(&attributes);
    const Destroyer<pthread_mutexattr_t> destroyer(&attributes, ::pthread_mutexattr_destroy);
    mutexattr_settype(&attributes, type);
    mutex_init(mutex, &attributes);
}

void mutex_lock(pthread_mutex_t* mutex) {
    Check(::pthread_mutex_lock(mutex), "pthread_mutex_lock");
}

bool mutex_trylock(pthread_mutex_t* mutex) {
    return Succeeded(::pthread_mutex_trylock(mutex), EBUSY, "pthread_mutex_trylock");
}

void mutex_unlock(pthread_mutex_t* mutex) {
    Check(::pthread_mutex_unlock(mutex), "pthread_mutex_unlock");
}

void cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    Succeeded(::pthread_cond_wait(condition, mutex), EINTR, "pthread_cond_wait");
}

bool cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* absolute) {
    return Succeeded(::pthread_cond_timedwait(condition, mutex, absolute), ETIMEDOUT, "pthread_cond_timedwait");
}

bool cond_timedwait_relative(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* relative) {
    const auto deadline = SteadyDeadline(*relative);
    return Succeeded(::pthread_cond_clockwait(condition, mutex, CLOCK_MONOTONIC, &deadline), ETIMEDOUT,
                     "pthread_cond_timedwait");
}

}  // namespace wexafoundation::PThread
