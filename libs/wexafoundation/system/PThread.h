// POSIX thread calls that throw through PosixError instead of answering an error number. Attributes and mutexes are
// initialised where they stand, since a copy of one is not usable.
#pragma once

#include <pthread.h>

#include <ctime>

namespace wexafoundation::PThread {

using StartRoutine = void* (*)(void*);

struct Priority {
    int policy = 0;
    int priority = 0;
};

pthread_t create(StartRoutine start, void* argument, const pthread_attr_t* attributes);
// A stack size of 0 leaves the system's default.
pthread_t create(StartRoutine start, void* argument, size_t stackSize, bool detached);

// These two answer -1 for an unknown policy.
int get_priority_max(int policy);
int get_priority_min(int policy);
Priority get_priority(pthread_t thread);
void set_priority(pthread_t thread, Priority priority);

void attr_init(pthread_attr_t* attributes);
// A size below the system's minimum is raised to it.
void attr_setstacksize(pthread_attr_t* attributes, size_t size);
void attr_setdetachstate(pthread_attr_t* attributes, int state);

pthread_key_t key_create(void (*destructor)(void*));
void setspecific(pthread_key_t key, const void* value);

void pthread_mutexattr_init(pthread_mutexattr_t* attributes) noexcept;
void mutexattr_settype(pthread_mutexattr_t* attributes, int type);
void mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes);
void mutex_init(pthread_mutex_t* mutex, int type);
void mutex_lock(pthread_mutex_t* mutex);
// False when the mutex is busy.
bool mutex_trylock(pthread_mutex_t* mutex);
void mutex_unlock(pthread_mutex_t* mutex);

void cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex);
// False on a time-out. The relative wait is not affected when the calendar clock is set.
bool cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* absolute);
bool cond_timedwait_relative(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* relative);

}  // namespace wexafoundation::PThread
