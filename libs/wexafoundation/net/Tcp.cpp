#include "wexafoundation/net/Tcp.h"

#include <netinet/tcp.h>

#include "wexafoundation/io/StreamSocket.h"

namespace wexafoundation {
namespace impl {
namespace {

// Room for the address that a socket call answers.
struct AddressBuffer {
    sockaddr* Address() { return reinterpret_cast<sockaddr*>(&storage); }
    IWexaInetAddr* ToInetAddr() { return IWexaInetAddr::InetAddr(Address(), length); }

    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
};

IWexaInetAddr* LocalAddressOf(int socket) {
    AddressBuffer buffer;
    Bsd::GetSockName(socket, buffer.Address(), buffer.length);
    return buffer.ToInetAddr();
}

platform::FileDescriptor ConnectTo(const sockaddr* address, socklen_t length, int protocol) {
    auto socket = Bsd::Socket(address->sa_family, SOCK_STREAM, protocol);
    Bsd::Connect(socket.get(), address, length);
    return socket;
}

// When no address answers, the failure of the last one is thrown.
platform::FileDescriptor ConnectTo(const IWexaString& host, int port) {
    const addrinfo hints{.ai_socktype = SOCK_STREAM};
    const std::unique_ptr<addrinfo, decltype(&Bsd::FreeAddrInfo)> list(
        Bsd::GetAddrInfo(host.ToStdString().c_str(), std::to_string(port).c_str(), &hints), Bsd::FreeAddrInfo);
    for (const addrinfo* entry = list.get();; entry = entry->ai_next) {
        try {
            return ConnectTo(entry->ai_addr, entry->ai_addrlen, entry->ai_protocol);
        } catch (const IWexaException&) {
            if (!entry->ai_next)
                throw;
        }
    }
}

}  // namespace

class TcpChannel final : public StreamSocket<IWexaTcpSocket> {
public:
    explicit TcpChannel(platform::FileDescriptor socket = {})
        : StreamSocket(std::move(socket), "Socket operation timed out") {}

    void Connect(const IWexaString* host, int port) override {
        const WexaSynchronized lock(this);
        WexaAssert::NotNull(host);
        CheckedPort(port);
        if (OSHandle() != kNoHandle)
            WexaIllegalArgument::Throw("Already connected");
        Replace(ConnectTo(*host, port));
    }

    void Connect(const IWexaInetAddr* address) override {
        const WexaSynchronized lock(this);
        WexaAssert::NotNull(address);
        Replace(ConnectTo(address->SockAddr(), address->AddrLen(), 0));
    }

    IWexaInetAddr* LocalAddress() const override { return LocalAddressOf(OSHandle()); }

    IWexaInetAddr* PeerAddress() const override {
        AddressBuffer buffer;
        return Bsd::GetPeerName(OSHandle(), buffer.Address(), buffer.length) ? buffer.ToInetAddr() : nullptr;
    }

    void ShutdownInput() override { Bsd::Shutdown(OSHandle(), Bsd::ShutdownMode::Read); }
    void ShutdownOutput() override { Bsd::Shutdown(OSHandle(), Bsd::ShutdownMode::Write); }

    void SetSockOpt(int level, int option, const void* value, int length) override {
        Bsd::SetSockOpt(OSHandle(), level, option, value, static_cast<socklen_t>(length));
    }

    void GetSockOpt(int level, int option, void* value, int& length) const override {
        auto size = static_cast<socklen_t>(length);
        Bsd::GetSockOpt(OSHandle(), level, option, value, &size);
        length = static_cast<int>(size);
    }
};

class TcpServer final : public StreamListener<IWexaTcpServer> {
public:
    TcpServer(const IWexaInetAddr& address, int backlog) : StreamListener(address.SockAddr(), address.AddrLen()) {
        Bsd::Listen(Socket()->get(), backlog);
    }

    IWexaTcpSocket* Accept() override { return MakeAutoReleased<TcpChannel>(AcceptSocket()); }
    IWexaInetAddr* LocalAddress() const override { return LocalAddressOf(Socket()->get()); }
};

}  // namespace impl

int IWexaSocketChannel::GetIntOption(int level, int option) const {
    int value = 0;
    int length = sizeof value;
    GetSockOpt(level, option, &value, length);
    return value;
}

void IWexaSocketChannel::SetIntOption(int level, int option, int value) {
    SetSockOpt(level, option, &value, sizeof value);
}

int IWexaSocketChannel::GetReceiveBufferSize() const {
    return GetIntOption(SOL_SOCKET, SO_RCVBUF);
}

void IWexaSocketChannel::SetReceiveBufferSize(int size) {
    SetIntOption(SOL_SOCKET, SO_RCVBUF, size);
}

int IWexaSocketChannel::GetSendBufferSize() const {
    return GetIntOption(SOL_SOCKET, SO_SNDBUF);
}

void IWexaSocketChannel::SetSendBufferSize(int size) {
    SetIntOption(SOL_SOCKET, SO_SNDBUF, size);
}

int IWexaSocketChannel::GetSoError() const {
    return GetIntOption(SOL_SOCKET, SO_ERROR);
}

int IWexaSocketChannel::GetSoTimeout() const {
    WexaNotYetImplemented::Throw("int wexafoundation::net::IWexaSocketChannel::GetSoTimeout()");
}

void IWexaSocketChannel::SetSoTimeout(int) {
    WexaNotYetImplemented::Throw("void wexafoundation::net::IWexaSocketChannel::SetSoTimeout(int)");
}

int IWexaSocketChannel::GetSoLinger() const {
    WexaNotYetImplemented::Throw("int wexafoundation::net::IWexaSocketChannel::GetSoLinger()");
}

void IWexaSocketChannel::SetSoLinger(bool, int) {
    WexaNotYetImplemented::Throw("void wexafoundation::net::IWexaSocketChannel::SetSoLinger(bool, int)");
}

IWexaTcpSocket* IWexaTcpSocket::Socket() {
    return Create().AutoRelease();
}

WexaRef<IWexaTcpSocket> IWexaTcpSocket::Create() {
    return MakeRef<impl::TcpChannel>();
}

IWexaTcpSocket* IWexaTcpSocket::Socket(const IWexaString* host, int port) {
    auto* socket = Socket();
    socket->Connect(host, port);
    return socket;
}

IWexaTcpSocket* IWexaTcpSocket::Socket(const IWexaInetAddr* address) {
    auto* socket = Socket();
    socket->Connect(address);
    return socket;
}

bool IWexaTcpSocket::GetTcpNoDelay() const {
    return GetIntOption(IPPROTO_TCP, TCP_NODELAY) != 0;
}

void IWexaTcpSocket::SetTcpNoDelay(bool noDelay) {
    SetIntOption(IPPROTO_TCP, TCP_NODELAY, noDelay ? 1 : 0);
}

IWexaTcpServer* IWexaTcpServer::Server(const IWexaInetAddr* address, int backlog) {
    return MakeAutoReleased<impl::TcpServer>(*WexaAssert::NotNull(address), backlog);
}

IWexaTcpServer* IWexaTcpServer::Server(int port, int backlog) {
    try {
        return Server(IWexaInet6Addr::WildcardAddr(port), backlog);
    } catch (const IWexaException&) {
        return Server(IWexaInet4Addr::WildcardAddr(port), backlog);
    }
}

}  // namespace wexafoundation
