// The foundation reports every failure with one of these, thrown by value; the class tells the kind of failure.
#pragma once

#include <typeinfo>

#include "wexafoundation/core/Assert.h"
#include "wexafoundation/core/LogLevel.h"
#include "wexafoundation/text/String.h"

namespace wexafoundation {

class IWexaStackTrace;

class IWexaException {
public:
    virtual ~IWexaException() = default;

    // Throw a WexaException.
    [[noreturn]] static void Throw(const IWexaString* reason);
    [[noreturn]] static void Throw(const char* format, ...);

    // The reason and the trace live as long as the exception, whatever pools are drained on its way.
    virtual IWexaString* What() const;
    virtual IWexaStackTrace* Trace() const;
    // Writes the description to the foundation's log.
    virtual void Log(WexaLogLevel level) const;

    // Appends the class, the reason and the trace.
    void Describe(IWexaStringAppender& out) const;
    IWexaString* ClassName() const;
};

class WexaException : public IWexaException {
public:
    // Keeps a copy of the reason, which may be null, and the thread's stack without `skip` frames of the caller.
    explicit WexaException(const IWexaString* reason, int skip = 0) noexcept;
    WexaException(const WexaException& other) noexcept;
    WexaException& operator=(const WexaException&) = delete;
    ~WexaException() override;

    IWexaString* What() const override;
    IWexaStackTrace* Trace() const override;

private:
    WexaRef<IWexaString> m_reason;
    WexaRef<IWexaStackTrace> m_trace;
};

// Gives an exception class a Throw whose reason is formatted as by IWexaString::Format.
template <class Exception>
class FormattedException : public WexaException {
public:
    using WexaException::WexaException;

    template <class... Arguments>
    [[noreturn]] static void Throw(const char* format, Arguments... arguments) {
        static_assert((std::is_scalar_v<Arguments> && ...), "a format takes numbers and plain pointers");
        throw Exception(IWexaString::CreateWithFormat(format, arguments...).get());
    }
};

class WexaIllegalArgument : public FormattedException<WexaIllegalArgument> {
public:
    using FormattedException::FormattedException;
};

class WexaIllegalState : public FormattedException<WexaIllegalState> {
public:
    using FormattedException::FormattedException;
};

class WexaUnsupportedOperation : public FormattedException<WexaUnsupportedOperation> {
public:
    using FormattedException::FormattedException;
};

class WexaAbort : public FormattedException<WexaAbort> {
public:
    using FormattedException::FormattedException;
};

class WexaOutOfRange : public FormattedException<WexaOutOfRange> {
public:
    using FormattedException::FormattedException;
    using FormattedException::Throw;
    [[noreturn]] static void Throw(long index, WexaRange range);
    [[noreturn]] static void Throw(long index, long count);
};

class WexaOutOfMemory : public WexaException {
public:
    using WexaException::WexaException;
    [[noreturn]] static void Throw();
};

class WexaNullPtr : public WexaException {
public:
    using WexaException::WexaException;
    [[noreturn]] static void Throw();
};

class WexaBadCast : public WexaException {
public:
    using WexaException::WexaException;
    [[noreturn]] static void Throw(const std::type_info& target, const IWexaType* object);
};

class WexaNotYetImplemented : public WexaException {
public:
    using WexaException::WexaException;
    [[noreturn]] static void Throw(const char* function);
};

// The object as a T; throws WexaBadCast when it is something else, or null.
template <class T>
T* WexaCast(IWexaType* object) {
    auto* cast = dynamic_cast<T*>(object);
    if (!cast)
        WexaBadCast::Throw(typeid(T), object);
    return cast;
}

}  // namespace wexafoundation
