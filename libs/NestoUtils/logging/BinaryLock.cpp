#include "NestoUtils/logging/BinaryLock.h"

#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Waits for the one step for at most the longest wait.
bool applyInTime(int set, sembuf step) {
    const auto wait = platform::shortenedWait(kLongestWait);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
    const timespec limit{.tv_sec = seconds.count(), .tv_nsec = (wait - seconds).count()};
    return platform::retryOnInterrupt([&] { return ::semtimedop(set, &step, 1, &limit); }) == 0;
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
        // Only a new set is all zeros. Whoever comes to it first frees its lock, be it the maker or not.
        if (apply(set, requireZero(References), requireZero(Free), add(References, 1), add(Free, 1)) ||
            apply(set, add(References, 1))) {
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
    while (block ? !applyInTime(m_set, add(Free, -1, SEM_UNDO)) : !apply(m_set, add(Free, -1, SEM_UNDO | IPC_NOWAIT))) {
        if (!setWasRemoved() || !join())
            return false;
    }
    m_taken = true;
    return true;
}

bool BinaryLock::release() {
    m_taken = false;
    return apply(m_set, add(Free, 1, SEM_UNDO));
}

bool BinaryLock::finalize() {
    // A forked child has a copy of the object, but the reference is its parent's.
    const bool joined = m_set != kNoSet && m_joinedProcess == ::getpid();
    if (joined && m_taken)
        release();
    const int set = std::exchange(m_set, kNoSet);
    return !joined || (apply(set, add(References, -1)) && removeIfUnused(set));
}

int BinaryLock::getReferenceCount() const {
    return ::semctl(m_set, References, GETVAL);
}

}  // namespace nesto
