#include "wexafoundation/system/Monitor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "wexafoundation/core/Protector.h"
#include "wexafoundation/system/PThread.h"
#include "wexafoundation/system/Posix.h"
#include "wexafoundation/system/SpinLock.h"

namespace wexafoundation {
namespace {

constexpr int kFirstNodes = 5;

// The lock guards the list, and the object and the use count of each node.
constinit SpinLock listLock;
constinit IWexaMonitor* listHead = nullptr;

// Sets a monitor's holds aside while its thread waits and others use the monitor.
class SuspendedHolds {
public:
    explicit SuspendedHolds(uint32_t& count) : m_count(count), m_saved(std::exchange(count, 0)) {}
    SuspendedHolds(const SuspendedHolds&) = delete;
    SuspendedHolds& operator=(const SuspendedHolds&) = delete;
    ~SuspendedHolds() { m_count = m_saved; }

private:
    uint32_t& m_count;
    uint32_t m_saved;
};

template <class Action>
void Use(IWexaMonitor* monitor, const char* where, Action action) {
    if (monitor)
        WexaProtector::Guard(where, [&] { action(monitor->Native()); });
}

}  // namespace

Monitor_os::Monitor_os() {
    PThread::mutex_init(&m_mutex, PTHREAD_MUTEX_ERRORCHECK);
}

Monitor_os::~Monitor_os() {
    ::pthread_cond_destroy(&m_condition);
    ::pthread_mutex_destroy(&m_mutex);
}

void Monitor_os::Aquire() {
    // The mutex answers EDEADLK to the thread that holds it already.
    if (const int result = ::pthread_mutex_lock(&m_mutex); result != 0 && result != EDEADLK)
        PosixError::Throw("pthread_mutex_lock", result);
    ++m_holdCount;
}

void Monitor_os::Release() {
    if (--m_holdCount == 0)
        PThread::mutex_unlock(&m_mutex);
}

void Monitor_os::Wait() {
    const SuspendedHolds holds(m_holdCount);
    PThread::cond_wait(&m_condition, &m_mutex);
}

bool Monitor_os::WaitFor(double seconds) {
    const SuspendedHolds holds(m_holdCount);
    const auto relative = Posix::TimeSpec(seconds);
    return PThread::cond_timedwait_relative(&m_condition, &m_mutex, &relative);
}

bool Monitor_os::WaitUntil(double absoluteSeconds) {
    const SuspendedHolds holds(m_holdCount);
    const auto absolute = Posix::TimeSpec(std::max(absoluteSeconds, 0.0));
    return PThread::cond_timedwait(&m_condition, &m_mutex, &absolute);
}

void Monitor_os::Notify() {
    ::pthread_cond_signal(&m_condition);
}

void Monitor_os::NotifyAll() {
    ::pthread_cond_broadcast(&m_condition);
}

IWexaMonitor* IWexaMonitor::Enter(const void* object) {
    if (!object)
        return nullptr;
    IWexaMonitor* monitor = Find(object);
    monitor->m_native.Aquire();
    return monitor;
}

IWexaMonitor* IWexaMonitor::Find(const void* object) {
    const std::lock_guard lock(listLock);
    LazyInitialize();

    IWexaMonitor* firstFree = nullptr;
    IWexaMonitor* node = listHead;
    for (; node && node->m_object != object; node = node->m_next) {
        if (!firstFree && !node->m_object)
            firstFree = node;
    }
    if (!node)
        node = firstFree ? firstFree : Push();
    node->m_object = object;
    ++node->m_useCount;
    return node;
}

void IWexaMonitor::Dispose() {
    // Once the node is free, Cleanup may delete it, so the mutex goes first.
    m_native.Release();
    const std::lock_guard lock(listLock);
    if (--m_useCount == 0)
        m_object = nullptr;
}

void IWexaMonitor::Cleanup() {
    const std::lock_guard lock(listLock);
    // A node in use stays on the list: the host's threads run on while it exits, and must still exclude each other.
    for (IWexaMonitor** link = &listHead; *link;) {
        if ((*link)->m_object)
            link = &(*link)->m_next;
        else
            delete std::exchange(*link, (*link)->m_next);
    }
}

void IWexaMonitor::LazyInitialize() {
    if (listHead)
        return;
    for (int i = 0; i < kFirstNodes; ++i)
        Push();
    [[maybe_unused]] static const int registration = std::atexit(Cleanup);
}

IWexaMonitor* IWexaMonitor::Push() {
    auto* node = new IWexaMonitor;
    node->m_next = std::exchange(listHead, node);
    return node;
}

WexaSynchronized::WexaSynchronized(const void* object) noexcept
    : m_monitor(WexaProtector::Guard(__PRETTY_FUNCTION__, [&] { return IWexaMonitor::Enter(object); })) {}

WexaSynchronized::~WexaSynchronized() {
    Use(m_monitor, __PRETTY_FUNCTION__, [&](Monitor_os&) { m_monitor->Dispose(); });
}

void WexaSynchronized::Wait() const noexcept {
    Use(m_monitor, __PRETTY_FUNCTION__, [](Monitor_os& monitor) { monitor.Wait(); });
}

void WexaSynchronized::WaitFor(double seconds) const noexcept {
    Use(m_monitor, __PRETTY_FUNCTION__, [&](Monitor_os& monitor) { monitor.WaitFor(seconds); });
}

void WexaSynchronized::WaitUntil(double absoluteSeconds) const noexcept {
    Use(m_monitor, __PRETTY_FUNCTION__, [&](Monitor_os& monitor) { monitor.WaitUntil(absoluteSeconds); });
}

void WexaSynchronized::Notify() const noexcept {
    Use(m_monitor, __PRETTY_FUNCTION__, [](Monitor_os& monitor) { monitor.Notify(); });
}

void WexaSynchronized::NotifyAll() const noexcept {
    Use(m_monitor, __PRETTY_FUNCTION__, [](Monitor_os& monitor) { monitor.NotifyAll(); });
}

}  // namespace wexafoundation
