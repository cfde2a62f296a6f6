#include <sys/time.h>

#include <array>
#include <chrono>
#include <csignal>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "SystemTest.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/system/Monitor.h"
#include "wexafoundation/system/PThread.h"
#include "wexafoundation/system/Thread.h"

namespace wexafoundation {
namespace {

using namespace std::chrono_literals;
using ThreadTest = SystemTest;

template <class Action>
auto timeOf(Action action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
}

std::future<void> enterElsewhere(const void* object) {
    return std::async(std::launch::async, [object] { const WexaSynchronized lock(object); });
}

TEST_F(ThreadTest, MonitorsKeepThreadsApartWhileTheyPassFromObjectToObject) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::array<int, 12> counters{};
    {
        std::vector<std::jthread> threads;
        threads.reserve(kThreads);
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&] {
                for (size_t step = 0; step < kRounds * counters.size(); ++step) {
                    int& counter = counters[step % counters.size()];
                    const WexaSynchronized outer(&counter);
                    const int before = counter;
                    { const WexaSynchronized inner(&counter); }
                    // What the end of the process does must not disturb the threads that are still at work.
                    if (step % 100 == 0)
                        IWexaMonitor::Cleanup();
                    counter = before + 1;
                }
            });
        }
    }
    EXPECT_THAT(counters, testing::Each(kThreads * kRounds));
}

TEST_F(ThreadTest, ALeftMonitorServesTheNextObject) {
    std::array<char, 7> objects{};
    std::vector<IWexaMonitor*> monitors;
    monitors.reserve(6);
    for (int i = 0; i < 6; ++i)
        monitors.push_back(IWexaMonitor::Enter(&objects[i]));
    EXPECT_EQ(std::set(monitors.begin(), monitors.end()).size(), 6);
    for (auto* monitor : monitors)
        monitor->Dispose();
    EXPECT_EQ(IWexaMonitor::Enter(&objects[6]), monitors.back());
}

TEST_F(ThreadTest, AWaitGivesUpEveryHoldAndTakesThemBack) {
    bool ready = false;
    std::future<void> rival;
    const WexaSynchronized outer(&ready);
    {
        const WexaSynchronized inner(&ready);
        const std::jthread notifier([&] {
            const WexaSynchronized lock(&ready);
            ready = true;
            lock.NotifyAll();
        });
        while (!ready)
            inner.Wait();
    }
    rival = enterElsewhere(&ready);
    EXPECT_EQ(rival.wait_for(50ms), std::future_status::timeout);
}

TEST_F(ThreadTest, TimedWaitsEndByThemselvesOrByANotification) {
    Monitor_os monitor;
    monitor.Aquire();
    EXPECT_GE(timeOf([&] { EXPECT_FALSE(monitor.WaitFor(0.05)); }), 49ms);
    EXPECT_GE(timeOf([&] { EXPECT_FALSE(monitor.WaitUntil(IWexaDate::Now() + 0.05)); }), 49ms);
    EXPECT_FALSE(monitor.WaitFor(-1.5));
    EXPECT_FALSE(monitor.WaitUntil(-1.5));

    const std::jthread notifier([&] {
        monitor.Aquire();
        monitor.Notify();
        monitor.Release();
    });
    EXPECT_TRUE(monitor.WaitFor(1e30));
    monitor.Release();

    const WexaSynchronized nothing(nullptr);
    nothing.Wait();
    nothing.Notify();
}

TEST_F(ThreadTest, TheWrappersTellABusyMutexFromAFailure) {
    pthread_mutex_t mutex;
    PThread::mutex_init(&mutex, PTHREAD_MUTEX_ERRORCHECK);
    PThread::mutex_lock(&mutex);
    const auto rival = [](void* held) -> void* {
        EXPECT_FALSE(IWexaThread::IsMain());
        EXPECT_FALSE(PThread::mutex_trylock(static_cast<pthread_mutex_t*>(held)));
        return held;
    };
    void* result = nullptr;
    ::pthread_join(PThread::create(rival, &mutex, 1 << 20, false), &result);
    EXPECT_EQ(result, &mutex);
    EXPECT_TRUE(IWexaThread::IsMain());

    EXPECT_EQ(failureOf([&] { PThread::mutex_lock(&mutex); }),
              "WexaSysError: pthread_mutex_lock() failed" + suffix(EDEADLK));
    PThread::mutex_unlock(&mutex);
    pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
    EXPECT_EQ(failureOf([&] { PThread::cond_wait(&condition, &mutex); }),
              "WexaSysError: pthread_cond_wait" + suffix(EPERM));
}

TEST_F(ThreadTest, StackSizesAndPrioritiesKeepToTheSystemsBounds) {
    pthread_attr_t attributes;
    PThread::attr_init(&attributes);
    PThread::attr_setstacksize(&attributes, 4096);
    size_t size = 0;
    ::pthread_attr_getstacksize(&attributes, &size);
    ::pthread_attr_destroy(&attributes);
    EXPECT_EQ(size, PTHREAD_STACK_MIN);

    const auto own = PThread::get_priority(::pthread_self());
    EXPECT_GE(own.priority, PThread::get_priority_min(own.policy));
    EXPECT_THROW(PThread::set_priority(::pthread_self(), {own.policy, PThread::get_priority_max(own.policy) + 1}),
                 WexaSysError);
}

TEST_F(ThreadTest, AThreadsEndDrainsEveryPoolThatItLeft) {
    const auto object = IWexaDate::Create(0);
    std::jthread([&] {
        for (int depth = 0; depth < 3; ++depth) {
            IWexaAutoReleasePool::Create();
            WexaRef(object).AutoRelease();
        }
        EXPECT_EQ(object->RetainCount(), 4);
    }).join();
    EXPECT_EQ(object->RetainCount(), 1);
}

TEST_F(ThreadTest, SignalsDoNotCutASleepShort) {
    describe("wait-percent", "100");
    std::signal(SIGALRM, [](int) {});
    const itimerval often{{0, 10000}, {0, 10000}};
    ::setitimer(ITIMER_REAL, &often, nullptr);
    EXPECT_GE(timeOf([] { IWexaThread::Sleep(0.1); }), 99ms);
    std::signal(SIGALRM, SIG_IGN);
}

}  // namespace
}  // namespace wexafoundation
