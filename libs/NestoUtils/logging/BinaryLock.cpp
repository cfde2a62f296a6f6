#include "NestoUtils/logging/BinaryLock.h"

#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/FileDescriptor.h"
#include "platform/System.h"

namespace nesto {
namespace {

enum Semaphore : unsigned short { References, Free, SemaphoreCount };

constexpr int kJoinAttempts = 10;
// Far longer than any holder needs for a line or a rotation. Every user may take the set, and one who keeps it must not
// stop the others for good.
constexpr std::chrono::seconds kLongestWait(10);

sembuf add(Semaphore semaphore, short amount, short flags = IPC_NOWAIT) {
    return {.sem_num = semaphore, .sem_op = amount, .sem_flg = flags};
}

sembuf requireZero(Semaphore semaphore) {
    return add(semaphore, 0);
}

// Does all of the steps at once, or none.
template <typename... Steps>
bool apply(int set, Steps... steps) {
    sembuf list[] = {steps...};
    return platform::retryOnInterrupt([&] { return ::semop(set, list, sizeof...(steps)); }) == 0;
}

// Waits for the one step until the deadline, however often a signal interrupts the wait.
bool applyBefore(int set, sembuf step, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left = std::max<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now(), {});
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec limit{.tv_sec = seconds.count(), .tv_nsec = (left - seconds).count()};
        if (::semtimedop(set, &step, 1, &limit) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool setWasRemoved() {
    return errno == EIDRM || errno == EINVAL;
}

// The set goes while its lock is held. A process that joins at that moment so never gets the lock of the old set
// beside another that has the lock of a new one.
bool removeIfUnused(int set) {
    constexpr short kForNow = IPC_NOWAIT | SEM_UNDO;
    if (!apply(set, requireZero(References), add(References, 1, kForNow), add(Free, -1, kForNow)))
        return true;
    if (::semctl(set, 0, IPC_RMID) == 0)
        return true;
    apply(set, add(References, -1, kForNow), add(Free, 1, kForNow));
    return false;
}

}  // namespace

bool BinaryLock::create(const std::string& path, int projectId) {
    if (m_set != kNoSet)
        return true;
    m_key = ::ftok(path.c_str(), projectId);
    return m_key != -1 && join();
}

bool BinaryLock::join() {
    m_set = kNoSet;
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        const int set = ::semget(m_key, SemaphoreCount, IPC_CREAT | DEFFILEMODE);
        if (set < 0)
            return false;
        // Only a new set is all zeros. Whoever comes to it first frees its lock, be it the maker or not. The system
        // takes back the reference of a process that ends without leaving, so the next to leave removes the set.
        const auto reference = add(References, 1, IPC_NOWAIT | SEM_UNDO);
        if (apply(set, requireZero(References), requireZero(Free), reference, add(Free, 1)) || apply(set, reference)) {
            m_set = set;
            m_joinedProcess = ::getpid();
            return true;
        }
        if (!setWasRemoved())
            return false;
    }
    return false;
}

bool BinaryLock::take(bool block) {
    if (m_set == kNoSet)
        return false;
    // A forked child holds the set by a reference of its own before it takes the lock, so that its parent's leaving
    // cannot leave the set unused, and so seemingly new to the next process, while the child has the lock.
    if (m_joinedProcess != ::getpid()) {
        m_taken = false;
        if (!join())
            return false;
    }
    // Once a wait has timed out, the holder is taken to keep the lock, and lines go without it until it is free.
    const bool waits = block && !m_hasTimedOut;
    const auto deadline = std::chrono::steady_clock::now() + platform::shortenedWait(kLongestWait);
    while (waits ? !applyBefore(m_set, add(Free, -1, SEM_UNDO), deadline)
                 : !apply(m_set, add(Free, -1, SEM_UNDO | IPC_NOWAIT))) {
        if (waits && errno == EAGAIN)
            m_hasTimedOut = true;
        if (!setWasRemoved() || !join())
            return false;
    }
    m_taken = true;
    m_hasTimedOut = false;
    return true;
}

bool BinaryLock::release() {
    m_taken = false;
    return apply(m_set, add(Free, 1, SEM_UNDO));
}

bool BinaryLock::finalize() {
    // A forked child has a copy of the object, but the reference is its parent's until the child takes the lock.
    const bool joined = m_set != kNoSet && m_joinedProcess == ::getpid();
    if (joined && m_taken)
        release();
    const int set = std::exchange(m_set, kNoSet);
    return !joined || (apply(set, add(References, -1, IPC_NOWAIT | SEM_UNDO)) && removeIfUnused(set));
}

int BinaryLock::getReferenceCount() const {
    return ::semctl(m_set, References, GETVAL);
}

}  // namespace nesto
