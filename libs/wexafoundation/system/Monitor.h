// Objects carry no lock of their own: while an object is in use, it borrows a monitor from a process-wide list.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace wexafoundation {

// A lock that its holder may take again, with one condition to wait on.
class Monitor_os {
public:
    Monitor_os();
    Monitor_os(const Monitor_os&) = delete;
    Monitor_os& operator=(const Monitor_os&) = delete;
    ~Monitor_os();

    void Aquire();
    void Release();

    // A wait gives up all the caller's holds and takes them all back. The timed ones answer false on a time-out.
    void Wait();
    bool WaitFor(double seconds);
    bool WaitUntil(double absoluteSeconds);
    void Notify();
    void NotifyAll();

private:
    uint32_t m_holdCount = 0;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_condition = PTHREAD_COND_INITIALIZER;
};

// A node of the list. It serves one object from the first Find of that object to the last Dispose.
class IWexaMonitor {
public:
    // Finds the object's monitor and takes it; null for a null object.
    static IWexaMonitor* Enter(const void* object);
    // Counts the caller as a user of the object's monitor, without taking it.
    static IWexaMonitor* Find(const void* object);
    // Undoes one Enter.
    void Dispose();

    // Frees the nodes that serve no object, as happens by itself when the process ends.
    static void Cleanup();

    Monitor_os& Native() { return m_native; }

private:
    // The callers of these two hold the list's lock.
    static void LazyInitialize();
    static IWexaMonitor* Push();

    IWexaMonitor* m_next = nullptr;
    const void* m_object = nullptr;
    uint32_t m_useCount = 0;
    Monitor_os m_native;
};

// Holds an object's monitor for the length of a scope; with a null object it does nothing. A failure of the monitor
// ends the process.
class WexaSynchronized {
public:
    explicit WexaSynchronized(const void* object) noexcept;
    WexaSynchronized(const WexaSynchronized&) = delete;
    WexaSynchronized& operator=(const WexaSynchronized&) = delete;
    ~WexaSynchronized();

    // A wait may end without a notification, so the caller tests its condition again. Absolute times count from 1970.
    void Wait() const noexcept;
    void WaitFor(double seconds) const noexcept;
    void WaitUntil(double absoluteSeconds) const noexcept;
    void Notify() const noexcept;
    void NotifyAll() const noexcept;

private:
    IWexaMonitor* m_monitor;
};

}  // namespace wexafoundation
