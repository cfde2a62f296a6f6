#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/net/Tcp.h"

namespace wexafoundation {
namespace {

class TcpTest : public ChannelTest {
protected:
    IWexaTcpServer* const server = IWexaTcpServer::Server(IWexaInet4Addr::LoopbackAddr(0), 5);
    IWexaInet4Addr* const address = WexaCast<IWexaInet4Addr>(server->LocalAddress());
};

TEST_F(TcpTest, ConnectsByNameAndShutsDownOneSide) {
    auto* client = IWexaTcpSocket::Socket(string("localhost"), address->Port());
    auto* peer = server->Accept();
    EXPECT_TRUE(client->PeerAddress()->Equals(address));
    EXPECT_TRUE(peer->PeerAddress()->Equals(client->LocalAddress()));

    client->ShutdownOutput();
    EXPECT_EQ(receive(peer), "");
    send(peer, "back");
    EXPECT_EQ(receive(client), "back");
    client->ShutdownInput();
    EXPECT_EQ(receive(client), "");
}

TEST_F(TcpTest, OnlyAnAddressThatAnswersReplacesAConnection) {
    auto* client = IWexaTcpSocket::Socket(address);
    auto* first = server->Accept();
    const auto connectByName = [&](int port) { return failureOf([&] { client->Connect(string("127.0.0.1"), port); }); };
    EXPECT_EQ(connectByName(65536), "WexaIllegalArgument: Bad port: 65536");
    EXPECT_EQ(connectByName(address->Port()), "WexaIllegalArgument: Already connected");

    client->Connect(address);
    auto* second = server->Accept();
    EXPECT_EQ(receive(first), "");

    server->Close();
    const auto refused =
        "WexaSysError: connect(127.0.0.1 : " + std::to_string(address->Port()) + ") failed" + suffix(ECONNREFUSED);
    EXPECT_EQ(failureOf([&] { client->Connect(address); }), refused);
    send(client, "still");
    EXPECT_EQ(receive(second), "still");
    client->Close();
    EXPECT_EQ(connectByName(address->Port()), refused);
}

TEST_F(TcpTest, OnlyABlockingSocketTimesOut) {
    auto* client = IWexaTcpSocket::Socket(address);
    client->SetTimeout(0.02);
    Bsd::SetNonBlocking(client->OSHandle(), true);
    EXPECT_EQ(failureOf([&] { receive(client); }), "WexaSysError: recv() failed" + suffix(EAGAIN));
    Bsd::SetNonBlocking(client->OSHandle(), false);
    EXPECT_EQ(failureOf([&] { receive(client); }), "WexaTimeOut: Socket operation timed out");
    EXPECT_EQ(client->OSHandle(), IWexaChannel::kNoHandle);
}

TEST_F(TcpTest, OptionsReachTheSocket) {
    auto* client = IWexaTcpSocket::Socket(address);
    EXPECT_FALSE(client->GetTcpNoDelay());
    client->SetTcpNoDelay(true);
    EXPECT_TRUE(client->GetTcpNoDelay());
    client->SetSendBufferSize(8192);
    client->SetReceiveBufferSize(32768);
    EXPECT_EQ(client->GetReceiveBufferSize(), 4 * client->GetSendBufferSize());
    EXPECT_EQ(client->GetSoError(), 0);

    const std::string prefix = "WexaNotYetImplemented: function not implemented: ";
    const std::string scope = "wexafoundation::net::IWexaSocketChannel::";
    EXPECT_EQ(failureOf([&] { client->GetSoTimeout(); }), prefix + "int " + scope + "GetSoTimeout()");
    EXPECT_EQ(failureOf([&] { client->SetSoTimeout(1); }), prefix + "void " + scope + "SetSoTimeout(int)");
    EXPECT_EQ(failureOf([&] { client->GetSoLinger(); }), prefix + "int " + scope + "GetSoLinger()");
    EXPECT_EQ(failureOf([&] { client->SetSoLinger(true, 1); }), prefix + "void " + scope + "SetSoLinger(bool, int)");
}

TEST_F(TcpTest, AServerOnAPortListensOnEveryAddress) {
    EXPECT_TRUE(IWexaTcpServer::Server(0, 1)->LocalAddress()->IsWildcard());
    EXPECT_EQ(failureOf([&] { IWexaTcpServer::Server(address->Port(), 1); }),
              "WexaSysError: bind(0.0.0.0 : " + std::to_string(address->Port()) + ") failed" + suffix(EADDRINUSE));
}

}  // namespace
}  // namespace wexafoundation
