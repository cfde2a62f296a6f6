#include "wexafoundation/io/NamedPipe.h"

#include <sys/un.h>
#include <unistd.h>

#include "wexafoundation/io/StreamSocket.h"

namespace wexafoundation {
namespace impl {
namespace {

// The limit of the library's home system, which is the narrowest.
constexpr size_t kLongestName = 103;
constexpr int kBacklog = 5;
// Connecting waits while the server's backlog is full, which is for good once the server has stopped accepting.
constexpr double kConnectTimeout = 120;

sockaddr_un MakeAddress(const IWexaString* name) {
    const std::string path = name->ToStdString();
    // An empty name or one with a zero in it would stand for some other socket.
    if (path.empty() || path.size() > kLongestName || path.find('\0') != std::string::npos)
        IWexaException::Throw("Invalid Unix Socket name: %@", name);
    sockaddr_un address{.sun_family = AF_UNIX};
    path.copy(address.sun_path, path.size());
    return address;
}

void ApplyBufferSizes(int socket, int sendBufferSize, int recvBufferSize) {
    if (sendBufferSize > 0)
        Bsd::SetIntOpt(socket, SOL_SOCKET, SO_SNDBUF, sendBufferSize);
    if (recvBufferSize > 0)
        Bsd::SetIntOpt(socket, SOL_SOCKET, SO_RCVBUF, recvBufferSize);
}

platform::FileDescriptor ConnectTo(const sockaddr_un& address) {
    auto socket = Bsd::Socket(AF_UNIX, SOCK_STREAM, 0);
    Bsd::SetSockOpt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, kConnectTimeout);
    Bsd::Connect(socket.get(), Bsd::AsSockAddr(address), sizeof address);
    Bsd::SetSockOpt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, 0.0);
    return socket;
}

}  // namespace

class BSDNamedPipe final : public StreamSocket<IWexaNamedPipe> {
public:
    BSDNamedPipe(const IWexaString* name, platform::FileDescriptor socket)
        : StreamSocket(std::move(socket), "Pipe operation timed out"), m_name(name->Copy()) {}

    int GetChannelId() const override { return OSHandle(); }

    int SendBufferSize() const override { return Bsd::GetIntOpt(OSHandle(), SOL_SOCKET, SO_SNDBUF); }
    void SendBufferSize(int size) override { Bsd::SetIntOpt(OSHandle(), SOL_SOCKET, SO_SNDBUF, size); }
    int ReceiveBufferSize() const override { return Bsd::GetIntOpt(OSHandle(), SOL_SOCKET, SO_RCVBUF); }
    void ReceiveBufferSize(int size) override { Bsd::SetIntOpt(OSHandle(), SOL_SOCKET, SO_RCVBUF, size); }
    IWexaString* Name() const override { return m_name; }

private:
    WexaRef<IWexaString> m_name;
};

class BSDPipeServer final : public StreamListener<IWexaPipeServer> {
public:
    explicit BSDPipeServer(const sockaddr_un& address)
        : StreamListener(Bsd::AsSockAddr(address), sizeof address), m_address(address) {}
    ~BSDPipeServer() override { Close(); }

    // Apart from the constructor, so that the destructor removes the socket file when this fails.
    void Listen(int sendBufferSize, int recvBufferSize) {
        ApplyBufferSizes(Socket()->get(), sendBufferSize, recvBufferSize);
        Bsd::Listen(Socket()->get(), kBacklog);
    }

    IWexaNamedPipe* Accept() override { return MakeAutoReleased<BSDNamedPipe>(Name(), AcceptSocket()); }

    void Close() override {
        const WexaSynchronized lock(this);
        if (IsOpen())
            ::unlink(m_address.sun_path);
        StreamListener::Close();
    }

    IWexaString* Name() const override { return IWexaString::UTF8String(m_address.sun_path); }

private:
    sockaddr_un m_address;
};

}  // namespace impl

IWexaNamedPipe* IWexaNamedPipe::StreamPipe(const IWexaString* name, Mode, int sendBufferSize, int recvBufferSize) {
    auto socket = impl::ConnectTo(impl::MakeAddress(WexaAssert::NotNull(name)));
    impl::ApplyBufferSizes(socket.get(), sendBufferSize, recvBufferSize);
    return MakeAutoReleased<impl::BSDNamedPipe>(name, std::move(socket));
}

IWexaNamedPipe* IWexaNamedPipe::MsgPipe(const IWexaString*) {
    WexaNotYetImplemented::Throw(
        "static wexafoundation::io::IWexaNamedPipe *wexafoundation::io::IWexaNamedPipe::MsgPipe("
        "wexafoundation::data::IWexaString *)");
}

IWexaPipeServer* IWexaPipeServer::StreamServer(const IWexaString* name, int sendBufferSize, int recvBufferSize) {
    WexaAssert::NotNull(name);
    if (sendBufferSize < 0)
        WexaIllegalArgument::Throw("sendBufferSize < 0");
    if (recvBufferSize < 0)
        WexaIllegalArgument::Throw("recvBufferSize < 0");
    auto server = MakeRef<impl::BSDPipeServer>(impl::MakeAddress(name));
    server->Listen(sendBufferSize, recvBufferSize);
    return std::move(server).AutoRelease();
}

IWexaPipeServer* IWexaPipeServer::RecreateStreamServer(const IWexaString* name, int sendBufferSize,
                                                       int recvBufferSize) {
    return StreamServer(name, sendBufferSize, recvBufferSize);
}

IWexaPipeServer* IWexaPipeServer::MsgServer(const IWexaString*) {
    WexaNotYetImplemented::Throw(
        "static wexafoundation::io::IWexaPipeServer *wexafoundation::io::IWexaPipeServer::MsgServer("
        "wexafoundation::data::IWexaString *)");
}

IWexaPipeServer* IWexaPipeServer::MsgServer(const IWexaString*, int, int) {
    WexaNotYetImplemented::Throw(
        "static wexafoundation::io::IWexaPipeServer *wexafoundation::io::IWexaPipeServer::MsgServer("
        "wexafoundation::data::IWexaString *, int, int)");
}

}  // namespace wexafoundation
