#pragma once

#include <sys/types.h>

#include <string>

namespace nesto {

// A lock shared by the processes of all users that name the same file. It is a set of two System V semaphores: how many
// lock objects hold the set, and whether the lock is free. The system frees the lock, and drops the reference, of a
// process that ends.
class BinaryLock {
public:
    BinaryLock() = default;
    BinaryLock(const BinaryLock&) = delete;
    BinaryLock& operator=(const BinaryLock&) = delete;
    ~BinaryLock() { finalize(); }

    // Joins the set of an existing file, making it when this is the first. Does nothing while a set is held.
    bool create(const std::string& path, int projectId);

    // Takes the lock: `wait` blocks until it is free, but fails after ten seconds, and from then on gives up at once
    // until it has had the lock again; `signal` always gives up at once. Both fail without a set. In a forked child,
    // the first of them joins the set for the child.
    bool wait() { return take(true); }
    bool signal() { return take(false); }
    bool release();

    // Leaves the set; the last to leave removes it, which only its maker's user and the superuser may do.
    bool finalize();

    // -1 without a set.
    int getReferenceCount() const;

private:
    static constexpr int kNoSet = -1;

    bool join();
    bool take(bool block);

    key_t m_key = -1;
    int m_set = kNoSet;
    pid_t m_joinedProcess = 0;
    bool m_taken = false;
    bool m_hasTimedOut = false;
};

}  // namespace nesto
