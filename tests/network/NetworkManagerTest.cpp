/*
 * Plays the plug-in service with local servers to test CNetworkManager and downloadSecurely(). A
 * fetch asks for the service's links by HEAD, picks the hash link and gets the document by GET.
 * The links are remembered, so the number of requests tells whether discovery ran again. Failures
 * show in the status, the log and the events.
 */
#include <deque>

#include <Poco/Exception.h>

#include "analytics/AnalyticsSink.h"
#include "network/NetworkManager.h"
#include "network/SecureDownload.h"
#include "platform/HttpTransport.h"
#include "support/CapturedLog.h"
#include "support/Events.h"
#include "support/RootTest.h"
#include "support/Servers.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// The service gives the scripted answers in turn, and after them its links or a hash document.
class NetworkManagerTest : public RootTest {
protected:
    NetworkManagerTest() {
        setAnalyticsCallback([this](const std::string& json, bool) { events.push_back(parseEvent(json)); });
        client.setSigraCredentials({"token-secret", "ann", "proxy-secret"});
    }

    std::string answer(const std::string& request) {
        if (!script.empty()) {
            auto next = script.front();
            script.pop_front();
            return next;
        }
        // The wanted link stands second and is found by its rel. Its {?id} has to go, as the
        // client adds a query of its own.
        if (request.starts_with("HEAD"))
            return httpAnswer(
                200, "",
                "link: </other>;rel=other,<" + service.address() + "/hash{?id}>;rel=\"public-extension-hash\"\r\n");
        return httpAnswer(200, "document", "x-request-id: one\r\nX-Cache: two\r\n");
    }

    KivoStatus fetch() { return client.getPluginFilesHashResponse("a&b=c", "1.0").first.status.status; }

    CapturedLog log;
    std::deque<std::string> script;
    std::vector<Event> events;
    // Declared after script, which its handler reads, so the server is destroyed first. client
    // takes the address and has to follow.
    WebServer service{[this](const std::string& request) { return answer(request); }};
    CNetworkManager client{service.address()};
};

TEST_F(NetworkManagerTest, DiscoversOnceADayThroughAProxyAndLogsNoSecret) {
    const ProxyServer proxy;
    const auto [response, body] = client.getPluginFilesHashResponse("a&b=c", "1.0 ~");
    EXPECT_EQ(std::tie(response.status, response.requestIds, body), std::tuple(MoroStatus{}, "one##two", "document"));
    EXPECT_THAT(service.requests().at(0), AllOf(StartsWith("HEAD / "), Not(HasSubstr("Authorization"))));
    // The separators in the id are encoded, so they cannot end the parameter, while the tilde
    // stays. The HEAD before it carried no token.
    EXPECT_THAT(service.requests().at(1), AllOf(StartsWith("GET /hash?pluginId=a%26b%3Dc&versionString=1.0%20~ "),
                                                HasSubstr("Authorization: Bearer token-secret\r\n")));

    EXPECT_EQ(fetch(), kSuccess);
    // The remembered links save the HEAD: two requests before, one now. With links a day old the
    // next fetch needs two again, which makes five.
    EXPECT_EQ(service.requests().size(), 3U);
    client.setHeadApiResponse(client.getHeadApiResponse(), std::chrono::system_clock::now() - std::chrono::hours(24));
    EXPECT_EQ(fetch(), kSuccess);
    EXPECT_EQ(service.requests().size(), 5U);
    EXPECT_THAT(log.text(), Not(HasSubstr("secret")));
}

TEST_F(NetworkManagerTest, WaitsAsLongAsTheServiceAsksAndTriesAgain) {
    // The first answer asks for 5 seconds; one without a usable number gets 2.
    script = {httpAnswer(429, "", "Retry-After: 5\r\n"), httpAnswer(429, "", "X-Cache: c\r\n"),
              httpAnswer(429, "", "Retry-After: soon\r\n")};
    EXPECT_EQ(client.getPluginFilesHashResponse("a", "1").first.status, (MoroStatus{kSuccess, 0, "Succeeded using /"}));
    EXPECT_THAT(log.text(),
                AllOf(HasSubstr("is -957, retry after 5 seconds!"), HasSubstr("is -957, retry after 2 seconds!")));
    ASSERT_EQ(events.size(), 2U);
    EXPECT_THAT(events[0], testing::IsSupersetOf(Event{
                               {"event.error_code", "-957"}, {"event.error_type", "429"}, {"event.referrer", "c"}}));
}

// The caller holds the library's locks meanwhile, so a service that asks for a day gets no more than a request's time.
TEST_F(NetworkManagerTest, WaitsNoLongerThanARequestMayTake) {
    script = {httpAnswer(429, "", "Retry-After: 86400\r\n")};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(), kSuccess);
    // The wait is logged as 120 seconds instead of 86400, yet less than 30 may pass in real time,
    // so it is not spent in full here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_THAT(log.text(), HasSubstr("is -957, retry after 120 seconds!"));
}

TEST_F(NetworkManagerTest, EachFailureHasItsStatusAndAFailedDiscoveryIsNotRemembered) {
    // There must be enough bad answers for each try of the client, since the fixture's own answer
    // after them would work. assign() also drops any left over.
    script.assign(2, httpAnswer(200, "", "Link: <nowhere>\r\n"));
    EXPECT_EQ(fetch(), kErrDiscoveryFailed);
    script.assign(4, httpAnswer(500));
    EXPECT_EQ(fetch(), kErrNetworkFailed);
    EXPECT_EQ(client.getNetworkErrorCode(), 500);
    script = {httpAnswer(200, "", "Link: <a>;rel=other, <b>;rel=public-extension-hash\r\n")};
    EXPECT_EQ(fetch(), kErrNoEndpoint);

    client.resetSigraCredentials();
    EXPECT_EQ(fetch(), kErrNoAccessToken);
    // None of the failures got as far as the GET, and the missing token is noticed before it too.
    EXPECT_THAT(service.requests(), testing::Each(StartsWith("HEAD")));
    EXPECT_EQ(CNetworkManager("").getPluginFilesHashResponse("a", "1").first.status,
              (MoroStatus{kErrNoEndpoint, 0, "Failed using /"}));
}

TEST_F(NetworkManagerTest, AnAnswerPastTheLimitHasItsOwnStatus) {
    // The script is still empty while answer() runs, so this is the fixture's own list of links.
    script = {answer("HEAD"), httpAnswer(200, std::string(platform::kMaxHttpBodySize + 1, 'x'))};
    EXPECT_EQ(fetch(), kErrAnswerTooLarge);
    // One HEAD and one GET: an oversized answer is not asked for again.
    EXPECT_EQ(service.requests().size(), 2U);
}

using SecureDownloadTest = RootTest;

TEST_F(SecureDownloadTest, FollowsRedirectsButTakesNothingUnverifiedOrCut) {
    const auto download = [](const std::string& answer, Identity identity = Identity::Trusted) {
        const WebServer server(
            [&](const std::string& request) {
                // Only /file has content, so getting it proves that the redirect from /go was
                // followed.
                return request.starts_with("GET /file") ? httpAnswer(200, "content") : answer;
            },
            identity);
        return downloadSecurely(server.address() + "/go", {});
    };
    EXPECT_EQ(download(httpAnswer(302, "", "Location: /file\r\n")), "content");
    // Sends the client back to where it came from until the limit on redirects ends it.
    EXPECT_THROW(download(httpAnswer(302, "", "Location: /go\r\n")), Poco::TooManyURIRedirectsException);
    // A redirect may not lead from https to http.
    EXPECT_THROW(download(httpAnswer(302, "", "Location: http://localhost/file\r\n")), Poco::UnknownURISchemeException);
    EXPECT_THROW(download(httpAnswer(404)), Poco::Exception);
    EXPECT_THROW(download("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\ncut"), Poco::Exception);
    // The answer itself is good; the certificate alone makes the download fail.
    EXPECT_THROW(download(httpAnswer(200), Identity::Untrusted), Poco::Exception);
    EXPECT_THROW(download(httpAnswer(200), Identity::WrongName), Poco::Exception);
}

}  // namespace
}  // namespace CORVANE_KIVO
