// The exceptions that stand for a failed system call or a broken channel.
#pragma once

#include "wexafoundation/core/Exception.h"

namespace wexafoundation {

class WexaSysError : public WexaException {
public:
    // The domain tells whose numbering the code follows, and must live as long as the process.
    WexaSysError(const IWexaString* message, const char* domain, int code) noexcept
        : WexaException(message), m_domain(domain), m_code(code) {}

    const char* Domain() const { return m_domain; }
    int Code() const { return m_code; }

private:
    const char* m_domain;
    int m_code;
};

class WexaAccessDenied : public WexaSysError {
public:
    using WexaSysError::WexaSysError;
};

class WexaFileNotFound : public WexaSysError {
public:
    using WexaSysError::WexaSysError;
};

class WexaFileExists : public WexaSysError {
public:
    using WexaSysError::WexaSysError;
};

class WexaDiskFull : public WexaSysError {
public:
    using WexaSysError::WexaSysError;
};

class WexaEndOfFile : public FormattedException<WexaEndOfFile> {
public:
    explicit WexaEndOfFile(const IWexaString* message, int channelId = 0) noexcept
        : FormattedException(message), m_channelId(channelId) {}

    // 0 when none is known.
    int ChannelId() const { return m_channelId; }

private:
    int m_channelId;
};

class WexaTimeOut : public FormattedException<WexaTimeOut> {
public:
    using FormattedException::FormattedException;
};

// Throws the WexaSysError, or the subclass of it, that goes with an error number.
namespace PosixError {

inline constexpr char kDomain[] = "Posix";

// The descriptor on which a call failed.
struct Data {
    int descriptor;
};

// "call() failed <number: text>"; without a number, that of errno.
[[noreturn]] void Throw(const char* call);
[[noreturn]] void Throw(const char* call, int error);
// The text, formatted as by IWexaString::Format, and " <number: text>".
[[noreturn]] void Throw(int error, const char* format, ...);
[[noreturn]] void Throw(const IWexaString* message, int error);

// The same, except that a broken pipe gives WexaEndOfFile with the descriptor as its channel id, so that a peer that
// went away looks like the end of its stream. The last form goes by the number that it is given, the others by errno.
[[noreturn]] void Throw(const Data& data, const char* call);
[[noreturn]] void Throw(const Data& data, const char* call, int error);
[[noreturn]] void Throw(const Data& data, int error, const char* format, ...);
[[noreturn]] void Throw(const Data& data, const IWexaString* message, int error);

// The system's text for the number, or "N/A".
IWexaString* ToString(int error);

}  // namespace PosixError
}  // namespace wexafoundation
