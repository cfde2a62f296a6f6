// The root of the foundation's objects, and the ways to own one.
//
// A WexaRef owns one reference; factories named Create... and Copy() answer one. A plain pointer owns nothing: what
// the other factories answer belongs to the thread's autorelease pool and lives until that pool is drained.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include "wexafoundation/core/AutoReleasePool.h"
#include "wexafoundation/core/Memory.h"

namespace wexafoundation {

class IWexaString;
class IWexaStringAppender;

class IWexaType : public WexaMemory {
public:
    // What RetainCount() answers for an object that lives as long as the process.
    static constexpr uint32_t kImmortalRetainCount = 666;

    IWexaType(const IWexaType&) = delete;
    IWexaType& operator=(const IWexaType&) = delete;

    // Identity, unless a value class overrides both.
    virtual bool Equals(const IWexaType* other) const;
    virtual uint32_t Hash() const;
    // Appends "<class address>", with which most overrides begin.
    virtual void Describe(IWexaStringAppender& out) const;

    // The count may be changed from any thread; the last release destroys the object.
    void Retain() const noexcept;
    void Release() const noexcept;
    // Hands one of the caller's references to the thread's current pool.
    IWexaType* AutoRelease() noexcept;
    uint32_t RetainCount() const noexcept;

    IWexaString* ClassName() const;
    // What Describe appends.
    IWexaString* ToString() const;

    // The same operations for an object that may be null.
    static void Retain(const IWexaType* object) noexcept;
    static void Release(const IWexaType* object) noexcept;
    static IWexaType* AutoRelease(IWexaType* object) noexcept;
    static uint32_t RetainCount(const IWexaType* object) noexcept;
    static IWexaString* ClassName(const IWexaType* object);

protected:
    IWexaType() = default;
    // May throw only so that Release can say why the process ends.
    virtual ~IWexaType() noexcept(false) = default;

private:
    template <class T>
    friend class Immortal;

    static constexpr int32_t kImmortalMark = std::numeric_limits<int32_t>::min();

    bool IsImmortal() const noexcept { return m_retainCount.load(std::memory_order_relaxed) < 0; }

    mutable std::atomic<int32_t> m_retainCount = 1;
};

// Holds one reference to an object, or nothing.
template <class T>
class WexaRef {
public:
    WexaRef() = default;
    // Retains the object.
    WexaRef(T* object) noexcept : m_object(object) { IWexaType::Retain(object); }
    WexaRef(const WexaRef& other) noexcept : WexaRef(other.m_object) {}
    WexaRef(WexaRef&& other) noexcept : m_object(other.Detach()) {}
    template <std::derived_from<T> Derived>
    WexaRef(WexaRef<Derived> other) noexcept : m_object(other.Detach()) {}
    ~WexaRef() { IWexaType::Release(m_object); }

    // Takes over a reference that the caller owns.
    static WexaRef Adopt(T* object) noexcept {
        WexaRef ref;
        ref.m_object = object;
        return ref;
    }

    WexaRef& operator=(WexaRef other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    // A temporary does not turn into a pointer, which would outlive its object.
    operator T*() const& noexcept { return m_object; }
    operator T*() const&& = delete;

    // Gives the reference to the thread's current pool.
    T* AutoRelease() && noexcept { return static_cast<T*>(IWexaType::AutoRelease(Detach())); }
    // Gives the reference to the caller.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_object, nullptr); }

private:
    T* m_object = nullptr;
};

template <class T, class... Arguments>
WexaRef<T> MakeRef(Arguments&&... arguments) {
    return WexaRef<T>::Adopt(new T(std::forward<Arguments>(arguments)...));
}

template <class T, class... Arguments>
T* MakeAutoReleased(Arguments&&... arguments) {
    return MakeRef<T>(std::forward<Arguments>(arguments)...).AutoRelease();
}

// Static storage for an object that is neither counted nor ever destroyed.
template <class T>
class Immortal {
public:
    template <class... Arguments>
    explicit Immortal(Arguments&&... arguments) : m_object(new (m_storage) T(std::forward<Arguments>(arguments)...)) {
        m_object->IWexaType::m_retainCount = IWexaType::kImmortalMark;
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T* get() const { return m_object; }

private:
    alignas(T) std::byte m_storage[sizeof(T)];
    T* m_object;
};

class IWexaCloning : public IWexaType {
public:
    // An immutable object answers itself, a mutable one an immutable copy.
    WexaRef<IWexaCloning> Copy() const { return MakeCopy(); }

protected:
    virtual WexaRef<IWexaCloning> MakeCopy() const = 0;

    // The MakeCopy of an immutable class.
    WexaRef<IWexaCloning> Self() const { return const_cast<IWexaCloning*>(this); }

    // Lets an interface declare a Copy() that answers its own type.
    template <class Interface>
    WexaRef<Interface> CopyAs() const {
        return WexaRef<Interface>::Adopt(static_cast<Interface*>(MakeCopy().Detach()));
    }
};

}  // namespace wexafoundation
