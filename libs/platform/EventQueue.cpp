#include "platform/EventQueue.h"

#include <sys/epoll.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace platform {
namespace {

constexpr int kNoLimit = -1;

int inMilliseconds(std::chrono::nanoseconds timeout) {
    const auto count = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return static_cast<int>(std::clamp<int64_t>(count, 0, std::numeric_limits<int>::max()));
}

// The system hands back one word with each event. It carries the descriptor and what that is watched for.
constexpr uint64_t kWantsRead = 1ULL << 32;
constexpr uint64_t kWantsWrite = 1ULL << 33;

}  // namespace

int makeEventQueue() {
    return ::epoll_create1(EPOLL_CLOEXEC);
}

bool watchDescriptor(int queue, const Readiness& wanted) {
    if (!wanted.read && !wanted.write)
        return ::epoll_ctl(queue, EPOLL_CTL_DEL, wanted.descriptor, nullptr) == 0;

    epoll_event event{};
    event.events = (wanted.read ? EPOLLIN : 0U) | (wanted.write ? EPOLLOUT : 0U);
    event.data.u64 =
        static_cast<uint32_t>(wanted.descriptor) | (wanted.read ? kWantsRead : 0) | (wanted.write ? kWantsWrite : 0);
    return ::epoll_ctl(queue, EPOLL_CTL_ADD, wanted.descriptor, &event) == 0 ||
           (errno == EEXIST && ::epoll_ctl(queue, EPOLL_CTL_MOD, wanted.descriptor, &event) == 0);
}

std::optional<Readiness> nextEvent(int queue, std::optional<std::chrono::nanoseconds> timeout) {
    epoll_event event{};
    if (::epoll_wait(queue, &event, 1, timeout ? inMilliseconds(*timeout) : kNoLimit) < 0)
        return std::nullopt;

    // On a broken descriptor neither reading nor writing would block.
    const auto isReady = [&](uint64_t wanted, uint32_t condition) {
        return (event.data.u64 & wanted) && (event.events & (condition | EPOLLHUP | EPOLLERR));
    };
    return Readiness{static_cast<int>(event.data.u64), isReady(kWantsRead, EPOLLIN), isReady(kWantsWrite, EPOLLOUT)};
}

}  // namespace platform
