#include <thread>

#include "wexafoundation/collections/List.h"
#include "wexafoundation/io/ChannelTest.h"
#include "wexafoundation/io/NamedPipe.h"
#include "wexafoundation/net/Tcp.h"
#include "wexafoundation/service/ChannelFactory.h"
#include "wexafoundation/service/Service.h"

namespace wexafoundation::ncomm {
namespace {

using namespace std::chrono_literals;
using testing::MatchesRegex;

class ChannelFactoryTest : public ChannelTest {
protected:
    static IWexaString* program(const std::string& commands) {
        return string(support::writeFile(at("/agent"), "#!/bin/bash\n" + commands + '\n', 0755));
    }

    void awaitMark() const {
        while (!support::exists(mark))
            std::this_thread::sleep_for(1ms);
    }

    const std::string path = at("/tmp/socket");
    const std::string mark = at("/mark");
    INCChannelFactory* const pipeFactory = INCChannelFactory::PipeFactory(string(path));
};

TEST_F(ChannelFactoryTest, NothingIsSentToAnotherUsersSocket) {
    SKIP_UNLESS_ROOT();
    // A peer is known by the user id with which it began to listen.
    ASSERT_EQ(::seteuid(bob.uid), 0);
    auto* server = IWexaPipeServer::StreamServer(string(path));
    ASSERT_EQ(::seteuid(0), 0);

    auto* service = INCService::Service(pipeFactory, 1, 0);
    EXPECT_THROW(service->Execute(INCRequest::Request(Literal("call"))), WexaAccessDenied);
    EXPECT_EQ(receive(server->Accept()), "");
    support::runAs(bob, [&] { EXPECT_NO_THROW(pipeFactory->Connect(false)); });
}

TEST_F(ChannelFactoryTest, AnOrdinaryUserTrustsTheSuperusersSocket) {
    SKIP_UNLESS_ROOT();
    ::umask(0);
    IWexaPipeServer::StreamServer(string(path));
    support::runAs(ann, [&] { EXPECT_NO_THROW(pipeFactory->Connect(false)); });
}

TEST_F(ChannelFactoryTest, TheAgentIsStartedOnlyWhenNobodyAnswers) {
    auto* server = IWexaTcpServer::Server(IWexaInet4Addr::LoopbackAddr(0), 1);
    auto* factory = INCChannelFactory::SocketFactory(server->LocalAddress());
    auto* launcher = INCChannelFactory::AgentLauncher(stringAt("/missing"), factory);
    send(launcher->Connect(false), "hello");
    EXPECT_EQ(receive(server->Accept()), "hello");
    server->Close();
    EXPECT_THROW(launcher->Connect(false), WexaFileNotFound);
}

TEST_F(ChannelFactoryTest, TheAgentLauncherWaitsUntilItsAgentListens) {
    auto* launcher = INCChannelFactory::AgentLauncher(program("touch \"$1\""), IWexaList::ListWithArgs(string(mark)),
                                                      pipeFactory, 100000);
    const std::jthread agent([&] {
        const ScopedPool pool;
        awaitMark();
        send(IWexaPipeServer::StreamServer(string(path))->Accept(), "ready");
    });
    EXPECT_EQ(receive(launcher->Connect(false)), "ready");
}

TEST_F(ChannelFactoryTest, TheAgentLauncherGivesUpWithTheLastFailure) {
    const auto launcher = [&](double timeout) {
        return INCChannelFactory::AgentLauncher(string("/bin/true"), IWexaList::ListWithArgs(), pipeFactory, timeout);
    };
    EXPECT_EQ(failureOf([&] { launcher(0.5)->Connect(false); }),
              "WexaFileNotFound: connect(" + path + ") failed" + suffix(ENOENT));
    EXPECT_EQ(failureOf([&] { launcher(0); }), "WexaIllegalArgument: Bad timeout value: 0.000000");
}

TEST_F(ChannelFactoryTest, TheAgentLauncherCanLaunchWithoutConnecting) {
    IWexaPipeServer::StreamServer(string(path));
    EXPECT_EQ(INCChannelFactory::AgentLauncher(program("touch " + mark), pipeFactory)->Connect(true), nullptr);
    awaitMark();
}

TEST_F(ChannelFactoryTest, ThePoolLauncherTellsItsAgentWhereToConnect) {
    auto* launcher = INCChannelFactory::PoolLauncher(program("printf %s \"$*\" > /dev/tcp/127.0.0.1/$2"),
                                                     IWexaList::ListWithArgs(Literal("own")));
    EXPECT_THAT(receive(launcher->Connect(false)), MatchesRegex("-port [0-9]+ own"));
}

}  // namespace
}  // namespace wexafoundation::ncomm
