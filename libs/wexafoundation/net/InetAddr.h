// Immutable internet addresses with their ports. A port outside 0 to 65535 throws WexaIllegalArgument.
#pragma once

#include <netinet/in.h>

#include "wexafoundation/core/Type.h"

namespace wexafoundation {

// Addresses of the same family, address and port are equal.
class IWexaInetAddr : public IWexaType {
public:
    // Throws WexaIllegalArgument unless it is given a whole IPv4 or IPv6 address.
    static IWexaInetAddr* InetAddr(const sockaddr* address, socklen_t length);

    int Family() const { return SockAddr()->sa_family; }
    virtual bool IsLoopback() const = 0;
    virtual bool IsWildcard() const = 0;
    virtual bool IsMulticast() const = 0;
    virtual const sockaddr* SockAddr() const = 0;
    virtual socklen_t AddrLen() const = 0;

    bool Equals(const IWexaType* other) const override;
    uint32_t Hash() const override;
    void Describe(IWexaStringAppender& out) const override;
};

class IWexaInet4Addr : public IWexaInetAddr {
public:
    static IWexaInet4Addr* Inet4Addr(const in_addr& address, int port);
    static IWexaInet4Addr* LoopbackAddr(int port);
    static IWexaInet4Addr* WildcardAddr(int port);

    virtual const in_addr* Ip4Addr() const = 0;
    virtual int Port() const = 0;
};

class IWexaInet6Addr : public IWexaInetAddr {
public:
    static IWexaInet6Addr* Inet6Addr(const in6_addr& address, int port);
    static IWexaInet6Addr* LoopbackAddr(int port);
    static IWexaInet6Addr* WildcardAddr(int port);

    virtual const in6_addr* Ip6Addr() const = 0;
    virtual int Port() const = 0;
};

// Answers the port, if it is one.
int CheckedPort(int port);

}  // namespace wexafoundation
