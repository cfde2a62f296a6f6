#include "wexafoundation/system/SysError.h"

#include <cerrno>

#include "platform/Kernel.h"
#include "wexafoundation/text/Encoding.h"
#include "wexafoundation/text/UTF16Builder.h"

namespace wexafoundation::PosixError {
namespace {

const char* Text(int error) {
    const char* text = platform::errorDescription(error);
    return text ? text : "N/A";
}

WexaRef<IWexaString> CallFailed(const char* call, int error) {
    return IWexaString::CreateWithFormat("%s() failed <%d: %s>", call, error, Text(error));
}

WexaRef<IWexaString> Formatted(int error, const char* format, va_list arguments) {
    impl::UTF16BuilderT message;
    message.AppendFormatV(format, arguments);
    message.AppendFormat(" <%d: %s>", error, Text(error));
    return message.CreateString();
}

[[noreturn]] void ThrowOnChannel(const Data& data, bool isBroken, const IWexaString* message, int error) {
    if (isBroken)
        throw WexaEndOfFile(message, data.descriptor);
    Throw(message, error);
}

}  // namespace

void Throw(const char* call) {
    Throw(call, errno);
}

void Throw(const char* call, int error) {
    Throw(CallFailed(call, error).get(), error);
}

void Throw(int error, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const auto message = Formatted(error, format, arguments);
    va_end(arguments);
    Throw(message.get(), error);
}

void Throw(const IWexaString* message, int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        throw WexaFileNotFound(message, kDomain, error);
    case EACCES:
        throw WexaAccessDenied(message, kDomain, error);
    case EEXIST:
        throw WexaFileExists(message, kDomain, error);
    case ENOSPC:
    case EDQUOT:
        throw WexaDiskFull(message, kDomain, error);
    default:
        throw WexaSysError(message, kDomain, error);
    }
}

void Throw(const Data& data, const char* call) {
    Throw(data, call, errno);
}

void Throw(const Data& data, const char* call, int error) {
    const bool isBroken = errno == EPIPE;
    ThrowOnChannel(data, isBroken, CallFailed(call, error).get(), error);
}

void Throw(const Data& data, int error, const char* format, ...) {
    const bool isBroken = errno == EPIPE;
    va_list arguments;
    va_start(arguments, format);
    const auto message = Formatted(error, format, arguments);
    va_end(arguments);
    ThrowOnChannel(data, isBroken, message, error);
}

void Throw(const Data& data, const IWexaString* message, int error) {
    ThrowOnChannel(data, error == EPIPE, message, error);
}

IWexaString* ToString(int error) {
    return IWexaString::String(Text(error), IWexaEncoding::ASCII());
}

}  // namespace wexafoundation::PosixError
