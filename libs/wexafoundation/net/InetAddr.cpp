#include "wexafoundation/net/InetAddr.h"

#include <arpa/inet.h>

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/values/Data.h"

namespace wexafoundation {
namespace impl {

class IPv4Addr final : public IWexaInet4Addr {
public:
    IPv4Addr(const in_addr& address, int port) : m_address(Bsd::IPv4Addr(address, CheckedPort(port))) {}

    bool IsLoopback() const override { return HostOrder() >> IN_CLASSA_NSHIFT == IN_LOOPBACKNET; }
    bool IsWildcard() const override { return HostOrder() == INADDR_ANY; }
    bool IsMulticast() const override { return IN_MULTICAST(HostOrder()); }
    const sockaddr* SockAddr() const override { return Bsd::AsSockAddr(m_address); }
    socklen_t AddrLen() const override { return sizeof m_address; }
    const in_addr* Ip4Addr() const override { return &m_address.sin_addr; }
    int Port() const override { return ntohs(m_address.sin_port); }

private:
    uint32_t HostOrder() const { return ntohl(m_address.sin_addr.s_addr); }

    sockaddr_in m_address;
};

class IPv6Addr final : public IWexaInet6Addr {
public:
    IPv6Addr(const in6_addr& address, int port) : m_address(Bsd::IPv6Addr(address, CheckedPort(port))) {}

    bool IsLoopback() const override { return IN6_IS_ADDR_LOOPBACK(Ip6Addr()); }
    bool IsWildcard() const override { return IN6_IS_ADDR_UNSPECIFIED(Ip6Addr()); }
    bool IsMulticast() const override { return IN6_IS_ADDR_MULTICAST(Ip6Addr()); }
    const sockaddr* SockAddr() const override { return Bsd::AsSockAddr(m_address); }
    socklen_t AddrLen() const override { return sizeof m_address; }
    const in6_addr* Ip6Addr() const override { return &m_address.sin6_addr; }
    int Port() const override { return ntohs(m_address.sin6_port); }

private:
    sockaddr_in6 m_address;
};

}  // namespace impl

namespace {

template <class Address>
Address Whole(const sockaddr* address, socklen_t length) {
    if (length < sizeof(Address))
        WexaIllegalArgument::Throw("Bad inet address");
    return Bsd::AddressAs<Address>(address);
}

}  // namespace

int CheckedPort(int port) {
    if (!std::in_range<uint16_t>(port))
        WexaIllegalArgument::Throw("Bad port: %d", port);
    return port;
}

IWexaInetAddr* IWexaInetAddr::InetAddr(const sockaddr* address, socklen_t length) {
    const int family = Bsd::AddressAs<sa_family_t>(&WexaAssert::NotNull(address)->sa_family);
    if (family == AF_INET6) {
        const auto inet6 = Whole<sockaddr_in6>(address, length);
        return IWexaInet6Addr::Inet6Addr(inet6.sin6_addr, ntohs(inet6.sin6_port));
    }
    if (family != AF_INET)
        WexaIllegalArgument::Throw("Bad inet address family: %d", family);
    const auto inet4 = Whole<sockaddr_in>(address, length);
    return IWexaInet4Addr::Inet4Addr(inet4.sin_addr, ntohs(inet4.sin_port));
}

bool IWexaInetAddr::Equals(const IWexaType* other) const {
    const auto* address = dynamic_cast<const IWexaInetAddr*>(other);
    return address && address->AddrLen() == AddrLen() && std::memcmp(address->SockAddr(), SockAddr(), AddrLen()) == 0;
}

uint32_t IWexaInetAddr::Hash() const {
    return IWexaData::Create(SockAddr(), AddrLen())->Hash();
}

void IWexaInetAddr::Describe(IWexaStringAppender& out) const {
    const ScopedPool pool;
    IWexaType::Describe(out);
    out.AppendFormat(" { %@ }", Bsd::ToString(SockAddr(), AddrLen()));
}

IWexaInet4Addr* IWexaInet4Addr::Inet4Addr(const in_addr& address, int port) {
    return MakeAutoReleased<impl::IPv4Addr>(address, port);
}

IWexaInet4Addr* IWexaInet4Addr::LoopbackAddr(int port) {
    return Inet4Addr({htonl(INADDR_LOOPBACK)}, port);
}

IWexaInet4Addr* IWexaInet4Addr::WildcardAddr(int port) {
    return Inet4Addr({htonl(INADDR_ANY)}, port);
}

IWexaInet6Addr* IWexaInet6Addr::Inet6Addr(const in6_addr& address, int port) {
    return MakeAutoReleased<impl::IPv6Addr>(address, port);
}

IWexaInet6Addr* IWexaInet6Addr::LoopbackAddr(int port) {
    return Inet6Addr(in6addr_loopback, port);
}

IWexaInet6Addr* IWexaInet6Addr::WildcardAddr(int port) {
    return Inet6Addr(in6addr_any, port);
}

}  // namespace wexafoundation
