#include "integrity/NetworkService.h"
#include "network/NetworkManager.h"
#include "support/RootTest.h"
#include "support/Servers.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;

using NetworkServiceTest = RootTest;

TEST_F(NetworkServiceTest, TakesTheDigestOutOfTheServicesAnswer) {
    const struct {
        int httpStatus;
        KivoStatus status;
        const char* body;
        const char* hash;
    } cases[] = {
        {200, kSuccess, R"({"fileHash":"sha256.a.b"})", "a.b"},
        {200, kSuccess, R"({"fileHash":"plain"})", "plain"},
        {200, kErrJsonValueMissing, R"({"fileHash":7})", ""},
        {200, kErrJsonValueMissing, "{}", ""},
        {200, kErrJsonValueMissing, "[]", ""},
        {200, kErrJsonValueMissing, "%s%n", ""},
        {200, kErrEmptyResponse, "", ""},
        {404, kErrNetworkFailed, "no such plug-in", "no such plug-in"},
    };
    for (const auto& one : cases) {
        const WebServer server([&](const std::string&) { return httpAnswer(one.httpStatus, one.body); });
        const auto client = std::make_shared<CNetworkManager>(server.address());
        client->setSigraCredentials({"token"});
        client->setHeadApiResponse({{"public-extension-hash", server.address() + "/hash"}});

        const auto response = NetworkService(client).getPluginHash("sketch", "1.0.0");
        EXPECT_EQ(response.status.status, one.status) << one.body;
        EXPECT_EQ(response.hash, one.hash) << one.body;
    }
}

}  // namespace
}  // namespace CORVANE_KIVO
