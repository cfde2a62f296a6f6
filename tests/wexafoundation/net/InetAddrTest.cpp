#include <arpa/inet.h>

#include "wexafoundation/io/Bsd.h"
#include "wexafoundation/net/InetAddr.h"
#include "wexafoundation/system/SystemTest.h"

namespace wexafoundation {
namespace {

using testing::EndsWith;
using testing::StartsWith;
using InetAddrTest = SystemTest;

IWexaInetAddr* parse(const char* numbers, int port) {
    if (in_addr address{}; ::inet_pton(AF_INET, numbers, &address) == 1)
        return IWexaInet4Addr::Inet4Addr(address, port);
    in6_addr address{};
    EXPECT_EQ(::inet_pton(AF_INET6, numbers, &address), 1);
    return IWexaInet6Addr::Inet6Addr(address, port);
}

TEST_F(InetAddrTest, KnowsItsKindAndItsText) {
    const std::tuple<const char*, std::string, std::string> cases[] = {
        {"127.9.0.1", "loopback", "127.9.0.1"},           {"0.0.0.0", "wildcard", "0.0.0.0"},
        {"224.0.0.1", "multicast", "224.0.0.1"},          {"240.0.0.127", "", "240.0.0.127"},
        {"::1", "loopback", "0:0:0:0:0:0:0:1"},           {"::", "wildcard", "0:0:0:0:0:0:0:0"},
        {"ff02::a0", "multicast", "FF02:0:0:0:0:0:0:A0"},
    };
    for (const auto& [numbers, kind, description] : cases) {
        const auto* address = parse(numbers, 65534);
        EXPECT_EQ(address->IsLoopback(), kind == "loopback") << numbers;
        EXPECT_EQ(address->IsWildcard(), kind == "wildcard") << numbers;
        EXPECT_EQ(address->IsMulticast(), kind == "multicast") << numbers;
        EXPECT_THAT(textOf(address), EndsWith("> { " + description + " : 65534 }"));

        const auto* copy = IWexaInetAddr::InetAddr(address->SockAddr(), address->AddrLen());
        EXPECT_TRUE(copy->Equals(address));
        EXPECT_EQ(copy->Hash(), address->Hash());
        EXPECT_FALSE(parse(numbers, 65535)->Equals(address));
    }
    EXPECT_FALSE(IWexaInet4Addr::WildcardAddr(1)->Equals(IWexaInet6Addr::WildcardAddr(1)));
    EXPECT_TRUE(IWexaInet6Addr::LoopbackAddr(1)->Equals(parse("::1", 1)));
}

TEST_F(InetAddrTest, RefusesWhatIsNoAddress) {
    EXPECT_EQ(failureOf([] { IWexaInet4Addr::LoopbackAddr(65536); }), "WexaIllegalArgument: Bad port: 65536");
    EXPECT_EQ(failureOf([] { IWexaInet6Addr::LoopbackAddr(-1); }), "WexaIllegalArgument: Bad port: -1");
    EXPECT_EQ(failureOf([] { IWexaInetAddr::InetAddr(parse("1.2.3.4", 1)->SockAddr(), 15); }),
              "WexaIllegalArgument: Bad inet address");
    const sockaddr local{.sa_family = AF_UNIX};
    EXPECT_EQ(failureOf([&] { IWexaInetAddr::InetAddr(&local, sizeof local); }),
              "WexaIllegalArgument: Bad inet address family: " + std::to_string(AF_UNIX));
}

TEST_F(InetAddrTest, AFailedSocketCallNamesWhatItWasAskedFor) {
    EXPECT_EQ(failureOf([] { Bsd::SetIntOpt(-1, SOL_SOCKET, SO_SNDBUF, 1); }),
              "WexaSysError: setsockopt(<SOL_SOCKET/SO_SNDBUF>) failed" + suffix(EBADF));
    EXPECT_EQ(failureOf([] { Bsd::GetIntOpt(-1, IPPROTO_TCP, SO_SNDBUF); }),
              "WexaSysError: getsockopt(level=6, opt=" + std::to_string(SO_SNDBUF) + ") failed" + suffix(EBADF));
    const addrinfo numericOnly{.ai_flags = AI_NUMERICHOST};
    EXPECT_THAT(failureOf([&] { Bsd::GetAddrInfo("name", "80", &numericOnly); }),
                StartsWith("WexaSysError: getaddrinfo('name', '80') failed <" + std::to_string(EAI_NONAME)));

    sockaddr peer{};
    socklen_t length = sizeof peer;
    EXPECT_FALSE(Bsd::GetPeerName(Bsd::Socket(AF_INET, SOCK_STREAM, 0).get(), &peer, length));
    EXPECT_EQ(textOf(Bsd::ToString(&peer, length)), "<AF_UNSPEC>");
}

}  // namespace
}  // namespace wexafoundation
