#pragma once

#include <atomic>
#include <thread>

namespace wexafoundation {

// A lock for a few instructions, to be held with std::lock_guard. Having nothing to set up or destroy, it can be used
// while the process starts and ends.
class SpinLock {
public:
    void lock() noexcept {
        while (m_held.test_and_set(std::memory_order_acquire))
            std::this_thread::yield();
    }
    void unlock() noexcept { m_held.clear(std::memory_order_release); }

private:
    std::atomic_flag m_held;
};

}  // namespace wexafoundation
