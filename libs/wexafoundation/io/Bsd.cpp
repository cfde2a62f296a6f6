#include "wexafoundation/io/Bsd.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>

#include "wexafoundation/system/Posix.h"

namespace wexafoundation::Bsd {
namespace {

using platform::retryOnInterrupt;

struct NamedNumber {
    int number;
    const char* name;
};

constexpr NamedNumber kDomains[] = {
    {AF_UNSPEC, "AF_UNSPEC"}, {AF_UNIX, "AF_UNIX"}, {AF_INET, "AF_INET"}, {AF_INET6, "AF_INET6"}};
constexpr NamedNumber kTypes[] = {{SOCK_STREAM, "SOCK_STREAM"}, {SOCK_DGRAM, "SOCK_DGRAM"}};
constexpr NamedNumber kSocketOptions[] = {
    {SO_SNDBUF, "SOL_SOCKET/SO_SNDBUF"},     {SO_RCVBUF, "SOL_SOCKET/SO_RCVBUF"},
    {SO_SNDTIMEO, "SOL_SOCKET/SO_SNDTIMEO"}, {SO_RCVTIMEO, "SOL_SOCKET/SO_RCVTIMEO"},
    {SO_ERROR, "SOL_SOCKET/SO_ERROR"},       {SO_TYPE, "SOL_SOCKET/SO_TYPE"}};

const char* NameOf(int number, const auto& table, const char* fallback) {
    const auto entry = std::ranges::find(table, number, &NamedNumber::number);
    return entry == std::end(table) ? fallback : entry->name;
}

template <class Result>
Result Checked(int socket, const char* call, Result result) {
    if (result == -1)
        PosixError::Throw(PosixError::Data{socket}, call);
    return result;
}

[[noreturn]] void ThrowForAddress(int socket, const char* call, const sockaddr* address, socklen_t length) {
    const int error = errno;
    PosixError::Throw(PosixError::Data{socket}, error, "%s(%@) failed", call, ToString(address, length));
}

[[noreturn]] void ThrowForOption(int socket, const char* call, int level, int option) {
    if (const char* name = OptDesc(level, option))
        PosixError::Throw(PosixError::Data{socket}, errno, "%s(<%s>) failed", call, name);
    PosixError::Throw(PosixError::Data{socket}, errno, "%s(level=%d, opt=%d) failed", call, level, option);
}

IWexaString* TextOf(const sockaddr_un& address) {
    return IWexaString::UTF8String(address.sun_path, ::strnlen(address.sun_path, sizeof address.sun_path));
}

IWexaString* TextOf(const sockaddr_in& address) {
    const auto bytes = std::bit_cast<std::array<uint8_t, 4>>(address.sin_addr);
    return IWexaString::Format("%d.%d.%d.%d : %d", bytes[0], bytes[1], bytes[2], bytes[3], ntohs(address.sin_port));
}

IWexaString* TextOf(const sockaddr_in6& address) {
    auto groups = std::bit_cast<std::array<uint16_t, 8>>(address.sin6_addr);
    for (auto& group : groups)
        group = ntohs(group);
    return IWexaString::Format("%X:%X:%X:%X:%X:%X:%X:%X : %d", groups[0], groups[1], groups[2], groups[3], groups[4],
                               groups[5], groups[6], groups[7], ntohs(address.sin6_port));
}

// The system starts a socket's time-out afresh with each call, so a host whose signals come more often than the
// time-out would otherwise never see it pass.
template <class Call>
ssize_t CallWithin(int socket, int option, double seconds, const char* name, Call call) {
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::duration<double> kShortestLeft(0.001);  // a time of 0 would mean no time-out at all
    if (seconds <= 0)
        return Checked(socket, name, retryOnInterrupt(call));

    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    bool isShortened = false;
    ssize_t result = call();
    while (result == -1 && errno == EINTR) {
        const std::chrono::duration<double> left = deadline - Clock::now();
        if (left < kShortestLeft) {
            errno = EAGAIN;
            break;
        }
        SetSockOpt(socket, SOL_SOCKET, option, left.count());
        isShortened = true;
        result = call();
    }
    const int error = errno;
    if (isShortened) {
        const timeval whole = Posix::TimeVal(seconds);
        ::setsockopt(socket, SOL_SOCKET, option, &whole, sizeof whole);
    }
    errno = error;
    return Checked(socket, name, result);
}

}  // namespace

platform::FileDescriptor Socket(int domain, int type, int protocol) {
    platform::FileDescriptor socket(::socket(domain, type | SOCK_CLOEXEC, protocol));
    if (!socket)
        PosixError::Throw("socket");
    return socket;
}

void Bind(int socket, const sockaddr* address, socklen_t length) {
    if (::bind(socket, address, length) == -1)
        ThrowForAddress(socket, "bind", address, length);
}

void Listen(int socket, int backlog) {
    Checked(socket, "listen", ::listen(socket, backlog));
}

platform::FileDescriptor Accept(int socket, sockaddr* address, socklen_t& length) {
    const int client = retryOnInterrupt([&] { return ::accept4(socket, address, &length, SOCK_CLOEXEC); });
    return platform::FileDescriptor(Checked(socket, "accept", client));
}

void Connect(int socket, const sockaddr* address, socklen_t length) {
    if (::connect(socket, address, length) == -1)
        ThrowForAddress(socket, "connect", address, length);
}

ssize_t Send(int socket, const void* buffer, size_t length, int flags) {
    return Checked(socket, "send", retryOnInterrupt([&] { return ::send(socket, buffer, length, flags); }));
}

ssize_t Recv(int socket, void* buffer, size_t length, int flags) {
    return Checked(socket, "recv", retryOnInterrupt([&] { return ::recv(socket, buffer, length, flags); }));
}

ssize_t SendWithin(int socket, const void* buffer, size_t length, int flags, double seconds) {
    return CallWithin(socket, SO_SNDTIMEO, seconds, "send", [&] { return ::send(socket, buffer, length, flags); });
}

ssize_t RecvWithin(int socket, void* buffer, size_t length, int flags, double seconds) {
    return CallWithin(socket, SO_RCVTIMEO, seconds, "recv", [&] { return ::recv(socket, buffer, length, flags); });
}

bool CanRead(int socket, double seconds) {
    pollfd watched{.fd = socket, .events = POLLRDNORM};
    const auto milliseconds = static_cast<int>(std::clamp<double>(seconds * 1000, -1, std::numeric_limits<int>::max()));
    return Checked(socket, "poll", ::poll(&watched, 1, milliseconds)) == 1;
}

void Shutdown(int socket, ShutdownMode mode) {
    Checked(socket, "shutdown", ::shutdown(socket, static_cast<int>(mode)));
}

void Close(int socket) {
    Checked(socket, "close", ::close(socket));
}

bool TryClose(int socket) noexcept {
    return ::close(socket) == 0;
}

void GetSockName(int socket, sockaddr* address, socklen_t& length) {
    Checked(socket, "getsockname", ::getsockname(socket, address, &length));
}

bool GetPeerName(int socket, sockaddr* address, socklen_t& length) {
    if (::getpeername(socket, address, &length) == 0)
        return true;
    if (errno != ENOTCONN)
        PosixError::Throw(PosixError::Data{socket}, "getpeername");
    return false;
}

void SetSockOpt(int socket, int level, int option, const void* value, socklen_t length) {
    if (::setsockopt(socket, level, option, value, length) == -1)
        ThrowForOption(socket, "setsockopt", level, option);
}

void GetSockOpt(int socket, int level, int option, void* value, socklen_t* length) {
    if (::getsockopt(socket, level, option, value, length) == -1)
        ThrowForOption(socket, "getsockopt", level, option);
}

void SetSockOpt(int socket, int level, int option, double seconds) {
    const timeval time = Posix::TimeVal(seconds);
    SetSockOpt(socket, level, option, &time, sizeof time);
}

void GetSockOpt(int socket, int level, int option, double& seconds) {
    timeval time{};
    socklen_t length = sizeof time;
    GetSockOpt(socket, level, option, &time, &length);
    seconds = Posix::TimeVal(time);
}

void SetIntOpt(int socket, int level, int option, int value) {
    SetSockOpt(socket, level, option, &value, sizeof value);
}

int GetIntOpt(int socket, int level, int option) {
    int value = 0;
    socklen_t length = sizeof value;
    GetSockOpt(socket, level, option, &value, &length);
    return value;
}

bool IsNonBlocking(int socket) {
    return (Posix::Fcntl(socket, F_GETFL, 0) & O_NONBLOCK) != 0;
}

void SetNonBlocking(int socket, bool nonBlocking) {
    const int flags = Posix::Fcntl(socket, F_GETFL, 0);
    Posix::Fcntl(socket, F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

addrinfo* GetAddrInfo(const char* node, const char* service, const addrinfo* hints) {
    addrinfo* list = nullptr;
    if (const int code = ::getaddrinfo(node, service, hints, &list); code != 0) {
        const auto message = IWexaString::CreateWithFormat("getaddrinfo('%s', '%s') failed <%d: %s>", node, service,
                                                           code, ::gai_strerror(code));
        throw WexaSysError(message, PosixError::kDomain, code);
    }
    return list;
}

void FreeAddrInfo(addrinfo* list) noexcept {
    if (list)
        ::freeaddrinfo(list);
}

sockaddr_in IPv4Addr(const in_addr& address, int port) {
    return {.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port)), .sin_addr = address};
}

sockaddr_in6 IPv6Addr(const in6_addr& address, int port) {
    return {.sin6_family = AF_INET6, .sin6_port = htons(static_cast<uint16_t>(port)), .sin6_addr = address};
}

IWexaString* ToString(const sockaddr* address, socklen_t length) {
    // Each family is read from a copy that is large enough for it, however short the address is.
    sockaddr_storage storage{};
    std::memcpy(&storage, address, std::min<size_t>(length, sizeof storage));
    switch (storage.ss_family) {
    case AF_UNSPEC:
        return Literal("<AF_UNSPEC>");
    case AF_UNIX:
        return TextOf(AddressAs<sockaddr_un>(&storage));
    case AF_INET:
        return TextOf(AddressAs<sockaddr_in>(&storage));
    case AF_INET6:
        return TextOf(AddressAs<sockaddr_in6>(&storage));
    default:
        return IWexaString::String();
    }
}

const char* DomainDesc(int domain) {
    return NameOf(domain, kDomains, "<unknown>");
}

const char* TypeDesc(int type) {
    return NameOf(type, kTypes, "<unknown>");
}

const char* OptDesc(int level, int option) {
    return level == SOL_SOCKET ? NameOf(option, kSocketOptions, nullptr) : nullptr;
}

int LastError() {
    return errno;
}

void Throw(const char* call, int error) {
    PosixError::Throw(call, error);
}

}  // namespace wexafoundation::Bsd
