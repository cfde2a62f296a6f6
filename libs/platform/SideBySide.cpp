/*
 * Splits a count of items into ranges and runs them at once on the calling thread and on threads
 * borrowed from a process-wide quota. Calls share just the counter of lent threads, which a loan
 * draws from without a lock and pays back when it is destroyed. Borrowed threads are joined before
 * failures are looked at.
 */
#include "platform/SideBySide.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Accounts.h"

namespace platform {
namespace {

constexpr size_t kMostLentThreads = 7;

std::atomic<size_t> lentThreads = 0;

// Takes up to `wanted` of the threads that the process lends, and gives them back when it ends.
class Loan {
public:
    explicit Loan(size_t wanted) {
        // A failed exchange reloads lent, so the share is worked out anew: with 5 lent and 4
        // wanted, min(4, 7 - 5) takes 2.
        for (auto lent = lentThreads.load(); wanted > 0;) {
            const auto taken = std::min(wanted, kMostLentThreads - std::min(lent, kMostLentThreads));
            if (taken == 0 || lentThreads.compare_exchange_weak(lent, lent + taken)) {
                m_taken = taken;
                break;
            }
        }
    }
    Loan(const Loan&) = delete;
    Loan& operator=(const Loan&) = delete;
    ~Loan() { lentThreads -= m_taken; }

    size_t taken() const { return m_taken; }

private:
    size_t m_taken = 0;
};

}  // namespace

void sideBySide(size_t count, size_t leastPerThread, const std::function<void(size_t first, size_t end)>& work) {
    static const size_t cores = std::max(1U, std::thread::hardware_concurrency());
    // Rounding down keeps to the minimum: 10 items at 4 per thread make at most 2 ranges of 5. A
    // count of 0 still leads to one call, work(0, 0).
    const auto wanted = std::min(cores, count / std::max<size_t>(leastPerThread, 1));
    const Loan loan(wanted > 1 ? wanted - 1 : 0);
    const auto ranges = std::min(loan.taken(), kMostLentThreads) + 1;
    std::vector<std::exception_ptr> failures(ranges);
    const auto caller = ranges > 1 ? fileUserOfThread() : FileUser();
    const auto runRange = [&](size_t range) {
        try {
            // Neighbours share a bound, so no item is skipped or done twice: 10 items in 3 ranges
            // give [0, 3), [3, 6) and [6, 10).
            const auto first = count * range / ranges;
            const auto end = count * (range + 1) / ranges;
            if (range == 0) {
                work(first, end);
                return;
            }
            const ScopedFileUser asCaller(caller);
            work(first, end);
        } catch (...) {
            // Each range writes its own slot alone, so no lock is needed.
            failures[range] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> others;
        others.reserve(ranges - 1);
        // A range whose thread the system will not start runs on the calling one.
        for (size_t range = 1; range < ranges; ++range) {
            try {
                others.emplace_back(runRange, range);
            } catch (const std::system_error&) {
                runRange(range);
            }
        }
        runRange(0);
    }
    for (const auto& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

}  // namespace platform
