// The socket calls. A failure throws through PosixError, so a peer that is gone shows as WexaEndOfFile.
// Sockets are close-on-exec, and a signal that the host handles does not end the wait of Accept, Send or Recv.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/FileDescriptor.h"
#include "wexafoundation/system/SysError.h"

namespace wexafoundation::Bsd {

enum class ShutdownMode { Read = SHUT_RD, Write = SHUT_WR, Both = SHUT_RDWR };

platform::FileDescriptor Socket(int domain, int type, int protocol);
void Bind(int socket, const sockaddr* address, socklen_t length);
void Listen(int socket, int backlog);
platform::FileDescriptor Accept(int socket, sockaddr* address, socklen_t& length);
void Connect(int socket, const sockaddr* address, socklen_t length);

ssize_t Send(int socket, const void* buffer, size_t length, int flags);
ssize_t Recv(int socket, void* buffer, size_t length, int flags);
// The same for a socket whose time-out for that direction is `seconds`, 0 for none. A signal does not start that
// time-out afresh: the call goes on for what is left of it, and then fails as the time-out does, with EAGAIN.
ssize_t SendWithin(int socket, const void* buffer, size_t length, int flags, double seconds);
ssize_t RecvWithin(int socket, void* buffer, size_t length, int flags, double seconds);
// Waits at most that long for something to read.
bool CanRead(int socket, double seconds);

void Shutdown(int socket, ShutdownMode mode);
void Close(int socket);
bool TryClose(int socket) noexcept;

void GetSockName(int socket, sockaddr* address, socklen_t& length);
// False when the socket is not connected.
bool GetPeerName(int socket, sockaddr* address, socklen_t& length);

void SetSockOpt(int socket, int level, int option, const void* value, socklen_t length);
void GetSockOpt(int socket, int level, int option, void* value, socklen_t* length);
// For the options that are a time.
void SetSockOpt(int socket, int level, int option, double seconds);
void GetSockOpt(int socket, int level, int option, double& seconds);
// For the options that are a number.
void SetIntOpt(int socket, int level, int option, int value);
int GetIntOpt(int socket, int level, int option);

bool IsNonBlocking(int socket);
void SetNonBlocking(int socket, bool nonBlocking);

// The code of a failure is the resolver's own. The list goes back through FreeAddrInfo, which also takes null.
addrinfo* GetAddrInfo(const char* node, const char* service, const addrinfo* hints);
void FreeAddrInfo(addrinfo* list) noexcept;

sockaddr_in IPv4Addr(const in_addr& address, int port);
sockaddr_in6 IPv6Addr(const in6_addr& address, int port);

// Between the address of one family and the general form that the calls take.
template <class Address>
const sockaddr* AsSockAddr(const Address& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}
template <class Address>
Address AddressAs(const void* general) {
    Address address;
    std::memcpy(&address, general, sizeof address);
    return address;
}

// The path of a Unix-domain address, "address : port" of an internet address, and nothing for an unknown family.
IWexaString* ToString(const sockaddr* address, socklen_t length);
const char* DomainDesc(int domain);
const char* TypeDesc(int type);
// Null for an option without a text.
const char* OptDesc(int level, int option);

int LastError();
[[noreturn]] void Throw(const char* call, int error);
template <class... Arguments>
[[noreturn]] void Throw(int error, const char* format, Arguments... arguments) {
    PosixError::Throw(error, format, arguments...);
}

}  // namespace wexafoundation::Bsd
