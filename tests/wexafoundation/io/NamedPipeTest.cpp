/*
 * Checks named pipes and their server over real sockets: data in both directions, refused
 * connections, time-outs, signals, buffer sizes and removal of the socket file. The fixture starts
 * a server for each test, and connect opens a client to a given path. A client can connect before
 * the server accepts it, so several tests use just one end. Tests with a second thread rely on
 * jthread to join it before the fixture goes away.
 */
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/NamedPipe.h"

namespace wexafoundation {
namespace {

using namespace std::chrono_literals;
using testing::StartsWith;

class NamedPipeTest : public ChannelTest {
protected:
    static IWexaNamedPipe* connect(const std::string& name, int bufferSize = 0) {
        return IWexaNamedPipe::StreamPipe(string(name), IWexaNamedPipe::Mode::ReadWrite, bufferSize, bufferSize);
    }

    // The name is filled up to 103 characters, a length that must still work; one more is refused
    // below. It has to be declared before the server, whose initializer uses it.
    const std::string path = at("/") + std::string(103 - at("/").size(), 's');
    IWexaPipeServer* const server = IWexaPipeServer::StreamServer(string(path));
};

TEST_F(NamedPipeTest, CarriesBytesBothWaysUntilOneEndCloses) {
    // A negative buffer size does not keep a client from connecting, whereas the server refuses
    // one.
    auto* client = connect(path, -5);
    auto* peer = server->Accept();
    EXPECT_EQ(textOf(peer->Name()), path);
    EXPECT_TRUE(::fcntl(client->OSHandle(), F_GETFD) & ::fcntl(peer->OSHandle(), F_GETFD) & FD_CLOEXEC);
    send(client, "there");
    EXPECT_EQ(receive(peer), "there");
    EXPECT_FALSE(Bsd::CanRead(client->OSHandle(), 0.01));
    send(peer, "back");
    EXPECT_TRUE(Bsd::CanRead(client->OSHandle(), 60));
    peer->Close();
    // What was sent before the close still arrives; the empty read after it marks the end.
    EXPECT_EQ(receive(client), "back");
    EXPECT_EQ(receive(client), "");
    EXPECT_EQ(failureOf([&] { send(client, "more"); }), "WexaEndOfFile: send() failed" + suffix(EPIPE));
}

TEST_F(NamedPipeTest, SaysWhyItCannotConnect) {
    const auto stale = at("/stale");
    // The second link to the socket file survives when the server closes and removes its own name.
    // Connecting to it then finds a socket with no listener, and the name with "/x" uses it as a
    // directory.
    ASSERT_EQ(::link(path.c_str(), stale.c_str()), 0);
    server->Close();
    const std::tuple<std::string, std::string, int> cases[] = {{path, "WexaFileNotFound", ENOENT},
                                                               {stale + "/x", "WexaFileNotFound", ENOTDIR},
                                                               {stale, "WexaSysError", ECONNREFUSED}};
    for (const auto& c : cases) {
        const auto name = std::get<0>(c);
        EXPECT_EQ(failureOf([&] { connect(name); }),
                  std::get<1>(c) + ": connect(" + name + ") failed" + suffix(std::get<2>(c)));
    }
    // A name must not be too long, empty or contain a zero character, which would cut it short for
    // the system call.
    for (const auto& name : {path + 's', std::string(), stale + '\0' + "x"})
        EXPECT_EQ(failureOf([&] { connect(name); }), "WexaException: Invalid Unix Socket name: " + name);
}

TEST_F(NamedPipeTest, ATimeOutClosesThePipe) {
    auto* reading = connect(path);
    auto* writing = connect(path);
    EXPECT_EQ(failureOf([&] { reading->SetTimeout(-0.5); }), "WexaIllegalArgument: timeout < 0");
    reading->SetTimeout(1.5);
    EXPECT_NEAR(reading->GetTimeout(), 1.5, 0.01);

    reading->SetTimeout(0.02);
    writing->SetTimeout(0.02);
    EXPECT_EQ(failureOf([&] { receive(reading); }), "WexaTimeOut: Pipe operation timed out");
    // The time-out has closed the descriptor, so a second read fails at once.
    EXPECT_EQ(failureOf([&] { receive(reading); }), "WexaSysError: recv() failed" + suffix(EBADF));
    // Nobody reads the other end, so 16 MiB fill the buffers and the send has to wait.
    EXPECT_THROW(send(writing, std::string(1 << 24, 'x')), WexaTimeOut);
}

TEST_F(NamedPipeTest, TheHostsSignalsDoNotEndARead) {
    auto* client = connect(path);
    auto* peer = server->Accept();
    client->SetTimeout(120);
    // Without a handler the signal would end the process; an empty one merely interrupts the
    // blocked read.
    std::signal(SIGUSR1, [](int) {});
    // The capture is evaluated here, so it names the reading thread and not the new one.
    const std::jthread sender([peer, reader = ::pthread_self()] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(2ms);
            ::pthread_kill(reader, SIGUSR1);
        }
        send(peer, "late");
    });
    EXPECT_EQ(receive(client), "late");
}

// Each signal would otherwise start the time-out afresh, and one that comes often enough would keep it from passing.
TEST_F(NamedPipeTest, TheHostsSignalsDoNotStretchATimeOut) {
    auto* client = connect(path);
    server->Accept();
    client->SetTimeout(0.3);
    std::signal(SIGUSR1, [](int) {});
    std::atomic<bool> isWaiting = true;
    const std::jthread sender([&isWaiting, reader = ::pthread_self()] {
        while (isWaiting) {
            std::this_thread::sleep_for(20ms);
            ::pthread_kill(reader, SIGUSR1);
        }
    });
    // Both actions refer to the variable client, so the second one uses the connection made after
    // the first time-out closed the old one.
    const std::function<void()> waits[] = {[&] { receive(client); }, [&] { send(client, std::string(1 << 24, 'x')); }};
    for (const auto& wait : waits) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(wait(), WexaTimeOut);
        // Signals come about every 20 ms, far more often than the 0.3 s limit; the bound of 3 s
        // leaves room for a slow machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        client = connect(path);
        server->Accept();
        client->SetTimeout(0.3);
    }
    // The sender loops until this is set, and its join at the end of the scope would otherwise
    // never return.
    isWaiting = false;
}

TEST_F(NamedPipeTest, AppliesBufferSizes) {
    auto* small = connect(path, 8192);
    auto* pipe = connect(path);
    EXPECT_LT(small->SendBufferSize(), pipe->SendBufferSize());
    pipe->SendBufferSize(8192);
    EXPECT_LT(small->ReceiveBufferSize(), pipe->ReceiveBufferSize());
    pipe->ReceiveBufferSize(8192);
    // The sizes are compared with each other and not with 8192, since the system may report
    // another number than the one set.
    EXPECT_EQ(pipe->SendBufferSize(), small->SendBufferSize());
    EXPECT_EQ(pipe->ReceiveBufferSize(), small->ReceiveBufferSize());
    EXPECT_EQ(failureOf([] { IWexaPipeServer::StreamServer(stringAt("/s"), 0, -1); }),
              "WexaIllegalArgument: recvBufferSize < 0");
}

TEST_F(NamedPipeTest, AServerRemovesItsOwnFileAndNoOther) {
    EXPECT_EQ(failureOf([&] { IWexaPipeServer::RecreateStreamServer(string(path), 0, 0); }),
              "WexaSysError: bind(" + path + ") failed" + suffix(EADDRINUSE));
    EXPECT_TRUE(support::exists(path));
    server->Close();
    EXPECT_FALSE(server->IsOpen());
    {
        const ScopedPool pool;
        IWexaPipeServer::StreamServer(string(path));
        // The path now belongs to the new server, so closing the old one again must leave the file
        // alone. The file goes when the pool drains and releases its owner.
        server->Close();
        EXPECT_TRUE(support::exists(path));
    }
    EXPECT_FALSE(support::exists(path));
}

TEST_F(NamedPipeTest, ClosingAServerEndsAnotherThreadsAccept) {
    const std::jthread closer([&] {
        // The pause gives the main thread time to block in Accept before the server is closed.
        std::this_thread::sleep_for(20ms);
        server->Close();
    });
    EXPECT_THAT(failureOf([&] { server->Accept(); }), StartsWith("WexaSysError: accept() failed"));
}

}  // namespace
}  // namespace wexafoundation
